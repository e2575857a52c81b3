// Ring removal on generated data: for every method at its default strength,
// the ring figure and the error against the true slice, on data whose
// projections carry gain errors on a few detector columns ("bad") and on the
// same data without them ("clean"); phantoms: the generator's, a
// Shepp-Logan, and a smaller Shepp-Logan off the axis with noise; then the
// time each method adds to one sinogram.
// Usage: bench_rings [-s sizes e.g. 128,512; "" for the time only] [-g gain error] [--no-noise]
//                    [-W sinogram width] [-R sinogram rows]
// Every set has Poisson noise (I0 20000) in its projections and its I0
// image; with --no-noise only the off-axis one.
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
                               bool noise)
{
    auto d = std::make_unique<Data>();
    d->o.outDir = d->dir.path();
    d->o.width = width;
    d->o.height = 8;
    d->o.projections = projections;
    d->o.pixelType = 4;
    d->o.badColumns = bad;
    d->o.gainError = gain;
    d->o.noise = noise || kind == Kind::OffAxis;
    d->o.i0 = 20000;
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

HSgm sinogram(const Data &d)
{
    HSgm h;
    if (!generateSinogram(h, d.set->set, true, axisPosition(d.o), 4, PartialDataSet{}))
        return {};
    return h;
}

// The slice of the sinogram h, with the ring removal r.
std::vector<double> slice(const Data &d, HSgm h, RingMethod m)
{
    removeRings(h.sgm.data(), h.width, h.height, {m, 0}, 2);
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
    int sw = 2048, sr = 1800;
    double gain = 0.03;
    bool noise = true;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const auto next = [&] { return i + 1 < args.size() ? args[++i] : QString(); };
        if (args[i] == "-s") {
            sizes.clear();
            for (const QString &s : next().split(',', Qt::SkipEmptyParts))
                sizes << s.toInt();
        } else if (args[i] == "-g")
            gain = next().toDouble();
        else if (args[i] == "-W")
            sw = next().toInt();
        else if (args[i] == "-R")
            sr = next().toInt();
        else if (args[i] == "--no-noise")
            noise = false;
    }

    std::printf("Each method at its default; 180 deg; 128 px: 360 projections, 6 bad columns; "
                "512 px: 720 projections, 8 bad columns; gain error %.3g in the projections, "
                "not in I0; %s; ring figure and RMSE in %% of the truth's maximum\n",
                gain, noise ? "Poisson noise (I0 20000)" : "no noise but off axis (noise)");
    std::printf("%-12s %5s %-12s %8s %8s %8s %8s\n", "phantom", "px", "method", "bad ring",
                "bad RMSE", "cl. ring", "cl. RMSE");
    for (const int width : sizes) {
        const int projections = width <= 128 ? 360 : 720;
        const int bad = width <= 128 ? 6 : 8;
        for (const Kind kind : {Kind::Generator, Kind::SheppLogan, Kind::OffAxis}) {
            const auto faulty = generate(kind, width, projections, bad, gain, noise);
            const auto clean = generate(kind, width, projections, 0, gain, noise);
            if (!faulty || !clean)
                return 1;
            const HSgm hf = sinogram(*faulty), hc = sinogram(*clean);
            for (const RingMethod m : kRingMethods) {
                const std::vector<double> s = slice(*faulty, hf, m);
                const std::vector<double> c = slice(*clean, hc, m);
                const double scale = 100 / faulty->truthMax;
                std::printf("%-12s %5d %-12s %8.3f %8.3f %8.3f %8.3f\n", kindName(kind), width,
                            qPrintable(ringMethodName(m)),
                            scale * ringFigure(s, faulty->n, faulty->truth),
                            scale * truthRmse(s, faulty->n, faulty->truth),
                            scale * ringFigure(c, clean->n, clean->truth),
                            scale * truthRmse(c, clean->n, clean->truth));
                std::fflush(stdout);
            }
        }
    }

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
