#pragma once

#include <QFileInfoList>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One data set of the standard naming of CT-XAFS series: the files of a
// directory that share the part of their name before the last "-", such as
// sample-7_112keV-0001.img ... sample-7_112keV-0180.img.
class CtFileSet : public QObject
{
public:
    // The fields come from the first file's name; an empty list leaves
    // them empty.
    explicit CtFileSet(const QFileInfoList &files, QObject *parent = nullptr);

    QString firstFileName; // without directory
    QString prefix;        // firstFileName before its last "-"
    QString name;          // prefix before its last "-": the sample
    QString energyText;    // as written in the name, e.g. 7_112keV
    QString unit;          // keV, eV, or what follows the number
    double energyValue = 0;
    double unitFactor = 1; // 1000 for keV
    QFileInfoList files;   // in directory order

    double energyEv() const { return energyValue * unitFactor; }
};

// The part of a file name before its last "-" (the whole name without one).
QString fileSetPrefix(const QString &fileName);

// Plain, non-hidden files of dir whose names match the whole `pattern` as
// one wildcard (a blank inside stays part of it), ordered by name,
// case-sensitive. FIFOs, devices and sockets are not listed.
QFileInfoList listMatchingFiles(const QString &dir, const QString &pattern);

// Consecutive files with the same prefix form one group, in order.
QList<QFileInfoList> groupByPrefix(const QFileInfoList &files);

// "%1 : %2 (%3[%4], %5)" per set: number from 1, name, energy number, unit,
// file count. A name equal to the previous set's name is written as as many
// blanks as it has characters (at most 101), so that a series of one
// sample reads as one column of energies.
QStringList fileSetEntryTexts(const QList<CtFileSet *> &sets);

// Sub-directory names of dir, without "." "..", without hidden ones, in
// plain character order (10000 before 7000).
QStringList listSubDirs(const QString &dir);

// Names in dir that are not valid UTF-8, which Qt cannot list or open,
// with each byte that is not written as \xNN; in directory order.
QStringList namesNotUtf8(const QString &dir);
// Warns once, naming them, when dir holds such names: a file of a series
// must never vanish without a word.
void warnNamesNotUtf8(const QString &dir);

// "%1 : %2": number from 1, name.
QStringList subDirEntryTexts(const QStringList &subDirs);
