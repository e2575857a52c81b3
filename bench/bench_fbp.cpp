// Times one slice's filtering and back-projection on one core and on all
// cores, per back-projection path, and Debian's ctsim (pjrec) on the same
// size side by side.
// Usage: bench_fbp [n P]... [--paths] [--reference] [--no-ctsim]
//   n P        slice size and projections (default 1024 900 2048 1800)
//   --paths    also times every available path on one core
//   --reference also runs the plain loop and prints the largest difference
//   --no-ctsim skips ctsim
//
// Updates per second count the pixels inside the reconstruction circle times
// the projections, per core (over all threads: divided by their number, or
// by the CPU time they took together). Wall and CPU time are both shown: on a
// shared machine the CPU time is the steadier figure.
#include "common/parallelfor.h"
#include "recon/ctfbp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {
constexpr double kPi = 3.141592653589793;
// The core the one-core runs (ours and ctsim's) are pinned to.
constexpr int kCore = 0;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double childrenCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec
           + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Keeps the calling thread on one core while it lives (one-thread runs do
// all their work in the calling thread).
class PinnedToCore
{
public:
    explicit PinnedToCore(int core)
    {
#ifdef __linux__
        m_ok = sched_getaffinity(0, sizeof m_old, &m_old) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        m_ok = m_ok && sched_setaffinity(0, sizeof one, &one) == 0;
#else
        (void)core;
#endif
    }
    ~PinnedToCore()
    {
#ifdef __linux__
        if (m_ok)
            sched_setaffinity(0, sizeof m_old, &m_old);
#endif
    }
    PinnedToCore(const PinnedToCore &) = delete;
    PinnedToCore &operator=(const PinnedToCore &) = delete;

private:
#ifdef __linux__
    cpu_set_t m_old;
#endif
    bool m_ok = false;
};

struct Timing
{
    double wall = 0, cpu = 0;
};

template <class F> Timing timed(F &&f)
{
    QElapsedTimer t;
    const double c0 = threadCpuSeconds();
    t.start();
    f();
    return {t.nsecsElapsed() * 1e-9, threadCpuSeconds() - c0};
}

// A few discs, projected analytically: enough structure for a fair timing.
void fillRow(std::vector<double> &row, int n, double theta)
{
    struct D
    {
        double mu, r, dx, dz;
    };
    const D discs[] = {
        {0.01, n * 0.4, 0, 0}, {0.02, n * 0.1, n * 0.15, 0}, {0.03, n * 0.05, -n * 0.2, n * 0.1}};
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

double circlePixels(int n)
{
    const double l = n * 0.5;
    double count = 0;
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            count += std::sqrt((x - l) * (x - l) + (z - l) * (z - l)) < l;
    return count;
}

const char *pathName(BpPath p)
{
    switch (p) {
    case BpPath::Auto:
        return "auto";
    case BpPath::Portable:
        return "portable";
    case BpPath::Avx2:
        return "avx2";
    case BpPath::Avx512:
        return "avx512";
    }
    return "?";
}

struct CtsimRun
{
    double calcS = 0; // what ifinfo reports as pjrec's calc time
    double cpuS = 0;  // user + system time of the pjrec process
};

// ctsim's projections of its Shepp-Logan phantom (n detectors, P views over
// a half turn), then pjrec on one core with an FFT abs * band-limit filter,
// zero padding and linear interpolation. Nothing when ctsim is missing.
std::optional<CtsimRun> runCtsim(int n, int P, QString &why)
{
    const QString ctsim = QStandardPaths::findExecutable(QStringLiteral("ctsimtext"));
    if (ctsim.isEmpty()) {
        why = QStringLiteral("ctsimtext not found (apt-get install ctsim; scripts/bench.sh does)");
        return std::nullopt;
    }
    QTemporaryDir dir;
    const QString pj = dir.filePath(QStringLiteral("in.pj"));
    const QString image = dir.filePath(QStringLiteral("out.if"));
    const auto run = [&](const QString &program, const QStringList &args, QString &out) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok =
            p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        out = QString::fromLocal8Bit(p.readAll());
        return ok;
    };
    QString out;
    if (!run(ctsim,
             {QStringLiteral("phm2pj"), pj, QString::number(n), QString::number(P),
              QStringLiteral("--phantom"), QStringLiteral("shepp-logan")},
             out)) {
        why = QStringLiteral("ctsimtext phm2pj failed: ") + out.trimmed();
        return std::nullopt;
    }
    QStringList pjrec{QStringLiteral("pjrec"),
                      pj,
                      image,
                      QString::number(n),
                      QString::number(n),
                      QStringLiteral("--filter"),
                      QStringLiteral("abs_bandlimit"),
                      QStringLiteral("--filter-method"),
                      QStringLiteral("fft"),
                      QStringLiteral("--zeropad"),
                      QStringLiteral("1"),
                      QStringLiteral("--interp"),
                      QStringLiteral("linear")};
    QString program = ctsim;
    const QString taskset = QStandardPaths::findExecutable(QStringLiteral("taskset"));
    if (!taskset.isEmpty()) {
        pjrec.prepend(ctsim);
        pjrec.prepend(QString::number(kCore));
        pjrec.prepend(QStringLiteral("-c"));
        program = taskset;
    }
    const double cpu0 = childrenCpuSeconds();
    if (!run(program, pjrec, out)) {
        why = QStringLiteral("ctsimtext pjrec failed: ") + out.trimmed();
        return std::nullopt;
    }
    CtsimRun r;
    r.cpuS = childrenCpuSeconds() - cpu0;
    if (!run(ctsim, {QStringLiteral("ifinfo"), image}, out)) {
        why = QStringLiteral("ctsimtext ifinfo failed: ") + out.trimmed();
        return std::nullopt;
    }
    // The image's history holds the pjrec line, then its calc time.
    const qsizetype at = out.indexOf(QStringLiteral("pjrec:"));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("calc time = ([0-9.eE+-]+) secs"))
            .match(out, at < 0 ? 0 : at);
    if (at < 0 || !m.hasMatch()) {
        why = QStringLiteral("no pjrec calc time in ifinfo's output");
        return std::nullopt;
    }
    r.calcS = m.captured(1).toDouble();
    return r;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> numbers;
    bool paths = false, reference = false, ctsim = true;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == QLatin1String("--paths"))
            paths = true;
        else if (a == QLatin1String("--reference"))
            reference = true;
        else if (a == QLatin1String("--no-ctsim"))
            ctsim = false;
        else
            numbers.append(a.toInt());
    }
    if (numbers.size() < 2)
        numbers = {1024, 900, 2048, 1800};
    const int hw = hardwareThreads();
    std::printf("back-projection path: %s; all threads = %d; one-core runs on core %d\n",
                pathName(CtFbp::pathAvailable(BpPath::Avx512) ? BpPath::Avx512
                         : CtFbp::pathAvailable(BpPath::Avx2) ? BpPath::Avx2
                                                              : BpPath::Portable),
                hw, kCore);

    for (int c = 0; c + 1 < numbers.size(); c += 2) {
        const int n = numbers[c], P = numbers[c + 1];
        if (n < 2 || P < 1)
            continue;
        const double updates = circlePixels(n) * P;
        std::printf("\nn %d, %d projections over a half turn, %.4g updates\n", n, P, updates);

        CtFbp fbp;
        fbp.setup(n, P);
        std::vector<std::vector<double>> rows(size_t(P), std::vector<double>(size_t(n) + 1));
        for (int i = 0; i < P; ++i)
            fillRow(rows[size_t(i)], n, i * kPi / P);

        Timing filter, bp1;
        std::vector<double> one;
        {
            const PinnedToCore pin(kCore);
            filter = timed([&] {
                for (int i = 0; i < P; ++i)
                    fbp.forward(rows[size_t(i)].data(), i);
                for (int i = 0; i < P; ++i)
                    fbp.filter(i);
            });
            fbp.clearResult(n);
            bp1 = timed([&] { fbp.backProjectAll(P, 0, n, 0, n, 0, kPi / P, 1); });
            one = fbp.result;
        }
        // The same filter over all threads, as a slice from files runs it.
        std::vector<const double *> rowPointers;
        for (const std::vector<double> &r : rows)
            rowPointers.push_back(r.data());
        const double cpuFilter0 = processCpuSeconds();
        Timing filterAll = timed([&] { fbp.forwardAndFilterAll(rowPointers.data(), P, hw); });
        filterAll.cpu = processCpuSeconds() - cpuFilter0;
        fbp.clearResult(n);
        // CPU time of the process here: all threads' together.
        const double cpuAll0 = processCpuSeconds();
        Timing bpAll = timed([&] { fbp.backProjectAll(P, 0, n, 0, n, 0, kPi / P, hw); });
        bpAll.cpu = processCpuSeconds() - cpuAll0;
        const bool same = fbp.result == one;

        std::printf("  %-34s %9s %9s %14s\n", "", "wall s", "cpu s", "Gupd/s/core");
        std::printf("  %-34s %9.3f %9.3f\n", "forward + filter, 1 core", filter.wall, filter.cpu);
        std::printf("  %-34s %9.3f %9.3f\n",
                    qPrintable(QStringLiteral("forward + filter, %1 threads").arg(hw)),
                    filterAll.wall, filterAll.cpu);
        std::printf("  %-34s %9.3f %9.3f %7.2f (cpu %.2f)\n", "back-projection, 1 thread", bp1.wall,
                    bp1.cpu, updates / bp1.wall * 1e-9, updates / bp1.cpu * 1e-9);
        std::printf("  %-34s %9.3f %9.3f %7.2f (cpu %.2f)%s\n",
                    qPrintable(QStringLiteral("back-projection, %1 threads").arg(hw)), bpAll.wall,
                    bpAll.cpu, updates / bpAll.wall / hw * 1e-9, updates / bpAll.cpu * 1e-9,
                    same ? "" : "  RESULT DEPENDS ON THREADS");

        if (paths) {
            for (const BpPath p : {BpPath::Avx512, BpPath::Avx2, BpPath::Portable}) {
                if (!CtFbp::pathAvailable(p)) {
                    std::printf("  path %-9s not available on this processor\n", pathName(p));
                    continue;
                }
                CtFbp::setBackProjectPath(p);
                fbp.clearResult(n);
                const PinnedToCore pin(kCore);
                const Timing t = timed([&] { fbp.backProjectAll(P, 0, n, 0, n, 0, kPi / P, 1); });
                std::printf("  path %-29s %9.3f %9.3f %7.2f (cpu %.2f)\n", pathName(p), t.wall,
                            t.cpu, updates / t.wall * 1e-9, updates / t.cpu * 1e-9);
            }
            CtFbp::setBackProjectPath(BpPath::Auto);
        }

        if (reference) {
            std::vector<double> plain(size_t(n) * size_t(n), 0.0);
            for (int i = 0; i < P; ++i)
                referenceBackProject(plain, n, fbp.filteredRow(i), 0, n, 0, n, i * (kPi / P));
            double diff = 0, largest = 0;
            for (size_t j = 0; j < plain.size(); ++j) {
                diff = std::max(diff, std::abs(plain[j] - one[j]));
                largest = std::max(largest, std::abs(plain[j]));
            }
            std::printf("  largest difference to the plain loop: %.3g of the largest value\n",
                        largest > 0 ? diff / largest : diff);
        }

        if (ctsim) {
            QString why;
            const std::optional<CtsimRun> r = runCtsim(n, P, why);
            if (!r) {
                std::printf("  ctsim: skipped, %s\n", qPrintable(why));
                continue;
            }
            const double ours = filter.wall + bp1.wall, oursCpu = filter.cpu + bp1.cpu;
            std::printf("  ctsim pjrec, 1 core: calc time %.3f s (cpu %.3f s)\n", r->calcS,
                        r->cpuS);
            std::printf("  ratio ctsim / ours (filter + back-projection, 1 core): %.1f "
                        "(cpu %.1f)\n",
                        r->calcS / ours, r->cpuS / oursCpu);
        }
        std::fflush(stdout);
    }
    return 0;
}
