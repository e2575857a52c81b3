// Loads a directory of projections through the main window's loading chain,
// as a user's selection would, and prints the time and peak memory.
// Usage: bench_bodyload <dir> [pattern]   (run with QT_QPA_PLATFORM=offscreen)
#include "dataselect/selectdatafiles.h"
#include "imagedata/imgdatas.h"
#include "mainwindow/body.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <sys/resource.h>

#include <cstdio>

static double peakMiB()
{
    // ru_maxrss is in kilobytes on Linux, hence the division to MiB.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <dir> [pattern]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const QString pattern = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("sample-*");
    QStringList files;
    // Names sorted, as the loading order follows this list.
    for (const QString &f : dir.entryList({pattern}, QDir::Files, QDir::Name))
        files << dir.filePath(f);

    Body body;
    QSignalSpy finished(&body, &Body::finishedLoadingCTFiles);
    const double before = peakMiB();
    QElapsedTimer t;
    t.start();
    // Selecting on the "CTFiles" child starts loading as a user's selection does; the spy records
    // its end.
    body.findChild<SelectDataFiles *>(QStringLiteral("CTFiles"))->selectFiles(files);
    // Each wait lasts up to ten minutes and repeats until the signal has arrived.
    while (finished.isEmpty())
        finished.wait(600000);
    const double loadS = t.nsecsElapsed() * 1e-9;
    std::printf("files %lld, images %d, load %.2f s (%.2f ms per file), peak RSS %.0f MiB "
                "(%.0f MiB before)\n",
                static_cast<long long>(files.size()), body.imgDatas()->count(), loadS,
                loadS * 1e3 / std::max<qsizetype>(files.size(), 1), peakMiB(), before);
    return 0;
}
