/*
 * Qt Test suite that drives the slice control panel and the 3D view through their child widgets
 * and public fields, checking what each input leaves in the fields, markers, view vectors and
 * rendered picture. Helpers in the anonymous namespace write grey PNG slices into a temporary
 * directory and send wheel events. `load` feeds file names to a panel's data object through the
 * test's own signal, then waits for the load to finish and for the panel to ask for a picture.
 * Tests that need the mouse, keys or widget sizes show the widget first and wait until it is
 * exposed.
 */
#include "view3d/ctview.h"
#include "view3d/slicesctrl.h"

#include "tests/numeric.h"
#include "tests/widgettest.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

bool nearVec(const Vec3 &a, const Vec3 &b)
{
    // Each component is checked with `near` from the numeric test header, so the check passes only
    // when all three match.
    return near(a.x, b.x, 0) && near(a.y, b.y, 0) && near(a.z, b.z, 0);
}

// Three grey slices of w x h whose values run from lo to hi.
QStringList writeSlices(const QTemporaryDir &dir, int w, int h, int lo, int hi)
{
    QStringList files;
    for (int j = 0; j < 3; ++j) {
        QImage img(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.scanLine(y)[x] = uchar(lo + (x + y + j) % (hi - lo + 1));
        files << dir.filePath(QString("s%1.png").arg(j));
        // The PNG format comes from the ".png" suffix.
        img.save(files.last());
    }
    return files;
}

void wheel(QWidget *w, int angle)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    // The angle goes into the vertical angle delta at the widget's centre, with no pixel delta;
    // 120 is one wheel step.
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestView3dPanels : public QObject
{
    Q_OBJECT

signals:
    // Emitted only inside `load`, while it is connected to `SliceDatas::filesSelected`, so the
    // panel's data object sees the names as if the user had picked them.
    void selectFiles(QStringList files);

private slots:
    void loadKeepsPerCent();
    void typedThresholds_data();
    void typedThresholds();
    void alphaClamped_data();
    void alphaClamped();
    void histogramGrabsNearestMarker();
    void showHide();
    void mouseTurnsShiftsZooms_data();
    void mouseTurnsShiftsZooms();
    void cutNormalFollowsUnlessFixed();
    void linkedCrossSections();
    void pictureAndSaving();

private:
    void load(SlicesCtrl *panel, const QStringList &files);
};

void TestView3dPanels::load(SlicesCtrl *panel, const QStringList &files)
{
    // Both spies exist before the emit, so signals sent while the emit is still running are not
    // missed.
    QSignalSpy done(&panel->datas, &SliceDatas::loadFilesFinished);
    QSignalSpy shown(panel, &SlicesCtrl::paintPImg);
    const auto c =
        connect(this, &TestView3dPanels::selectFiles, &panel->datas, &SliceDatas::filesSelected);
    emit selectFiles(files);
    // Disconnected straight away, so a later `load` reaches only its own panel.
    disconnect(c);
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 10000);
    // The panel's own reaction arrives queued after the signal and ends by
    // asking for a picture.
    QTRY_VERIFY(shown.count() > 0);
}

// With range 10 to 20 and the lower per cent 25, loading sets the lower
// value to 12.5; the per cent fields are kept.
void TestView3dPanels::loadKeepsPerCent()
{
    QTemporaryDir dir;
    SlicesCtrl panel(dir.path());
    panel.minThPC_->setText("25");
    panel.maxThPC_->setText("90");
    load(&panel, writeSlices(dir, 8, 6, 10, 20));
    QTRY_COMPARE(panel.rMinV_->text(), QString("10"));
    QCOMPARE(panel.rMaxV_->text(), QString("20"));
    // With range 10..20, 25 % gives 10 + 0.25 × 10 = 12.5 and 90 % gives 19.
    QCOMPARE(panel.minTh_->text(), QString("12.5"));
    QCOMPARE(panel.maxTh_->text(), QString("19"));
    QCOMPARE(panel.minThPC_->text(), QString("25"));
    QCOMPARE(panel.maxThPC_->text(), QString("90"));
    QCOMPARE(panel.nameList_->count(), 3);
    // A load that takes nothing shows the empty range and keeps the rest.
    load(&panel, {dir.filePath("missing.png")});
    // With no image read, the lower range field shows the largest double printed to six digits.
    QTRY_COMPARE(panel.rMinV_->text(), QString("1.79769e+308"));
    QCOMPARE(panel.minThPC_->text(), QString("25"));
    QCOMPARE(panel.nameList_->count(), 0);
}

// Range 10..20: a value sets its per cent and the reverse, the field typed
// in is not rewritten.
void TestView3dPanels::typedThresholds_data()
{
    // The field and partner columns hold object names of line edits on the panel.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("partner");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lower value") << "minTh_"
                                 << "15"
                                 << "minThPC_"
                                 << "50";
    QTest::newRow("upper value") << "maxTh_"
                                 << "17.5"
                                 << "maxThPC_"
                                 << "75";
    QTest::newRow("lower per cent") << "minThPC_"
                                    << "20"
                                    << "minTh_"
                                    << "12";
    QTest::newRow("upper per cent") << "maxThPC_"
                                    << "110"
                                    << "maxTh_"
                                    << "21";
    // −100 is what (0 − 10) / 10 × 100 gives, so the text counts as 0. Per cents above 100, as in
    // the row before, are not clamped.
    QTest::newRow("not a number") << "minTh_"
                                  << "abc"
                                  << "minThPC_"
                                  << "-100";
}

void TestView3dPanels::typedThresholds()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, partner);
    QFETCH(QString, expected);

    SlicesCtrl panel(QString{});
    // The range is typed straight into the fields with no files loaded, because the conversions
    // read it from there.
    panel.rMinV_->setText("10");
    panel.rMaxV_->setText("20");
    auto *edit = child<QLineEdit>(panel, qPrintable(field));
    QSignalSpy paints(&panel, &SlicesCtrl::paintPImg);
    edit->setText(typed);
    // The signal is emitted by hand, so the panel does not need to be shown or focused.
    emit edit->editingFinished();
    QCOMPARE(child<QLineEdit>(panel, qPrintable(partner))->text(), expected);
    // The typed text stays as it was, even when it is not a number.
    QCOMPARE(edit->text(), typed);
    QVERIFY(paints.count() >= 1);
}

void TestView3dPanels::alphaClamped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("300") << "300"
                         << "255";
    QTest::newRow("-5") << "-5"
                        << "0";
    QTest::newRow("text") << "abc"
                          << "0";
    QTest::newRow("in range") << "77"
                              << "77";
}

void TestView3dPanels::alphaClamped()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    SlicesCtrl panel(QString{});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Cleared first, so the typed keys replace the default instead of adding to it.
    panel.alpha_->clear();
    QTest::keyClicks(panel.alpha_, typed);
    QTest::keyClick(panel.alpha_, Qt::Key_Return);
    QCOMPARE(panel.alpha_->text(), shown);
    // Values set from code are clamped as well: 1000 reads back as 255.
    panel.setAlpha(1000);
    QCOMPARE(panel.alpha(), 255);
}

// Markers at 20 and 60 per cent; the label maps per cent p to p / 101 of
// its width. A press at 40 per cent (a tie) grabs the upper one, a press
// at 10 the lower; dragging moves the grabbed marker and its value.
void TestView3dPanels::histogramGrabsNearestMarker()
{
    SlicesCtrl panel(QString{});
    panel.rMinV_->setText("0");
    panel.rMaxV_->setText("200");
    panel.minThPC_->setText("20");
    panel.maxThPC_->setText("60");
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    ExLabel *h = panel.dispH_;
    // With a width of 202, `at(pc)` gives x = 2 × pc. The markers sit at x = 40 and x = 120, so x
    // = 80 is 40 from both.
    h->setFixedSize(202, 40);
    // The test waits until the new size has taken effect before it computes any point.
    QTRY_COMPARE(h->width(), 202);
    const auto at = [h](double pc) { return QPoint(int(std::lround(pc / 101 * h->width())), 20); };

    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, at(40));
    QCOMPARE(panel.grab, 1);
    QTest::mouseMove(h, at(80));
    // The drag to x = 160 moves the upper marker to 80 %, which is 0.8 × 200 = 160 in value.
    QCOMPARE(panel.maxThPC_->text(), QString("80"));
    QCOMPARE(panel.maxTh_->text(), QString("160"));
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, at(80));
    QCOMPARE(panel.grab, -1);

    QTest::mousePress(h, Qt::LeftButton, Qt::NoModifier, at(10));
    // x = 20 is 20 from the lower marker and 100 from the upper one.
    QCOMPARE(panel.grab, 0);
    QTest::mouseRelease(h, Qt::LeftButton, Qt::NoModifier, at(10));
    // A right press grabs nothing.
    QTest::mousePress(h, Qt::RightButton, Qt::NoModifier, at(10));
    QCOMPARE(panel.grab, -1);
}

void TestView3dPanels::showHide()
{
    SlicesCtrl panel(QString{});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(panel.slicesCtrlFrame_->isVisible());
    QVERIFY(!panel.showB_->isVisible());
    // Hiding the setup frame shows `showB_` unchecked in its place, and clicking `showB_` brings
    // the frame back.
    panel.showB2_->click();
    QVERIFY(!panel.slicesCtrlFrame_->isVisible());
    QVERIFY(panel.showB_->isVisible());
    QVERIFY(!panel.showB_->isChecked());
    panel.showB_->click();
    QVERIFY(panel.slicesCtrlFrame_->isVisible());
    QVERIFY(!panel.showB_->isVisible());
    panel.setSetNumber(3);
    QCOMPARE(panel.showB2_->text(), QString("Show Setup 3"));
}

// On a 201 x 201 surface a pixel p is p / 200 of the width (y upward).
void TestView3dPanels::mouseTurnsShiftsZooms_data()
{
    // Buttons and modifiers are stored as ints and turned back into Qt flags in the test.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<Vec3>("A");
    QTest::addColumn<Vec3>("B");
    QTest::addColumn<Vec3>("C");
    QTest::addColumn<Vec3>("D");

    const double h = std::sqrt(0.5);
    // Half the width to the right: 90 degrees about B; x turns into z.
    QTest::newRow("tumble") << int(Qt::LeftButton) << 0 << QPoint(100, 100) << QPoint(200, 100)
                            << Vec3(0, 0, 1) << Vec3(0, 1, 0) << Vec3(-1, 0, 0) << Vec3();
    // From the top band a quarter width: 45 degrees about C.
    QTest::newRow("top edge") << int(Qt::LeftButton) << 0 << QPoint(100, 10) << QPoint(150, 10)
                              << Vec3(h, -h, 0) << Vec3(h, h, 0) << Vec3(0, 0, 1) << Vec3();
    // Left band, upward a quarter: 45 degrees about C.
    QTest::newRow("left edge") << int(Qt::LeftButton) << 0 << QPoint(10, 100) << QPoint(10, 50)
                               << Vec3(h, -h, 0) << Vec3(h, h, 0) << Vec3(0, 0, 1) << Vec3();
    // Right drag: D - 256 x 0.25 x A + 256 x 0.25 x B.
    QTest::newRow("shift") << int(Qt::RightButton) << 0 << QPoint(100, 100) << QPoint(150, 50)
                           << Vec3(1, 0, 0) << Vec3(0, 1, 0) << Vec3(0, 0, 1) << Vec3(-64, 64, 0);
    // Only x changes here, so D moves by −64 along A.
    QTest::newRow("shift with Shift")
        << int(Qt::LeftButton) << int(Qt::ShiftModifier) << QPoint(100, 100) << QPoint(150, 100)
        << Vec3(1, 0, 0) << Vec3(0, 1, 0) << Vec3(0, 0, 1) << Vec3(-64, 0, 0);
    QTest::newRow("Control does nothing")
        << int(Qt::LeftButton) << int(Qt::ControlModifier) << QPoint(100, 100) << QPoint(150, 100)
        << Vec3(1, 0, 0) << Vec3(0, 1, 0) << Vec3(0, 0, 1) << Vec3();
}

void TestView3dPanels::mouseTurnsShiftsZooms()
{
    QFETCH(int, button);
    QFETCH(int, modifiers);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(Vec3, A);
    QFETCH(Vec3, B);
    QFETCH(Vec3, C);
    QFETCH(Vec3, D);

    CtView view(QString{});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    DispA *d = view.dispA_;
    d->setFixedSize(201, 201);
    QTRY_COMPARE(d->width(), 201);
    // A first picture, so that a shift has a picture size to scale by.
    wheel(d, 120);
    wheel(d, -120);
    QCOMPARE(view.scale, 1.0);
    QCOMPARE(view.image.width(), 256);
    const auto b = Qt::MouseButton(button);
    const auto m = Qt::KeyboardModifiers(modifiers);
    QTest::mousePress(d, b, m, from);
    QTest::mouseMove(d, to);
    QTest::mouseRelease(d, b, m, to);
    QVERIFY2(nearVec(view.A, A),
             qPrintable(QString("%1 %2 %3").arg(view.A.x).arg(view.A.y).arg(view.A.z)));
    QVERIFY(nearVec(view.B, B));
    QVERIFY(nearVec(view.C, C));
    QVERIFY(nearVec(view.D, D));
    QCOMPARE(view.dragMode, 2);

    // One step in gives 0.9, and a single event of −240 brings the scale back to 1.0.
    wheel(d, 120);
    QVERIFY(near(view.scale, 0.9, 0, 1e-15));
    wheel(d, -240);
    QVERIFY(near(view.scale, 1.0, 0, 1e-15));
}

void TestView3dPanels::cutNormalFollowsUnlessFixed()
{
    CtView view(QString{});
    // Adding a set gives a second panel. Its default colours differ from the first panel's, and
    // its alpha is 128 instead of 255.
    view.addSliceSet();
    QCOMPARE(view.panels.size(), 2);
    SlicesCtrl *free = view.panels[0], *fixed = view.panels[1];
    QCOMPARE(free->vColor, QColor(0, 127, 127));
    QCOMPARE(fixed->vColor, QColor(127, 0, 127));
    QCOMPARE(fixed->sColor, QColor(0, 127, 0));
    QCOMPARE(free->alpha(), 255);
    QCOMPARE(fixed->alpha(), 128);
    // The panels are unlinked first, since linked panels share the fixed-direction setting, as the
    // next test shows.
    view.linkCSection_->setChecked(false);
    fixed->csFixDir_->setChecked(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.dispA_->setFixedSize(201, 201);
    QTRY_COMPARE(view.dispA_->width(), 201);
    // This is the same 90° turn as the "tumble" row. The free panel's normal follows C to (−1, 0,
    // 0), while the fixed one stays at (0, 0, 1).
    QTest::mousePress(view.dispA_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(view.dispA_, QPoint(200, 100));
    QTest::mouseRelease(view.dispA_, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    QVERIFY(nearVec(free->nz, Vec3(-1, 0, 0)));
    QVERIFY(nearVec(fixed->nz, Vec3(0, 0, 1)));
}

void TestView3dPanels::linkedCrossSections()
{
    CtView view(QString{});
    view.addSliceSet();
    view.addSliceSet();
    // While the panels are linked, the cross-section slider value and the fixed direction set on
    // one panel reach all three.
    view.panels[1]->cSlider_->setValue(40);
    for (SlicesCtrl *p : view.panels)
        QCOMPARE(p->sliderValue(), 40);
    view.panels[2]->csFixDir_->setChecked(true);
    for (SlicesCtrl *p : view.panels)
        QVERIFY(p->fixDir());
    // After unlinking, moving the first slider leaves the second at 40.
    view.linkCSection_->setChecked(false);
    view.panels[0]->cSlider_->setValue(-10);
    QCOMPARE(view.panels[1]->sliderValue(), 40);
}

// A loaded set: the view's picture is the core's picture of the set with
// the panel's window; it saves in a raster format and as SVG, whatever the
// suffix's case, and an unknown suffix writes nothing.
void TestView3dPanels::pictureAndSaving()
{
    QTemporaryDir dir;
    CtView view(dir.path());
    SlicesCtrl *panel = view.panels[0];
    panel->minThPC_->setText("10");
    panel->maxThPC_->setText("90");
    // The picture size is set before loading, so the first picture is already 64 x 48.
    view.imgPixWidth_->setText("64");
    view.imgPixHeight_->setText("48");
    load(panel, writeSlices(dir, 30, 20, 0, 100));
    QTRY_VERIFY(!view.image.isNull());
    QCOMPARE(view.image.size(), QSize(64, 48));

    VolumeSet set;
    set.voxels = &panel->datas.voxels;
    // Values 0..50: the window is 10 % to 90 % of that.
    QCOMPARE(panel->rMaxV_->text(), QString("50"));
    set.wMin = 5;
    set.wMax = 45;
    set.vColor = QColor(0, 127, 127);
    set.sColor = QColor(127, 0, 0);
    // The set built by hand shares the panel's voxels and has its window and colours. The view's
    // picture must equal `renderVolume` for this set alone with default view vectors.
    QCOMPARE(view.image, renderVolume({set}, ViewVectors(), 64, 48, 1));
    QCOMPARE(panel->datas.wMin, 5.0);
    QCOMPARE(panel->datas.wMax, 45.0);

    for (const QString &name : {QString("pic.png"), QString("pic.PNG")}) {
        view.saveImage(dir.filePath(name));
        QImage back(dir.filePath(name));
        // The PNG read back is converted to ARGB32 before it is compared with the view's picture.
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), view.image);
    }
    for (const QString &name : {QString("pic.svg"), QString("pic.SVG")}) {
        view.saveImage(dir.filePath(name));
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray svg = f.readAll();
        QVERIFY(svg.contains("<svg"));
        // The SVG's view box has the picture's size in pixels.
        QVERIFY(svg.contains("viewBox=\"0 0 64 48\""));
        QVERIFY(svg.size() > 10000); // a point per seen pixel
    }
    view.saveImage(dir.filePath("pic.xyz"));
    // An unknown suffix writes no file at all.
    QVERIFY(!QFile::exists(dir.filePath("pic.xyz")));
}

// `QTEST_MAIN` creates the application object that the shown widgets need and runs every private
// slot as a test.
QTEST_MAIN(TestView3dPanels)
#include "tst_view3dpanels.moc"
