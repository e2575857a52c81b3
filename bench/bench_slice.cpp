// One whole slice the way an engine does it: sinogram from the image files
// (with I0 and BG), forward transforms, ramp filter, back-projection on all
// cores. Prints the time of each stage and the peak memory. With a
// horizontal axis it then times the sinograms of 16 neighbouring slices, one
// by one and as one block.
// Usage: bench_slice <dir> <cor> <slice> [v|h]   (files sample-*, I0-*, BG-*)
#include "benchdata.h"
#include "common/parallelfor.h"
#include "recon/calcconds.h"
#include "recon/ctfbp.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/sinogramgen.h"
#include "recon/slicekernel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <dir> <cor> <slice> [v|h]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const double cor = QString::fromLocal8Bit(argv[2]).toDouble();
    const int slice = QString::fromLocal8Bit(argv[3]).toInt();
    const bool vertical = argc > 4 && QByteArray(argv[4]) == "v";

    QElapsedTimer t;
    t.start();
    BenchSet data(dir);
    const ImgDatas &set = data.set;
    const double openS = t.nsecsElapsed() * 1e-9;

    t.restart();
    HSgm h;
    if (!generateSinogram(h, set, vertical, cor, slice, {})) {
        std::fprintf(stderr, "no sinogram\n");
        return 1;
    }
    const double sgmS = t.nsecsElapsed() * 1e-9;
    const int n = h.width - 1, P = h.height;

    t.restart();
    CtFbp fbp;
    fbp.setup(n, P);
    fbp.clearResult(n);
    for (int i = 0; i < P; ++i)
        fbp.forward(h.sgmRow(i), i);
    for (int i = 0; i < P; ++i)
        fbp.filter(i);
    const double filterS = t.nsecsElapsed() * 1e-9;

    t.restart();
    fbp.backProjectAll(P, 0, n, 0, n, 0, 3.141592653589793 / P, hardwareThreads());
    const double bpS = t.nsecsElapsed() * 1e-9;
    std::printf("images %d, n %d, open %.2f s, sinogram %.2f s, transforms+filter %.2f s, "
                "back-projection %.2f s (%d threads), slice total %.2f s, peak RSS %.0f MiB\n",
                set.count(), n, openS, sgmS, filterS, bpS,
                int(std::max(1u, std::thread::hardware_concurrency())), sgmS + filterS + bpS,
                peakMiB());

    // The same slice again through the function the engines call, with the
    // files now in the page cache; it must give the same result.
    CalcConds conds;
    conds.dataSetImages = P;
    conds.dataSetRange = 180;
    conds.threads = hardwareThreads();
    HSgm h2;
    SliceKernel fbp2;
    CalcRegion region;
    t.restart();
    const bool ok = reconstructSlice(set, conds, SliceRequest{vertical, cor, slice}, h2, fbp2,
                                     region, threadsPerSlice(conds));
    const double wholeS = t.nsecsElapsed() * 1e-9;
    std::printf("reconstructSlice, warm: %.2f s, %s\n", wholeS,
                ok && fbp2.method().result() == fbp.result ? "same result" : "DIFFERENT RESULT");
    if (!ok || fbp2.method().result() != fbp.result)
        return 1;
    if (vertical)
        return 0;

    constexpr int kBlock = 16;
    std::vector<int> slices;
    std::vector<HSgm> each(kBlock);
    t.restart();
    for (int i = 0; i < kBlock; ++i) {
        slices.push_back(slice + i);
        generateSinogram(each[size_t(i)], set, false, cor, slice + i, {});
    }
    const double eachS = t.nsecsElapsed() * 1e-9;
    std::vector<HSgm> block;
    t.restart();
    const bool blockOk = generateSinogramBlock(block, set, cor, slices, {}, threadsPerSlice(conds));
    const double blockS = t.nsecsElapsed() * 1e-9;
    bool same = blockOk;
    for (int i = 0; same && i < kBlock; ++i)
        same = block[size_t(i)].sgm == each[size_t(i)].sgm
               && block[size_t(i)].raw == each[size_t(i)].raw;
    std::printf("%d sinograms, warm: one by one %.2f s, as one block %.2f s (%d threads), %s\n",
                kBlock, eachS, blockS, threadsPerSlice(conds), same ? "same" : "DIFFERENT");
    return same ? 0 : 1;
}
