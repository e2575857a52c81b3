// Times the ramp filter of one slice (forward transform, filter, inverse) for
// each window choice, row by row and over threads.
// Usage: bench_filter [n ...] [-p P] [-t threads]
#include "recon/ctfbp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <random>
#include <vector>

// Parses the arguments, then, for each size and window, times the rows one at a time against all
// rows at once and prints one table line.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    int projections = 900, threads = 2;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // "-p" and "-t" take the next argument only when one follows; any other argument is read
        // as a size, and toInt gives 0 for text that is not a number.
        if (args[i] == "-p" && i + 1 < args.size())
            projections = args[++i].toInt();
        else if (args[i] == "-t" && i + 1 < args.size())
            threads = args[++i].toInt();
        else
            sizes.append(args[i].toInt());
    }
    if (sizes.isEmpty())
        sizes = {1024, 2048};

    std::printf("%6s %5s %-10s %8s %10s %12s %10s\n", "n", "P", "window", "length", "rows_s",
                "all_s", "threads");
    for (const int n : sizes) {
        // A fixed seed for each size, with the rows filled before the window loop, gives all three
        // windows the same data.
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> value(0.0, 2.0);
        std::vector<std::vector<double>> rows(static_cast<size_t>(projections),
                                              std::vector<double>(static_cast<size_t>(n)));
        std::vector<const double *> pointers;
        for (auto &r : rows) {
            for (double &v : r)
                v = value(rng);
            pointers.push_back(r.data());
        }
        for (const RampFilter w : {RampFilter::Unpadded, RampFilter::Ramp, RampFilter::Hann}) {
            // Each window gets a new CtFbp, with setWindow called before setup; transformLength is
            // read from that object for the table.
            CtFbp fbp;
            fbp.setWindow(w);
            fbp.setup(n, projections);
            QElapsedTimer t;
            t.start();
            // Single-threaded pass: forward then filter on each row, in order.
            for (int i = 0; i < projections; ++i) {
                fbp.forward(pointers[size_t(i)], i);
                fbp.filter(i);
            }
            const double rowsS = t.nsecsElapsed() * 1e-9;
            t.restart();
            // Threaded pass over the same rows on the same object; its seconds are printed next to
            // the row-by-row figure.
            fbp.forwardAndFilterAll(pointers.data(), projections, threads);
            const double allS = t.nsecsElapsed() * 1e-9;
            std::printf("%6d %5d %-10s %8d %10.3f %12.3f %10d\n", n, projections,
                        qPrintable(rampFilterName(w)), fbp.transformLength(), rowsS, allS, threads);
        }
    }
    return 0;
}
