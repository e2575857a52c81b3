/*
 * Tests the display code's plain computations without any widget. It covers the `near` tolerance
 * helper, the press codes and wheel steps of MouseC, ChCoord's screen/world mapping and its
 * reaction to MouseC signals, and GreyLevel with greyImage. Each coordinate test sets MouseC
 * fields first, then emits the MouseC signal, and reads the result from ChCoord's fields and its
 * updated or nowPos signals. Most tests are data driven: a _data slot fills columns, and the test
 * slot reads them with QFETCH row by row.
 */
#include "common/greylevel.h"
#include "display/chcoord.h"
#include "display/mousec.h"

#include <QSignalSpy>
#include <QTest>

#include "tests/numeric.h"

#include <cmath>
#include <limits>

// The coordinate mapping, the press codes and the grey level are plain
// computation: tested here without any widget. A MouseC is driven by
// writing its fields and emitting its signals, as a surface would.
class TestMapping : public QObject
{
    Q_OBJECT

private slots:
    void nearTolerances_data();
    void nearTolerances();
    void mStat_data();
    void mStat();
    void wheelSteps_data();
    void wheelSteps();
    void screenWorld_data();
    void screenWorld();
    void clearScale();
    void noMouseNoReaction();
    void wheelBands_data();
    void wheelBands();
    void wheelOff();
    void dragPans_data();
    void dragPans();
    void rightDragZooms_data();
    void rightDragZooms();
    void level_data();
    void level();
    void greyImageRows();
    void greyImageBadInput();
};

void TestMapping::nearTolerances_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("rel");
    QTest::addColumn<double>("abs");
    QTest::addColumn<bool>("isNear");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // These rows expect two NaNs, and two infinities of the same sign, to count as near. An
    // infinity never counts as near the largest finite double.
    QTest::newRow("NaN, NaN") << nan << nan << 1e-12 << 1e-12 << true;
    QTest::newRow("NaN, 1") << nan << 1.0 << 1e-12 << 1e-12 << false;
    QTest::newRow("inf, inf") << inf << inf << 1e-12 << 1e-12 << true;
    QTest::newRow("inf, -inf") << inf << -inf << 1e-12 << 1e-12 << false;
    QTest::newRow("inf, largest") << inf << std::numeric_limits<double>::max() << 1e-12 << 1e-12
                                  << false;
    // 1e-13 <= 1e-12 + 1e-12 x 1e-13; 3e-12 is not.
    QTest::newRow("0, 1e-13") << 0.0 << 1e-13 << 1e-12 << 1e-12 << true;
    // 3e-12 exceeds the 2e-12 allowance that the two 1e-12 terms give near zero.
    QTest::newRow("0, 3e-12") << 0.0 << 3e-12 << 1e-12 << 1e-12 << false;
    // Around 1e6 the relative part allows about 1e-6.
    QTest::newRow("1e6, 1e6 + 5e-7") << 1e6 << 1e6 + 5e-7 << 1e-12 << 1e-12 << true;
    // A 1e-5 gap is ten times the roughly 1e-6 that the relative term allows at this size.
    QTest::newRow("1e6, 1e6 + 1e-5") << 1e6 << 1e6 + 1e-5 << 1e-12 << 1e-12 << false;
    // With abs 0 only the relative term counts: the 0.05 gap fits inside 10 % of either operand
    // but not inside 1 %.
    QTest::newRow("1, 1.05 within 10 %") << 1.0 << 1.05 << 0.1 << 0.0 << true;
    QTest::newRow("1, 1.05 within 1 %") << 1.0 << 1.05 << 0.01 << 0.0 << false;
}

void TestMapping::nearTolerances()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, rel);
    QFETCH(double, abs);
    QFETCH(bool, isNear);
    // Both argument orders are checked, so any change to `near` must keep the tolerance symmetric.
    QCOMPARE(near(a, b, rel, abs), isNear);
    QCOMPARE(near(b, a, rel, abs), isNear);
}

void TestMapping::mStat_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mods");
    QTest::addColumn<int>("code");

    const int S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier;
    const int L = Qt::LeftButton, R = Qt::RightButton;
    // Left presses take codes 0..7 and right presses 8..15, with the same modifier set adding the
    // same amount: none 0, Shift 1, Ctrl 2, Alt 3, Shift+Ctrl 4, Shift+Alt 5, Ctrl+Alt 6, all
    // three 7. It is not a bit mask: Shift+Ctrl is 4, not 3.
    QTest::newRow("left") << L << 0 << 0;
    QTest::newRow("left shift") << L << S << 1;
    QTest::newRow("left ctrl") << L << C << 2;
    QTest::newRow("left alt") << L << A << 3;
    QTest::newRow("left shift ctrl") << L << (S | C) << 4;
    QTest::newRow("left shift alt") << L << (S | A) << 5;
    QTest::newRow("left ctrl alt") << L << (C | A) << 6;
    QTest::newRow("left all three") << L << (S | C | A) << 7;
    QTest::newRow("right") << R << 0 << 8;
    QTest::newRow("right shift") << R << S << 9;
    QTest::newRow("right ctrl") << R << C << 10;
    QTest::newRow("right alt") << R << A << 11;
    QTest::newRow("right shift ctrl") << R << (S | C) << 12;
    QTest::newRow("right shift alt") << R << (S | A) << 13;
    QTest::newRow("right ctrl alt") << R << (C | A) << 14;
    QTest::newRow("right all three") << R << (S | C | A) << 15;
    // A middle button, or no button at all, gives 16 whatever the modifiers are.
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0 << 16;
    QTest::newRow("middle with ctrl") << int(Qt::MiddleButton) << C << 16;
    QTest::newRow("no button") << 0 << S << 16;
    // Meta and Keypad do not change the code, so right with Keypad and Shift reads as right with
    // Shift, which is 9.
    QTest::newRow("meta is ignored") << L << int(Qt::MetaModifier) << 0;
    QTest::newRow("keypad is ignored") << R << int(Qt::KeypadModifier | Qt::ShiftModifier) << 9;
}

void TestMapping::mStat()
{
    QFETCH(int, button);
    QFETCH(int, mods);
    QFETCH(int, code);
    QCOMPARE(int(MouseC::mStat(button, mods)), code);

    MouseC m;
    // The press fields and the latest-event fields are set to disagree, so the check proves
    // pressStat reads only the press fields.
    m.pressButton = button;
    m.pressModifiers = mods;
    m.button = Qt::LeftButton; // the latest event does not matter, the press does
    m.modifiers = 0;
    QCOMPARE(int(m.pressStat()), code);
}

void TestMapping::wheelSteps_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("step");
    // The expected steps are the delta divided by 120, truncated toward zero. So 239 gives 1, -60
    // gives 0 and -180 gives -1, not -2.
    QTest::newRow("one notch") << 120 << 1;
    QTest::newRow("half notch") << 60 << 0;
    QTest::newRow("almost two") << 239 << 1;
    QTest::newRow("two notches") << 240 << 2;
    QTest::newRow("back half") << -60 << 0;
    QTest::newRow("back one") << -120 << -1;
    QTest::newRow("back one and a half") << -180 << -1;
}

void TestMapping::wheelSteps()
{
    QFETCH(int, delta);
    QFETCH(int, step);
    QCOMPARE(MouseC::wheelSteps(delta), step);
}

void TestMapping::screenWorld_data()
{
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<double>("wx");
    QTest::addColumn<double>("wy");

    // Screen 0..200 x 100..0 (bottom row 100) shows world x 10..20, y -1..1.
    QTest::newRow("origin corner") << 0.0 << 100.0 << 10.0 << -1.0;
    QTest::newRow("far corner") << 200.0 << 0.0 << 20.0 << 1.0;
    QTest::newRow("centre") << 100.0 << 50.0 << 15.0 << 0.0;
    QTest::newRow("quarter") << 50.0 << 75.0 << 12.5 << -0.5;
    // The mapping extrapolates linearly past the edges: x 10 + (-20)/20 = 9, and y -1 + (150 -
    // 100)/(-100) x 2 = -2.
    QTest::newRow("outside") << -20.0 << 150.0 << 9.0 << -2.0;
}

void TestMapping::screenWorld()
{
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(double, wx);
    QFETCH(double, wy);

    ChCoord c;
    // The arguments are (x0, y0, x1, y1): screen y0 = 100 is the bottom row and maps to world y0,
    // so world y grows upward while pixel y grows downward.
    c.setScreen(0, 100, 200, 0);
    c.setWorld(10, -1, 20, 1);
    // Setting a world range marks both axes as scaled; clearScale below is expected to clear these
    // flags again.
    QVERIFY(c.xScaled && c.yScaled);
    // Every row checks both directions, so sToW and wToS must stay exact inverses.
    QVERIFY(near(c.sToWx(sx), wx));
    QVERIFY(near(c.sToWy(sy), wy));
    QVERIFY(near(c.wToSx(wx), sx));
    QVERIFY(near(c.wToSy(wy), sy));
    // 10 world units span 200 pixels in x; 2 units span -100 pixels in y.
    QVERIFY(near(c.wToSdx(1), 20));
    QVERIFY(near(c.wToSdy(1), -50));
}

void TestMapping::clearScale()
{
    ChCoord c;
    // A fresh ChCoord has world x 0..1, an edge band of 0.1 of the screen and Shift+Left as the
    // pan code.
    QCOMPARE(c.wx1, 1.0);
    QCOMPARE(c.edgeBand, 0.1);
    QCOMPARE(int(c.dragStat), int(MouseC::LeftShift));
    c.setWorld(1, 2, 3, 4);
    c.clearScale();
    QVERIFY(!c.xScaled && !c.yScaled);
    QCOMPARE(c.wx0, 0.0);
    QCOMPARE(c.wx1, 0.0);
    QCOMPARE(c.wy0, 0.0);
    QCOMPARE(c.wy1, 0.0);
}

void TestMapping::noMouseNoReaction()
{
    ChCoord c;
    MouseC m;
    c.setMouse(&m);
    c.setMouse(nullptr); // detaches: the old source no longer drives it
    QSignalSpy upd(&c, &ChCoord::updated);
    // With the mouse detached, neither the wheel step nor the press may reach c. Nothing is
    // updated and the default world 0..1 remains.
    emit m.wMoved(1);
    emit m.mPressed();
    QCOMPARE(upd.count(), 0);
    QCOMPARE(c.wx0, 0.0);
    QCOMPARE(c.wx1, 1.0);
}

void TestMapping::wheelBands_data()
{
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("py");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("wx0");
    QTest::addColumn<double>("wx1");
    QTest::addColumn<double>("wy0");
    QTest::addColumn<double>("wy1");

    // Screen 0..200 x 100..0, world 0..10 both ways; bands are 20 px in x
    // and 10 px in y. Zooming in about c by 1/1.1: c + (w - c) * 10/11.
    const double in0 = 5 - 50.0 / 11, in1 = 5 + 50.0 / 11;
    // Example with the pointer at the centre, c = 5: 5 + (0 - 5) x 10/11 = 5 - 50/11 ≈ 0.4545, and
    // 5 + 50/11 ≈ 9.545.
    QTest::newRow("middle zooms both") << 100 << 50 << 1 << in0 << in1 << in0 << in1;
    // A zero step, as from a half notch, is expected to zoom in just like a forward step.
    QTest::newRow("step 0 zooms in") << 100 << 50 << 0 << in0 << in1 << in0 << in1;
    // With an edge band of 0.1, the x bands are 20 px wide (px < 20 or px > 180) and zoom only y.
    // The y bands are 10 px high (py < 10 or py > 90) and zoom only x.
    QTest::newRow("left band zooms y") << 10 << 50 << 1 << 0.0 << 10.0 << in0 << in1;
    QTest::newRow("right band zooms y") << 195 << 50 << 1 << 0.0 << 10.0 << in0 << in1;
    QTest::newRow("top band zooms x") << 100 << 5 << 1 << in0 << in1 << 0.0 << 10.0;
    // In the bottom band c = sToWy(97) = 0.3: 0.3 + (0 - 0.3) / 1.1 etc.
    QTest::newRow("bottom band zooms x") << 100 << 97 << 1 << in0 << in1 << 0.0 << 10.0;
    // In a corner both zoom; about (0.5, 9.5).
    QTest::newRow("corner zooms both")
        << 10 << 5 << 1 << 0.5 - 0.5 / 1.1 << 0.5 + 9.5 / 1.1 << 9.5 - 9.5 / 1.1 << 9.5 + 0.5 / 1.1;
    // Backward steps widen each side by 1.1 about the same centre: 5 ± 5.5 gives -0.5..10.5.
    QTest::newRow("backward zooms out")
        << 100 << 50 << -1 << 5 - 5 * 1.1 << 5 + 5 * 1.1 << 5 - 5 * 1.1 << 5 + 5 * 1.1;
}

void TestMapping::wheelBands()
{
    QFETCH(int, px);
    QFETCH(int, py);
    QFETCH(int, step);
    QFETCH(double, wx0);
    QFETCH(double, wx1);
    QFETCH(double, wy0);
    QFETCH(double, wy1);

    MouseC m;
    ChCoord c;
    c.setMouse(&m);
    c.setScreen(0, 100, 200, 0);
    c.setWorld(0, 0, 10, 10);
    // The flags are cleared after setWorld so the last checks show which axis the wheel marked as
    // scaled again: only a zoomed axis is.
    c.xScaled = c.yScaled = false;
    // wMoved carries only the step; the centre of the zoom comes from the mouse position recorded
    // here.
    m.pos = QPoint(px, py);
    QSignalSpy upd(&c, &ChCoord::updated);
    emit m.wMoved(step);
    // Each wheel step must emit updated exactly once, whichever band the pointer is in.
    QCOMPARE(upd.count(), 1);
    QVERIFY2(near(c.wx0, wx0) && near(c.wx1, wx1),
             qPrintable(QString("x %1..%2").arg(c.wx0).arg(c.wx1)));
    QVERIFY2(near(c.wy0, wy0) && near(c.wy1, wy1),
             qPrintable(QString("y %1..%2").arg(c.wy0).arg(c.wy1)));
    QCOMPARE(c.xScaled, wx0 != 0.0 || wx1 != 10.0);
    QCOMPARE(c.yScaled, wy0 != 0.0 || wy1 != 10.0);
}

void TestMapping::wheelOff()
{
    MouseC m;
    ChCoord c;
    c.setMouse(&m);
    c.setScreen(0, 100, 200, 0);
    // No world is set here, so the default 0..1 is what must survive the wheel step.
    c.wheelZoom = false;
    m.pos = QPoint(100, 50);
    QSignalSpy upd(&c, &ChCoord::updated);
    emit m.wMoved(1);
    // With wheelZoom off, the wheel step neither updates nor changes the world.
    QCOMPARE(upd.count(), 0);
    QCOMPARE(c.wx1, 1.0);
}

void TestMapping::dragPans_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("pans");
    QTest::newRow("shift left pans") << int(Qt::LeftButton) << int(Qt::ShiftModifier) << true;
    QTest::newRow("plain left does not") << int(Qt::LeftButton) << 0 << false;
    QTest::newRow("shift right does not")
        << int(Qt::RightButton) << int(Qt::ShiftModifier) << false;
}

void TestMapping::dragPans()
{
    QFETCH(int, button);
    QFETCH(int, mods);
    QFETCH(bool, pans);

    MouseC m;
    ChCoord c;
    c.setMouse(&m);
    c.setScreen(0, 100, 200, 0);
    c.setWorld(0, 0, 10, 10);
    // The move is judged from pressed and the recorded press button and modifiers. It is not
    // judged from any field of the move itself.
    m.pressed = true;
    m.pressButton = button;
    m.pressModifiers = mods;
    // Pointer from (50, 50) to (90, 30): world (2.5, 5) -> (4.5, 7).
    m.prevPos = QPoint(50, 50);
    m.pos = QPoint(90, 30);
    QSignalSpy pos(&c, &ChCoord::nowPos);
    QSignalSpy upd(&c, &ChCoord::updated);
    emit m.mMoved();
    // nowPos reports the world position under the pointer on every move, whether or not the move
    // pans.
    QCOMPARE(pos.count(), 1);
    QVERIFY(near(pos.at(0).at(0).toDouble(), 4.5));
    QVERIFY(near(pos.at(0).at(1).toDouble(), 7.0));
    QCOMPARE(upd.count(), pans ? 1 : 0);
    // A pan shifts the range by previous minus current world point, 2.5 - 4.5 = -2 and 5 - 7 = -2.
    // The point under the pointer stays fixed: 0..10 becomes -2..8.
    const double d = pans ? -2.0 : 0.0;
    QVERIFY(near(c.wx0, d) && near(c.wx1, 10 + d));
    QVERIFY(near(c.wy0, d) && near(c.wy1, 10 + d));
}

void TestMapping::rightDragZooms_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("zooms");

    QTest::newRow("down right") << QPoint(10, 10) << QPoint(110, 60) << 0 << true;
    // Dragging up-left selects the same rectangle as down-right, so the corners are ordered before
    // zooming.
    QTest::newRow("up left") << QPoint(110, 60) << QPoint(10, 10) << 0 << true;
    QTest::newRow("with ctrl") << QPoint(10, 10) << QPoint(110, 60) << int(Qt::ControlModifier)
                               << false;
    // A rectangle without width or height, as from a click or a flat drag, leaves the world
    // unchanged.
    QTest::newRow("click without drag") << QPoint(10, 10) << QPoint(10, 10) << 0 << false;
    QTest::newRow("flat drag") << QPoint(10, 10) << QPoint(110, 10) << 0 << false;
}

void TestMapping::rightDragZooms()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(int, mods);
    QFETCH(bool, zooms);

    MouseC m;
    ChCoord c;
    c.setMouse(&m);
    c.setScreen(0, 100, 200, 0);
    c.setWorld(0, 0, 10, 10);
    // A plain right press (code 8) zooms; the Ctrl row gives code 10, which leaves the world
    // alone.
    m.pressButton = Qt::RightButton;
    m.pressModifiers = mods;
    m.pressPos = press;
    m.releasePos = m.pos = release;
    QSignalSpy upd(&c, &ChCoord::updated);
    emit m.mReleased();
    // The release emits updated once in every row, even when the rectangle is rejected and the
    // world stays the same.
    QCOMPARE(upd.count(), 1);
    if (zooms) {
        // x from sToWx(10) = 0.5 to sToWx(110) = 5.5, y from sToWy(60) = 4
        // (bottom) to sToWy(10) = 9 (top).
        QVERIFY(near(c.wx0, 0.5) && near(c.wx1, 5.5));
        QVERIFY(near(c.wy0, 4.0) && near(c.wy1, 9.0));
    } else {
        QCOMPARE(c.wx0, 0.0);
        QCOMPARE(c.wx1, 10.0);
        QCOMPARE(c.wy0, 0.0);
        QCOMPARE(c.wy1, 10.0);
    }
}

void TestMapping::level_data()
{
    QTest::addColumn<double>("minV");
    QTest::addColumn<double>("maxV");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("v");
    QTest::addColumn<int>("g");

    const double nan = std::nan("");
    // Expected levels come from the place of v inside minV..maxV and then inside lo..hi. That
    // fraction is multiplied by 256, truncated, and held to 0..255. Example: 0.5 x 256 = 128,
    // while 1.0 x 256 = 256 is held to 255.
    QTest::newRow("half") << 0.0 << 1.0 << 0.0 << 1.0 << 0.5 << 128;
    QTest::newRow("top") << 0.0 << 1.0 << 0.0 << 1.0 << 1.0 << 255;
    QTest::newRow("just below top") << 0.0 << 1.0 << 0.0 << 1.0 << 0.999 << 255;
    QTest::newRow("below range") << 0.0 << 1.0 << 0.0 << 1.0 << -1.0 << 0;
    QTest::newRow("bottom") << 0.0 << 1.0 << 0.0 << 1.0 << 0.0 << 0;
    QTest::newRow("quarter") << 0.0 << 1.0 << 0.0 << 1.0 << 0.25 << 64;
    QTest::newRow("truncates 0.3") << 0.0 << 1.0 << 0.0 << 1.0 << 0.3 << 76; // 76.8
    QTest::newRow("above range") << 0.0 << 1.0 << 0.0 << 1.0 << 7.0 << 255;
    QTest::newRow("data range") << 10.0 << 20.0 << 0.0 << 1.0 << 15.0 << 128;
    QTest::newRow("upper handle at half") << 0.0 << 1.0 << 0.0 << 0.5 << 0.5 << 255;
    // With hi at 0.5, v = 0.25 lies halfway to the upper handle: 0.5 x 256 = 128.
    QTest::newRow("upper handle half, quarter") << 0.0 << 1.0 << 0.0 << 0.5 << 0.25 << 128;
    QTest::newRow("lower handle") << 0.0 << 1.0 << 0.5 << 1.0 << 0.4 << 0;
    // Crossed handles invert the scale: (0.25 - 1)/(0 - 1) = 0.75, and 0.75 x 256 = 192.
    QTest::newRow("crossed handles") << 0.0 << 1.0 << 1.0 << 0.0 << 0.25 << 192;
    // An empty data range or handle range acts as a step: values above it give 255, values at or
    // below it give 0.
    QTest::newRow("min equals max, above") << 1.0 << 1.0 << 0.0 << 1.0 << 2.0 << 255;
    QTest::newRow("min equals max, below") << 1.0 << 1.0 << 0.0 << 1.0 << 0.0 << 0;
    QTest::newRow("min equals max, at") << 1.0 << 1.0 << 0.0 << 1.0 << 1.0 << 0;
    QTest::newRow("lo equals hi, above") << 0.0 << 1.0 << 0.5 << 0.5 << 0.7 << 255;
    QTest::newRow("lo equals hi, at") << 0.0 << 1.0 << 0.5 << 0.5 << 0.5 << 0;
    // NaN is expected to give black and +infinity white, never a value out of range.
    QTest::newRow("nan value") << 0.0 << 1.0 << 0.0 << 1.0 << nan << 0;
    QTest::newRow("infinite value") << 0.0 << 1.0 << 0.0 << 1.0 << HUGE_VAL << 255;
}

void TestMapping::level()
{
    QFETCH(double, minV);
    QFETCH(double, maxV);
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, v);
    QFETCH(int, g);

    GreyLevel gl;
    gl.minV = minV;
    gl.maxV = maxV;
    gl.lo = lo;
    gl.hi = hi;
    QCOMPARE(gl.level(v), g);
}

void TestMapping::greyImageRows()
{
    GreyLevel gl;
    gl.minV = 0;
    // Only the data range 0..4 is set. The expected levels are v/4 x 256 held to 255, for example
    // 3 gives 192, and 4 and 5 both give 255.
    gl.maxV = 4;
    // Row-major 3 x 2: 0 1 2 / 3 4 5 -> 0, 64, 128 / 192, 255, 255.
    const double data[] = {0, 1, 2, 3, 4, 5};
    const QImage img = greyImage(gl, data, 3, 2);
    QCOMPARE(img.format(), QImage::Format_Grayscale8);
    QCOMPARE(img.size(), QSize(3, 2));
    const int want[2][3] = {{0, 64, 128}, {192, 255, 255}};
    // Rows are read through constScanLine one at a time, so any padding at the end of a row never
    // enters the comparison.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(int(img.constScanLine(y)[x]), want[y][x]);
}

void TestMapping::greyImageBadInput()
{
    const double data[] = {0};
    // Null data, a zero width and a negative height each give a null QImage, not a crash or an
    // empty allocation.
    QVERIFY(greyImage(GreyLevel(), nullptr, 1, 1).isNull());
    QVERIFY(greyImage(GreyLevel(), data, 0, 1).isNull());
    QVERIFY(greyImage(GreyLevel(), data, 1, -3).isNull());
}

QTEST_GUILESS_MAIN(TestMapping)
#include "tst_mapping.moc"
