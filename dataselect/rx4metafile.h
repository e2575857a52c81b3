#pragma once

#include <QDir>
#include <QList>
#include <QMetaType>
#include <QString>

// One energy point of a facility meta file: its projections are one
// multi-frame ".his" file, its I0 images another.
struct Rx4MetaItem
{
    int number = 0; // first column, truncated toward zero
    QString energy; // second column as written, in keV
    QString third;  // third column as written; carried along only
    QString imagePath;
    QString i0Path;
};
Q_DECLARE_METATYPE(Rx4MetaItem)

// A meta file: a header line starting with "F", then one line per point,
// "number energy third". The point's files are <base>_<number>.his and
// <base>_<number>_I0.his, the number padded to the digit width of the point
// count, looked for beside the meta file and then in the data directory.
// Used by one thread at a time.
class Rx4MetaFile
{
public:
    // A meta file has a line per energy point, a few hundred in practice;
    // anything much larger is not one. The bounds keep such a file from
    // filling the memory or the time spent looking for files.
    static constexpr qint64 kMaxFileBytes = qint64(1) << 20;
    static constexpr qsizetype kMaxLineBytes = 4096;

    Rx4MetaFile();

    // Replaces the entries with the usable points of the file; false when
    // it cannot be opened or is refused, the entries then kept as they were.
    bool read(const QString &metaPath, const QString &dataDir, QString *error = nullptr);

    int count() const { return int(m_entries.size()); }
    // An index out of range gives an empty item.
    const Rx4MetaItem &entry(int i) const;
    const QList<Rx4MetaItem> &entries() const { return m_entries; }

    // File names (without directory) of entry i, padded to the width of the
    // entries held now; empty for an index out of range.
    QString hisName(int i) const;
    QString i0Name(int i) const;
    // The meta file's name before its first ".".
    QString baseName() const { return m_baseName; }

    // Digits of the numbers in file names for n points: ceil(log10(n)) for
    // n >= 1, 0 for none.
    static int digitWidth(int n);
    static QString hisFileName(const QString &baseName, int number, int width);
    static QString i0FileName(const QString &baseName, int number, int width);
    // The tag of an entry's results, "7_112KeV" for the energy text 7.112:
    // it names a sub-folder and is part of file names, so the meta file's
    // text must not lead out of the save directory.
    static QString tagOf(const Rx4MetaItem &item);

private:
    QDir m_dataDir;
    QString m_dataDirPath; // as passed in
    QDir m_metaDir;
    QString m_baseName;
    QList<Rx4MetaItem> m_entries;
};
