// A slice range reconstructed the way "Auto Exec" runs it: the controller
// hands the slices out to its engines, one slice per idle engine, each in
// its own thread. Prints the wall time, the time per slice and how busy the
// processor was (CPU time over wall time: at most the "Threads" value) and
// the peak resident memory. With a horizontal axis the sinograms come in
// blocks of slices; `budget` (MiB) sizes them, 0 keeps the default.
// Usage: bench_multislice <dir> <cor> <from> <to> [threads] [v|h] [budget] [algorithm]
//        (files sample-*, I0-*, BG-*, as qorm2-ctgen writes them; algorithm
//        "fbp" or "gridrec", fbp when not given). The loading of the files
//        is timed on its own.
#include "benchdata.h"
#include "common/parallelfor.h"
#include "recon/calccontroller.h"
#include "recon/ctcalc2.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {
double cpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec
           + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <dir> <cor> <from> <to> [threads] [v|h] [budget] [algorithm]\n",
                     argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const double cor = QString::fromLocal8Bit(argv[2]).toDouble();
    const int from = QString::fromLocal8Bit(argv[3]).toInt();
    const int to = QString::fromLocal8Bit(argv[4]).toInt();
    const int threads = argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : hardwareThreads();
    const bool vertical = argc <= 6 || QByteArray(argv[6]) != "h";
    const qint64 budgetMiB = argc > 7 ? QString::fromLocal8Bit(argv[7]).toLongLong() : 0;
    bool known = true;
    const ReconAlgorithm algorithm =
        argc > 8 ? reconAlgorithmFromName(QString::fromLocal8Bit(argv[8]), &known)
                 : ReconAlgorithm::Fbp;
    if (!known) {
        std::fprintf(stderr, "unknown algorithm %s\n", argv[8]);
        return 2;
    }

    QElapsedTimer loading;
    loading.start();
    BenchSet data(dir);
    const double loadSeconds = loading.nsecsElapsed() * 1e-9;
    ImgDatas &set = data.set;
    if (set.count() == 0) {
        std::fprintf(stderr, "no images in %s\n", argv[1]);
        return 1;
    }

    CalcController calc(&set);
    if (budgetMiB > 0)
        calc.sinogramBlocks().setBudget(budgetMiB << 20);
    calc.state().calcCt2 = true;
    CalcConds &c = calc.conds();
    c.autoExec = true;
    c.rotAxIsV = vertical;
    c.cor = cor;
    c.dataSetImages = set.count();
    c.dataSetRange = 180;
    c.sliceFrom = from;
    c.sliceTo = to;
    c.sliceStep = to >= from ? 1 : -1;
    c.threads = threads;
    c.algorithm = algorithm;
    int pictures = 0;
    for (CtCalc2 *e : calc.engines())
        QObject::connect(e, &CtCalc2::ctImage, &app, [&pictures](int, QImage) { ++pictures; });
    QObject::connect(&calc, &CalcController::calcFinished, &app, &QCoreApplication::quit);

    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    t.start();
    calc.beginRun();
    c.currentSlice = from;
    calc.execMulti(true);
    app.exec();
    const double wall = t.nsecsElapsed() * 1e-9;
    const double cpu = cpuSeconds() - cpu0;
    const int slices = std::abs(to - from) + 1;
    std::printf("%s, %s axis, images %d (loaded in %.2f s), slices %d, threads %d of %d "
                "engines: wall %.2f s, %.3f s per slice, CPU/wall %.2f, pictures %d, sinogram "
                "blocks %d, peak RSS %.0f MiB\n",
                qPrintable(reconAlgorithmName(algorithm)), vertical ? "vertical" : "horizontal",
                set.count(), loadSeconds, slices, threads, calc.engineCount(), wall, wall / slices,
                cpu / wall, pictures, calc.sinogramBlocks().blocksBuilt(), peakMiB());
    return pictures == slices ? 0 : 1;
}
