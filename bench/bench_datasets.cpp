// Lists a data directory of empty files named like a CT-XAFS series
// (sample-<energy>-<number>.img, `energies` x `files`, by default
// 100 x 1000) as the data-directory panel does, and a directory of 500
// energy sub-directories, and prints the times (best of `repeats`).
// Usage: bench_datasets [energies [files [repeats]]]
#include "benchdata.h"
#include "dataselect/ctfileset.h"
#include "dataselect/datasetlister.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

namespace {

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

// Index 5 gives "7_005keV"; the width of 3 keeps the names ordered up to index 999.
QString energyField(int index)
{
    // 7.000, 7.001, ... keV as the beamline writes it: 7_001keV.
    return QStringLiteral("7_%1keV").arg(index, 3, 10, QLatin1Char('0'));
}

// Runs `run` `repeats` times and keeps the fastest, so each stage below also runs that often.
double best(int repeats, const std::function<void()> &run)
{
    double fastest = std::numeric_limits<double>::max();
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer t;
        t.start();
        run();
        fastest = std::min(fastest, seconds(t));
    }
    return fastest;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // atoi gives 0 for text that is no number, raised to 1 by max.
    const int energies = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int perEnergy = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;
    const int repeats = argc > 3 ? std::max(1, atoi(argv[3])) : 5;

    QTemporaryDir temp;
    const QString dir = temp.filePath(QStringLiteral("data"));
    QDir().mkpath(dir);
    QElapsedTimer t;
    t.start();
    // Creates empty files such as "sample-7_000keV-0001.img"; each QFile closes as it leaves
    // scope.
    for (int e = 0; e < energies; ++e)
        for (int k = 1; k <= perEnergy; ++k) {
            QFile f(QStringLiteral("%1/sample-%2-%3.img")
                        .arg(dir, energyField(e))
                        .arg(k, 4, 10, QLatin1Char('0')));
            if (!f.open(QIODevice::WriteOnly)) {
                out << "cannot create " << f.fileName() << "\n";
                return 1;
            }
        }
    const qint64 total = qint64(energies) * perEnergy;
    out << total << " files (" << energies << " energies x " << perEnergy << ") made in "
        << QString::number(seconds(t), 'f', 2) << " s\n";

    QFileInfoList files;
    QList<QFileInfoList> groups;
    QObject owner;
    QList<CtFileSet *> sets;
    QStringList texts;
    // Each stage is timed on its own, working on the previous stage's result.
    const double listTime = best(repeats, [&] { files = listMatchingFiles(dir, "*.img"); });
    const double groupTime = best(repeats, [&] { groups = groupByPrefix(files); });
    const double setTime = best(repeats, [&] {
        // Deletes the previous repetition's sets so only one set of CtFileSets exists at a time.
        qDeleteAll(sets);
        sets.clear();
        for (const QFileInfoList &g : groups)
            sets << new CtFileSet(g, &owner);
    });
    const double textTime = best(repeats, [&] { texts = fileSetEntryTexts(sets); });
    // Checks the listing: every file found and one set per energy.
    if (files.size() != total || sets.size() != energies || texts.isEmpty()) {
        out << "wrong listing: " << files.size() << " files, " << sets.size() << " sets\n";
        return 1;
    }
    out << "standard naming, best of " << repeats << ":\n"
        << "  listMatchingFiles  " << QString::number(listTime * 1e3, 'f', 1) << " ms\n"
        << "  groupByPrefix      " << QString::number(groupTime * 1e3, 'f', 1) << " ms\n"
        << "  CtFileSets         " << QString::number(setTime * 1e3, 'f', 2) << " ms\n"
        << "  entry texts        " << QString::number(textTime * 1e3, 'f', 2) << " ms\n"
        << "  together           "
        << QString::number((listTime + groupTime + setTime + textTime) * 1e3, 'f', 1) << " ms ("
        << texts.first() << " ... " << texts.last() << ")\n";

    const QString subDirRoot = temp.filePath(QStringLiteral("dirs"));
    QDir().mkpath(subDirRoot);
    const int subDirCount = 500;
    // Sub-directories named 7000 to 7499.
    for (int e = 0; e < subDirCount; ++e)
        QDir(subDirRoot).mkdir(QString::number(7000 + e));
    QStringList subDirs, subTexts;
    const double dirTime = best(repeats, [&] {
        subDirs = listSubDirs(subDirRoot);
        subTexts = subDirEntryTexts(subDirs);
    });
    if (subDirs.size() != subDirCount) {
        out << "wrong sub-directory listing: " << subDirs.size() << "\n";
        return 1;
    }
    out << "energy directories: " << subDirCount << " listed with their texts in "
        << QString::number(dirTime * 1e3, 'f', 2) << " ms\n";

    // End to end through the lister: request to delivery in this thread.
    DataSetLister lister;
    DataSetListing got;
    QEventLoop loop;
    // The lambda stores the listing and leaves the event loop, ending one timed request.
    QObject::connect(&lister, &DataSetLister::listed, &loop, [&](const DataSetListing &l) {
        got = l;
        loop.quit();
    });
    auto throughLister = [&](SeriesLayout kind, const QString &d) {
        return best(repeats, [&] {
            // The time covers the request and the delivery of `listed` back into this thread's
            // event loop.
            lister.list(kind, d, QStringLiteral("*.img"));
            loop.exec();
        });
    };
    const double listerFiles = throughLister(SeriesLayout::KveFiles, dir);
    // Read now, as the second run below replaces `got`.
    const qsizetype listedGroups = got.groups.size();
    const double listerDirs = throughLister(SeriesLayout::EnergyDirs, subDirRoot);
    if (listedGroups != energies || got.subDirs.size() != subDirCount) {
        out << "wrong listing through the lister\n";
        return 1;
    }
    out << "through DataSetLister: " << total << " files in "
        << QString::number(listerFiles * 1e3, 'f', 1) << " ms, " << subDirCount
        << " sub-directories in " << QString::number(listerDirs * 1e3, 'f', 2) << " ms\n";
    out << "peak memory " << QString::number(peakMiB(), 'f', 0) << " MiB\n";
    return 0;
}
