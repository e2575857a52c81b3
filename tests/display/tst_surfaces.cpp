/*
 * Drives the real surfaces DispA, DispB, ExLabel and DispAWLayout with synthetic Qt events. It
 * checks that each one records the pointer in its MouseC, moves its ChCoord world and emits its
 * drawing and mouse signals. DispA tests start with showDispA, so the screen corners are known
 * before the world is set to 0..10. Moves and wheel turns are sent straight to the widget through
 * sendMove and sendWheel, while presses and releases go through QTest. forwardByEvent tests
 * MouseC::forward alone on a plain QWidget, and pressLeftToParent checks which surfaces let a left
 * press reach their parent.
 */
#include "display/dispa.h"
#include "display/dispawlayout.h"
#include "display/dispb.h"
#include "display/exlabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "tests/numeric.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Tolerance of the coordinate checks: 5e-10 relative plus 5e-10 absolute
// stays within 1e-9 x max(1, |a|, |b|).
constexpr double kTol = 5e-10;

// Moves go straight to the widget: a move to the position of the previous
// test row would otherwise be dropped as no move at all.
void sendMove(QWidget *w, QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    // For a move the causing button is NoButton; any buttons being held travel in the buttons
    // argument.
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, mods);
    // sendEvent delivers synchronously, so the caller can check the recorded state right after the
    // call.
    QApplication::sendEvent(w, &e);
}

void sendWheel(QWidget *w, QPoint p, int deltaY)
{
    // The pixel delta is empty and the angle delta is vertical only, so deltaY alone decides the
    // step, at 120 per notch.
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// Counts the presses that reach the object it watches.
class PressCounter : public QObject
{
public:
    // Number of presses seen since construction; it is never reset.
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        // The comparison adds 1 for each press and 0 for any other event.
        presses += e->type() == QEvent::MouseButtonPress;
        // Returning false lets every event continue, so counting never changes what the parent
        // does.
        return false;
    }
};

} // namespace

class TestSurfaces : public QObject
{
    Q_OBJECT

private slots:
    void dispALayersAndScreen();
    void dispADragPans_data();
    void dispADragPans();
    void dispARightDragZooms();
    void dispAWheelBands_data();
    void dispAWheelBands();
    void dispAHalfNotch();
    void dispAEnterLeave();
    void dispBWheel_data();
    void dispBWheel();
    void dispBAltMoveIgnored();
    void dispBPressCodes_data();
    void dispBPressCodes();
    void dispAWLayoutForwards();
    void exLabelLayerAndMouse();
    void forwardByEvent_data();
    void forwardByEvent();
    void pressLeftToParent_data();
    void pressLeftToParent();
};

// DispA of 201 x 101 pixels: its screen is (0, 100) .. (200, 0).
static void showDispA(DispA &d)
{
    // With 201 x 101 pixels, the last column is 200 and the last row is 100, which become sx1 and
    // sy0.
    d.resize(201, 101);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The check polls until the screen coordinates have followed the resize and show.
    QTRY_COMPARE(d.coord.sx1, 200.0);
    QCOMPARE(d.coord.sy0, 100.0);
    QCOMPARE(d.coord.sy1, 0.0);
    // On world 0..10 both ways, one pixel is 0.05 world units in x and 0.1 in y.
    d.coord.setWorld(0, 0, 10, 10);
}

void TestSurfaces::dispALayersAndScreen()
{
    DispA d;
    QCOMPARE(d.frameShape(), QFrame::StyledPanel);
    QVERIFY(d.hasMouseTracking());
    // DispA attaches its own coord to its own mouse, so mouse input moves its world with no extra
    // wiring.
    QCOMPARE(d.coord.mouse, &d.mouse);

    QStringList order;
    // The lambdas record the order of the three layer signals in one paint; layer 1 also draws a
    // red square to show up in the grab.
    connect(&d, &DispA::drawImage0, this, [&](QPainter *) { order << "0"; });
    connect(&d, &DispA::drawImage1, this, [&](QPainter *p) {
        order << "1";
        p->fillRect(0, 0, 10, 10, Qt::red);
    });
    connect(&d, &DispA::drawImage2, this, [&](QPainter *) { order << "2"; });
    showDispA(d);
    // More paints may follow the first, so only the first three entries are compared.
    QTRY_VERIFY(order.size() >= 3);
    QCOMPARE(order.mid(0, 3), (QStringList{"0", "1", "2"}));
    const QImage img = d.grab().toImage();
    // Where no layer drew, the grab shows the black background. At (5, 5), layer 1's red square
    // must stay visible over layer 0 and under layer 2.
    QCOMPARE(img.pixelColor(100, 50), QColor(Qt::black));
    QCOMPARE(img.pixelColor(5, 5), QColor(Qt::red));
}

void TestSurfaces::dispADragPans_data()
{
    QTest::addColumn<int>("mods");
    QTest::addColumn<double>("shift");
    QTest::newRow("shift left pans") << int(Qt::ShiftModifier) << -2.0;
    QTest::newRow("plain left does not") << 0 << 0.0;
}

void TestSurfaces::dispADragPans()
{
    QFETCH(int, mods);
    QFETCH(double, shift);

    DispA d;
    showDispA(d);
    QSignalSpy upd(&d.coord, &ChCoord::updated);
    // The pointer is first recorded at the press position, so the drag measures from (50, 50).
    sendMove(&d, QPoint(50, 50), Qt::NoButton, Qt::NoModifier);
    QTest::mousePress(&d, Qt::LeftButton, Qt::KeyboardModifiers(mods), QPoint(50, 50));
    // From world (2.5, 5) to (4.5, 7): the range moves by (-2, -2).
    sendMove(&d, QPoint(90, 30), Qt::LeftButton, Qt::NoModifier);
    QVERIFY(near(d.coord.wx0, shift, kTol, kTol) && near(d.coord.wx1, 10 + shift, kTol, kTol));
    QVERIFY(near(d.coord.wy0, shift, kTol, kTol) && near(d.coord.wy1, 10 + shift, kTol, kTol));
    QTest::mouseRelease(&d, Qt::LeftButton, Qt::KeyboardModifiers(mods), QPoint(90, 30));
    QVERIFY(!d.mouse.pressed);
    // Only a lower bound is checked, because more updates may come between the press and the
    // release.
    QVERIFY(upd.count() >= 2); // press and release at least
}

void TestSurfaces::dispARightDragZooms()
{
    DispA d;
    showDispA(d);
    // Press at (10, 10) and release at (110, 60) on world 0..10 give x 0.5..5.5 and y 4..9, as the
    // checks expect.
    QTest::mousePress(&d, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&d, Qt::RightButton, Qt::NoModifier, QPoint(110, 60));
    QVERIFY(near(d.coord.wx0, 0.5, kTol, kTol) && near(d.coord.wx1, 5.5, kTol, kTol));
    QVERIFY(near(d.coord.wy0, 4.0, kTol, kTol) && near(d.coord.wy1, 9.0, kTol, kTol));
}

void TestSurfaces::dispAWheelBands_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<bool>("xChanges");
    QTest::addColumn<bool>("yChanges");
    // x = 10 lies inside the 20 px left band, so only y zooms. y = 4 lies inside the 10 px top
    // band, so only x zooms.
    QTest::newRow("left 10 percent") << QPoint(10, 50) << false << true;
    QTest::newRow("middle") << QPoint(100, 50) << true << true;
    QTest::newRow("top band") << QPoint(100, 4) << true << false;
}

void TestSurfaces::dispAWheelBands()
{
    QFETCH(QPoint, at);
    QFETCH(bool, xChanges);
    QFETCH(bool, yChanges);

    DispA d;
    showDispA(d);
    sendMove(&d, at, Qt::NoButton, Qt::NoModifier);
    // The wheel zooms about the recorded pointer, so the move must have landed there first.
    QCOMPARE(d.mouse.pos, at);
    sendWheel(&d, at, 120);
    QCOMPARE(d.coord.wx0 != 0.0 || d.coord.wx1 != 10.0, xChanges);
    QCOMPARE(d.coord.wy0 != 0.0 || d.coord.wy1 != 10.0, yChanges);
}

void TestSurfaces::dispAHalfNotch()
{
    DispA d;
    showDispA(d);
    sendMove(&d, QPoint(100, 50), Qt::NoButton, Qt::NoModifier);
    // A 60 delta reaches wMoved as step 0, yet the world still zooms in by 1/1.1 about the centre.
    QSignalSpy steps(&d.mouse, &MouseC::wMoved);
    sendWheel(&d, QPoint(100, 50), 60);
    QCOMPARE(steps.count(), 1);
    QCOMPARE(steps.at(0).at(0).toInt(), 0);
    // Zoomed in by 1/1.1 about world (5, 5).
    QVERIFY(near(d.coord.wx0, 5 - 5 / 1.1, kTol, kTol)
            && near(d.coord.wx1, 5 + 5 / 1.1, kTol, kTol));
    QVERIFY(near(d.coord.wy0, 5 - 5 / 1.1, kTol, kTol)
            && near(d.coord.wy1, 5 + 5 / 1.1, kTol, kTol));
}

void TestSurfaces::dispAEnterLeave()
{
    DispA d;
    showDispA(d);
    QSignalSpy el(&d.mouse, &MouseC::mEnterLeave);
    QSignalSpy entered(&d.mouse, &MouseC::mEntered);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), d.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&d, &enter);
    QVERIFY(d.mouse.inside);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&d, &leave);
    QVERIFY(!d.mouse.inside);
    QCOMPARE(entered.count(), 1);
    // mEnterLeave fires on both crossings with true for enter and false for leave, while mEntered
    // fires only on enter.
    QCOMPARE(el.count(), 2);
    QCOMPARE(el.at(0).at(0).toBool(), true);
    QCOMPARE(el.at(1).at(0).toBool(), false);
}

void TestSurfaces::dispBWheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("factor");
    // wheelStep is delta/120 kept as a fraction. The factor is 1.1 for a negative step and 1/1.1
    // otherwise, so a zero delta also counts as forward.
    QTest::newRow("back half notch") << -60 << -0.5 << 1.1;
    QTest::newRow("forward notch") << 120 << 1.0 << 0.9090909090909091;
    QTest::newRow("zero delta") << 0 << 0.0 << 0.9090909090909091;
}

void TestSurfaces::dispBWheel()
{
    QFETCH(int, delta);
    QFETCH(double, step);
    QFETCH(double, factor);

    DispB d;
    d.resize(100, 100);
    QSignalSpy wheel(&d, &DispB::wheelMoved0);
    QSignalSpy mw(&d.mouse, &MouseC::wMoved);
    sendWheel(&d, QPoint(50, 50), delta);
    QCOMPARE(wheel.count(), 1);
    QCOMPARE(mw.count(), 0); // the wheel bypasses the mouse state
    QCOMPARE(d.wheelStep, step);
    QVERIFY(near(d.wheelFactor, factor, kTol, kTol));
}

void TestSurfaces::dispBAltMoveIgnored()
{
    DispB d;
    d.resize(100, 100);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy moved(&d, &DispB::mouseMoved0);
    QSignalSpy painted(&d, &DispB::drawImage0);
    // Pending paints are flushed and the spy is cleared, so the show's own repaint is not counted
    // as a reaction to the move.
    QCoreApplication::sendPostedEvents();
    painted.clear();

    sendMove(&d, QPoint(30, 40), Qt::NoButton, Qt::AltModifier);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(moved.count(), 0);
    QCOMPARE(painted.count(), 0);
    // The Alt move is dropped entirely: mouseMoved0 is not emitted, nothing repaints, and pos
    // keeps its initial (0, 0).
    QCOMPARE(d.mouse.pos, QPoint(0, 0));

    // The same move without Alt is recorded and repaints.
    sendMove(&d, QPoint(30, 40), Qt::NoButton, Qt::NoModifier);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(d.mouse.pos, QPoint(30, 40));
    // The repaint after a recorded move arrives later through the event loop, hence the polling
    // check.
    QTRY_VERIFY(painted.count() >= 1);
}

void TestSurfaces::dispBPressCodes_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("code");
    QTest::newRow("right ctrl alt")
        << int(Qt::RightButton) << int(Qt::ControlModifier | Qt::AltModifier) << 14;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0 << 16;
    QTest::newRow("left") << int(Qt::LeftButton) << 0 << 0;
    QTest::newRow("right") << int(Qt::RightButton) << 0 << 8;
}

void TestSurfaces::dispBPressCodes()
{
    QFETCH(int, button);
    QFETCH(int, mods);
    QFETCH(int, code);

    DispB d;
    d.resize(100, 100);
    QSignalSpy pressed(&d, &DispB::mousePressed0);
    QSignalSpy released(&d, &DispB::mouseReleased0);
    QTest::mousePress(&d, Qt::MouseButton(button), Qt::KeyboardModifiers(mods), QPoint(20, 30));
    QCOMPARE(pressed.count(), 1);
    QVERIFY(d.mouse.pressed);
    QCOMPARE(d.mouse.pressPos, QPoint(20, 30));
    // leftPressed and rightPressed follow the press button; a middle press sets neither.
    QCOMPARE(d.mouse.leftPressed, button == Qt::LeftButton);
    QCOMPARE(d.mouse.rightPressed, button == Qt::RightButton);
    QTest::mouseRelease(&d, Qt::MouseButton(button), Qt::KeyboardModifiers(mods), QPoint(25, 35));
    QCOMPARE(released.count(), 1);
    QVERIFY(!d.mouse.pressed && !d.mouse.leftPressed && !d.mouse.rightPressed);
    QCOMPARE(d.mouse.releasePos, QPoint(25, 35));
    // On release the press position moves into prevPos, and releasePos takes the release point.
    QCOMPARE(d.mouse.prevPos, QPoint(20, 30));
    // The code comes from the press, whatever the latest event was.
    QCOMPARE(int(d.mouse.pressStat()), code);
}

void TestSurfaces::dispAWLayoutForwards()
{
    DispAWLayout f;
    // A new frame is 491 x 468 pixels, titled Frame, and holds a frameless DispB named dispB.
    QCOMPARE(f.size(), QSize(491, 468));
    QCOMPARE(f.windowTitle(), QString("Frame"));
    auto *b = f.findChild<DispB *>("dispB");
    QVERIFY(b);
    QCOMPARE(b->frameShape(), QFrame::NoFrame);

    QSignalSpy moved(&f, &DispAWLayout::mouseMoved0);
    QSignalSpy pressed(&f, &DispAWLayout::mousePressed0);
    QSignalSpy released(&f, &DispAWLayout::mouseReleased0);
    QSignalSpy dclicked(&f, &DispAWLayout::mouseDoubleClicked0);
    QSignalSpy wheel(&f, &DispAWLayout::wheelMoved0);
    QSignalSpy layer2(&f, &DispAWLayout::drawImage2);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Events go to the inner DispB; the frame must re-emit each of them as its own signal.
    sendMove(b, QPoint(10, 10), Qt::NoButton, Qt::NoModifier);
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseDClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(12, 14));
    sendWheel(b, QPoint(10, 10), 120);
    QCOMPARE(moved.count(), 1);
    // QTest's double click also sends presses and releases, so these counts are only bounded
    // below.
    QVERIFY(pressed.count() >= 1);
    QVERIFY(released.count() >= 1);
    QCOMPARE(dclicked.count(), 1);
    // The double-click position is recorded on the inner DispB's mouse.
    QCOMPARE(b->mouse.dClickPos, QPoint(12, 14));
    QCOMPARE(wheel.count(), 1);
    QTRY_VERIFY(layer2.count() >= 1);
}

void TestSurfaces::exLabelLayerAndMouse()
{
    ExLabel l;
    l.resize(120, 40);
    QVERIFY(l.hasMouseTracking());
    // Unlike DispA, the label's coord has no mouse attached, so its input never moves the label's
    // world.
    QCOMPARE(l.coord.mouse, nullptr);
    l.setText("histogram");
    QCOMPARE(l.text(), QString("histogram"));
    connect(&l, &ExLabel::draw, this, [](QPainter *p) { p->fillRect(0, 0, 4, 4, Qt::blue); });
    QSignalSpy drawn(&l, &ExLabel::draw);
    l.show();
    QVERIFY(QTest::qWaitForWindowExposed(&l));
    QTRY_VERIFY(drawn.count() >= 1);
    // The label's screen spans its full size, 120 x 40, while the 201 x 101 DispA gives 200 x 100.
    QCOMPARE(l.coord.sy0, 40.0);
    QCOMPARE(l.coord.sx1, 120.0);
    QCOMPARE(l.grab().toImage().pixelColor(1, 1), QColor(Qt::blue));

    QSignalSpy steps(&l.mouse, &MouseC::wMoved);
    // Unlike the surfaces, the label records moves with Alt.
    sendMove(&l, QPoint(7, 8), Qt::NoButton, Qt::AltModifier);
    QCOMPARE(l.mouse.pos, QPoint(7, 8));
    // altMoved records that the last move had Alt held.
    QVERIFY(l.mouse.altMoved);
    QTest::mousePress(&l, Qt::RightButton, Qt::ShiftModifier, QPoint(9, 9));
    QVERIFY(l.mouse.rightPressed && l.mouse.shiftPressed);
    // -240 is two notches back, so the single wMoved carries -2.
    sendWheel(&l, QPoint(9, 9), -240);
    QCOMPARE(steps.count(), 1);
    QCOMPARE(steps.at(0).at(0).toInt(), -2);

    // QLabel takes a double click for a press too, and so does the record.
    QSignalSpy pressed(&l.mouse, &MouseC::mPressed);
    QSignalSpy dclicked(&l.mouse, &MouseC::mDClicked);
    const QPointF at(11, 12);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, l.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&l, &dbl);
    QCOMPARE(dclicked.count(), 1);
    QCOMPARE(l.mouse.dClickPos, QPoint(11, 12));
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(l.mouse.pressPos, QPoint(11, 12));
}

void TestSurfaces::forwardByEvent_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("signal"); // empty: nothing recorded

    QTest::newRow("move") << int(QEvent::MouseMove) << true << "mMoved";
    QTest::newRow("press") << int(QEvent::MouseButtonPress) << true << "mPressed";
    QTest::newRow("release") << int(QEvent::MouseButtonRelease) << true << "mReleased";
    QTest::newRow("double click") << int(QEvent::MouseButtonDblClick) << true << "mDClicked";
    QTest::newRow("wheel") << int(QEvent::Wheel) << true << "wMoved";
    QTest::newRow("enter") << int(QEvent::Enter) << true << "mEntered";
    QTest::newRow("leave") << int(QEvent::Leave) << true << "mLeaved";
    // Key events are not recorded: forward returns false and no signal fires.
    QTest::newRow("key") << int(QEvent::KeyPress) << true << "";
    // A disabled widget gets no input, but the pointer still crosses it.
    QTest::newRow("press, disabled") << int(QEvent::MouseButtonPress) << false << "";
    QTest::newRow("wheel, disabled") << int(QEvent::Wheel) << false << "";
    QTest::newRow("enter, disabled") << int(QEvent::Enter) << false << "mEntered";
}

void TestSurfaces::forwardByEvent()
{
    QFETCH(int, type);
    QFETCH(bool, enabled);
    QFETCH(QString, signal);

    QWidget host;
    host.setEnabled(enabled);
    MouseC mouse;
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
    // There is one spy per MouseC signal, so each row proves that only the named signal fired,
    // exactly once.
    auto watch = [&](const char *name, auto which) {
        // QSignalSpy is a QObject and cannot be moved, so spies are kept behind unique_ptr in the
        // vector.
        spies.emplace_back(name, std::make_unique<QSignalSpy>(&mouse, which));
    };
    watch("mMoved", &MouseC::mMoved);
    watch("mPressed", &MouseC::mPressed);
    watch("mReleased", &MouseC::mReleased);
    watch("mDClicked", &MouseC::mDClicked);
    watch("wMoved", &MouseC::wMoved);
    watch("mEntered", &MouseC::mEntered);
    watch("mLeaved", &MouseC::mLeaved);

    const QPointF at(3, 4);
    std::unique_ptr<QEvent> e;
    const auto t = QEvent::Type(type);
    // Each event type is built as its own event class, with the wheel turned forward one notch.
    if (t == QEvent::Wheel)
        e = std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                                          Qt::NoModifier, Qt::NoScrollPhase, false);
    else if (t == QEvent::Enter)
        e = std::make_unique<QEnterEvent>(at, at, at);
    else if (t == QEvent::Leave)
        e = std::make_unique<QEvent>(t);
    else if (t == QEvent::KeyPress)
        e = std::make_unique<QKeyEvent>(t, Qt::Key_A, Qt::NoModifier);
    else
        e = std::make_unique<QMouseEvent>(t, at, at, Qt::LeftButton, Qt::LeftButton,
                                          Qt::NoModifier);

    // forward returns true exactly when it records the event, as the empty signal column marks.
    QCOMPARE(mouse.forward(host, e.get()), !signal.isEmpty());
    for (const auto &[name, spy] : spies)
        QCOMPARE(spy->count(), name == signal ? 1 : 0);
}

void TestSurfaces::pressLeftToParent_data()
{
    QTest::addColumn<QString>("surface");
    QTest::addColumn<int>("parentPresses");
    // The surfaces keep their presses; the label lets QLabel pass them on.
    QTest::newRow("DispA") << "DispA" << 0;
    QTest::newRow("DispB") << "DispB" << 0;
    QTest::newRow("ExLabel") << "ExLabel" << 1;
}

void TestSurfaces::pressLeftToParent()
{
    QFETCH(QString, surface);
    QFETCH(int, parentPresses);

    QWidget parent;
    parent.resize(100, 100);
    QWidget *child = nullptr;
    // The child surface is owned by parent through its Qt parent and is destroyed with it.
    if (surface == "DispA")
        child = new DispA(&parent);
    else if (surface == "DispB")
        child = new DispB(&parent);
    else
        child = new ExLabel(&parent);
    child->setGeometry(10, 10, 50, 50);
    PressCounter counter;
    // The filter on the parent counts only presses that the child passes on.
    parent.installEventFilter(&counter);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QTest::mousePress(child, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(child, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // DispA and DispB accept their presses, so the parent sees none. ExLabel lets QLabel pass the
    // press on, so the parent sees one.
    QCOMPARE(counter.presses, parentPresses);
}

QTEST_MAIN(TestSurfaces)
#include "tst_surfaces.moc"
