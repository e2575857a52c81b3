/*
 * Reads a setup file for a cluster run and derives the run's data sets and slices from it. parse
 * keeps the lines every task repeats and records the last arguments of each keyword. It also
 * tracks the rotation axis, the series layout and the engine choice. listClusterDataSets finds the
 * data sets, either in the series directory or through the images_load line. clusterRunSlices
 * turns the slice settings into slice numbers for images of a given size.
 */
#include "automation/clustersetup.h"

#include "automation/batchcmd.h"
#include "automation/clustertext.h"
#include "automation/commandtable.h"
#include "automation/keywords.h"
#include "common/textfile.h"
#include "common/texthelpers.h"
#include "dataselect/dataseries.h"
#include "recon/slicerange.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {
// Keywords a task adds itself, in its own order.
bool runsSomething(const QString &keyword)
{
    // Matches labels (a leading ':') and the keywords that calculate or step through a series.
    // parse leaves these lines out, because each task adds these steps itself, in its own order.
    return keyword.startsWith(QLatin1Char(':')) || sameWordNoCase(keyword, kw(Kw::CalcExec))
           || sameWordNoCase(keyword, kw(Kw::SeqExecSet))
           || sameWordNoCase(keyword, kw(Kw::SeqExecNext))
           || sameWordNoCase(keyword, kw(Kw::SeqExecCalc));
}
} // namespace

bool ClusterSetup::read(const QString &path, QString *error)
{
    const OutsideTextFile f = readOutsideTextFile(path, kMaxBytes);
    switch (f.status) {
    // Only a file that was read whole is parsed. NotOpened falls through to the generic error
    // after the switch.
    case OutsideTextFile::Read:
        parse(QString::fromUtf8(f.bytes));
        return true;
    case OutsideTextFile::NotRegular:
        *error = QStringLiteral("The setup file is not a regular file : %1").arg(path);
        return false;
    case OutsideTextFile::TooLarge:
        *error =
            QStringLiteral("The setup file is larger than %1 bytes : %2").arg(kMaxBytes).arg(path);
        return false;
    case OutsideTextFile::NotOpened:
        break;
    }
    *error = QStringLiteral("can't open save setup file : %1").arg(path);
    return false;
}

void ClusterSetup::parse(const QString &text)
{
    *this = ClusterSetup();
    // Lines are split on '\n' and a trailing '\r' is cut, so CRLF files parse the same. "a\nb\n"
    // splits into "a", "b" and an empty last piece, which the next check drops.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The end of the last line is no line of its own.
        if (i + 1 == lines.size() && line.isEmpty())
            break;
        const BatchCmd cmd = BatchCmd::parse(cutComment(line).text);
        const QString key = cmd.keyword.toLower();
        const auto is = [&key](Kw k) { return sameWordNoCase(key, kw(k)); };
        // Reading stops at "quit". A note with its 1-based line number is added only when some
        // later line holds more than blanks.
        if (is(Kw::Quit)) {
            if (i + 1 < lines.size() && !lines.mid(i + 1).join(QString()).trimmed().isEmpty())
                m_notes << QStringLiteral(
                               "Lines after \"quit\" (line %1) are not part of the setup")
                               .arg(i + 1);
            break;
        }
        if (runsSomething(key)) {
            m_notes << QStringLiteral("Line %1 left out of the tasks, which run their own: %2")
                           .arg(i + 1)
                           .arg(oneLine(line.trimmed()));
            continue;
        }
        // ct_threads is remembered as a setting but kept out of the task lines. Each task gets its
        // thread count from the cfg file that the job script writes.
        if (is(Kw::CtThreads)) {
            m_args.insert(key, cmd.args);
            continue;
        }
        // Comment and blank lines stay in the task lines as they are. Only keyword lines reach
        // m_args, where a later line of the same keyword replaces an earlier one.
        m_lines << line;
        if (key.isEmpty())
            continue;
        m_args.insert(key, cmd.args);
        const bool on = argFlag(cmd.args, 0);
        if (is(Kw::CtRotAxIsH))
            m_rotAxV = !on;
        else if (is(Kw::CtRotAxIsV))
            m_rotAxV = on;
        else if (is(Kw::AddInfEngDirs) && on)
            m_layout = SeriesLayout::EnergyDirs;
        else if (is(Kw::AddInfKveStandard) && on)
            m_layout = SeriesLayout::KveFiles;
        else if (is(Kw::AddInfRx4Standard) && on)
            m_layout = SeriesLayout::MetaFile;
        else if (is(Kw::CalcCt1)) {
            // "calc_ct1 0" selects the engines but leaves m_ct2Chosen false, so needsCt2Line has
            // each task add "calc_ct2 1". "calc_ct1 1" selects the single engine.
            m_ct2 = !on;
            m_ct2Chosen = false;
        } else if (is(Kw::CalcCt2) && on) {
            m_ct2 = true;
            m_ct2Chosen = true;
        }
    }
}

bool ClusterSetup::flag(const QString &keyword, bool byDefault) const
{
    // byDefault applies only when the setup has no line of the keyword at all. Otherwise the first
    // argument of the last such line decides.
    return has(keyword) ? argFlag(args(keyword), 0) : byDefault;
}

int ClusterSetup::integer(const QString &keyword, int byDefault) const
{
    return has(keyword) ? argInt(args(keyword), 0) : byDefault;
}

bool listClusterDataSets(const ClusterSetup &setup, const QString &workDir,
                         QList<ClusterDataSet> *sets, bool *series, QString *error)
{
    sets->clear();
    // A non-empty seq_exec_dir makes the run a series. Otherwise the one set comes from
    // images_load.
    const QString seriesDir = setup.text(kw(Kw::SeqExecDir));
    *series = !seriesDir.isEmpty();
    if (*series) {
        const QString dir = absolutePath(workDir, seriesDir);
        // Several pattern arguments are joined by spaces into one pattern text. Without any, the
        // pattern is "*.img".
        const QString pattern = setup.has(kw(Kw::SeqExecFilePattern))
                                    ? setup.args(kw(Kw::SeqExecFilePattern)).join(QLatin1Char(' '))
                                    : QStringLiteral("*.img");
        // The sets as the data-directory panel lists them, by the same rules.
        std::unique_ptr<DataSeries> listed;
        // The layout is the one set by the last add_inf line switched on in parse, or KveFiles
        // when none was.
        switch (setup.layout()) {
        case SeriesLayout::KveFiles:
            listed =
                std::make_unique<KveFileSeries>(groupByPrefix(listMatchingFiles(dir, pattern)));
            break;
        case SeriesLayout::EnergyDirs:
            listed =
                std::make_unique<EnergyDirSeries>(dir, listSubDirs(dir), seriesPatterns(pattern));
            break;
        case SeriesLayout::MetaFile: {
            const QString meta = setup.text(kw(Kw::SeqExecMetaFile));
            if (meta.isEmpty()) {
                *error = QStringLiteral("The setup chooses a meta file series but names no meta "
                                        "file (seq_exec_meta_file)");
                return false;
            }
            auto file = std::make_unique<MetaFileSeries>();
            QString why;
            if (!file->read(absolutePath(workDir, meta), dir, &why)) {
                *error =
                    why.isEmpty() ? QStringLiteral("Can't open RX4 Meta File %1").arg(meta) : why;
                return false;
            }
            listed = std::move(file);
            break;
        }
        }
        for (int i = 0; i < listed->count(); ++i)
            *sets << ClusterDataSet{listed->tag(i), listed->imageFile(i)};
        if (sets->isEmpty()) {
            *error = QStringLiteral("The series directory %1 holds no data set for the pattern %2")
                         .arg(dir, pattern);
            return false;
        }
        return true;
    }
    const QStringList load = setup.args(kw(Kw::ImagesLoad));
    if (load.isEmpty()) {
        *error = QStringLiteral(
            "The setup names no images: neither a series directory (seq_exec_dir) nor an "
            "\"images_load\" line (remove the \"#\" before \"#images_load\" to use that line)");
        return false;
    }
    // The first images_load argument is the folder and the rest are name filters. The first match
    // by name gives the image whose size bounds the slices; the set's tag stays empty.
    const QFileInfoList files = QDir(absolutePath(workDir, load.first()))
                                    .entryInfoList(load.mid(1), QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        *error = QStringLiteral("No file of %1 matches %2")
                     .arg(absolutePath(workDir, load.first()), load.mid(1).join(QLatin1Char(' ')));
        return false;
    }
    *sets << ClusterDataSet{QString(), files.first().absoluteFilePath()};
    return true;
}

QList<int> clusterRunSlices(const ClusterSetup &setup, int lines)
{
    // Without auto execution, the run calculates the one slice named by ct_proc_slice (0 when
    // unset), and no clipping applies.
    if (!setup.flag(kw(Kw::CtAutoExec)))
        return {setup.integer(kw(Kw::CtProcSlice))};
    // As the engines' run clips its range: the slices on the images, on the
    // steps from "From".
    const long long from = setup.integer(kw(Kw::CtSliceFrom));
    const long long to = setup.integer(kw(Kw::CtSliceTo));
    // The step's sign comes from the direction of From and To, not from the setting: From 10, To
    // 2, Step 3 gives step -3.
    long long step = std::abs(static_cast<long long>(setup.integer(kw(Kw::CtSliceStep), 1)));
    if (to < from)
        step = -step;
    const SliceRange r = clipSliceRange(from, to, step, lines);
    QList<int> slices;
    if (r.empty)
        return slices;
    // Walks from first to last on the clipped step. For example, first 10, last 4 and step -3
    // yield 10, 7, 4.
    for (long long k = r.first; r.step > 0 ? k <= r.last : k >= r.last; k += r.step)
        slices << int(k);
    return slices;
}
