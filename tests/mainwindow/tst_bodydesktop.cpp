// The window as a desktop user meets it: where its windows go, the menu bar
// and its shortcuts, clicks and drags on the raw image, undo.
#include "mainwindow/body.h"

#include "automation/batchcmd.h"

#include "dataselect/selectdatafiles.h"
#include "display/numberfield.h"
#include "display/popdockbase.h"
#include "display/rawdisp.h"
#include "mainwindow/windowplaces.h"
#include "recon/calccontroller.h"
#include "recon/ctcalc.h"
#include "recon/procctrl.h"
#include "tests/generatedset.h"
#include "tests/widgettest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each test builds its own Body; the pure placement helpers are checked against a fixed 1600 x
// 1000 screen.
class TestBodyDesktop : public QObject
{
    Q_OBJECT

private:
    // Selects files in the CTFiles panel and waits for loading to finish.
    void load(Body &body, const QStringList &files);
    // Holds the ini files and generated sets of all tests, each under a name of its own.
    QTemporaryDir m_dir;

private slots:
    void placeBeside_data();
    void placeBeside();
    void keepInside_data();
    void keepInside();
    void onScreens_data();
    void onScreens();
    void firstStartPutsTheImagesBeside();
    void placesKeptForTheNextStart_data();
    void placesKeptForTheNextStart();
    void keptApartWhenTheyComeBackLarger_data();
    void keptApartWhenTheyComeBackLarger();
    void keptApartWhenMorePanelsShow();
    void menusAndShortcuts_data();
    void menusAndShortcuts();
    void dragPansClickPicks();
    void undoSliceAndCor();
    void stoppedRunHasNoTimeLeft();
    void ctrlQEnds();
    void typedValues_data();
    void typedValues();
    void batchRefusesAlike_data();
    void batchRefusesAlike();
};

namespace {
// Sends a move event straight to the widget, with `buttons` as the buttons held and the global
// position mapped from p.
void sendMove(QWidget *w, QPoint p, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Drags with `button` from `from` by `by` pixels in steps of one, or clicks
// when `by` is null.
void dragOn(QWidget *w, Qt::MouseButton button, QPoint from, QPoint by)
{
    // A move with no button first places the pointer at from before the press.
    sendMove(w, from, Qt::NoButton);
    QTest::mousePress(w, button, Qt::NoModifier, from);
    QPoint at = from;
    // The step count is the larger of |dx| and |dy|; by (40, 30) gives 40 moves, each by*i/steps
    // rounded. A null `by` gives 0 steps, so press and release both land on from: a click.
    const int steps = std::max(std::abs(by.x()), std::abs(by.y()));
    for (int i = 1; i <= steps; ++i) {
        at = from + by * i / steps;
        sendMove(w, at, button);
    }
    // The release comes at the last point reached.
    QTest::mouseRelease(w, button, Qt::NoModifier, at);
}

// Looks up the action by object name among the menu bar's children.
QAction *action(Body &body, const char *name)
{
    auto *a = body.menuBar()->findChild<QAction *>(QString::fromLatin1(name));
    // qFatal ends the whole test run rather than just the current test.
    if (!a)
        qFatal("no action %s", name);
    return a;
}
} // namespace

void TestBodyDesktop::load(Body &body, const QStringList &files)
{
    // The spy is attached before the selection, so a fast load is not missed; the wait is up to 10
    // s for exactly one signal.
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    child<SelectDataFiles>(body, "CTFiles")->selectFiles(files);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
}

void TestBodyDesktop::placeBeside_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("place");

    // Screen for every row: 0,0 1600 x 1000.
    const QSize images(780, 770);
    // The screen is 1600 x 1000.
    QTest::newRow("room to the right")
        << QRect(0, 20, 805, 900) << images << QRect(805, 20, 780, 770);
    // Only 600 px are free right of 1000, so the width is cut to 600.
    QTest::newRow("right, narrowed to the room")
        << QRect(0, 20, 1000, 900) << images << QRect(1000, 20, 600, 770);
    // Nothing is free on the right; the left side has 800 px, and the images end at the main
    // window's left edge, at x 20.
    QTest::newRow("room only to the left")
        << QRect(800, 20, 800, 900) << images << QRect(20, 20, 780, 770);
    // 300 px are free on the left and 200 on the right; the expected result is an empty rectangle.
    QTest::newRow("no room") << QRect(300, 0, 1100, 900) << images << QRect();
    // Starting at y 600, the height is cut to 1000 - 600 = 400.
    QTest::newRow("low on the screen: cut at its bottom")
        << QRect(0, 600, 805, 300) << images << QRect(805, 600, 780, 400);
}

void TestBodyDesktop::placeBeside()
{
    QFETCH(QRect, main);
    QFETCH(QSize, size);
    QFETCH(QRect, place);
    QCOMPARE(::placeBeside(main, size, QRect(0, 0, 1600, 1000)), place);
}

void TestBodyDesktop::keepInside_data()
{
    QTest::addColumn<QRect>("r");
    QTest::addColumn<QRect>("inside");
    QTest::newRow("inside already") << QRect(10, 10, 100, 100) << QRect(10, 10, 100, 100);
    // Only y moves, to 1000 - 330 = 670, so the size is kept.
    QTest::newRow("below the bottom") << QRect(100, 900, 1100, 330) << QRect(100, 670, 1100, 330);
    QTest::newRow("left of the screen") << QRect(-50, 10, 100, 100) << QRect(0, 10, 100, 100);
    // A rectangle larger than the screen is cut to the screen.
    QTest::newRow("larger than the screen")
        << QRect(-10, -10, 2000, 1200) << QRect(0, 0, 1600, 1000);
}

void TestBodyDesktop::keepInside()
{
    QFETCH(QRect, r);
    QFETCH(QRect, inside);
    QCOMPARE(::keepInside(r, QRect(0, 0, 1600, 1000)), inside);
}

void TestBodyDesktop::onScreens_data()
{
    QTest::addColumn<QRect>("r");
    QTest::addColumn<bool>("on");
    QTest::newRow("on the first") << QRect(10, 10, 700, 700) << true;
    QTest::newRow("on the second") << QRect(1700, 10, 700, 700) << true;
    QTest::newRow("off every screen") << QRect(3000, 2000, 700, 700) << false;
    // Part of the rectangle still overlaps the first screen, but its top lies at -200 and it is
    // reported as not on the screens.
    QTest::newRow("title above the screens") << QRect(10, -200, 700, 700) << false;
    // An empty rectangle counts as not on the screens.
    QTest::newRow("empty") << QRect() << false;
}

void TestBodyDesktop::onScreens()
{
    QFETCH(QRect, r);
    QFETCH(bool, on);
    // Two screens side by side: 1600 x 1000, then 1280 x 1024 starting at x 1600.
    QCOMPARE(isOnScreens(r, {QRect(0, 0, 1600, 1000), QRect(1600, 0, 1280, 1024)}), on);
}

void TestBodyDesktop::firstStartPutsTheImagesBeside()
{
    Body body(nullptr, 1);
    body.show();
    body.resize(1, 1);
    // A file with no stored places gives the first-start placing.
    body.placeWindows(m_dir.filePath("first.ini"));
    const QWidget &images = child<PopDockBase>(body, "ImgsPopDocBase")->popBase;
    QVERIFY(images.isVisible());
    // The frames include the window decorations, so overlap is judged on the outer rectangles.
    const QRect mainFrame = body.geometry().marginsAdded(frameMargins(&body));
    const QRect imagesFrame = images.geometry().marginsAdded(frameMargins(&images));
    const QRect avail = body.screen()->availableGeometry();
    // Wherever the platform put the main window, both fit when there is room.
    if (avail.width() >= mainFrame.width() + imagesFrame.width()) {
        QVERIFY2(!mainFrame.intersects(imagesFrame),
                 qPrintable(QStringLiteral("main %1,%2 %3x%4, images %5,%6")
                                .arg(mainFrame.x())
                                .arg(mainFrame.y())
                                .arg(mainFrame.width())
                                .arg(mainFrame.height())
                                .arg(imagesFrame.x())
                                .arg(imagesFrame.y())));
    }
    // Whether or not both fit, the images window must lie wholly in the available area.
    QVERIFY(avail.contains(imagesFrame));
}

void TestBodyDesktop::placesKeptForTheNextStart_data()
{
    QTest::addColumn<QRect>("storedImages");
    QTest::addColumn<bool>("restored");
    QTest::newRow("on the screen") << QRect(40, 60, 500, 400) << true;
    QTest::newRow("off the screen") << QRect(5000, 4000, 500, 400) << false;
}

void TestBodyDesktop::placesKeptForTheNextStart()
{
    QFETCH(QRect, storedImages);
    QFETCH(bool, restored);
    // One ini per data row, so one row's stored places do not feed the next.
    const QString file = m_dir.filePath(QStringLiteral("kept%1.ini").arg(QTest::currentDataTag()));
    {
        Body body(nullptr, 1);
        body.show();
        body.placeWindows(file);
        body.imagesTab()->setCurrentIndex(2);
        // Closing stores the tab and the geometries checked just below.
        body.close();
    }
    {
        QSettings s(file, QSettings::IniFormat);
        QCOMPARE(s.value("images/tab").toInt(), 2);
        QVERIFY(s.value("main/geometry").toRect().isValid());
        // The stored images place is replaced by the row's rectangle before the second start.
        s.setValue("images/geometry", storedImages);
    }
    Body body(nullptr, 1);
    body.show();
    body.placeWindows(file);
    QCOMPARE(body.imagesTab()->currentIndex(), 2);
    const QWidget &images = child<PopDockBase>(body, "ImgsPopDocBase")->popBase;
    // The stored place is used only when it is on the screen; otherwise the window is placed anew,
    // but still intersecting the screen.
    QCOMPARE(images.geometry() == storedImages, restored);
    QVERIFY(body.screen()->availableGeometry().intersects(images.geometry()));
}

void TestBodyDesktop::keptApartWhenTheyComeBackLarger_data()
{
    QTest::addColumn<QRect>("storedImages");
    QTest::addColumn<bool>("apart");
    // The main window was kept 300 wide, narrower than it can be now.
    QTest::newRow("stored apart") << QRect(320, 40, 500, 400) << true;
    QTest::newRow("stored over each other") << QRect(100, 40, 500, 400) << false;
}

// A place kept by a session in another language (or with other fonts) can
// be too small for the window now: the windows grow into each other.
void TestBodyDesktop::keptApartWhenTheyComeBackLarger()
{
    QFETCH(QRect, storedImages);
    QFETCH(bool, apart);
    const QString file =
        m_dir.filePath(QStringLiteral("larger%1.ini").arg(QTest::currentDataTag()));
    {
        QSettings s(file, QSettings::IniFormat);
        // The stored main window spans x 2 to 302, so images stored at 320 were apart and images
        // stored at 100 overlapped.
        s.setValue("main/geometry", QRect(2, 40, 300, 800));
        s.setValue("images/geometry", storedImages);
    }
    Body body(nullptr, 1);
    body.show();
    body.placeWindows(file);
    const QWidget &images = child<PopDockBase>(body, "ImgsPopDocBase")->popBase;
    // Now wider than 320, the main window would reach into images stored at 320.
    QVERIFY(body.width() > 320);
    const auto frame = [](const QWidget &w) { return w.geometry().marginsAdded(frameMargins(&w)); };
    if (apart) {
        // Stored apart, the images are moved off the grown main window and kept wholly on the
        // screen.
        QTRY_VERIFY(!frame(body).intersects(frame(images)));
        QVERIFY(body.screen()->availableGeometry().contains(frame(images)));
    } else {
        // Waiting past any delayed re-placing, so that an unchanged place means nothing moved it.
        QTest::qWait(1200);
        // Where the user put it, grown to its least size.
        QCOMPARE(images.geometry().topLeft(), storedImages.topLeft());
    }
}

// "Show Additionl Info for CT XAFS" widens the main window: the image
// window beside it moves on, and where the screen has no room for both it
// stays whole on the screen, over the main window by no more than it must.
void TestBodyDesktop::keptApartWhenMorePanelsShow()
{
    Body body(nullptr, 1);
    body.show();
    body.placeWindows(m_dir.filePath("panels.ini"));
    const QWidget &images = child<PopDockBase>(body, "ImgsPopDocBase")->popBase;
    const auto frame = [](const QWidget &w) { return w.geometry().marginsAdded(frameMargins(&w)); };
    // The first start must place them apart before the panels are shown.
    QTRY_VERIFY(!frame(body).intersects(frame(images)));
    // Past the first start's own placing.
    QTest::qWait(1200);
    const int width = body.width();
    // Both boxes are checked, each adding panels that widen the main window.
    child<QCheckBox>(body, "ShowAdditionalInfo")->setChecked(true);
    child<QCheckBox>(body, "ShowAdditionalAdditionalInfo")->setChecked(true);
    QTRY_VERIFY(body.width() > width);
    const QRect avail = body.screen()->availableGeometry();
    // The overlap is the amount by which the two frame widths exceed the screen width, and never
    // below 0; 1000 and 800 on 1600 give 200.
    const auto overlap = [&] {
        return std::max(0, frame(body).width() + frame(images).width() - avail.width());
    };
    QTRY_VERIFY(avail.contains(frame(images)));
    // The windows may overlap by exactly that much and no more.
    QTRY_COMPARE(frame(body).intersected(frame(images)).width(), overlap());
}

void TestBodyDesktop::menusAndShortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("quit") << "File"
                          << "actionQuit" << QKeySequence(Qt::CTRL | Qt::Key_Q);
    // An empty QKeySequence means the action must have no shortcut.
    QTest::newRow("data select") << "File"
                                 << "actionDataSelect" << QKeySequence();
    QTest::newRow("load setup") << "File"
                                << "actionLoadSetup" << QKeySequence();
    QTest::newRow("calc") << "Run"
                          << "actionCalc" << QKeySequence(Qt::Key_F5);
    QTest::newRow("stop") << "Run"
                          << "actionStop" << QKeySequence(Qt::Key_Escape);
    QTest::newRow("guess") << "Run"
                           << "actionGuessCor" << QKeySequence();
    QTest::newRow("undo") << "Run"
                          << "actionUndo" << QKeySequence(Qt::CTRL | Qt::Key_Z);
    QTest::newRow("raw image tab") << "View"
                                   << "actionTab0" << QKeySequence();
    QTest::newRow("scale reset") << "View"
                                 << "actionScaleReset" << QKeySequence();
    QTest::newRow("about") << "Help"
                           << "actionAbout" << QKeySequence();
}

void TestBodyDesktop::menusAndShortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QString, name);
    QFETCH(QKeySequence, key);
    Body body(nullptr, 1);
    QAction *a = action(body, qPrintable(name));
    QCOMPARE(a->shortcut(), key);
    // The action's parent must be a QMenu whose title, with '&' mnemonic marks removed, equals the
    // row's menu.
    auto *m = qobject_cast<QMenu *>(a->parent());
    QVERIFY(m);
    QCOMPARE(m->title().remove('&'), menu);
    QVERIFY(m->actions().contains(a));
}

void TestBodyDesktop::dragPansClickPicks()
{
    const QStringList files = generatedProjections(m_dir.filePath("drag"), 64, 48, 12);
    Body body(nullptr, 1);
    body.show();
    body.placeWindows(m_dir.filePath("drag.ini"));
    load(body, files);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    QWidget *surface = body.rawDisp()->dispB;
    QVERIFY(QTest::qWaitForWindowExposed(surface->window()));
    // Start values that the drags must leave unchanged.
    const int slice = proc->sliceNo();
    const double cor = proc->cor();
    const QPoint mid(surface->width() / 2, surface->height() / 2);

    // A drag with either button changes neither the slice nor the CoR.
    dragOn(surface, Qt::LeftButton, mid, QPoint(40, 30));
    dragOn(surface, Qt::RightButton, mid, QPoint(-40, 30));
    QCOMPARE(proc->sliceNo(), slice);
    QCOMPARE(proc->cor(), cor);

    // F5 then calculates that slice, as "Calc" does.
    surface->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(surface->window()));
    QSignalSpy finished(&body, &Body::calcFinished);
    QTest::keyClick(surface->window(), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    // The slice calculated is the one shown, unchanged by the drags.
    QCOMPARE(body.ctCalc()->ShowSliceNo->text(), QString::number(slice));

    // A click picks: the slice with the left button, the CoR with the right.
    body.rawDisp()->resetScale();
    dragOn(surface, Qt::LeftButton, QPoint(mid.x() + 30, mid.y() - 10), QPoint());
    // A left click only changes the slice.
    QVERIFY(proc->sliceNo() != slice);
    QCOMPARE(proc->cor(), cor);
    dragOn(surface, Qt::RightButton, QPoint(mid.x() + 30, mid.y() - 10), QPoint());
    // A right click at the same point changes the CoR.
    QVERIFY(proc->cor() != cor);
}

void TestBodyDesktop::undoSliceAndCor()
{
    Body body(nullptr, 1);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    // Known start values to undo back to.
    proc->setSliceNo(7);
    proc->setCor(20.5);
    const int slice = proc->sliceNo();
    const double cor = proc->cor();
    QTest::qWait(350); // a new change, not a step of the one before
    // A left pick at (30, 12) sets the slice to 30; the right pick after it sets the CoR to 14.
    emit body.rawDisp()->selectedAPoint(30, 12, MouseC::LeftNone);
    QTest::qWait(350);
    emit body.rawDisp()->selectedAPoint(30, 14, MouseC::RightNone);
    QCOMPARE(proc->sliceNo(), 30);
    QCOMPARE(proc->cor(), 14.0);
    // Undo works newest first: the first step brings back only the CoR, the second the slice.
    action(body, "actionUndo")->trigger();
    QCOMPARE(proc->sliceNo(), 30);
    QCOMPARE(proc->cor(), cor);
    action(body, "actionUndo")->trigger();
    QCOMPARE(proc->sliceNo(), slice);
    QCOMPARE(proc->cor(), cor);
}

// The first slice's progress holds the window for a second, so that the
// next ones tell a time left; "Stop" then leaves the per cent reached.
void TestBodyDesktop::stoppedRunHasNoTimeLeft()
{
    const QStringList files = generatedProjections(m_dir.filePath("stop"), 64, 48, 24);
    Body body(nullptr, 1);
    body.show();
    load(body, files);
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    // The Ct2 method with auto exec is chosen before the run starts.
    child<QRadioButton>(body, "SelectCt2")->setChecked(true);
    child<QCheckBox>(*proc, "AutoExecCtCalc")->setChecked(true);
    auto *percent = child<QLineEdit>(body, "ProgPerCent");
    bool held = false;
    bool stopAsked = false;
    // The first progress update blocks the handler for 1.1 s. A later update whose text ends "
    // left" triggers Stop once.
    connect(body.calcController(), &CalcController::progressUpdated, this, [&] {
        if (!held) {
            held = true;
            QTest::qSleep(1100);
        } else if (!stopAsked && percent->text().endsWith(QLatin1String(" left"))) {
            stopAsked = true;
            action(body, "actionStop")->trigger();
        }
    });
    action(body, "actionCalc")->trigger();
    // Waits up to 20 s for both the stop request and the end of the calculation.
    QTRY_VERIFY_WITH_TIMEOUT(stopAsked && !body.calcController()->isCalculating(), 20000);
    // After the stop the field shows a per cent below 100, not a time left.
    QVERIFY2(percent->text().endsWith(QLatin1String(" %")), qPrintable(percent->text()));
    QVERIFY(!percent->text().startsWith(QLatin1String("100")));
}

void TestBodyDesktop::ctrlQEnds()
{
    Body body(nullptr, 1);
    body.show();
    body.placeWindows(m_dir.filePath("quit.ini"));
    QSignalSpy finishing(&body, &Body::finishing);
    // From the images' window too.
    QWidget &images = child<PopDockBase>(body, "ImgsPopDocBase")->popBase;
    images.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&images));
    // Ctrl+Q is sent to the images window, not to the main window.
    QTest::keyClick(&images, Qt::Key_Q, Qt::ControlModifier);
    // The finishing signal must have come once, already by the time keyClick returns.
    QCOMPARE(finishing.count(), 1);
    QVERIFY(!body.isVisible());
}

namespace {
// A line edit of the processing panel, of the single-engine panel or of the
// window, by object name.
QLineEdit *fieldOf(Body &body, const QString &name)
{
    // Looks first in procCtrl, then ctCalc, then the whole window; the first match wins.
    if (auto *e = child<ProcCtrl>(body, "procCtrl")->findChild<QLineEdit *>(name))
        return e;
    if (auto *e = body.ctCalc()->findChild<QLineEdit *>(name))
        return e;
    return child<QLineEdit>(body, qPrintable(name));
}

// What the program holds for a field now.
double heldValue(Body &body, const QString &name)
{
    auto *proc = child<ProcCtrl>(body, "procCtrl");
    // These names are read from ProcCtrl getters; any other name is read through the line edit's
    // NumberField.
    if (name == "SliceNo")
        return proc->sliceNo();
    if (name == "Cor")
        return proc->cor();
    if (name == "SliceTo")
        return proc->sliceTo();
    if (name == "SliceStep")
        return proc->sliceStep();
    if (name == "AngleOriginDeg")
        return proc->angleOriginDeg();
    if (name == "RingStrength")
        return proc->ringRemoval().strength;
    return NumberField::of(fieldOf(body, name))->value();
}
} // namespace

void TestBodyDesktop::typedValues_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<double>("held"); // what is in force afterwards

    // The set: 64 x 48 pixels, axis H: slices 0 .. 63, CoR 0 .. 48.
    QTest::newRow("slice") << "SliceNo"
                           << "40" << true << 40.0;
    QTest::newRow("slice, letters") << "SliceNo"
                                    << "abc" << false << 32.0;
    QTest::newRow("slice, nan") << "SliceNo"
                                << "nan" << false << 32.0;
    QTest::newRow("slice, 1e20") << "SliceNo"
                                 << "1e20" << false << 32.0;
    // 64 is one past the last slice, 63.
    QTest::newRow("slice, past the set") << "SliceNo"
                                         << "64" << false << 32.0;
    QTest::newRow("slice, fraction") << "SliceNo"
                                     << "3.5" << false << 32.0;
    QTest::newRow("CoR") << "Cor"
                         << "20.25" << true << 20.25;
    // 1000 lies beyond the CoR range 0 .. 48, so 24 stays.
    QTest::newRow("CoR, beyond the line") << "Cor"
                                          << "1000" << false << 24.0;
    // Too large for the set, so To stays at 63, the last slice.
    QTest::newRow("To, 1e9") << "SliceTo"
                             << "1e9" << false << 63.0;
    QTest::newRow("To, 99999999999") << "SliceTo"
                                     << "99999999999" << false << 63.0;
    QTest::newRow("To") << "SliceTo"
                        << "50" << true << 50.0;
    // A step of 0 is refused and the step stays 1.
    QTest::newRow("step 0") << "SliceStep"
                            << "0" << false << 1.0;
    QTest::newRow("angle origin, nan") << "AngleOriginDeg"
                                       << "nan" << false << 0.0;
    QTest::newRow("region x0, nan") << "Crx0"
                                    << "nan" << false << 0.0;
    // Region x1 keeps 47 when refused.
    QTest::newRow("region x1, 1e30") << "Crx1"
                                     << "1e30" << false << 47.0;
    QTest::newRow("region x1") << "Crx1"
                               << "40" << true << 40.0;
    // inf is refused and 10 stays.
    QTest::newRow("upper limit, inf") << "DataUpperLimit"
                                      << "inf" << false << 10.0;
}

void TestBodyDesktop::typedValues()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, taken);
    QFETCH(double, held);
    const QStringList files = generatedProjections(m_dir.filePath("typed"), 64, 48, 8);
    Body body(nullptr, 1);
    body.show();
    load(body, files);
    QLineEdit *e = fieldOf(body, field);
    // The field's own window is activated and the field focused, and all its text selected so the
    // typed text replaces it.
    e->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(e->window()));
    e->setFocus();
    e->selectAll();
    if (!taken)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(": .*; it stays "));
    QTest::keyClicks(e, typed);
    // Return commits the text.
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(heldValue(body, field), held);
    // A refused text stays in sight, in red, until a good one is typed.
    QCOMPARE(e->text(), typed);
    // The refused state and the pink background both appear exactly when the entry is refused.
    QCOMPARE(NumberField::of(e)->isRefused(), !taken);
    QCOMPARE(e->styleSheet().contains("rgb(255, 190, 190)"), !taken);
}

void TestBodyDesktop::batchRefusesAlike_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("held");
    // The same limits as typing: a refused line keeps the value in force, 32 here.
    QTest::newRow("slice past the set") << "ct_proc_slice 99999"
                                        << "SliceNo" << 32.0;
    QTest::newRow("To past the set") << "ct_slice_to 99999999"
                                     << "SliceTo" << 63.0;
    QTest::newRow("CoR beyond the line") << "ct_cor 1000"
                                         << "Cor" << 24.0;
    // The third number, 1e30, is region x1; x1 stays 47.
    QTest::newRow("region beyond the slice") << "ct_set_calc_region 0 0 1e30 40"
                                             << "Crx1" << 47.0;
    // A sorting strength of 1e9 is refused and 0 stays.
    QTest::newRow("ring strength") << "ct_ring_removal sorting 1e9"
                                   << "RingStrength" << 0.0;
    QTest::newRow("upper limit") << "auto_save_data_upper_limit 1e300"
                                 << "DataUpperLimit" << 10.0;
}

void TestBodyDesktop::batchRefusesAlike()
{
    QFETCH(QString, line);
    QFETCH(QString, field);
    QFETCH(double, held);
    const QStringList files = generatedProjections(m_dir.filePath("batch"), 64, 48, 8);
    Body body(nullptr, 1);
    // The window is not shown; commands act on it without display.
    load(body, files);
    // Every row's refusal must log an "is outside" warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(": .* is outside .*; it stays "));
    // The line is parsed and run directly, with no batch file or child process.
    body.batchExCmd(BatchCmd::parse(line));
    QCOMPARE(heldValue(body, field), held);
}

// A full main, because these tests create widgets and send events to them.
QTEST_MAIN(TestBodyDesktop)
#include "tst_bodydesktop.moc"
