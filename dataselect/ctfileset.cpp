#include "dataselect/ctfileset.h"

#include "common/texthelpers.h"
#include "dataselect/energyrules.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringDecoder>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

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
    if (files.isEmpty())
        return;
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

QStringList namesNotUtf8(const QString &dir)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR *d = ::opendir(QFile::encodeName(dir).constData());
    if (!d)
        return names;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(name);
        if (!utf8.hasError())
            continue;
        // Valid stretches as they are, the other bytes as \xNN.
        QString shown;
        for (qsizetype i = 0; i < name.size();) {
            qsizetype n = 1;
            while (i + n <= name.size()) {
                QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString part = one(name.mid(i, n));
                if (!one.hasError() && !part.isEmpty()) {
                    shown += part;
                    break;
                }
                if (n == 4 || i + n == name.size()) {
                    n = 1;
                    shown +=
                        QStringLiteral("\\x%1").arg(uchar(name.at(i)), 2, 16, QLatin1Char('0'));
                    break;
                }
                ++n;
            }
            i += n;
        }
        names << shown;
    }
    ::closedir(d);
#else
    Q_UNUSED(dir);
#endif
    return names;
}

void warnNamesNotUtf8(const QString &dir)
{
    const QStringList names = namesNotUtf8(dir);
    if (names.isEmpty())
        return;
    qWarning().noquote() << QStringLiteral("%1 name(s) in %2 are not valid UTF-8 and cannot be "
                                           "listed or loaded; rename them: %3")
                                .arg(names.size())
                                .arg(QDir::toNativeSeparators(dir),
                                     names.join(QLatin1String(", ")));
}

QFileInfoList listMatchingFiles(const QString &dir, const QString &pattern)
{
    if (dir.isEmpty())
        return {};
    warnNamesNotUtf8(dir);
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
    if (dir.isEmpty())
        return {};
    warnNamesNotUtf8(dir);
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
