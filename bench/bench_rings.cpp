// Ring removal on generated data: for every method at its default strength,
// the ring figure and the error against the true slice, on data whose
// projections carry gain errors on a few detector columns ("bad") and on the
// same data without them ("clean"); phantoms: the generator's, a
// Shepp-Logan, and a smaller Shepp-Logan off the axis with noise; then the
// time each method adds to one sinogram.
// Usage: bench_rings [-s sizes e.g. 128,512; "" for the time only] [-g gain error]
//                    [-i I0 counts, 0 or --no-noise: no noise] [--seed n] [-b bad columns]
//                    [-P projections] [-k phantoms: g,s,o] [-W sinogram width]
//                    [-R sinogram rows]
// Poisson noise (I0 20000 by default) in the projections and the I0 image;
// 360 projections and 6 bad columns up to 128 pixels, else 720 and 8; the
// seed places the bad columns and draws the noise.
#include "../tests/ringfigure.h"
#include "benchdata.h"
#include "common/parallelfor.h"
#include "recon/calcconds.h"
#include "recon/ctfbp.h"
#include "recon/hsgm.h"
#include "recon/reconstruct.h"
#include "recon/ringremoval.h"
#include "recon/sinogramgen.h"
#include "tools/ctdatagen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace {
enum class Kind { Generator, SheppLogan, OffAxis };

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Generator:
        return "generator";
    case Kind::SheppLogan:
        return "Shepp-Logan";
    case Kind::OffAxis:
        return "off axis";
    }
    return "";
}

// The modified Shepp-Logan head (Toft) as tall cylinders: `scale` of the
// half width, centred `shift` half widths off the axis; its skull at 3 /
// (its radius) per pixel.
QList<Ellipsoid> sheppLogan(int width, double scale, double shiftX, double shiftZ)
{
    struct E
    {
        double a, b, x, y, deg, v;
    };
    static const E head[] = {
        {0.69, 0.92, 0, 0, 0, 1},          {0.6624, 0.874, 0, -0.0184, 0, -0.8},
        {0.11, 0.31, 0.22, 0, -18, -0.2},  {0.16, 0.41, -0.22, 0, 18, -0.2},
        {0.21, 0.25, 0, 0.35, 0, 0.1},     {0.046, 0.046, 0, 0.1, 0, 0.1},
        {0.046, 0.046, 0, -0.1, 0, 0.1},   {0.046, 0.023, -0.08, -0.605, 0, 0.1},
        {0.023, 0.023, 0, -0.606, 0, 0.1}, {0.023, 0.046, 0.06, -0.605, 0, 0.1},
    };
    const double half = (width - 1) / 2.0, r = scale * half;
    QList<Ellipsoid> parts;
    for (const E &e : head)
        parts << Ellipsoid{e.x * r + shiftX * half,
                           0,
                           -e.y * r + shiftZ * half,
                           e.a * r,
                           1000,
                           e.b * r,
                           e.deg * M_PI / 180,
                           e.v * 3 / r,
                           0};
    return parts;
}

struct Data
{
    QTemporaryDir dir;
    CtGenOptions o;
    std::unique_ptr<BenchSet> set;
    QList<double> truth;
    double truthMax = 0;
    int n = 0;
};

std::unique_ptr<Data> generate(Kind kind, int width, int projections, int bad, double gain,
                               double i0, quint64 seed)
{
    auto d = std::make_unique<Data>();
    d->o.outDir = d->dir.path();
    d->o.width = width;
    d->o.height = 8;
    d->o.projections = projections;
    d->o.pixelType = 4;
    d->o.badColumns = bad;
    d->o.gainError = gain;
    d->o.noise = i0 > 0;
    d->o.i0 = i0 > 0 ? i0 : 20000;
    d->o.seed = seed;
    d->o.truthSlices = {4};
    if (kind == Kind::SheppLogan)
        d->o.parts = sheppLogan(width, 0.9, 0, 0);
    if (kind == Kind::OffAxis) {
        d->o.parts = sheppLogan(width, 0.45, 0.35, -0.2);
        d->o.corOffset = 3.5;
    }
    QString error;
    if (!generateCtData(d->o, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return nullptr;
    }
    d->set = std::make_unique<BenchSet>(QDir(d->dir.path()));
    CtPhantom ph = CtPhantom::standard(width, 8, d->o.corOffset);
    if (!d->o.parts.isEmpty())
        ph.parts = d->o.parts;
    ph.energy = {7112, 7112};
    d->n = ph.trueSlice(4, width, 8, axisPosition(d->o), 7112, d->truth);
    d->truthMax = *std::max_element(d->truth.begin(), d->truth.end());
    return d;
}

// The sinogram of the truth's slice with the ring removal m, as the engines
// make it.
HSgm sinogram(const Data &d, RingMethod m)
{
    HSgm h;
    const RingRemoval r{m, 0};
    if (!generateSinogram(h, d.set->set, true, axisPosition(d.o), 4, PartialDataSet{}, nullptr, &r))
        return {};
    return h;
}

std::vector<double> slice(const Data &d, const HSgm &h)
{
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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes{128, 512};
    int sw = 2048, sr = 1800, badOverride = -1, projOverride = 0;
    double gain = 0.03, i0 = 20000;
    quint64 seed = 1;
    QList<Kind> kinds{Kind::Generator, Kind::SheppLogan, Kind::OffAxis};
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (args[i] == "-s") {
            sizes.clear();
            for (const QString &s : next().split(',', Qt::SkipEmptyParts))
                sizes << s.toInt();
        } else if (args[i] == "-g")
            gain = next().toDouble();
        else if (args[i] == "-i")
            i0 = next().toDouble();
        else if (args[i] == "--no-noise")
            i0 = 0;
        else if (args[i] == "--seed")
            seed = next().toULongLong();
        else if (args[i] == "-b")
            badOverride = next().toInt();
        else if (args[i] == "-P")
            projOverride = next().toInt();
        else if (args[i] == "-k") {
            kinds.clear();
            for (const QString &k : next().split(',', Qt::SkipEmptyParts))
                kinds << (k == "g" ? Kind::Generator : k == "s" ? Kind::SheppLogan : Kind::OffAxis);
        } else if (args[i] == "-W")
            sw = next().toInt();
        else if (args[i] == "-R")
            sr = next().toInt();
    }

    std::printf("Each method at its default; 180 deg; gain error %.3g in the projections, not in "
                "I0; %s; seed %llu; figures in %% of the truth's maximum; ring: detrended radial "
                "profile, radial: RMS of the radial mean error; cut: none's figure / the "
                "method's; dRMSE: the method's RMSE less none's\n",
                gain,
                i0 > 0 ? qPrintable(QStringLiteral("Poisson noise (I0 %1)").arg(i0)) : "no noise",
                static_cast<unsigned long long>(seed));
    std::printf("%-11s %4s %4s %3s %-11s | %6s %6s %6s | %6s %6s %6s | %5s %5s %6s %6s\n",
                "phantom", "px", "proj", "bad", "method", "ring", "radial", "RMSE", "ring",
                "radial", "RMSE", "cut", "cut r", "dRMSE", "dRMSE");
    std::printf("%-11s %4s %4s %3s %-11s | %20s | %20s | %5s %5s %6s %6s\n", "", "", "", "", "",
                "bad", "clean", "", "", "bad", "clean");
    int failed = 0;
    for (const int width : sizes) {
        const int projections = projOverride > 0 ? projOverride : width <= 128 ? 360 : 720;
        const int bad = badOverride >= 0 ? badOverride : width <= 128 ? 6 : 8;
        for (const Kind kind : kinds) {
            const auto faulty = generate(kind, width, projections, bad, gain, i0, seed);
            const auto clean = generate(kind, width, projections, 0, gain, i0, seed);
            if (!faulty || !clean)
                return 1;
            const double scale = 100 / faulty->truthMax;
            double noneFig[6] = {};
            for (const RingMethod m : kRingMethods) {
                const std::vector<double> s = slice(*faulty, sinogram(*faulty, m));
                const std::vector<double> c = slice(*clean, sinogram(*clean, m));
                const double f[6] = {scale * ringFigure(s, faulty->n, faulty->truth),
                                     scale * radialErrorRms(s, faulty->n, faulty->truth),
                                     scale * truthRmse(s, faulty->n, faulty->truth),
                                     scale * ringFigure(c, clean->n, clean->truth),
                                     scale * radialErrorRms(c, clean->n, clean->truth),
                                     scale * truthRmse(c, clean->n, clean->truth)};
                if (m == RingMethod::None)
                    std::copy(f, f + 6, noneFig);
                const double cut = noneFig[0] / f[0], cutR = noneFig[1] / f[1];
                const double dBad = f[2] - noneFig[2], dClean = f[5] - noneFig[5];
                const bool ok =
                    m == RingMethod::None || (cut >= 3 && cutR >= 3 && dBad < 0 && dClean <= 0.3);
                failed += !ok;
                std::printf("%-11s %4d %4d %3d %-11s | %6.3f %6.3f %6.3f | %6.3f %6.3f %6.3f | "
                            "%5.2f %5.2f %6.3f %6.3f %s\n",
                            kindName(kind), width, projections, bad, qPrintable(ringMethodName(m)),
                            f[0], f[1], f[2], f[3], f[4], f[5], cut, cutR, dBad, dClean,
                            ok ? "" : "<");
                std::fflush(stdout);
            }
        }
    }
    if (!sizes.isEmpty())
        std::printf("%d method rows miss a 3x cut of either figure, a lower RMSE on the bad set "
                    "or 0.3 %% on the clean one (marked <)\n",
                    failed);

    if (sw <= 0 || sr <= 0)
        return 0;
    // Time on a sinogram of sw x sr: smooth values with noise and a few
    // stripes.
    std::mt19937 rng(1);
    std::normal_distribution<double> jitter(0, 0.01);
    std::vector<double> base(size_t(sw) * sr);
    for (int r = 0; r < sr; ++r)
        for (int j = 0; j < sw; ++j)
            base[size_t(r) * sw + j] =
                std::max(
                    0.0,
                    1 - std::pow((j - sw / 2.0 - 200 * std::sin(r * M_PI / sr)) / (sw / 3.0), 2))
                + jitter(rng) + (j % 97 == 5 ? 0.03 : 0.0);
    // Processor time as well: on a shared machine the wall clock also counts
    // the others' work.
    std::printf("\nTime added to one %d x %d sinogram (s):\n%-14s %10s %10s %14s\n", sw, sr,
                "method", "1 thread", "2 threads", "CPU, 1 thread");
    for (const RingMethod m : kRingMethods) {
        if (m == RingMethod::None)
            continue;
        double t[2], cpu = 0;
        for (int k = 0; k < 2; ++k) {
            std::vector<double> s = base;
            const std::clock_t c0 = std::clock();
            QElapsedTimer timer;
            timer.start();
            removeRings(s.data(), sw, sr, {m, 0}, k + 1);
            t[k] = timer.nsecsElapsed() * 1e-9;
            if (k == 0)
                cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
        }
        std::printf("%-14s %10.3f %10.3f %14.3f\n", qPrintable(ringMethodName(m)), t[0], t[1], cpu);
    }
    return 0;
}
