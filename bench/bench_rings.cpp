// Ring removal on generated data: the ring figure and the error against the
// true slice for each stripe filter on data whose projections carry gain
// errors on a few detector columns, the change each filter makes to a slice
// of clean data, and the time each adds to one sinogram.
// Usage: bench_rings [-n width] [-p projections] [-b bad columns] [-g gain error]
//                    [-W sinogram width] [-R sinogram rows] [--sweep]
#include "../tests/ringfigure.h"
#include "benchdata.h"
#include "imagedata/ctdatagen.h"
#include "recon/calcconds.h"
#include "recon/ctfbp.h"
#include "recon/hsgm.h"
#include "common/parallelfor.h"
#include "recon/reconstruct.h"
#include "recon/ringremoval.h"
#include "recon/sinogramgen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <random>

namespace {
struct Data
{
    QTemporaryDir dir;
    CtGenOptions o;
    std::unique_ptr<BenchSet> set;
    QList<double> truth;
    int n = 0;
};

std::unique_ptr<Data> generate(int width, int projections, int bad, double gain, bool noise)
{
    auto d = std::make_unique<Data>();
    d->o.outDir = d->dir.path();
    d->o.width = width;
    d->o.height = 8;
    d->o.projections = projections;
    d->o.pixelType = 4;
    d->o.badColumns = bad;
    d->o.gainError = gain;
    d->o.noise = noise;
    d->o.i0 = 20000;
    d->o.truthSlices = {4};
    QString error;
    if (!generateCtData(d->o, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    d->set = std::make_unique<BenchSet>(QDir(d->dir.path()));
    CtPhantom ph = CtPhantom::standard(width, 8, 0);
    ph.energy = {7112, 7112};
    d->n = ph.trueSlice(4, width, 8, axisPosition(d->o), 7112, d->truth);
    return d;
}

// The slice with the sinogram's stripes treated by `treat` (none: as is).
std::vector<double> slice(const Data &d, const std::function<void(HSgm &)> &treat)
{
    HSgm h;
    if (!generateSinogram(h, d.set->set, true, axisPosition(d.o), 4, PartialDataSet{}))
        return {};
    if (treat)
        treat(h);
    CalcConds c;
    c.rotAxIsV = true;
    c.dataSetImages = d.o.projections;
    const int n = h.width / 2 * 2;
    CtFbp fbp;
    fbp.setup(n, d.o.projections);
    fbp.clearResult(n);
    std::vector<const double *> rows;
    for (int i = 0; i < h.height; ++i)
        rows.push_back(h.sgmRow(i));
    fbp.forwardAndFilterAll(rows.data(), h.height, 2);
    const RowAngles a = rowAngles(c, d.o.projections);
    fbp.backProjectAll(h.height, 0, n, 0, n, a.theta0, a.dTheta, 2);
    return fbp.result;
}

double rmsDiff(const std::vector<double> &a, const std::vector<double> &b, int n)
{
    // Half the difference: results hold twice the attenuation.
    double s = 0;
    long long c = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            if (std::hypot(x - n / 2.0, z - n / 2.0) >= n / 2.0 - 2)
                continue;
            const double d = (a[size_t(z) * n + x] - b[size_t(z) * n + x]) / 2;
            s += d * d;
            ++c;
        }
    return std::sqrt(s / double(c));
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int width = 512, projections = 720, bad = 8, sw = 2048, sr = 1800;
    double gain = 0.03;
    bool sweep = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (args[i] == "-n")
            width = next().toInt();
        else if (args[i] == "-p")
            projections = next().toInt();
        else if (args[i] == "-b")
            bad = next().toInt();
        else if (args[i] == "-g")
            gain = next().toDouble();
        else if (args[i] == "-W")
            sw = next().toInt();
        else if (args[i] == "-R")
            sr = next().toInt();
        else if (args[i] == "--sweep")
            sweep = true;
    }

    const auto faulty = generate(width, projections, bad, gain, true);
    const auto clean = generate(width, projections, 0, gain, true);
    if (!faulty || !clean)
        return 1;
    const double muMax = *std::max_element(faulty->truth.begin(), faulty->truth.end());
    std::printf("Phantom %d px, %d projections over 180 deg, Poisson noise (I0 20000); "
                "%d bad columns, gain error %.3g; figures relative to the largest attenuation\n",
                width, projections, bad, gain);
    std::printf("%-22s %10s %10s %16s %14s\n", "filter", "ring %", "RMSE %", "clean vs none %",
                "clean RMSE %");
    const auto row = [&](const QString &name, const std::function<void(HSgm &)> &treat,
                         const std::vector<double> &cleanNone) {
        const std::vector<double> s = slice(*faulty, treat);
        const std::vector<double> c = slice(*clean, treat);
        std::printf("%-22s %10.4f %10.4f %16.4f %14.4f\n", qPrintable(name),
                    100 * ringFigure(s, faulty->n, faulty->truth) / muMax,
                    100 * truthRmse(s, faulty->n, faulty->truth) / muMax,
                    cleanNone.empty() ? 0.0 : 100 * rmsDiff(c, cleanNone, clean->n) / muMax,
                    100 * truthRmse(c, clean->n, clean->truth) / muMax);
    };
    const std::vector<double> cleanNone = slice(*clean, nullptr);
    row("none", nullptr, {});
    for (const RingMethod m : {RingMethod::Sorting, RingMethod::WaveletFft})
        row(QStringLiteral("%1 %2").arg(ringMethodName(m)).arg(defaultRingStrength(m)),
            [m](HSgm &h) { removeRings(h.sgm.data(), h.width, h.height, {m, 0}, 2); }, cleanNone);
    if (sweep) {
        for (int w : {5, 7, 11, 21, 31})
            row(QStringLiteral("sorting %1").arg(w),
                [w](HSgm &h) { removeStripesSorting(h.sgm.data(), h.width, h.height, w, 2); },
                cleanNone);
        for (int levels : {1, 2, 3, 4, 5})
            for (double sigma : {1.0, 2.0, 4.0})
                row(QStringLiteral("wavelet L%1 s%2").arg(levels).arg(sigma),
                    [=](HSgm &h) {
                        removeStripesWaveletFft(h.sgm.data(), h.width, h.height, sigma, levels,
                                                2);
                    },
                    cleanNone);
    }

    // Time on a sinogram of sw x sr: smooth values with noise.
    std::mt19937 rng(1);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<double> base(size_t(sw) * sr);
    for (int r = 0; r < sr; ++r)
        for (int j = 0; j < sw; ++j)
            base[size_t(r) * sw + j] =
                std::max(0.0, 1 - std::pow((j - sw / 2.0 - 200 * std::sin(r * 3.14159 / sr)) / (sw / 3.0), 2))
                + noise(rng);
    std::printf("\nTime added to one %d x %d sinogram (s):\n%-14s %10s %10s\n", sw, sr, "filter",
                "1 thread", "2 threads");
    for (const RingMethod m : {RingMethod::Sorting, RingMethod::WaveletFft}) {
        double t[2];
        for (int k = 0; k < 2; ++k) {
            std::vector<double> s = base;
            QElapsedTimer timer;
            timer.start();
            removeRings(s.data(), sw, sr, {m, 0}, k + 1);
            t[k] = timer.nsecsElapsed() * 1e-9;
        }
        std::printf("%-14s %10.3f %10.3f\n", qPrintable(ringMethodName(m)), t[0], t[1]);
    }
    return 0;
}
