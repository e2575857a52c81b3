/*
 * Implements the three DataSeries layouts over directory listings and a parsed meta file. Each
 * class maps a set index to an entry text, an energy in eV, a cleaned tag and one image path, and
 * goes through has() so that an index outside the list gives 0 or an empty text. EnergyDirSeries
 * works from sub-directory names and lists files only when an image is asked for. KveFileSeries
 * owns one CtFileSet per prefix group. MetaFileSeries hands every call to an Rx4MetaFile, whose
 * energy column it reads as keV.
 */
#include "dataselect/dataseries.h"

#include "dataselect/energyrules.h"

#include <QDir>
#include <QObject>
#include <QRegularExpression>

DataSeries::~DataSeries() = default;

QStringList seriesPatterns(const QString &pattern)
{
    // Splits on runs of white space and drops empty parts, so "  *.img  *.his " gives two patterns
    // and a blank text gives none.
    return pattern.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

EnergyDirSeries::EnergyDirSeries(const QString &dir, const QStringList &subDirs,
                                 const QStringList &patterns)
    : m_dir(dir), m_subDirs(subDirs), m_patterns(patterns)
{
}

QStringList EnergyDirSeries::entryTexts() const
{
    return subDirEntryTexts(m_subDirs);
}

double EnergyDirSeries::energyEv(int i) const
{
    // The directory name itself is taken as the energy field: "7_112keV" gives 7112 eV, and "7112"
    // gives 7112 eV because no unit factor applies.
    return has(i) ? energyOfField(m_subDirs.at(i)) : 0;
}

QString EnergyDirSeries::tag(int i) const
{
    return has(i) ? cleanTag(m_subDirs.at(i)) : QString();
}

QString EnergyDirSeries::imageFile(int i) const
{
    if (!has(i))
        return {};
    // Lists the sub-directory again on every call, sorted by name. The first file matching any
    // pattern is the image.
    const QFileInfoList files = QDir(QDir(m_dir).filePath(m_subDirs.at(i)))
                                    .entryInfoList(m_patterns, QDir::Files, QDir::Name);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

KveFileSeries::KveFileSeries(const QList<QFileInfoList> &groups)
{
    m_sets.reserve(size_t(groups.size()));
    // Each group becomes one set whose fields come from its first file's name; an empty group
    // gives a set with empty fields and energy 0.
    for (const QFileInfoList &group : groups)
        m_sets.push_back(std::make_unique<CtFileSet>(group));
}

QStringList KveFileSeries::entryTexts() const
{
    // fileSetEntryTexts takes plain pointers, so the sets are lent while m_sets keeps owning them.
    QList<CtFileSet *> sets;
    sets.reserve(qsizetype(m_sets.size()));
    for (const auto &s : m_sets)
        sets << s.get();
    return fileSetEntryTexts(sets);
}

double KveFileSeries::energyEv(int i) const
{
    return has(i) ? m_sets[size_t(i)]->energyEv() : 0;
}

QString KveFileSeries::tag(int i) const
{
    // The tag is the energy field as written, such as "7_112keV", with ".", "/" and "\\" turned
    // into "_".
    return has(i) ? cleanTag(m_sets[size_t(i)]->energyText) : QString();
}

QString KveFileSeries::imageFile(int i) const
{
    // A set made from an empty group has no files and so no image.
    if (!has(i) || m_sets[size_t(i)]->files.isEmpty())
        return {};
    return m_sets[size_t(i)]->files.first().absoluteFilePath();
}

bool MetaFileSeries::read(const QString &metaPath, const QString &dataDir, QString *error)
{
    return m_meta.read(metaPath, dataDir, error);
}

QStringList MetaFileSeries::entryTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_meta.count(); ++i) {
        // The energy column is read as keV and scaled by 1000: "7.112" gives 7112 eV, and a text
        // that is not a number gives 0.
        const double eV = m_meta.entry(i).energy.toDouble() * 1000;
        //: Entry of the data-set list: number, image file, energy, I0 file
        texts << QObject::tr("%1 : %2 (%3eV), %4")
                     .arg(i + 1)
                     .arg(m_meta.hisName(i), QString::number(eV, 'g', 6), m_meta.i0Name(i));
    }
    return texts;
}

double MetaFileSeries::energyEv(int i) const
{
    return has(i) ? m_meta.entry(i).energy.toDouble() * 1000 : 0;
}

QString MetaFileSeries::tag(int i) const
{
    // Cleaned after "KeV" is appended, so an energy of "7.112" gives the tag "7_112KeV".
    return has(i) ? Rx4MetaFile::tagOf(m_meta.entry(i)) : QString();
}

QString MetaFileSeries::imageFile(int i) const
{
    return has(i) ? m_meta.entry(i).imagePath : QString();
}
