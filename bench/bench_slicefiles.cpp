// Writes CT data files of n x n pixels (n = 512, 1024, 2048) with the
// engines' text function, reads them back as slices of the 3D view and
// prints the times. Usage: bench_slicefiles [dir]   (default: a temporary
// directory, removed at the end)
#include "recon/savingrecords.h"
#include "view3d/slicedatas.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir temp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();

    out << "n\tMiB\ttext s\twrite s\tload s\tstack s\n";
    for (int n : {512, 1024, 2048}) {
        // A smooth pattern with a fine ripple, so that the values need all
        // six digits of the text form.
        std::vector<double> result(size_t(n) * n);
        for (int z = 0; z < n; ++z)
            for (int x = 0; x < n; ++x)
                result[size_t(z) * n + x] =
                    std::sin(x * 0.011) * std::cos(z * 0.007) * 0.03 + 1e-4 * ((x * 7 + z) % 13);

        QElapsedTimer t;
        t.start();
        const QByteArray text =
            ctDataText(result.data(), n, n, 0, 0, n, n, 1e30, -1e30, 0, qint64(1) << 26);
        const double textTime = seconds(t);

        const QString path = QString("%1/ct-%2.txt").arg(dir).arg(n);
        t.restart();
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
            out << "cannot write " << path << "\n";
            return 1;
        }
        f.close();
        const double writeTime = seconds(t);

        t.restart();
        SliceData slice;
        const bool ok = slice.load(path);
        const double loadTime = seconds(t);
        if (!ok || slice.nx != n || slice.ny != n) {
            out << "read back failed for n = " << n << "\n";
            return 1;
        }

        // The whole path of the 3D view: load plus range and histogram.
        t.restart();
        SliceDatas stack;
        stack.filesSelected({path});
        const double stackTime = seconds(t);

        out << n << "\t" << QString::number(text.size() / 1048576.0, 'f', 1) << "\t"
            << QString::number(textTime, 'f', 3) << "\t" << QString::number(writeTime, 'f', 3)
            << "\t" << QString::number(loadTime, 'f', 3) << "\t"
            << QString::number(stackTime, 'f', 3) << "\n";
        out.flush();
        if (argc <= 1)
            QFile::remove(path);
    }
    return 0;
}
