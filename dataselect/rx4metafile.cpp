/*
 * Reads an RX4 meta file, a text list of numbered energy points, and finds each point's .his image
 * and _I0.his file. read parses each line into a number, an energy and a third column. It then
 * builds file names from the meta file's base name and the number, zero-padded to a width set by
 * the point count, and looks for them beside the meta file and then in the data directory. Only
 * points with both files found replace m_entries. The directory fields are set before the file is
 * read, whatever the outcome.
 */
#include "dataselect/rx4metafile.h"

#include "common/textfile.h"
#include "common/texthelpers.h"
#include "dataselect/energyrules.h"

#include <QByteArrayView>
#include <QDebug>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The number column read as a floating-point number and truncated toward
// zero; 0 when it is not a number or lies outside the range of int.
int pointNumber(const QString &item, bool *ok)
{
    // The value must lie strictly between INT_MIN - 1 and INT_MAX + 1 so that its truncation fits
    // in an int: "12.9" gives 12, "-3.7" gives -3, and "1e10", "inf" and "nan" give 0 with ok
    // false.
    const double value = item.toDouble(ok);
    if (!*ok || !std::isfinite(value) || value <= double(INT_MIN) - 1
        || value >= double(INT_MAX) + 1) {
        *ok = false;
        return 0;
    }
    return int(std::trunc(value));
}

QString paddedName(const QString &baseName, int number, int width, const char *suffix)
{
    // "%0*d" pads the number with zeros to the given width: the base "scan", number 7 and width 3
    // give "scan_007".
    return baseName + QLatin1Char('_') + QString::asprintf("%0*d", width, number)
           + QLatin1String(suffix);
}

} // namespace

Rx4MetaFile::Rx4MetaFile()
{
    // Registers Rx4MetaItem with Qt's meta-type system so that it can be carried in QVariant and
    // queued signals.
    qRegisterMetaType<Rx4MetaItem>();
}

int Rx4MetaFile::digitWidth(int n)
{
    // Integers only: log10 of a power of ten may come out a hair above it.
    int width = 0;
    // Counts the powers of ten below n: 180 needs 3 digits, 100 gives 2 and 101 gives 3, while 1
    // and 0 give 0, meaning no padding. The qint64 reach cannot overflow, even for n near INT_MAX.
    for (qint64 reach = 1; reach < n; reach *= 10)
        ++width;
    return width;
}

QString Rx4MetaFile::hisFileName(const QString &baseName, int number, int width)
{
    return paddedName(baseName, number, width, ".his");
}

QString Rx4MetaFile::i0FileName(const QString &baseName, int number, int width)
{
    return paddedName(baseName, number, width, "_I0.his");
}

const Rx4MetaItem &Rx4MetaFile::entry(int i) const
{
    // An index outside the list gets a reference to one static default item, so the returned
    // reference stays valid.
    static const Rx4MetaItem none;
    return i >= 0 && i < m_entries.size() ? m_entries.at(i) : none;
}

QString Rx4MetaFile::hisName(int i) const
{
    if (i < 0 || i >= m_entries.size())
        return QString();
    return hisFileName(m_baseName, m_entries.at(i).number, digitWidth(count()));
}

QString Rx4MetaFile::i0Name(int i) const
{
    if (i < 0 || i >= m_entries.size())
        return QString();
    return i0FileName(m_baseName, m_entries.at(i).number, digitWidth(count()));
}

bool Rx4MetaFile::read(const QString &metaPath, const QString &dataDir, QString *error)
{
    const QFileInfo metaInfo(metaPath);
    m_dataDir = QDir(dataDir);
    m_dataDirPath = dataDir;
    m_metaDir = metaInfo.absoluteDir();

    // The read is capped at kMaxFileBytes; any status other than Read leaves m_entries unchanged
    // and returns false.
    const OutsideTextFile file = readOutsideTextFile(metaPath, kMaxFileBytes);
    if (file.status != OutsideTextFile::Read) {
        QString why;
        if (file.status == OutsideTextFile::NotRegular) {
            why = QStringLiteral("RX4 Meta File is not a regular file, not read : ") + metaPath;
            qWarning().noquote() << why;
        } else if (file.status == OutsideTextFile::TooLarge) {
            why = QStringLiteral("RX4 Meta File too large, not read : ") + metaPath;
            qWarning().noquote() << why;
        } else {
            why = QStringLiteral("Can't open RX4 Meta File ") + metaPath;
            qDebug().noquote() << why;
        }
        if (error)
            *error = why;
        return false;
    }

    QList<Rx4MetaItem> items;
    const QByteArray &bytes = file.bytes;
    const char *const data = bytes.constData();
    const qsizetype size = bytes.size();
    // Skips a UTF-8 byte-order mark so that it does not stick to the first number.
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (int lineNo = 1; pos < size; ++lineNo) {
        // Lines end at '\n'; a '\r' before it is removed later by simplified().
        const void *nl = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype end = nl ? static_cast<const char *>(nl) - data : size;
        const qsizetype start = pos;
        // A last line without '\n' ends at size, and pos then passes size, which ends the loop.
        pos = end + 1;
        // An overlong line is skipped but still counts in lineNo, so later warnings keep the
        // file's line numbers.
        if (end - start > kMaxLineBytes) {
            qWarning().noquote() << QStringLiteral("RX4 Meta File line %1 too long, skipped : %2")
                                        .arg(lineNo)
                                        .arg(metaPath);
            continue;
        }
        // simplified() trims the line and turns each run of white space, tabs included, into one
        // blank.
        const QString line =
            QString::fromUtf8(QByteArrayView(data + start, end - start)).simplified();
        // Blank lines and lines whose first non-blank character is 'F' are skipped.
        if (line.isEmpty() || line.startsWith(QLatin1Char('F')))
            continue;
        // Only the first three items are read; extra ones are ignored, and missing ones stay
        // empty.
        const SplitItem first = splitFirstItem(line);
        const SplitItem second = splitFirstItem(first.remainder);
        const SplitItem third = splitFirstItem(second.remainder);
        Rx4MetaItem item;
        bool ok = false;
        // A number that cannot be read keeps its point as number 0, with a warning, instead of
        // dropping it.
        item.number = pointNumber(first.item, &ok);
        if (!ok)
            qWarning().noquote()
                << QStringLiteral(
                       "RX4 Meta File line %1: number [%2] is not a number, read as 0 : %3")
                       .arg(lineNo)
                       .arg(first.item, metaPath);
        item.energy = second.item;
        item.third = third.item;
        items.append(item);
    }

    // baseName() stops at the first '.', so "run.2.txt" gives "run".
    m_baseName = metaInfo.baseName();
    // The width comes from the count of parsed lines, before any point is dropped.
    const int width = digitWidth(int(items.size()));
    // A data directory left empty is none, not the working directory.
    const bool useDataDir = !m_dataDirPath.isEmpty();
    // Looks beside the meta file first and then in the data directory; a name found in neither
    // gives an empty path.
    auto locate = [&](const QString &fileName) {
        const QString inMeta = m_metaDir.filePath(fileName);
        if (QFileInfo::exists(inMeta))
            return inMeta;
        if (useDataDir) {
            const QString inData = m_dataDir.filePath(fileName);
            if (QFileInfo::exists(inData))
                return inData;
        }
        return QString();
    };
    QList<Rx4MetaItem> kept;
    QString lastI0;
    for (Rx4MetaItem &item : items) {
        item.imagePath = locate(hisFileName(m_baseName, item.number, width));
        item.i0Path = locate(i0FileName(m_baseName, item.number, width));
        // A point without an I0 file of its own uses the nearest earlier
        // one found, also when that point itself is dropped.
        if (item.i0Path.isEmpty())
            item.i0Path = lastI0;
        // With I0 files only for point 1, points 2 and 3 reuse point 1's file.
        lastI0 = item.i0Path;
        // A point is kept only if it has both an image and an I0 file, one of its own or one
        // carried forward.
        if (!item.imagePath.isEmpty() && !item.i0Path.isEmpty())
            kept.append(item);
    }
    m_entries = std::move(kept);
    if (error)
        error->clear();
    return true;
}

QString Rx4MetaFile::tagOf(const Rx4MetaItem &item)
{
    // The energy text is used as written: "7.112" gives "7_112KeV".
    return cleanTag(QStringLiteral("%1KeV").arg(item.energy));
}
