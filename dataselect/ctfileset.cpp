#include "dataselect/ctfileset.h"

#include "common/texthelpers.h"
#include "dataselect/energyrules.h"

#include <QDir>
#include <QDirIterator>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

QString beforeLastDash(const QString &text)
{
    const qsizetype dash = text.lastIndexOf(QLatin1Char('-'));
    return dash < 0 ? text : text.left(dash);
}

} // namespace

CtFileSet::CtFileSet(const QFileInfoList &files_, QObject *parent) : QObject(parent), files(files_)
{
    if (files.isEmpty()) return;
    firstFileName = files.first().fileName();
    prefix = beforeLastDash(firstFileName);
    name = beforeLastDash(prefix);
    energyText = energyField(firstFileName);
    energyValue = energyNumber(energyText);
    unitFactor = energyFactor(energyText);
    unit = energyUnit(energyText);
}

QString fileSetPrefix(const QString &fileName)
{
    return beforeLastDash(fileName);
}

QFileInfoList listMatchingFiles(const QString &dir, const QString &pattern)
{
    if (dir.isEmpty()) return {};
    // Without QDir::System, FIFOs, sockets and devices are left out; without
    // QDir::Hidden, hidden files. The filter is passed as a list so that a
    // blank does not split it. Sorting the names beside their infos takes a
    // third less time than QDir's own sort, which asks every info for its
    // name at each comparison.
    QDirIterator it(dir, QStringList{pattern}, QDir::Files | QDir::CaseSensitive);
    std::vector<std::pair<QString, QFileInfo>> found;
    while (it.hasNext()) {
        QFileInfo info = it.nextFileInfo();
        found.emplace_back(info.fileName(), std::move(info));
    }
    // UTF-16 order: case-sensitive, as QDir::Name without QDir::IgnoreCase.
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QFileInfoList files;
    files.reserve(qsizetype(found.size()));
    for (auto &f : found)
        files.append(std::move(f.second));
    return files;
}

QList<QFileInfoList> groupByPrefix(const QFileInfoList &files)
{
    QList<QFileInfoList> groups;
    QString current;
    for (const QFileInfo &f : files) {
        QString prefix = fileSetPrefix(f.fileName());
        if (groups.isEmpty() || prefix != current) {
            groups.append(QFileInfoList());
            current = std::move(prefix);
        }
        groups.last().append(f);
    }
    return groups;
}

QStringList fileSetEntryTexts(const QList<CtFileSet *> &sets)
{
    QStringList texts;
    texts.reserve(sets.size());
    //: Entry of the data-set list: number, sample name, energy[unit], number of files
    const QString format = QObject::tr("%1 : %2 (%3[%4], %5)");
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const CtFileSet *set = sets.at(i);
        const bool repeated = i > 0 && sets.at(i - 1)->name == set->name;
        const QString name = repeated ? padRight(QString(), int(set->name.size())) : set->name;
        // One pass over all arguments: a "%2" inside a name stays text.
        texts << format.arg(QString::number(i + 1), name, QString::number(set->energyValue, 'g', 6),
                            set->unit, QString::number(set->files.size()));
    }
    return texts;
}

QStringList listSubDirs(const QString &dir)
{
    if (dir.isEmpty()) return {};
    return QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList subDirEntryTexts(const QStringList &subDirs)
{
    QStringList texts;
    texts.reserve(subDirs.size());
    for (qsizetype i = 0; i < subDirs.size(); ++i) {
        //: Entry of the data-set list: number, energy sub-directory
        texts << QObject::tr("%1 : %2").arg(QString::number(i + 1), subDirs.at(i));
    }
    return texts;
}
