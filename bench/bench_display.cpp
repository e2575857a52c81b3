// Times the image path of the display layer on a detector-sized picture:
// grey levels through the colour bar, and repaints of a zoomed display; and
// the picture of an image whose header claims 65536 x 16384 pixels.
// Run by hand (QT_QPA_PLATFORM=offscreen works); prints milliseconds.

#include "display/colorbar.h"
#include "display/imgdispwpv.h"
#include "imagedata/imgdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Side of the square test picture in pixels.
constexpr int N = 2048;

// Median of several runs, in milliseconds.
double timeMs(int runs, const std::function<void()> &f)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        f();
        t.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    // The middle of the sorted times: for 5 runs the third fastest.
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // Values run from 500 to 1500, the colour bar's range set below.
    std::vector<double> data(size_t(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
            data[size_t(y) * N + x] = 1000 + 500 * std::sin(x * 0.01) * std::cos(y * 0.013);

    ImgDispWPV disp;
    disp.resize(1100, 1100);
    disp.show();
    // Timing goes on even when the window was not exposed; only a warning is printed.
    if (!QTest::qWaitForWindowExposed(&disp))
        std::printf("warning: display not exposed\n");
    ColorBar *bar = disp.CBar;
    bar->setMin(500);
    bar->setMax(1500);
    bar->hi = 0.8;

    QImage img(N, N, QImage::Format_Grayscale8);
    // Grey levels by hand, one level() call per pixel, against the greyImage helper timed next.
    const double perPixel = timeMs(5, [&] {
        const GreyLevel g = bar->greyLevel(); // what an image builder does
        for (int y = 0; y < N; ++y) {
            uchar *line = img.scanLine(y);
            const double *row = data.data() + size_t(y) * N;
            for (int x = 0; x < N; ++x)
                line[x] = uchar(g.level(row[x]));
        }
    });
    const double helper = timeMs(5, [&] { img = greyImage(bar->greyLevel(), data.data(), N, N); });

    disp.image = img;
    // processEvents handles the events newImage queued before repaints are timed.
    disp.newImage();
    QCoreApplication::processEvents();

    const double fullView = timeMs(20, [&] { disp.dispB->repaint(); });
    disp.view = QRectF(900, 700, 256, 256);
    const double zoomed = timeMs(20, [&] { disp.dispB->repaint(); });
    double dx = 0;
    // Each repaint shifts the view by a fraction of a pixel.
    const double panned = timeMs(20, [&] {
        disp.view.translate(3.5, 2.25);
        dx += 3.5;
        disp.dispB->repaint();
    });
    disp.view = QRectF(1000.25, 1000.75, 37.5, 37.5);
    const double deepZoom = timeMs(20, [&] { disp.dispB->repaint(); });
    // What a per-repaint copy of the whole picture would add.
    const double wholeCopy = timeMs(5, [&] {
        const QImage c = img.copy();
        if (c.isNull())
            std::printf("copy failed\n");
    });

    std::printf("picture %d x %d, display surface %d x %d\n", N, N, disp.dispB->width(),
                disp.dispB->height());
    std::printf("grey picture, level() per pixel in a loop:       %8.2f ms\n", perPixel);
    std::printf("grey picture through greyImage(), new picture: %8.2f ms\n", helper);
    std::printf("repaint, whole picture in view:                  %8.2f ms\n", fullView);
    std::printf("repaint, zoomed 256 x 256 window:                %8.2f ms\n", zoomed);
    std::printf("repaint, zoomed and panned by a fraction:        %8.2f ms\n", panned);
    std::printf("repaint, zoomed 37.5 x 37.5 window:              %8.2f ms\n", deepZoom);
    std::printf("for comparison, one copy of the whole picture:   %8.2f ms\n", wholeCopy);

    // An ITEX file of 64 pixels whose header claims 65536 x 16384.
    QTemporaryDir dir;
    const QString path = dir.filePath("lying.img");
    {
        const QByteArray comment("Prop_ImageWidth=65536,Prop_ImageHeight=16384,");
        // A 64-byte header, then the comment with the claimed size, then 128 bytes of pixels: far
        // less than the header claims.
        QByteArray head(64, '\0');
        head[0] = 'I';
        head[1] = 'M';
        qToLittleEndian<quint16>(quint16(comment.size()), head.data() + 2);
        qToLittleEndian<quint16>(65535, head.data() + 4);
        qToLittleEndian<quint16>(16384, head.data() + 6);
        qToLittleEndian<quint16>(2, head.data() + 12);
        qToLittleEndian<quint16>(1, head.data() + 14);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            std::printf("cannot write %s\n", qPrintable(path));
        f.write(head + comment + QByteArray(128, '\x11'));
    }
    // Drops every Qt message from here on, so opening the file prints only the timing.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QSize lyingSize;
    // Each run opens the file, builds its picture and hands the header's size to the display; the
    // picture's size is kept for the printout.
    const double lying = timeMs(3, [&] {
        ImgDataITEX lyingImg;
        lyingImg.filePath = path;
        if (!lyingImg.open(0))
            std::printf("lying header not opened\n");
        lyingImg.toImage(disp.image, bar);
        disp.imageSize = QSize(lyingImg.width, lyingImg.height);
        disp.newImage();
        lyingSize = disp.image.size();
    });
    std::printf("open and picture of a 65536 x 16384 header:      %8.2f ms (picture %d x %d)\n",
                lying, lyingSize.width(), lyingSize.height());
    return 0;
}
