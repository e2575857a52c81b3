/*
 * Tests ImgDisp, which shows image on its surface dispB through a window, view, given in image
 * coordinates, and its variants ImgDispWPV and RawDisp. An image is set by assigning image and
 * calling newImage. The first non-empty image fixes view and emits newS; later ones keep the
 * window until resetScale or a cleared scaleSet. Events sent to dispB drive wheel zoom about the
 * pointer, left-drag panning, shift-drag selection, point picks and readouts. Other tests cover
 * saving, grey mapping, reduced pictures of large images and square pixels. init gives each test a
 * fresh 400 x 200 display with a 200 x 100 grey image.
 */
#include "common/greylevel.h"
#include "display/colorbar.h"
#include "display/imgdisp.h"
#include "display/imgdispwpv.h"
#include "display/rawdisp.h"
#include "imagedata/imgdata.h"
#include "tests/filesizelimit.h"
#include "tests/imagedata/itexfixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtEndian>

#include "tests/numeric.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Tolerance of the coordinate checks: 5e-10 relative plus 5e-10 absolute
// stays within 1e-9 x max(1, |a|, |b|).
constexpr double kTol = 5e-10;

// Compares each of the four numbers using kTol as both the relative and the absolute tolerance.
bool nearRect(const QRectF &a, const QRectF &b)
{
    return near(a.x(), b.x(), kTol, kTol) && near(a.y(), b.y(), kTol, kTol)
           && near(a.width(), b.width(), kTol, kTol) && near(a.height(), b.height(), kTol, kTol);
}

QString rectText(const QRectF &r)
{
    return QString("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A move with the given buttons held; Qt::NoButton makes it a hover. The event's own button is
// always NoButton, as for any move.
void sendMove(QWidget *w, QPoint p, Qt::MouseButtons buttons)
{
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Only the vertical part of the angle delta is set. 120 is one notch of a standard wheel, and a
// positive value turns it away from the user.
void sendWheel(QWidget *w, QPoint p, int deltaY)
{
    QWheelEvent e(p, w->mapToGlobal(p), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A uniform 8-bit grey image. With 0 it is black, which later tests find against the white
// surface.
QImage filled(int w, int h, int grey)
{
    QImage img(w, h, QImage::Format_Grayscale8);
    img.fill(grey);
    return img;
}

} // namespace

// ImgDisp of 400 x 200 with a 200 x 100 image: two screen pixels per image
// pixel, so screen (sx, sy) shows image point (sx / 2, sy / 2).
class TestImgDisp : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstImageFixesWindow();
    void emptyImageIgnored();
    void wheelZoomKeepsPoint_data();
    void wheelZoomKeepsPoint();
    void wheelOff();
    void plainDragPans();
    void selection_data();
    void selection();
    void shiftRightClearsSelection();
    void clickOrDrag_data();
    void clickOrDrag();
    void selectedAPoint_data();
    void selectedAPoint();
    void mouseOff();
    void saveVisiblePart();
    void readoutAndScaleReset();
    void gradientPicture();
    void pictureOfHugeImage();
    void decimatedPictureMapping();
    void layoutOfBarDisplay();
    void squarePixels_data();
    void squarePixels();

private:
    ImgDisp *d = nullptr;
};

void TestImgDisp::init()
{
    d = new ImgDisp;
    d->resize(400, 200);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    // The surface takes the whole widget, which the two-to-one mapping above relies on.
    QCOMPARE(d->dispB->size(), QSize(400, 200));
    d->image = filled(200, 100, 50);
    // This first image sets view to (0, 0, 200, 100).
    d->newImage();
}

void TestImgDisp::cleanup()
{
    // Each test gets its own display, so wheelOn, mouseOn or a selection cannot carry over.
    delete d;
    d = nullptr;
}

void TestImgDisp::firstImageFixesWindow()
{
    ImgDisp f;
    // The display's mouse and coord are the surface's own objects.
    QCOMPARE(f.mouse, &f.dispB->mouse);
    QCOMPARE(f.coord, &f.dispB->coord);
    QVERIFY(!f.scaleSet);
    QSignalSpy newS(&f, &ImgDisp::newS);
    f.image = filled(200, 100, 0);
    f.newImage();
    QVERIFY(f.scaleSet);
    // The first image sets the window to the whole image, marks scaleSet and announces the window
    // through newS.
    QCOMPARE(f.view, QRectF(0, 0, 200, 100));
    QCOMPARE(newS.count(), 1);
    QCOMPARE(newS.at(0).at(0).toRectF(), QRectF(0, 0, 200, 100));
    // World: image row 0 at the top of the surface.
    QCOMPARE(f.coord->wx0, 0.0);
    QCOMPARE(f.coord->wx1, 200.0);
    QCOMPARE(f.coord->wy0, 100.0);
    QCOMPARE(f.coord->wy1, 0.0);

    // A later image of another size keeps the window and emits nothing.
    f.image = filled(50, 40, 0);
    f.newImage();
    QCOMPARE(f.view, QRectF(0, 0, 200, 100));
    QCOMPARE(newS.count(), 1);

    // The reset window is announced: a panel's region fields follow it.
    f.resetScale();
    QCOMPARE(f.view, QRectF(0, 0, 50, 40));
    QCOMPARE(newS.count(), 2);
    QCOMPARE(newS.at(1).at(0).toRectF(), QRectF(0, 0, 50, 40));

    // The owner clears scaleSet to have the next image fill the display.
    f.scaleSet = false;
    f.image = filled(30, 20, 0);
    f.newImage();
    QCOMPARE(f.view, QRectF(0, 0, 30, 20));
    QCOMPARE(newS.count(), 3);
}

void TestImgDisp::emptyImageIgnored()
{
    ImgDisp f;
    QSignalSpy newS(&f, &ImgDisp::newS);
    // Neither a null image nor one of zero width sets the window.
    f.newImage();
    f.image = QImage(0, 5, QImage::Format_Grayscale8);
    f.newImage();
    QVERIFY(!f.scaleSet);
    QCOMPARE(newS.count(), 0);
    QCOMPARE(f.view, QRectF(0, 0, 0, 0));
    // Pointer and wheel over a display without image stay harmless.
    f.resize(100, 100);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QSignalSpy pos(&f, &ImgDisp::newPos);
    sendMove(f.dispB, QPoint(30, 30), Qt::NoButton);
    sendWheel(f.dispB, QPoint(30, 30), 120);
    // Only the move gives newPos, once, with 0 as its first value.
    QCOMPARE(pos.count(), 1);
    QCOMPARE(pos.at(0).at(0).toInt(), 0);
}

void TestImgDisp::wheelZoomKeepsPoint_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QRectF>("view");

    // A forward notch shrinks the window by 1.1 and a backward one grows it by 1.1. For 200 x 100
    // that gives about 181.82 x 90.91, or 220 x 110. At the centre, x0 = 100 - 100 / 1.1 ≈ 9.09.
    const double f = 1 / 1.1;
    // Centre (200, 100) shows image (100, 50): the new window keeps it at
    // the same fraction of the surface.
    QTest::newRow("forward at centre")
        << QPoint(200, 100) << 120 << QRectF(100 - 100 * f, 50 - 50 * f, 200 * f, 100 * f);
    QTest::newRow("backward at centre")
        << QPoint(200, 100) << -120 << QRectF(100 - 110, 50 - 55, 220, 110);
    // (100, 150) shows (50, 75), a quarter across and three quarters down.
    QTest::newRow("forward off centre")
        << QPoint(100, 150) << 120 << QRectF(50 - 50 * f, 75 - 75 * f, 200 * f, 100 * f);
}

void TestImgDisp::wheelZoomKeepsPoint()
{
    QFETCH(QPoint, at);
    QFETCH(int, delta);
    QFETCH(QRectF, view);

    QSignalSpy newS(d, &ImgDisp::newS);
    sendMove(d->dispB, at, Qt::NoButton);
    sendWheel(d->dispB, at, delta);
    QVERIFY2(nearRect(d->view, view), qPrintable(rectText(d->view)));
    // Exactly one newS per notch, carrying the new window.
    QCOMPARE(newS.count(), 1);
    QVERIFY(nearRect(newS.at(0).at(0).toRectF(), view));
    // coord's left world edge and its top, wy1 (row 0 lies at the top), follow the window.
    QCOMPARE(d->coord->wx0, d->view.x());
    QCOMPARE(d->coord->wy1, d->view.y());
}

void TestImgDisp::wheelOff()
{
    // With the wheel off, the window stays put.
    d->wheelOn = false;
    sendMove(d->dispB, QPoint(200, 100), Qt::NoButton);
    sendWheel(d->dispB, QPoint(200, 100), 120);
    QCOMPARE(d->view, QRectF(0, 0, 200, 100));
}

void TestImgDisp::plainDragPans()
{
    QSignalSpy newS(d, &ImgDisp::newS);
    QSignalSpy point(d, &ImgDisp::selectedAPoint);
    sendMove(d->dispB, QPoint(100, 100), Qt::NoButton);
    // A left press without modifiers starts a pan once the pointer moves.
    QTest::mousePress(d->dispB, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Image (50, 50) -> (30, 40): the window moves by (20, 10).
    sendMove(d->dispB, QPoint(60, 80), Qt::LeftButton);
    QCOMPARE(d->view, QRectF(20, 10, 200, 100));
    QCOMPARE(newS.count(), 1);
    QTest::mouseRelease(d->dispB, Qt::LeftButton, Qt::NoModifier, QPoint(60, 80));
    // The release keeps the window where the drag left it.
    QCOMPARE(d->view, QRectF(20, 10, 200, 100));
    // A drag only pans: no point is picked.
    QCOMPARE(point.count(), 0);
}

void TestImgDisp::clickOrDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("moveBy"); // pixels to the right, in steps of one
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("panned");

    // One short of the drag distance still counts as a click.
    const int near = QApplication::startDragDistance() - 1;
    QTest::newRow("left, still") << int(Qt::LeftButton) << 0 << true << false;
    QTest::newRow("left, within the drag distance") << int(Qt::LeftButton) << near << true << false;
    QTest::newRow("left, a drag") << int(Qt::LeftButton) << near + 20 << false << true;
    QTest::newRow("right, within the drag distance")
        << int(Qt::RightButton) << near << true << false;
    QTest::newRow("right, a drag") << int(Qt::RightButton) << near + 20 << false << false;
}

void TestImgDisp::clickOrDrag()
{
    QFETCH(int, button);
    QFETCH(int, moveBy);
    QFETCH(bool, picked);
    QFETCH(bool, panned);

    QSignalSpy point(d, &ImgDisp::selectedAPoint);
    const Qt::MouseButton b = Qt::MouseButton(button);
    QPoint at(100, 60);
    sendMove(d->dispB, at, Qt::NoButton);
    QTest::mousePress(d->dispB, b, Qt::NoModifier, at);
    // Moves in one-pixel steps, so the drag threshold is crossed partway through.
    for (int i = 0; i < moveBy; ++i) {
        at += QPoint(1, 0);
        sendMove(d->dispB, at, b);
    }
    QTest::mouseRelease(d->dispB, b, Qt::NoModifier, at);
    // A release within the threshold picks a point with either button. Past it, only the left
    // button pans and neither button picks. With a drag distance of 10, moveBy is 29 and view.x
    // becomes -14.5, since 29 screen pixels are 14.5 image pixels.
    QCOMPARE(point.count(), picked ? 1 : 0);
    // Every step of a drag moved the picture, the first ones too.
    QCOMPARE(d->view, panned ? QRectF(-moveBy / 2.0, 0, 200, 100) : QRectF(0, 0, 200, 100));
}

void TestImgDisp::selection_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("moveFirst");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QRectF>("sel");

    // At two screen pixels per image pixel, (20, 40)..(120, 140) is image (10, 20)..(60, 70), a 50
    // x 50 rectangle whichever way the drag runs. Without a move, the release point alone fixes
    // the second corner.
    QTest::newRow("down right") << QPoint(20, 40) << QPoint(120, 140) << true << true
                                << QRectF(10, 20, 50, 50);
    QTest::newRow("up left") << QPoint(120, 140) << QPoint(20, 40) << true << true
                             << QRectF(10, 20, 50, 50);
    QTest::newRow("release without move")
        << QPoint(20, 40) << QPoint(120, 140) << false << true << QRectF(10, 20, 50, 50);
    // A band with no width or no height leaves nothing selected; sel is compared only for real
    // selections.
    QTest::newRow("same column") << QPoint(20, 40) << QPoint(20, 140) << true << false
                                 << QRectF(10, 20, 0, 50);
    QTest::newRow("same row") << QPoint(20, 40) << QPoint(120, 40) << true << false
                              << QRectF(10, 20, 50, 0);
}

void TestImgDisp::selection()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, moveFirst);
    QFETCH(bool, selected);
    QFETCH(QRectF, sel);

    QSignalSpy point(d, &ImgDisp::selectedAPoint);
    // Shift with the left button starts a rubber band rather than a pan.
    QTest::mousePress(d->dispB, Qt::LeftButton, Qt::ShiftModifier, from);
    QVERIFY(d->selecting);
    QVERIFY(!d->selected);
    if (moveFirst)
        sendMove(d->dispB, to, Qt::LeftButton);
    QTest::mouseRelease(d->dispB, Qt::LeftButton, Qt::ShiftModifier, to);
    QVERIFY(!d->selecting);
    QCOMPARE(d->selected, selected);
    if (selected)
        QCOMPARE(d->sel, sel);
    QCOMPARE(d->view, QRectF(0, 0, 200, 100)); // no pan
    QCOMPARE(point.count(), 0);
}

void TestImgDisp::shiftRightClearsSelection()
{
    QTest::mousePress(d->dispB, Qt::LeftButton, Qt::ShiftModifier, QPoint(20, 40));
    QTest::mouseRelease(d->dispB, Qt::LeftButton, Qt::ShiftModifier, QPoint(120, 140));
    QVERIFY(d->selected);
    // A shift right click drops the selection and zeroes sel.
    QTest::mouseClick(d->dispB, Qt::RightButton, Qt::ShiftModifier, QPoint(50, 50));
    QVERIFY(!d->selected && !d->selecting);
    QCOMPARE(d->sel, QRectF(0, 0, 0, 0));
}

void TestImgDisp::selectedAPoint_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("mods");
    QTest::addColumn<bool>("emitted");
    QTest::addColumn<int>("code");

    // The third signal argument is a MouseC::MStat, compared as an int: 0 for a plain left click
    // and 8 for a plain right one. Control, Alt and the middle button pick nothing.
    QTest::newRow("left click") << int(Qt::LeftButton) << 0 << true << 0;
    QTest::newRow("right click") << int(Qt::RightButton) << 0 << true << 8;
    QTest::newRow("control click") << int(Qt::LeftButton) << int(Qt::ControlModifier) << false << 0;
    QTest::newRow("alt right click") << int(Qt::RightButton) << int(Qt::AltModifier) << false << 0;
    QTest::newRow("middle click") << int(Qt::MiddleButton) << 0 << false << 0;
}

void TestImgDisp::selectedAPoint()
{
    QFETCH(int, button);
    QFETCH(int, mods);
    QFETCH(bool, emitted);
    QFETCH(int, code);

    QSignalSpy point(d, &ImgDisp::selectedAPoint);
    QTest::mouseClick(d->dispB, Qt::MouseButton(button), Qt::KeyboardModifiers(mods),
                      QPoint(60, 30));
    QCOMPARE(point.count(), emitted ? 1 : 0);
    if (emitted) {
        // Screen (60, 30) is image (30, 15) at two screen pixels per image pixel.
        QCOMPARE(point.at(0).at(0).toDouble(), 30.0);
        QCOMPARE(point.at(0).at(1).toDouble(), 15.0);
        QCOMPARE(int(point.at(0).at(2).value<MouseC::MStat>()), code);
    }
}

void TestImgDisp::mouseOff()
{
    // With the mouse off, neither a move nor a click reaches the signals.
    d->mouseOn = false;
    QSignalSpy pos(d, &ImgDisp::newPos);
    QSignalSpy point(d, &ImgDisp::selectedAPoint);
    sendMove(d->dispB, QPoint(60, 30), Qt::NoButton);
    QTest::mouseClick(d->dispB, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    QCOMPARE(pos.count(), 0);
    QCOMPARE(point.count(), 0);
}

void TestImgDisp::saveVisiblePart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    d->image = QImage(200, 100, QImage::Format_Grayscale8);
    // Each pixel's grey equals its column, so the saved pixels show which columns were kept.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            d->image.scanLine(y)[x] = uchar(x);
    // The saved part is 30 x 40 and starts at column 10, so the window's fractional edges are cut
    // to whole pixels. Its last pixel, (29, 39), is column 10 + 29 = 39.
    d->view = QRectF(10.7, 20.2, 30.9, 40.5);
    const QString name = dir.filePath("part.png");
    d->saveImage(name);
    const QImage back(name);
    QCOMPARE(back.size(), QSize(30, 40));
    QCOMPARE(qGray(back.pixel(0, 0)), 10);
    QCOMPARE(qGray(back.pixel(29, 39)), 39);

    // A successful save leaves no message.
    QVERIFY(d->saveMessage().isEmpty());

    // A failure is reported and shown over the picture, in red.
    QSignalSpy failed(d, &ImgDisp::saveFailed);
    // The failed save must log a warning naming the file; otherwise QTest reports the expected
    // message as missing.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Cannot save the image.*no/such/dir/x.png"));
    d->saveImage(dir.filePath("no/such/dir/x.png"));
    QCOMPARE(failed.count(), 1);
    QVERIFY(d->saveMessage().contains("no/such/dir/x.png"));
    const QImage shown = d->dispB->grab().toImage();
    bool red = false;
    // Looks for a reddish pixel in the top-left 60 x 20 of the surface.
    for (int y = 0; y < 20 && !red; ++y)
        for (int x = 0; x < 60 && !red; ++x)
            red = qRed(shown.pixel(x, y)) > 150 && qGreen(shown.pixel(x, y)) < 60;
    QVERIFY(red);

    // A full disk leaves the good file whole, under its name.
    d->view = QRectF(0, 0, 200, 100);
    {
        // Under the limit this save fails and is reported, and afterwards the file still holds the
        // earlier 30 x 40 picture.
        FileSizeLimit limit(64);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot save the image.*part.png"));
        d->saveImage(name);
    }
    QCOMPARE(failed.count(), 2);
    QCOMPARE(QImage(name).size(), QSize(30, 40));

    // The next save that works clears the message.
    d->saveImage(name);
    QVERIFY(d->saveMessage().isEmpty());
    // The whole window is saved now, so the file is 200 x 100.
    QCOMPARE(QImage(name).size(), QSize(200, 100));
}

void TestImgDisp::readoutAndScaleReset()
{
    ImgDispWPV w;
    // ImgDispWPV starts square.
    QCOMPARE(w.width(), w.height());
    w.resize(500, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *posX = w.findChild<QLineEdit *>("PosX");
    auto *posY = w.findChild<QLineEdit *>("PosY");
    auto *val = w.findChild<QLineEdit *>("Val");
    auto *reset = w.findChild<QPushButton *>("ResetScale");
    QVERIFY(posX && posY && val && reset);
    QVERIFY(posX->isReadOnly());
    QCOMPARE(reset->text(), QString("Scale Reset"));

    const int W = w.dispB->width(), H = w.dispB->height();
    QVERIFY(W > 50 && H > 50);
    w.image = filled(W, H, 0); // one screen pixel per image pixel
    w.newImage();

    QSignalSpy inv(&w, &ImgDispWPV::newPosInvY);
    sendMove(w.dispB, QPoint(37, 21), Qt::NoButton);
    // PosX and PosY show the whole image pixel under the pointer; at one to one, that equals the
    // screen position.
    QCOMPARE(posX->text(), QString("37"));
    QCOMPARE(posY->text(), QString("21"));
    QCOMPARE(inv.count(), 1);
    // For this image, newPosInvY carries the same 37 and 21.
    QCOMPARE(inv.at(0).at(0).toDouble(), 37.0);
    QCOMPARE(inv.at(0).at(1).toDouble(), 21.0);

    w.setVal(1234567.0);
    // Val shows six significant digits.
    QCOMPARE(val->text(), QString("1.23457e+06"));

    // A notch forward narrows the window. The button then restores the whole image and announces
    // it once.
    sendWheel(w.dispB, QPoint(37, 21), 120);
    QVERIFY(w.view.width() < W);
    QSignalSpy newS(&w, &ImgDisp::newS);
    QTest::mouseClick(reset, Qt::LeftButton);
    QCOMPARE(w.view, QRectF(0, 0, W, H));
    QCOMPARE(newS.count(), 1);
}

void TestImgDisp::gradientPicture()
{
    ImgDispWPV w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *bar = w.findChild<ColorBar *>("CBar");
    QVERIFY(bar);

    // 256 columns of values x / 255, through the bar 0..1: grey
    // trunc(x / 255 * 256) = x for x < 128 and x + 1 from there, 255 at most.
    const int n = 256, rows = 8;
    std::vector<double> data(n * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < n; ++x)
            data[y * n + x] = x / 255.0;
    // The picture is built through the bar's grey mapping, so it follows the bar's range and
    // handles.
    w.image = greyImage(bar->greyLevel(), data.data(), n, rows);
    w.newImage();

    const QImage shot = w.dispB->grab().toImage();
    const int W = shot.width(), H = shot.height();
    const auto at = [&](int x) {
        // Screen x of the centre of image column x, taking the picture to span the shot's width at
        // W / n screen pixels per column.
        const int sx = int((x + 0.5) * W / n);
        return shot.pixelColor(sx, H / 2);
    };
    const int want[][2] = {{0, 0}, {64, 64}, {127, 127}, {128, 128}, {200, 200}, {255, 255}};
    for (const auto &c : want) {
        QCOMPARE(at(c[0]).red(), c[1]);
        // Red and blue both equal the expected level, as the picture is grey.
        QCOMPARE(at(c[0]).blue(), c[1]);
    }

    // Upper handle at the middle: every value from 0.5 up is white.
    bar->hi = 0.5;
    w.image = greyImage(bar->greyLevel(), data.data(), n, rows);
    w.newImage();
    const QImage shot2 = w.dispB->grab().toImage();
    // Column 200 holds about 0.78, which is above hi.
    QCOMPARE(shot2.pixelColor(int(200.5 * W / n), H / 2).red(), 255);
    QCOMPARE(shot2.pixelColor(int(64.5 * W / n), H / 2).red(), 128); // 0.25 / 0.5 * 256
}

void TestImgDisp::pictureOfHugeImage()
{
    // 65536 x 16384 pixels claimed by a file that holds 32 of them.
    QTemporaryDir dir;
    const QByteArray c = sizeComment(65536, 16384);
    const QString p = writeFile(dir.filePath("big.img"),
                                itexBytes(int(c.size()), 65535, 16384, 2, 1, c, u16Ramp(8, 4)));
    std::unique_ptr<ImgData> img = makeImgData(p);
    img->filePath = p;
    // Opening warns that the file holds only part of the 65536 x 16384 = 1073741824 pixels it
    // claims.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("ITEX frame 0 has 32 of 1073741824 pixels"));
    QVERIFY(img->open(0));

    ImgDispWPV w;
    w.resize(500, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // toImage fills the picture and the bar's range. imageSize gives the display the real image
    // size, so the window and the pointer work in image pixels.
    img->toImage(w.image, w.CBar);
    w.imageSize = QSize(img->width, img->height);
    w.newImage();
    // The picture stays at most 4096 on a side, while the window covers the whole image.
    QCOMPARE(w.image.size(), QSize(4096, 4096));
    QCOMPARE(w.view, QRectF(0, 0, 65536, 16384));
    // The range is that of the pixels present and the zeros standing in for the rest.
    QCOMPARE(w.CBar->minV, 0.0);
    QCOMPARE(w.CBar->maxV, 31.0 * 7);

    // The pointer names image pixels, not picture pixels. The image is four
    // times as wide as high: it spans the width, centred in height.
    const int W = w.dispB->width(), H = w.dispB->height();
    QVERIFY(W < 4 * H);
    // The width limits, so there are s = W / 65536 screen pixels per image pixel, and the picture
    // is centred with top = (H - 16384 s) / 2. With W = 480 that gives s ≈ 0.0073 and a picture
    // 120 pixels high.
    const double s = W / 65536.0, top = (H - 16384 * s) / 2;
    // The last screen row inside the picture.
    const int bottom = int(top + 16384 * s) - 1;
    QSignalSpy inv(&w, &ImgDispWPV::newPosInvY);
    sendMove(w.dispB, QPoint(W - 1, bottom), Qt::NoButton);
    QCOMPARE(inv.count(), 1);
    // Screen x W - 1 maps back to int((W - 1) / s), near the image's right edge.
    QCOMPARE(inv.at(0).at(0).toInt(), int((W - 1) / s));
    QCOMPARE(inv.at(0).at(1).toInt(), int((bottom - top) / s));
}

void TestImgDisp::decimatedPictureMapping()
{
    // A real 6000 x 30 image, wider than any picture: its pixel (x, y) holds 7 x.
    const int n = 6000, rows = 30;
    QTemporaryDir dir;
    const QByteArray c = sizeComment(n, rows);
    QByteArray columns(n * rows * 2, '\0');
    for (int i = 0; i < n * rows; ++i)
        qToLittleEndian<quint16>(quint16(7 * (i % n)), columns.data() + 2 * i);
    const QString p =
        writeFile(dir.filePath("wide.img"), itexBytes(int(c.size()), n, rows, 2, 1, c, columns));
    std::unique_ptr<ImgData> img = makeImgData(p);
    img->filePath = p;
    QVERIFY(img->open(0));

    ImgDispWPV w;
    w.resize(700, 500);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    img->toImage(w.image, w.CBar);
    w.imageSize = QSize(n, rows);
    w.newImage();
    // The width is reduced to 4096 while the 30 rows stay.
    QCOMPARE(w.image.size(), QSize(4096, rows));
    QCOMPARE(w.view, QRectF(0, 0, n, rows));

    // Along a row through the middle of the strip the image makes across
    // the surface: the pointer names the image pixel under it, and the
    // screen shows that pixel's grey (a neighbour's at most, whose value
    // differs by 14 of 65535).
    const int W = w.dispB->width(), H = w.dispB->height();
    const double s = double(W) / n, top = (H - rows * s) / 2;
    // One row below the middle, checked to lie inside the strip.
    const int sy = H / 2 + 1;
    QVERIFY(sy < top + rows * s);
    const QImage shot = w.dispB->grab().toImage();
    QSignalSpy inv(&w, &ImgDispWPV::newPosInvY);
    // Both edges and points between them.
    for (const int sx : {0, W / 7, W / 2, W - 40, W - 1}) {
        sendMove(w.dispB, QPoint(sx, sy), Qt::NoButton);
        // Screen x to image column, at s screen pixels per image pixel.
        const int ix = int(sx / s);
        QCOMPARE(inv.last().at(0).toInt(), ix);
        QCOMPARE(inv.last().at(1).toInt(), int((sy - top) / s));
        const int grey = qGray(shot.pixel(sx, sy));
        QVERIFY2(std::abs(grey - w.CBar->level(7.0 * ix)) <= 1,
                 qPrintable(QString("screen x %1 grey %2, pixel %3 level %4")
                                .arg(sx)
                                .arg(grey)
                                .arg(ix)
                                .arg(w.CBar->level(7.0 * ix))));
    }

    // A zoomed view keeps naming and showing image pixels.
    w.view = QRectF(5000, 0, 500, rows);
    // newImage keeps the window set here, since scaleSet is already true, and redraws for it.
    w.newImage();
    sendMove(w.dispB, QPoint(W / 2, sy), Qt::NoButton);
    // The window 5000..5500 spans W screen pixels, so the middle is about image x 5000 + 250 =
    // 5250.
    const int ix = int(5000 + (W / 2) * 500.0 / W);
    QCOMPARE(inv.last().at(0).toInt(), ix);
    const int grey = qGray(w.dispB->grab().toImage().pixel(W / 2, sy));
    QVERIFY(std::abs(grey - w.CBar->level(7.0 * ix)) <= 1);
}

void TestImgDisp::layoutOfBarDisplay()
{
    RawDisp r;
    // A new RawDisp has no image data attached.
    QCOMPARE(r.imgDatas, nullptr);
    QCOMPARE(r.windowTitle(), QString("Image Display with Position and Value"));
    auto *bar = r.findChild<ColorBar *>("CBar");
    QVERIFY(bar);
    QCOMPARE(bar->minimumWidth(), 25);
    // The display sits at (0, 0) of the grid and the bar at (0, 1).
    QCOMPARE(r.gridLayout->itemAtPosition(0, 1)->widget(), bar);
    QCOMPARE(r.gridLayout->itemAtPosition(0, 0)->widget(), r.dispB);
    // The bar's UI base and the PVFrame are children of the RawDisp itself.
    QCOMPARE(bar->ui.CBarUIBase->parentWidget(), &r);
    QCOMPARE(r.findChild<QFrame *>("PVFrame")->parentWidget(), &r);

    QSignalSpy bars(&r, &ImgDispWCBar::newBar);
    // Editing the bar's max field reaches RawDisp's newBar once.
    emit bar->ui.CMaxLE->editingFinished();
    QCOMPARE(bars.count(), 1);
}

void TestImgDisp::squarePixels_data()
{
    QTest::addColumn<QSize>("surface");
    QTest::addColumn<bool>("square");

    // A 512 x 256 image in each.
    QTest::newRow("square surface") << QSize(400, 400) << true;
    QTest::newRow("tall surface") << QSize(300, 500) << true;
    QTest::newRow("wide surface") << QSize(700, 200) << true;
    // Larger than the image, so the picture is scaled up.
    QTest::newRow("larger than the image") << QSize(1100, 700) << true;
    // With squarePixels off, each axis fills the surface.
    QTest::newRow("stretched when off") << QSize(400, 400) << false;
}

void TestImgDisp::squarePixels()
{
    QFETCH(QSize, surface);
    QFETCH(bool, square);

    ImgDisp w;
    w.squarePixels = square;
    w.resize(surface);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.dispB->size(), surface);
    w.image = filled(512, 256, 0);
    w.newImage();

    // One scale on both axes, the largest that fits, the picture centred;
    // or each axis filled when off.
    const double W = surface.width(), H = surface.height();
    // For 400 x 400, sx = 0.78125 and sy = 1.5625. Square pixels take 0.78125 for both, giving a
    // 400 x 200 picture at top 100.
    double sx = W / 512, sy = H / 256;
    if (square)
        sx = sy = std::min(sx, sy);
    const double left = (W - 512 * sx) / 2, top = (H - 256 * sy) / 2;

    // The black picture on the white surface.
    const QImage shot = w.dispB->grab().toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    const QString boxText =
        QString("%1 x %2 at (%3, %4)").arg(box.width()).arg(box.height()).arg(box.x()).arg(box.y());
    QVERIFY2(std::abs(box.x() - left) <= 1 && std::abs(box.y() - top) <= 1, qPrintable(boxText));
    QVERIFY2(std::abs(box.width() - 512 * sx) <= 1 && std::abs(box.height() - 256 * sy) <= 1,
             qPrintable(boxText));
    // An image pixel as long on the screen across as down, within the
    // rounding of the picture's edges.
    const bool equalSpans = std::abs(box.width() / 512.0 - box.height() / 256.0) <= 2.0 / 256;
    QCOMPARE(equalSpans, square);

    // The pointer names the image pixel under it.
    const auto pixelAt = [&](QPoint p) {
        // The inverse of the picture's placement, floored to whole pixels.
        return QPoint(int(std::floor((p.x() - left) / sx)), int(std::floor((p.y() - top) / sy)));
    };
    QSignalSpy pos(&w, &ImgDisp::newPos);
    // Points just inside the top-left corner, near the centre, and just inside the bottom-right
    // corner.
    const QPoint inside[] = {QPoint(int(left) + 1, int(top) + 1),
                             QPoint(int(W / 2) + 3, int(H / 2) - 2),
                             QPoint(int(left + 512 * sx) - 1, int(top + 256 * sy) - 1)};
    for (const QPoint p : inside) {
        sendMove(w.dispB, p, Qt::NoButton);
        const QPoint want = pixelAt(p);
        QVERIFY(want.x() >= 0 && want.x() < 512 && want.y() >= 0 && want.y() < 256);
        QCOMPARE(QPoint(pos.last().at(0).toInt(), pos.last().at(1).toInt()), want);
    }

    // A rubber band selects the image rectangle under it.
    const QPoint from = inside[0], to = inside[1];
    QTest::mousePress(w.dispB, Qt::LeftButton, Qt::ShiftModifier, from);
    sendMove(w.dispB, to, Qt::LeftButton);
    QTest::mouseRelease(w.dispB, Qt::LeftButton, Qt::ShiftModifier, to);
    QVERIFY(w.selected);
    // The same two points in image coordinates, unrounded; sel is compared with them using kTol.
    const QRectF band(QPointF((from.x() - left) / sx, (from.y() - top) / sy),
                      QPointF((to.x() - left) / sx, (to.y() - top) / sy));
    QVERIFY2(nearRect(w.sel, band), qPrintable(rectText(w.sel) + " != " + rectText(band)));

    // The wheel zooms about the image point under the pointer and keeps
    // the pixels' shape.
    const QPoint at = inside[1];
    // The world point under the pointer before the notch.
    const QPointF before(w.coord->sToWx(at.x()), w.coord->sToWy(at.y()));
    sendWheel(w.dispB, at, 120);
    QVERIFY(w.view.width() < 512);
    QVERIFY(near(w.coord->sToWx(at.x()), before.x(), kTol, kTol));
    QVERIFY(near(w.coord->sToWy(at.y()), before.y(), kTol, kTol));
    // One world unit spans the same screen distance on both axes only with square pixels.
    QCOMPARE(near(w.coord->wToSdx(1), w.coord->wToSdy(1), kTol, kTol), square);
    sendMove(w.dispB, at, Qt::NoButton);
    // After the zoom, the pointer still names the pixel it named before.
    QCOMPARE(QPoint(pos.last().at(0).toInt(), pos.last().at(1).toInt()),
             QPoint(int(std::floor(before.x())), int(std::floor(before.y()))));
}

QTEST_MAIN(TestImgDisp)
#include "tst_imgdisp.moc"
