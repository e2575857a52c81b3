/*
 * Tests three display controls. SeekCtrl keeps its slider Seek and its spin box Index on one
 * index, steps it by ten with the Dec and Inc arrows, and emits newIndex only when the index
 * changes. PopDockBase moves its content between itself and the parentless window popBase, driven
 * by its button, by setPopped or by closing that window, and emits popped with the new state.
 * DrawText::drawRotatedText draws text in a rotated box, shrinking the font to fit but never
 * growing it past the given size, and leaves the painter's font and transform as they were.
 */
#include "display/drawtext.h"
#include "display/popdockbase.h"
#include "display/seekctrl.h"

#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void seekForm();
    void seekSteps_data();
    void seekSteps();
    void seekSliderAndSpin();
    void seekByKeyAndTrack_data();
    void seekByKeyAndTrack();
    void popAndDock();
    void closeDocks();
    void setPoppedTwice();
    void popWithoutContent();
    void drawTextFits_data();
    void drawTextFits();
    void drawTextNoFit();
};

void TestControls::seekForm()
{
    SeekCtrl s;
    // Size, title and arrow types come from the form. Both ranges start at 0..0 until setMaximum
    // sets them together.
    QCOMPARE(s.size(), QSize(428, 29));
    QCOMPARE(s.windowTitle(), QString("SeekCtrl"));
    QCOMPARE(s.Dec->arrowType(), Qt::LeftArrow);
    QCOMPARE(s.Inc->arrowType(), Qt::RightArrow);
    QCOMPARE(s.Seek->maximum(), 0);
    QCOMPARE(s.Index->maximum(), 0);
    s.setMaximum(41);
    QCOMPARE(s.Seek->maximum(), 41);
    QCOMPARE(s.Index->maximum(), 41);
}

void TestControls::seekSteps_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("result");

    // Each click moves the index by 10 and clamps it to 0..maximum: 25 goes to 15, 7 and 10 go to
    // 0, and 95 goes to 100. At a limit nothing changes and nothing is emitted.
    QTest::newRow("dec from 7 to 0") << 100 << 7 << false << 0;
    QTest::newRow("dec from 10 to 0") << 100 << 10 << false << 0;
    QTest::newRow("dec from 25") << 100 << 25 << false << 15;
    QTest::newRow("dec at 0") << 100 << 0 << false << 0;
    QTest::newRow("inc from 95 stops at 100") << 100 << 95 << true << 100;
    QTest::newRow("inc from 3") << 100 << 3 << true << 13;
    QTest::newRow("inc at maximum") << 100 << 100 << true << 100;
    // With the range 0..0, an Inc click cannot move the index.
    QTest::newRow("inc with range 0..0") << 0 << 0 << true << 0;
}

void TestControls::seekSteps()
{
    QFETCH(int, maximum);
    QFETCH(int, start);
    QFETCH(bool, up);
    QFETCH(int, result);

    SeekCtrl s;
    s.setMaximum(maximum);
    // Both widgets are set before the spy exists, so only the click's own signal is counted.
    s.Seek->setValue(start);
    s.Index->setValue(start);
    QSignalSpy idx(&s, &SeekCtrl::newIndex);
    QTest::mouseClick(up ? s.Inc : s.Dec, Qt::LeftButton);
    QCOMPARE(s.index(), result);
    QCOMPARE(s.Index->value(), result);
    // newIndex carries the new index and comes once per change, never for a click that leaves the
    // index where it was.
    if (result == start) {
        QCOMPARE(idx.count(), 0);
    } else {
        QCOMPARE(idx.count(), 1);
        QCOMPARE(idx.at(0).at(0).toInt(), result);
    }
}

void TestControls::seekSliderAndSpin()
{
    SeekCtrl s;
    s.setMaximum(50);
    QSignalSpy idx(&s, &SeekCtrl::newIndex);
    // Setting the spin box moves the index and emits newIndex once.
    s.Index->setValue(33);
    QCOMPARE(s.index(), 33);
    QCOMPARE(idx.count(), 1);
    QCOMPARE(idx.at(0).at(0).toInt(), 33);

    idx.clear();
    // A drag of the handle, as the slider reports it.
    s.Seek->setSliderDown(true);
    s.Seek->setSliderPosition(12);
    s.Seek->setSliderDown(false);
    // After the release the spin box follows the slider, and the whole drag gives one newIndex,
    // not one from each widget.
    QCOMPARE(s.Index->value(), 12);
    QCOMPARE(idx.count(), 1);
    QCOMPARE(idx.at(0).at(0).toInt(), 12);
}

void TestControls::seekByKeyAndTrack_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key"); // 0: a page step, as a click on the track
    QTest::addColumn<int>("result");

    // The slider's default steps: 1 for an arrow key, 10 for a page.
    QTest::newRow("right arrow") << 20 << int(Qt::Key_Right) << 21;
    QTest::newRow("left arrow") << 20 << int(Qt::Key_Left) << 19;
    // At the end the arrow cannot move the index, so there is no signal.
    QTest::newRow("right arrow at the end") << 50 << int(Qt::Key_Right) << 50;
    QTest::newRow("page step") << 20 << 0 << 30;
    // 45 plus a page of 10 is clamped to the maximum of 50.
    QTest::newRow("page step stops at the end") << 45 << 0 << 50;
}

void TestControls::seekByKeyAndTrack()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, result);

    SeekCtrl s;
    s.setMaximum(50);
    s.Index->setValue(start);
    QCOMPARE(s.index(), start);
    QSignalSpy idx(&s, &SeekCtrl::newIndex);
    if (key)
        QTest::keyClick(s.Seek, Qt::Key(key));
    else
        s.Seek->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(s.index(), result);
    QCOMPARE(s.Index->value(), result);
    if (result == start) {
        QCOMPARE(idx.count(), 0);
    } else {
        QCOMPARE(idx.count(), 1);
        QCOMPARE(idx.at(0).at(0).toInt(), result);
    }
}

void TestControls::popAndDock()
{
    PopDockBase p;
    // popBase is made without a parent, so it is a separate top-level window with its own size.
    QCOMPARE(p.size(), QSize(473, 473));
    QCOMPARE(p.PopDock->text(), QString("Pop/Dock"));
    QCOMPARE(p.popBase.size(), QSize(700, 740));
    QVERIFY(!p.popBase.parentWidget());

    auto *content = new QLabel("images");
    // setContent places the widget in p and gives the pop window its title; nothing is popped yet.
    p.setContent(content, "qoRm2 Images");
    QCOMPARE(p.popBase.windowTitle(), QString("qoRm2 Images"));
    QCOMPARE(content->parentWidget(), &p);
    QVERIFY(!p.isPopped());
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));

    QSignalSpy popped(&p, &PopDockBase::popped);
    // Popping shows popBase, moves the content into it and emits popped(true).
    QTest::mouseClick(p.PopDock, Qt::LeftButton);
    QVERIFY(p.popBase.isVisible());
    QVERIFY(p.isPopped());
    QCOMPARE(content->parentWidget(), &p.popBase);
    QCOMPARE(popped.count(), 1);
    QCOMPARE(popped.at(0).at(0).toBool(), true);

    // Docking hides popBase, puts the content back into p's Layout and emits popped(false).
    QTest::mouseClick(p.PopDock, Qt::LeftButton);
    QVERIFY(!p.popBase.isVisible());
    QVERIFY(!p.isPopped());
    QCOMPARE(content->parentWidget(), &p);
    QVERIFY(p.Layout->indexOf(content) >= 0);
    QCOMPARE(popped.count(), 2);
    QCOMPARE(popped.at(1).at(0).toBool(), false);
}

void TestControls::closeDocks()
{
    PopDockBase p;
    auto *content = new QLabel("images");
    p.setContent(content, "qoRm2 Images");
    p.setPopped(true);
    QVERIFY(p.popBase.isVisible());
    QSignalSpy popped(&p, &PopDockBase::popped);
    // The close is accepted, and it docks the content with popped(false), just as the button
    // would.
    QVERIFY(p.popBase.close()); // as the title-bar button does
    QVERIFY(!p.popBase.isVisible());
    QVERIFY(!p.isPopped());
    QCOMPARE(content->parentWidget(), &p);
    QCOMPARE(popped.count(), 1);
    QCOMPARE(popped.at(0).at(0).toBool(), false);
    // The next pop opens the window again.
    p.setPopped(true);
    QVERIFY(p.popBase.isVisible());
    QCOMPARE(content->parentWidget(), &p.popBase);
}

// Counts Show events on the object it filters. It returns false, so every event still reaches its
// target.
class ShowCounter : public QObject
{
public:
    int shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

void TestControls::setPoppedTwice()
{
    PopDockBase p;
    p.setContent(new QLabel("images"), "qoRm2 Images");
    ShowCounter counter;
    p.popBase.installEventFilter(&counter);
    QSignalSpy popped(&p, &PopDockBase::popped);
    p.setPopped(true);
    // A second setPopped(true) neither shows the window again nor emits popped.
    p.setPopped(true);
    QVERIFY(p.popBase.isVisible());
    QCOMPARE(counter.shows, 1);
    QCOMPARE(popped.count(), 1);
    // Docking after a repeated pop still emits once, for the one change back.
    p.setPopped(false);
    QVERIFY(!p.popBase.isVisible());
    QCOMPARE(popped.count(), 2);
}

void TestControls::popWithoutContent()
{
    PopDockBase p;
    QSignalSpy popped(&p, &PopDockBase::popped);
    // Without content the button still shows popBase, but no popped is emitted, and closing it
    // leaves isPopped false.
    QTest::mouseClick(p.PopDock, Qt::LeftButton);
    QVERIFY(p.popBase.isVisible());
    QVERIFY(p.popBase.close());
    QCOMPARE(popped.count(), 0);
    QVERIFY(!p.isPopped());
}

void TestControls::drawTextFits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shrinks");
    // The long row cannot fit in 95 pixels at 10 points; the short one fits with room to spare.
    QTest::newRow("long number") << "-0.000123456789012345 and more text" << true;
    QTest::newRow("short number") << "1" << false;
}

void TestControls::drawTextFits()
{
    QFETCH(QString, text);
    QFETCH(bool, shrinks);

    // Box of 95 x 20 centred at (100, 100), rotated 90 degrees: on the
    // picture the text runs down, 20 wide and at most 95 high.
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    QFont callerFont;
    callerFont.setPointSizeF(14);
    p.setFont(callerFont);
    const QTransform before = p.transform();
    DrawText dt;
    // The text is drawn in the given QFont() at no more than 10 points. The painter's 14-point
    // font and its transform are checked afterwards to be unchanged.
    const QRectF bound = dt.drawRotatedText(&p, 90, QRectF(100, 100, 95, 20), QFont(),
                                            Qt::AlignCenter, 1, text, 10, false, QColor());
    QCOMPARE(p.font().pointSizeF(), 14.0);
    QCOMPARE(p.transform(), before);
    p.end();

    // The returned rectangle is the text at 10 points: too long for 95 px
    // when the text must shrink.
    QCOMPARE(bound.width() > 95, shrinks);

    // Bounding box of the dark pixels. The start values mean nothing was found, which the check on
    // x1 catches.
    int x0 = 200, x1 = -1, y0 = 200, y1 = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    QVERIFY2(x1 >= 0, "nothing drawn");
    // Ink stays inside the box (one pixel of antialiasing allowed).
    QVERIFY2(y0 >= 100 - 48 && y1 <= 100 + 48, qPrintable(QString("y %1..%2").arg(y0).arg(y1)));
    QVERIFY2(x0 >= 100 - 11 && x1 <= 100 + 11, qPrintable(QString("x %1..%2").arg(x0).arg(x1)));
    if (shrinks)
        QVERIFY(y1 - y0 > 40); // shrunk to fit, not to nothing
    else
        QVERIFY(y1 - y0 < 20); // never grown above the maximum of 10 points
}

void TestControls::drawTextNoFit()
{
    QImage img(50, 50, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    DrawText dt;
    // The last two arguments ask for the box to be filled red. With these arguments the call
    // returns an empty rectangle at the origin, yet the fill is still drawn.
    const QRectF r = dt.drawRotatedText(&p, 0, QRectF(25, 25, 40, 20), QFont(), Qt::AlignCenter, 0,
                                        "x", 10, true, Qt::red);
    QCOMPARE(r, QRectF(0, 0, 0, 0));
    // The fill covers the box (5, 15) .. (45, 35).
    p.end();
    // (6, 16) lies just inside the filled box's corner at (5, 15); (2, 2) lies outside it.
    QCOMPARE(img.pixelColor(6, 16), QColor(Qt::red));
    QCOMPARE(img.pixelColor(2, 2), QColor(Qt::white));

    // An empty box draws nothing and does not fail.
    QImage img2(50, 50, QImage::Format_RGB32);
    img2.fill(Qt::white);
    QPainter p2(&img2);
    dt.drawRotatedText(&p2, 90, QRectF(25, 25, 0, 0), QFont(), Qt::AlignCenter, 1, "abc", 10, false,
                       QColor());
    p2.end();
    QCOMPARE(img2.pixelColor(25, 25), QColor(Qt::white));
}

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
