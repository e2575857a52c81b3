// Times one slice by filtered back-projection and by Fourier gridding side
// by side, on one thread and on two, and holds both against the phantom's
// true slice.
// Usage: bench_gridrec [n P]... [--width W] [--oversampling S] [--threads T]
//   n P   slice size and projections (default 1024 900 2048 1800)
//   --width, --oversampling   the gridding kernel (default: GridRec's)
//   --threads T               the second thread count timed (default 2)
//
// The slice is the middle line of the generator's standard phantom over a
// half turn. Times are the filter and the reconstruction of the rows (the
// sinogram is made beforehand); "cpu" is the CPU time of all threads. RMSE
// figures are relative to the truth's maximum, over the reconstruction
// circle less 2 pixels; "vs fbp" compares the two results, "vs truth" each
// with the true slice (half the result: the result holds twice the
// attenuation).
#include "imagedata/ctphantom.h"
#include "recon/ctfbp.h"
#include "recon/gridrec.h"
#include "tests/truthslice.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
constexpr double kPi = 3.141592653589793;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

struct Timing
{
    double wall = 0, cpu = 0;
};

template <class F> Timing timed(F &&f)
{
    QElapsedTimer t;
    const double c0 = processCpuSeconds();
    t.start();
    f();
    return {t.nsecsElapsed() * 1e-9, processCpuSeconds() - c0};
}

struct Case
{
    int n = 0, P = 0;
};

// Root mean square of a - scale * b over the circle less 2 pixels, relative
// to `ref`: the tests' measure against the truth, over every pixel.
double rmse(const std::vector<double> &a, const std::vector<double> &b, double scale, int n,
            double ref)
{
    return scale * errorAgainstTruth(a, b, n, scale, TruthPixels::InCircle).rms / ref;
}

double meanInCircle(const std::vector<double> &a, int n)
{
    const double l = n * 0.5;
    double sum = 0;
    long count = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            if (std::hypot(x - l, z - l) < l - 2) {
                sum += a[size_t(z) * n + x];
                ++count;
            }
    return count ? sum / count : 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GridRec::Kernel kernel;
    int threads2 = 2;
    int repeat = 0;
    QList<Case> cases;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--width" && i + 1 < args.size())
            kernel.width = args[++i].toInt();
        else if (args[i] == "--oversampling" && i + 1 < args.size())
            kernel.oversampling = args[++i].toDouble();
        else if (args[i] == "--repeat" && i + 1 < args.size())
            repeat = args[++i].toInt();
        else if (args[i] == "--no-linear")
            kernel.linearResponse = false;
        else if (args[i] == "--threads" && i + 1 < args.size())
            threads2 = std::max(1, args[++i].toInt());
        else if (i + 1 < args.size())
            cases.append({args[i].toInt(), args[++i].toInt()}), void();
    }
    if (cases.isEmpty())
        cases = {{1024, 900}, {2048, 1800}};
    std::printf("gridding kernel: width %d, oversampling %.3g\n", kernel.width,
                kernel.oversampling);

    for (const Case &c : cases) {
        const int n = c.n, P = c.P;
        if (n < 4 || P < 1)
            continue;
        // Detector line of n + 3 pixels with the axis in the middle: the
        // generator's grid for it is n x n, pixel (x, z) at X = x - n/2.
        const int nu = n + 3;
        const double cor = (nu - 1) / 2.0;
        const CtPhantom phantom = CtPhantom::standard(nu, 1, 0);
        std::vector<std::vector<double>> rows(static_cast<size_t>(P),
                                              std::vector<double>(static_cast<size_t>(n)));
        std::vector<const double *> rowPtr(static_cast<size_t>(P));
        std::vector<double> theta(static_cast<size_t>(P));
        for (int i = 0; i < P; ++i) {
            theta[size_t(i)] = kPi * i / P;
            for (int k = 0; k < n; ++k)
                rows[size_t(i)][size_t(k)] =
                    phantom.lineIntegral(k - n / 2, 0, theta[size_t(i)], 0);
            rowPtr[size_t(i)] = rows[size_t(i)].data();
        }
        QList<double> truthList;
        const int tn = phantom.trueSlice(0, nu, 1, cor, 0, truthList);
        std::vector<double> truth(truthList.begin(), truthList.end());
        double truthMax = 0;
        for (double v : truth)
            truthMax = std::max(truthMax, v);

        CtFbp fbp;
        fbp.setup(n, P);
        GridRec grid(kernel);
        std::vector<double> gr(size_t(n) * n);
        std::vector<const double *> filtered(static_cast<size_t>(P));
        if (repeat > 0) {
            // Gridding alone, for a profiler.
            fbp.forwardAndFilterAll(rowPtr.data(), P, 1);
            for (int i = 0; i < P; ++i)
                filtered[size_t(i)] = fbp.filteredRow(i);
            const Timing g = timed([&] {
                for (int r = 0; r < repeat; ++r)
                    grid.reconstruct(n, P, filtered.data(), theta.data(), 0, n, 0, n, 1, gr.data());
            });
            GridRec fine(GridRec::Kernel{8, 2.0, kernel.linearResponse});
            std::vector<double> ref(gr.size());
            fine.reconstruct(n, P, filtered.data(), theta.data(), 0, n, 0, n, 1, ref.data());
            std::printf("%d x %d from %d: gridrec %.4f s cpu a slice; kernel error (RMSE vs "
                        "width 8, oversampling 2) %.2e of the truth's maximum\n",
                        n, n, P, g.cpu / repeat, rmse(gr, ref, 1, n, 2 * truthMax));
            continue;
        }
        std::vector<double> fbpResult;
        std::printf("\n%d x %d from %d projections (grid %d):\n", n, n, P, grid.gridSize(n));
        std::printf("  %-8s %7s %12s %12s %12s %10s\n", "", "threads", "filter cpu s",
                    "recon cpu s", "total cpu s", "wall s");
        Timing fbpT1, grT1;
        for (const int threads : {1, threads2}) {
            const Timing f = timed([&] { fbp.forwardAndFilterAll(rowPtr.data(), P, threads); });
            for (int i = 0; i < P; ++i)
                filtered[size_t(i)] = fbp.filteredRow(i);
            const Timing b = timed([&] {
                fbp.clearResult(n);
                fbp.backProjectAll(P, 0, n, 0, n, theta.data(), threads);
            });
            fbpResult = fbp.result;
            // Once to size the grid and its tables, then timed.
            grid.reconstruct(n, P, filtered.data(), theta.data(), 0, n, 0, n, threads, gr.data());
            const Timing g = timed([&] {
                grid.reconstruct(n, P, filtered.data(), theta.data(), 0, n, 0, n, threads,
                                 gr.data());
            });
            std::printf("  %-8s %7d %12.3f %12.3f %12.3f %10.3f\n", "fbp", threads, f.cpu, b.cpu,
                        f.cpu + b.cpu, f.wall + b.wall);
            std::printf("  %-8s %7d %12.3f %12.3f %12.3f %10.3f\n", "gridrec", threads, f.cpu,
                        g.cpu, f.cpu + g.cpu, f.wall + g.wall);
            if (threads == 1) {
                fbpT1 = {f.wall + b.wall, f.cpu + b.cpu};
                grT1 = {f.wall + g.wall, f.cpu + g.cpu};
            }
        }
        std::printf("  one thread: gridrec %.1fx faster than fbp (wall), %.1fx (cpu)\n",
                    fbpT1.wall / grT1.wall, fbpT1.cpu / grT1.cpu);
        if (tn == n) {
            const double ref = 2 * truthMax;
            std::printf("  RMSE / truth max: gridrec vs fbp %.5f; vs truth: fbp %.5f, gridrec "
                        "%.5f\n",
                        rmse(gr, fbpResult, 1, n, ref), rmse(fbpResult, truth, 2, n, ref),
                        rmse(gr, truth, 2, n, ref));
            std::printf("  mean in circle / truth's: fbp %.5f, gridrec %.5f\n",
                        meanInCircle(fbpResult, n) / (2 * meanInCircle(truth, n)),
                        meanInCircle(gr, n) / (2 * meanInCircle(truth, n)));
        } else {
            std::printf(
                "  RMSE / fbp max: gridrec vs fbp %.5f\n",
                rmse(gr, fbpResult, 1, n, *std::max_element(fbpResult.begin(), fbpResult.end())));
        }
    }
    return 0;
}
