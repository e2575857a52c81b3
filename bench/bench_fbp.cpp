// Times the back-projection of one slice against the plain reference loops.
// Usage: bench_fbp [n ...] [-p P ...] [--no-reference]
#include "recon/ctfbp.h"
#include "recon/parallelfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {
constexpr double kPi = 3.141592653589793;

double peakMiB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// A few discs, projected analytically: enough structure for a fair timing.
void fillRow(std::vector<double> &row, int n, double theta)
{
    struct D
    {
        double mu, r, dx, dz;
    };
    const D discs[] = {{0.01, n * 0.4, 0, 0}, {0.02, n * 0.1, n * 0.15, 0}, {0.03, n * 0.05, -n * 0.2, n * 0.1}};
    for (int k = 0; k <= n; ++k) {
        double sum = 0;
        for (const D &d : discs) {
            const double s = k - n / 2 - (d.dx * std::cos(theta) - d.dz * std::sin(theta));
            if (s * s < d.r * d.r)
                sum += 2 * d.mu * std::sqrt(d.r * d.r - s * s);
        }
        row[size_t(k)] = sum;
    }
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes, projections;
    bool reference = true;
    QList<int> *target = &sizes;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == "-p")
            target = &projections;
        else if (a == "--no-reference")
            reference = false;
        else
            target->append(a.toInt());
    }
    if (sizes.isEmpty())
        sizes = {512, 1024, 2048};
    if (projections.isEmpty())
        projections = {360, 900, 1800};
    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));

    std::printf("%6s %6s %10s %10s %9s %9s %9s %10s %8s %11s %9s\n", "n", "P", "filter_s",
                "bp1_s", "Gvox/s", "bpAll_s", "Gvox/s", "ref_s", "ratio1", "maxdiff", "peakMiB");
    for (int n : sizes) {
        for (int P : projections) {
            CtFbp fbp;
            fbp.setup(n, P);
            std::vector<double> row(size_t(n) + 1);
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < P; ++i) {
                fillRow(row, n, i * kPi / P);
                fbp.forward(row.data(), i);
            }
            for (int i = 0; i < P; ++i)
                fbp.filter(i);
            const double filterS = t.nsecsElapsed() * 1e-9;

            const double updates = double(P) * n * n * kPi / 4;
            fbp.clearResult(n);
            t.restart();
            fbp.backProjectAll(P, 0, n, 0, n, 0, kPi / P, 1);
            const double bp1 = t.nsecsElapsed() * 1e-9;
            const std::vector<double> fast = fbp.result;

            fbp.clearResult(n);
            t.restart();
            fbp.backProjectAll(P, 0, n, 0, n, 0, kPi / P, hw);
            const double bpAll = t.nsecsElapsed() * 1e-9;
            const bool sameAcrossThreads = fbp.result == fast;

            double refS = 0, maxDiff = 0;
            if (reference) {
                std::vector<double> ref(size_t(n) * size_t(n), 0.0);
                t.restart();
                for (int i = 0; i < P; ++i)
                    referenceBackProject(ref, n, fbp.filteredRow(i), 0, n, 0, n, i * (kPi / P));
                refS = t.nsecsElapsed() * 1e-9;
                double maxAbs = 0;
                for (size_t j = 0; j < ref.size(); ++j) {
                    maxDiff = std::max(maxDiff, std::abs(ref[j] - fast[j]));
                    maxAbs = std::max(maxAbs, std::abs(ref[j]));
                }
                maxDiff = maxAbs > 0 ? maxDiff / maxAbs : maxDiff;
            }
            std::printf("%6d %6d %10.3f %10.3f %9.3f %9.3f %9.3f %10.3f %8.2f %11.2e %9.0f%s\n", n,
                        P, filterS, bp1, updates / bp1 * 1e-9, bpAll, updates / bpAll * 1e-9, refS,
                        reference ? refS / bp1 : 0.0, maxDiff, peakMiB(),
                        sameAcrossThreads ? "" : "  THREAD-DEPENDENT");
            std::fflush(stdout);
        }
    }
    std::printf("threads for bpAll: %d\n", hw);
    return 0;
}
