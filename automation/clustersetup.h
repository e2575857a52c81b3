#pragma once

// Reading a setup file for a cluster run: its settings and the data sets
// and slices it names.

#include "dataselect/dataseries.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The settings of a setup file as far as a cluster run needs them, and the
// lines every task runs before its own.
class ClusterSetup
{
public:
    static constexpr qint64 kMaxBytes = qint64(1) << 20;

    // False, with the reason, for a file that cannot be read as a setup.
    bool read(const QString &path, QString *error);
    void parse(const QString &text);

    // The setup's lines without those that run or end something (a task
    // adds its own) and without "ct_threads" (a task takes its threads from
    // SLURM); lines after "quit" are not part of it, as when it is loaded.
    const QStringList &taskLines() const { return m_lines; }
    // Lines left out, with why.
    const QStringList &notes() const { return m_notes; }

    // The last value of a setting; empty when the setup has none.
    QStringList args(const QString &keyword) const { return m_args.value(keyword.toLower()); }
    QString text(const QString &keyword) const { return args(keyword).value(0); }
    bool has(const QString &keyword) const { return m_args.contains(keyword.toLower()); }
    bool flag(const QString &keyword, bool byDefault = false) const;
    int integer(const QString &keyword, int byDefault = 0) const;

    SeriesLayout layout() const { return m_layout; }
    bool rotAxisVertical() const { return m_rotAxV; }
    // The engines (CT2) calculate; the single-engine panel (CT1) saves
    // nothing. A setup saved with CT2 says "calc_ct1 0", which a fresh
    // window would not act on, so tasks then choose CT2 themselves.
    bool usesEngines() const { return m_ct2; }
    bool needsCt2Line() const { return m_ct2 && !m_ct2Chosen; }

private:
    QStringList m_lines, m_notes;
    QHash<QString, QStringList> m_args; // by lower-case keyword
    SeriesLayout m_layout = SeriesLayout::KveFiles;
    bool m_rotAxV = false;
    bool m_ct2 = false;
    bool m_ct2Chosen = false; // by a "calc_ct2 1" line
};

// One data set of a run: the tag its results are named by, and one of its
// image files, whose size bounds the slices.
struct ClusterDataSet
{
    QString tag;
    QString imageFile;
};

// The data sets the setup names, in the order a local run takes them, with
// relative paths taken from `workDir`: those of its series (`series` true),
// or the one set of its "images_load" line. False, with the reason, when
// there is none.
bool listClusterDataSets(const ClusterSetup &setup, const QString &workDir,
                         QList<ClusterDataSet> *sets, bool *series, QString *error);

// The slices a run calculates on images of `lines` slices, in order, as the
// calculation clips them: From .. To by Step with auto execution on the
// engines, else the one current slice.
QList<int> clusterRunSlices(const ClusterSetup &setup, int lines);
