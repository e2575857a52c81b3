// Loads a data set of projection files into an image set and measures the
// load time, the peak resident memory and the readRow/readColumn throughput.
// Usage: bench_imgload <dir> [threads]   (all *.img / *.tif files of dir)
#include "imagedata/imgdatas.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// ru_maxrss is a high-water mark in KiB on Linux, so dividing by 1024 gives MiB, and later calls
// never report less.
double peakRssMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Every thread reads a share of the lines of every image; the checksum keeps
// the reads from being optimised away.
double readAll(const ImgDatas &set, bool rows, int threads, double *checksum)
{
    QElapsedTimer t;
    t.start();
    std::atomic<long long> sum{0};
    std::vector<std::thread> pool;
    // Thread w reads lines w, w+threads, w+2·threads and so on of every image; with 2 threads and
    // 5 rows, thread 0 reads rows 0, 2, 4 and thread 1 reads rows 1, 3.
    for (int w = 0; w < threads; ++w)
        pool.emplace_back([&, w] {
            // A row pass reads height lines of width pixels, and a column pass reads width lines
            // of height pixels.
            const int lines = rows ? set.height : set.width;
            std::vector<double> buf(size_t(rows ? set.width : set.height));
            double local = 0;
            for (int i = 0; i < set.count(); ++i)
                for (int l = w; l < lines; l += threads) {
                    if (rows)
                        set.image(i)->readRow(l, buf.data());
                    else
                        set.image(i)->readColumn(l, buf.data());
                    // Taking the pixel at l modulo the line length makes the sum depend on every
                    // read.
                    local += buf[size_t(l) % buf.size()];
                }
            // Each thread adds its sum only once, truncated to an integer.
            sum += (long long)local;
        });
    for (auto &p : pool)
        p.join();
    *checksum = double(sum);
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_imgload <dir> [threads]\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // atoi gives 0 for text that is not a number, which becomes 1 thread.
    const int threads = argc > 2 ? std::max(1, atoi(argv[2])) : 2;
    const QStringList files =
        dir.entryList({"*-*-*.img", "*.tif", "*.tiff"}, QDir::Files, QDir::Name);

    ImgDatas set;
    QElapsedTimer t;
    t.start();
    for (const QString &f : files)
        set.add(dir.filePath(f), 0);
    const double load = t.nsecsElapsed() / 1e9;
    const double rssAfterLoad = peakRssMiB();
    // Size at 2 bytes a pixel, the 16-bit figure the throughput lines quote.
    const double mib = double(set.count()) * set.width * set.height * 2 / (1024.0 * 1024.0);
    out << "images " << set.count() << " of " << set.width << " x " << set.height << "\n"
        << "load " << load << " s, peak RSS after load " << rssAfterLoad << " MiB\n";

    double check = 0;
    // One pass on 1 thread, then one on the given count; a count of 1 runs the same pass twice.
    for (int th : {1, threads}) {
        const double r = readAll(set, true, th, &check);
        out << "readRow    " << th << " thread(s): " << r << " s, "
            << set.count() * double(set.height) / r / 1e6 << " M rows/s, " << mib / r
            << " MiB/s of 16-bit pixels (checksum " << check << ")\n";
        const double c = readAll(set, false, th, &check);
        out << "readColumn " << th << " thread(s): " << c << " s, "
            << set.count() * double(set.width) / c / 1e6 << " M columns/s, " << mib / c
            << " MiB/s (checksum " << check << ")\n";
    }
    out << "peak RSS at the end " << peakRssMiB() << " MiB (mapped file pages included)\n";
    return 0;
}
