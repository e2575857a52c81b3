#pragma once

#include "dataselect/ctfileset.h"
#include "dataselect/rx4metafile.h"

#include <QFileInfoList>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The three layouts of a series of data sets, one set per X-ray energy.
enum class SeriesLayout {
    EnergyDirs, // every sub-directory of the data directory is a set
    KveFiles,   // files sharing the part of their name before the last "-"
    MetaFile,   // a facility meta file lists the sets, one line per energy
};

// The data sets of a series: one interface, one implementation per layout.
// Set i counts from 0; outside the list a set has no energy (0), no tag and
// no image.
class DataSeries
{
public:
    virtual ~DataSeries();
    virtual SeriesLayout layout() const = 0;
    virtual int count() const = 0;
    // The data-set list's texts, one per set.
    virtual QStringList entryTexts() const = 0;
    // Energy of set i in eV.
    virtual double energyEv(int i) const = 0;
    // The text that names set i's results and, with "of Energy", their
    // folder (cleanTag: no "." nor directory separator).
    virtual QString tag(int i) const = 0;
    // One image file of set i, whose size bounds the slices; empty when the
    // set has none.
    virtual QString imageFile(int i) const = 0;

protected:
    bool has(int i) const { return i >= 0 && i < count(); }
};

// Sets in the sub-directories of `dir`, each made of its files matching
// one of `patterns`; a directory named like the files' energy field
// ("7_112keV") is in the unit it names, one of plain numbers ("7112") in eV.
class EnergyDirSeries final : public DataSeries
{
public:
    EnergyDirSeries(const QString &dir, const QStringList &subDirs, const QStringList &patterns);
    SeriesLayout layout() const override { return SeriesLayout::EnergyDirs; }
    int count() const override { return int(m_subDirs.size()); }
    QStringList entryTexts() const override;
    double energyEv(int i) const override;
    QString tag(int i) const override;
    QString imageFile(int i) const override;

    const QStringList &subDirs() const { return m_subDirs; }

private:
    QString m_dir;
    QStringList m_subDirs;
    QStringList m_patterns;
};

// Sets of files grouped by the part of their name before the last "-"
// (groupByPrefix), named as "A-7_112keV-0001.img" is: set "A" at 7112 eV.
class KveFileSeries final : public DataSeries
{
public:
    explicit KveFileSeries(const QList<QFileInfoList> &groups);
    SeriesLayout layout() const override { return SeriesLayout::KveFiles; }
    int count() const override { return int(m_sets.size()); }
    QStringList entryTexts() const override;
    double energyEv(int i) const override;
    QString tag(int i) const override;
    QString imageFile(int i) const override;

    const QFileInfoList &files(int i) const { return m_sets[size_t(i)]->files; }

private:
    std::vector<std::unique_ptr<CtFileSet>> m_sets;
};

// Sets of a facility meta file (Rx4MetaFile): its image and I0 files.
class MetaFileSeries final : public DataSeries
{
public:
    // Replaces the sets with those of the file; false (told, `error` given
    // the reason) when it cannot be read, the sets then kept as they were.
    bool read(const QString &metaPath, const QString &dataDir, QString *error = nullptr);
    SeriesLayout layout() const override { return SeriesLayout::MetaFile; }
    int count() const override { return m_meta.count(); }
    QStringList entryTexts() const override;
    double energyEv(int i) const override;
    QString tag(int i) const override;
    QString imageFile(int i) const override;

    const Rx4MetaItem &entry(int i) const { return m_meta.entry(i); }

private:
    Rx4MetaFile m_meta;
};

// The patterns of energy directories: the words of "Pattern".
QStringList seriesPatterns(const QString &pattern);
