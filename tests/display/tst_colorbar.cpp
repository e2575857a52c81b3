/*
 * Tests ColorBar, a widget that turns values between minV and maxV into grey levels through two
 * handles, lo and hi, held as fractions of the bar's height. The mouse tests press to grab the
 * handle nearer the pointer and then send moves with the left button held, checking lo, hi,
 * dragging and the newBar signals. The field tests put text in the min and max line edits and emit
 * editingFinished by hand. Other tests check the six-digit number form, the Fix box, the painted
 * ramp with its handle lines, and that the fields show their whole text inside a minimal
 * ImgDispWPV.
 */
#include "display/colorbar.h"
#include "display/imgdispwpv.h"
#include "tests/fieldroom.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

class TestColorBar : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void grab_data();
    void grab();
    void tieGrabsNothing();
    void moveWithoutButtonDoesNothing();
    void edits_data();
    void edits();
    void setMinMaxShowNumbers();
    void fixFlag();
    void paintsRamp();
    void fieldsShowNumbersWhole_data();
    void fieldsShowNumbersWhole();
};

namespace {

// Bar of 30 x 200: a press at y gives b = (200 - y) / 200.
void showBar(ColorBar &bar)
{
    bar.resize(30, 200);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
}

// Built by hand so that the move carries Qt::LeftButton in its held buttons while its own button
// stays Qt::NoButton, as in a real drag step.
void pressedMove(QWidget *w, QPoint p)
{
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace

void TestColorBar::initialState()
{
    ColorBar bar;
    QCOMPARE(bar.minV, 0.0);
    QCOMPARE(bar.maxV, 1.0);
    QCOMPARE(bar.lo, 0.0);
    QCOMPARE(bar.hi, 1.0);
    QVERIFY(!bar.dragging);
    QVERIFY(!bar.isFixed());
    QCOMPARE(bar.ui.CMinLE->text(), QString("0"));
    QCOMPARE(bar.ui.CMaxLE->text(), QString("1"));
    QCOMPARE(bar.ui.CFix->text(), QString("Fix"));
    QCOMPARE(bar.ui.CMaxLE->styleSheet(), QString("background-color: rgb(255, 255, 255);"));
    QCOMPARE(bar.ui.CBarUIBase->objectName(), QString("CBarUIBase"));
}

void TestColorBar::grab_data()
{
    QTest::addColumn<int>("pressY");
    QTest::addColumn<int>("moveY");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");

    // With b = (200 - y) / 200, the first row presses at b = 0.95, nearer hi, and moves it to 0.5.
    // The second presses at 0.05, nearer lo, and moves it to 0.25. The last presses lo at 0.2 and
    // moves it to 1.0, onto hi.
    QTest::newRow("upper handle to the middle") << 10 << 100 << 0.0 << 0.5;
    QTest::newRow("lower handle up") << 190 << 150 << 0.25 << 1.0;
    // Handles are not clamped and may leave the bar.
    QTest::newRow("upper handle above the bar") << 20 << -20 << 0.0 << 1.1;
    QTest::newRow("lower handle across the upper") << 160 << 0 << 1.0 << 1.0;
}

void TestColorBar::grab()
{
    QFETCH(int, pressY);
    QFETCH(int, moveY);
    QFETCH(double, lo);
    QFETCH(double, hi);

    ColorBar bar;
    showBar(bar);
    QSignalSpy changed(&bar, &ColorBar::newBar);
    // The press grabs the handle nearer the pointer's b, and the move then sets that handle to the
    // new b.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, pressY));
    QVERIFY(bar.dragging);
    pressedMove(&bar, QPoint(10, moveY));
    // One move while dragging gives exactly one newBar.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(bar.lo, lo);
    QCOMPARE(bar.hi, hi);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(10, moveY));
    QVERIFY(!bar.dragging);
    pressedMove(&bar, QPoint(10, 5)); // buttons up in the recorded state: ignored
    QCOMPARE(bar.lo, lo);
    QCOMPARE(bar.hi, hi);
}

void TestColorBar::tieGrabsNothing()
{
    ColorBar bar;
    showBar(bar);
    QSignalSpy changed(&bar, &ColorBar::newBar);
    // Halfway between the handles (b = 0.5): neither is grabbed.
    QTest::mousePress(&bar, Qt::RightButton, Qt::NoModifier, QPoint(10, 100));
    QVERIFY(!bar.dragging);
    pressedMove(&bar, QPoint(10, 40));
    // The move still emits newBar once, though no handle was grabbed and lo and hi keep their
    // defaults.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(bar.lo, 0.0);
    QCOMPARE(bar.hi, 1.0);
}

void TestColorBar::moveWithoutButtonDoesNothing()
{
    ColorBar bar;
    showBar(bar);
    QSignalSpy changed(&bar, &ColorBar::newBar);
    QMouseEvent e(QEvent::MouseMove, QPointF(10, 30), bar.mapToGlobal(QPointF(10, 30)),
                  Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &e);
    // The position is recorded even with no button held, but nothing is emitted and no handle
    // moves.
    QCOMPARE(bar.mouse.pos, QPoint(10, 30));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(bar.hi, 1.0);
}

void TestColorBar::edits_data()
{
    QTest::addColumn<QString>("minText");
    QTest::addColumn<QString>("maxText");
    QTest::addColumn<double>("minV");
    QTest::addColumn<double>("maxV");
    // Text that does not read as a number gives 0, as do an empty field and a value beyond the
    // double range such as 1e999. Each editingFinished emits newBar once, whether or not the text
    // read.
    QTest::newRow("numbers") << "-2.5"
                             << "1e3" << -2.5 << 1000.0;
    QTest::newRow("not numbers read as 0") << "abc"
                                           << "" << 0.0 << 0.0;
    QTest::newRow("overflow reads as 0") << "1e999"
                                         << "7" << 0.0 << 7.0;
}

void TestColorBar::edits()
{
    QFETCH(QString, minText);
    QFETCH(QString, maxText);
    QFETCH(double, minV);
    QFETCH(double, maxV);

    ColorBar bar;
    bar.ui.CMinLE->setText(minText);
    bar.ui.CMaxLE->setText(maxText);
    // The spy starts after setText, so only the two editingFinished signals are counted. Each
    // field is read at its own signal, which is why minV is checked before the max field is
    // finished.
    QSignalSpy changed(&bar, &ColorBar::newBar);
    emit bar.ui.CMinLE->editingFinished();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(bar.minV, minV);
    emit bar.ui.CMaxLE->editingFinished();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(bar.maxV, maxV);
}

void TestColorBar::setMinMaxShowNumbers()
{
    ColorBar bar;
    QSignalSpy changed(&bar, &ColorBar::newBar);
    bar.setMin(0.123456789);
    bar.setMax(1234567.0);
    QCOMPARE(bar.minV, 0.123456789);
    QCOMPARE(bar.maxV, 1234567.0);
    // Both fields use six significant digits in 'g' form: 0.123456789 becomes 0.123457 and 1234567
    // becomes 1.23457e+06.
    QCOMPARE(bar.ui.CMinLE->text(), QString("0.123457"));
    QCOMPARE(bar.ui.CMaxLE->text(), QString("1.23457e+06"));
    // Setting the range from code emits no newBar.
    QCOMPARE(changed.count(), 0);
    // Dragging the upper handle to the middle whitens the upper half.
    bar.setMin(100);
    bar.setMax(200);
    bar.hi = 0.5;
    QCOMPARE(bar.level(150), 255);
    QCOMPARE(bar.level(190), 255);
    // 125 is 0.25 of the range 100..200, which is 0.25 / 0.5 of the way up to hi, and 0.5 x 256
    // gives 128. 150 sits at hi and 190 above it, so both are white.
    QCOMPARE(bar.level(125), 128);
}

void TestColorBar::fixFlag()
{
    ColorBar bar;
    // The flag is held by the CFix check box, so isFixed follows its checked state.
    bar.setFixColorScale(true);
    QVERIFY(bar.ui.CFix->isChecked());
    QVERIFY(bar.isFixed());
    bar.setFixColorScale(false);
    QVERIFY(!bar.isFixed());
}

void TestColorBar::paintsRamp()
{
    ColorBar bar;
    bar.setMin(0);
    bar.setMax(0); // "0" labels stay short
    bar.resize(30, 256);
    // grab renders the widget even though it was never shown.
    const QImage img = bar.grab().toImage();
    // Row i from the bottom has grey trunc(i / 256 * 256) = i; away from the
    // numbers (drawn near the ends and only while dragging in the middle).
    for (int i : {90, 128, 160}) {
        const QColor c = img.pixelColor(2, 255 - i);
        QCOMPARE(c.red(), i);
        QCOMPARE(c.green(), i);
    }
    // Handle lines in (0, 192, 255): hi = 1 at y = 0, lo = 0 at y = 256
    // (outside); move lo to 0.5 and it shows at y = 128.
    bar.lo = 0.5;
    const QImage img2 = bar.grab().toImage();
    QCOMPARE(img2.pixelColor(2, 128), QColor(0, 192, 255));
    QCOMPARE(img2.pixelColor(2, 200).red(), 0); // below the lower handle: black
}

void TestColorBar::fieldsShowNumbersWhole_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    for (double v : {-0.00538103, -1.23456789e-5, -0.000123456789, -1.79769313486231e308,
                     -2.2250738585072e-308, -123456.7, 1.0}) {
        // The expected text is the same six-digit 'g' form that setMin uses. The list includes
        // long negative values, such as -1.79769e+308, which are among the widest texts this form
        // gives. Each row is named after its text.
        const QString text = QString::number(v, 'g', 6);
        QTest::newRow(qPrintable(text)) << v << text;
    }
}

void TestColorBar::fieldsShowNumbersWhole()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // The bar's fields in place under a display, in a window made as small
    // as it lets itself be.
    ImgDispWPV w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Resized after showing: the window's minimum size stops the shrink, so the fields get the
    // least room the layout allows.
    w.resize(50, 50);
    ColorBar *bar = w.CBar;
    bar->setMin(value);
    bar->setMax(value);
    QCOMPARE(bar->ui.CMinLE->text(), text);
    // QTRY_VERIFY waits, because the layout settles through the event loop after the resize.
    QTRY_VERIFY(bar->ui.CMinLE->isVisible() && bar->ui.CMaxLE->isVisible());
    for (QLineEdit *field : {bar->ui.CMinLE, bar->ui.CMaxLE})
        QVERIFY2(showsWhole(field, field->text()),
                 qPrintable(QString("%1 wide, room %2 for %3 of %4")
                                .arg(field->width())
                                .arg(textRoom(field))
                                .arg(field->fontMetrics().horizontalAdvance(text))
                                .arg(text)));
}

QTEST_MAIN(TestColorBar)
#include "tst_colorbar.moc"
