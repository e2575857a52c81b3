/*
 * Plans, writes and follows a SLURM job-array run of the program over the data sets and slices
 * that a setup names. ClusterSetup parses the setup file. planClusterTasks lists the data sets,
 * reads each image's size, splits the clipped slice range into numbered tasks and records each
 * task's expected result files. The batch, script, array-spec and sbatch-argument builders produce
 * what writeClusterRun puts in the run folder and what sbatch receives, while run.json keeps the
 * plan and its jobs. parseSlurmTaskStates, clusterStatus and clusterTasksToResubmit then combine
 * SLURM's output, each task's exit record and the result files into one state per task.
 */
#include "automation/clustersubmit.h"

#include "automation/batchcmd.h"
#include "automation/commandtable.h"
#include "automation/keywords.h"
#include "common/atomicfile.h"
#include "common/textfile.h"
#include "common/texthelpers.h"
#include "dataselect/ctfileset.h"
#include "dataselect/rx4metafile.h"
#include "imagedata/imgdata.h"
#include "recon/datasaver.h"
#include "recon/savingrecords.h"
#include "recon/slicerange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {
// Keywords a task adds itself, in its own order.
bool runsSomething(const QString &keyword)
{
    // Labels (a leading ':') and the calculate and series-step keywords. parse leaves these lines
    // out, because each task adds them in its own order.
    return keyword.startsWith(QLatin1Char(':')) || sameWordNoCase(keyword, kw(Kw::CalcExec))
           || sameWordNoCase(keyword, kw(Kw::SeqExecSet))
           || sameWordNoCase(keyword, kw(Kw::SeqExecNext))
           || sameWordNoCase(keyword, kw(Kw::SeqExecCalc));
}

// A text from a file name in a comment line: a line break would start a
// command of its own.
QString oneLine(QString text)
{
    // Each control character and each Unicode line or paragraph separator becomes '?', so "a\nb"
    // turns into "a?b" and the text stays on one line. All other characters pass unchanged.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = QLatin1Char('?');
    }
    return text;
}

QString absolutePath(const QString &workDir, const QString &path)
{
    // A relative path is resolved against workDir and an absolute one is kept. cleanPath then
    // drops "." and ".." steps, so "data/../raw" under /w gives /w/raw.
    return QDir::cleanPath(QDir(workDir).absoluteFilePath(path));
}
} // namespace

bool ClusterSetup::read(const QString &path, QString *error)
{
    const OutsideTextFile f = readOutsideTextFile(path, kMaxBytes);
    // Only a file that was read whole is parsed. NotOpened falls through to the generic error
    // after the switch.
    switch (f.status) {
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
    // Lines are split on '\n' and a trailing '\r' is cut, so CRLF files parse the same. The empty
    // piece after a final newline is dropped just below.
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
        // Parsing ends at "quit". A note with the 1-based line number is added only when some
        // later line is not blank.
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
        // Kept as a setting but not as a task line: each task's thread count comes from the cfg
        // file the job script writes.
        if (is(Kw::CtThreads)) {
            m_args.insert(key, cmd.args);
            continue;
        }
        // Blank and comment lines are kept as they are. For keyword lines, a later line of the
        // same keyword replaces the earlier arguments in m_args.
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
            m_kind = EngDirs;
        else if (is(Kw::AddInfKveStandard) && on)
            m_kind = KveStd;
        else if (is(Kw::AddInfRx4Standard) && on)
            m_kind = Rx4Std;
        else if (is(Kw::CalcCt1)) {
            // "calc_ct1 0" means the engines without an explicit choice, so needsCt2Line later
            // makes each task add "calc_ct2 1".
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
    // byDefault applies only when no line of the keyword exists.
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
    // A non-empty seq_exec_dir makes a series. Otherwise images_load names the one set.
    const QString seriesDir = setup.text(kw(Kw::SeqExecDir));
    *series = !seriesDir.isEmpty();
    if (*series) {
        const QString dir = absolutePath(workDir, seriesDir);
        const QString pattern = setup.has(kw(Kw::SeqExecFilePattern))
                                    ? setup.args(kw(Kw::SeqExecFilePattern)).join(QLatin1Char(' '))
                                    : QStringLiteral("*.img");
        switch (setup.kind()) {
        case ClusterSetup::KveStd:
            // Matching files are grouped by prefix, and each group is one set. The set takes its
            // tag from the group's energy text and its size from the group's first file.
            for (const QFileInfoList &group : groupByPrefix(listMatchingFiles(dir, pattern))) {
                const CtFileSet set(group);
                *sets << ClusterDataSet{set.energyText, group.first().absoluteFilePath()};
            }
            break;
        case ClusterSetup::EngDirs: {
            // The pattern is split on whitespace into name filters, and each subfolder is one set
            // tagged by its name. A subfolder without a matching file still counts, with no image,
            // and planClusterTasks then stops at it with the set's number.
            const QStringList patterns =
                pattern.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            for (const QString &sub : listSubDirs(dir)) {
                const QFileInfoList files =
                    QDir(QDir(dir).filePath(sub)).entryInfoList(patterns, QDir::Files, QDir::Name);
                *sets << ClusterDataSet{sub, files.isEmpty() ? QString()
                                                             : files.first().absoluteFilePath()};
            }
            break;
        }
        case ClusterSetup::Rx4Std: {
            const QString meta = setup.text(kw(Kw::SeqExecMetaFile));
            // A meta-file series needs seq_exec_meta_file. When the meta file cannot be read, the
            // reader's reason is used, or a generic one if it gave none.
            if (meta.isEmpty()) {
                *error = QStringLiteral("The setup chooses a meta file series but names no meta "
                                        "file (seq_exec_meta_file)");
                return false;
            }
            Rx4MetaFile file;
            QString why;
            if (!file.read(absolutePath(workDir, meta), dir, &why)) {
                *error =
                    why.isEmpty() ? QStringLiteral("Can't open RX4 Meta File %1").arg(meta) : why;
                return false;
            }
            for (const Rx4MetaItem &e : file.entries())
                *sets << ClusterDataSet{Rx4MetaFile::tagOf(e), e.imagePath};
            break;
        }
        }
        // Whatever the layout, a series that yields no set is an error.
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
    // by name gives the image size, and the tag stays empty.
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
    // Without auto execution only ct_proc_slice is calculated (0 when unset), with no clipping.
    if (!setup.flag(kw(Kw::CtAutoExec)))
        return {setup.integer(kw(Kw::CtProcSlice))};
    // As the engines' run clips its range: the slices on the images, on the
    // steps from "From".
    const long long from = setup.integer(kw(Kw::CtSliceFrom));
    const long long to = setup.integer(kw(Kw::CtSliceTo));
    // The step's sign follows From and To, not the setting: From 10, To 2, Step 3 gives step -3.
    long long step = std::abs(static_cast<long long>(setup.integer(kw(Kw::CtSliceStep), 1)));
    if (to < from)
        step = -step;
    const SliceRange r = clipSliceRange(from, to, step, lines);
    QList<int> slices;
    if (r.empty)
        return slices;
    // Walks the clipped range on its step. For example, first 10, last 4 and step -3 give 10, 7,
    // 4.
    for (long long k = r.first; r.step > 0 ? k <= r.last : k >= r.last; k += r.step)
        slices << int(k);
    return slices;
}

QString ClusterTask::label() const
{
    QString what;
    // One slice reads "slice 7" and several read "3 slices 4 .. 12" (first and last in run order);
    // no slices give an empty text. A series task prefixes its 1-based set number and its tag,
    // kept on one line.
    if (slices.size() == 1)
        what = QStringLiteral("slice %1").arg(slices.first());
    else if (!slices.isEmpty())
        what = QStringLiteral("%1 slices %2 .. %3")
                   .arg(slices.size())
                   .arg(slices.first())
                   .arg(slices.last());
    if (setIndex < 0)
        return what;
    return QStringLiteral("data set %1 (%2), %3").arg(setIndex + 1).arg(oneLine(tag), what);
}

bool checkClusterOptions(const ClusterOptions &o, QString *error)
{
    // The patterns are anchored, so the whole value must match. Each call builds its expression
    // anew.
    const auto matches = [](const QString &text, const char *pattern) {
        return QRegularExpression(QLatin1String(pattern)).match(text).hasMatch();
    };
    // Checks run in order and the first failure sets the error. A slicesPerTask of 0 passes and
    // means one task per data set.
    if (o.slicesPerTask < 0)
        *error = QStringLiteral("The slices per task must be 1 or more");
    else if (o.cpusPerTask < 1 || o.cpusPerTask > 4096)
        *error = QStringLiteral("The cpus per task must be 1 to 4096");
    else if (o.throttle < 0)
        *error = QStringLiteral("The array throttle must be 0 (none) or more");
    else if (!o.partition.isEmpty() && !matches(o.partition, "^[A-Za-z0-9_.,-]+$"))
        *error = QStringLiteral("Not a partition name : %1").arg(oneLine(o.partition));
    else if (!o.time.isEmpty() && !matches(o.time, "^[0-9][0-9:-]*$"))
        *error = QStringLiteral("Not a time limit (minutes, [days-]hours:minutes:seconds) : %1")
                     .arg(oneLine(o.time));
    else if (!o.memory.isEmpty() && !matches(o.memory, "^[0-9]+[KMGTkmgt]?$"))
        *error = QStringLiteral("Not a memory size (a number, K, M, G or T) : %1")
                     .arg(oneLine(o.memory));
    else if (!o.qorm2.startsWith(QLatin1Char('/')) || !QFileInfo(o.qorm2).isExecutable())
        *error = QStringLiteral("The program to run is no executable file : %1").arg(o.qorm2);
    else if (!o.workDir.startsWith(QLatin1Char('/')) || !QFileInfo(o.workDir).isDir())
        *error = QStringLiteral("The working directory is no directory : %1").arg(o.workDir);
    else {
        // The extras are checked only after every other option has passed. An extra holding a line
        // break is refused too.
        for (const QString &extra : o.sbatchExtra) {
            // An option only: a plain word would be taken for the script.
            if (!extra.startsWith(QLatin1Char('-')) || extra.contains(QLatin1Char('\n'))) {
                *error = QStringLiteral("Not an sbatch option : %1").arg(oneLine(extra));
                return false;
            }
        }
        return true;
    }
    return false;
}

bool planClusterTasks(const ClusterSetup &setup, const ClusterOptions &options,
                      QList<ClusterTask> *tasks, QString *error)
{
    tasks->clear();
    // Only an engine (CT2) setup saves results that tasks can be checked by.
    if (!setup.usesEngines()) {
        *error = QStringLiteral("The setup calculates on the single-engine panel (\"CT1\"), "
                                "which saves no results: save the setup with \"CT2\" chosen");
        return false;
    }
    // A kind of result the setup saves automatically: its switch, folder, name and tag settings,
    // and the file extension (".dat" for data, ".png" for images).
    struct Kind
    {
        Kw on, path, name, tag;
        const char *ext;
    };
    QList<Kind> kinds;
    for (const Kind k : {Kind{Kw::AutoSaveData, Kw::AutoSaveDataPath, Kw::AutoSaveDataName,
                              Kw::AutoSaveDataTag, "dat"},
                         Kind{Kw::AutoSaveImage, Kw::AutoSaveImagePath, Kw::AutoSaveImageName,
                              Kw::AutoSaveImageTag, "png"}}) {
        // Each kind that is switched on must name a folder, and at least one kind must be on;
        // otherwise no task would have result files to count.
        if (!setup.flag(kw(k.on)))
            continue;
        if (setup.text(kw(k.path)).isEmpty()) {
            *error = QStringLiteral("%1 is on but names no folder (%2)").arg(kw(k.on), kw(k.path));
            return false;
        }
        kinds << k;
    }
    if (kinds.isEmpty()) {
        *error = QStringLiteral("The setup saves no results: neither \"Auto Save Data\" "
                                "(auto_save_data) nor \"Auto Save Img\" (auto_save_image) is on");
        return false;
    }
    const bool autoExec = setup.flag(kw(Kw::CtAutoExec));
    // A split by slices rewrites From and To in each task, so it needs auto execution. Without
    // auto execution, the single ct_proc_slice must be set.
    if (options.slicesPerTask > 0 && !autoExec) {
        *error = QStringLiteral("A split by slices needs a range of slices: the setup's "
                                "\"Auto Exec\" (ct_auto_exec) is off");
        return false;
    }
    if (!autoExec && !setup.has(kw(Kw::CtProcSlice))) {
        *error = QStringLiteral("The setup names no slice (ct_proc_slice)");
        return false;
    }
    QList<ClusterDataSet> sets;
    bool series = false;
    if (!listClusterDataSets(setup, options.workDir, &sets, &series, error))
        return false;

    qsizetype planned = 0;
    // Missing subfolder settings count as: subfolders on, per energy off, per slice on. The same
    // values go to DataSaver::targetDirs for every expected file.
    const bool subDirs = setup.flag(kw(Kw::AutoSaveInSubFolders), true);
    const bool ofEnergy = setup.flag(kw(Kw::AutoSaveInSubFoldersOfEnergy));
    const bool ofSlice = setup.flag(kw(Kw::AutoSaveInSubFoldersOfSlice), true);
    for (qsizetype s = 0; s < sets.size(); ++s) {
        const ClusterDataSet &set = sets[s];
        int width = 0, height = 0;
        // No image file, no ImgData from makeImgData, or a failed readProps stops the plan. A
        // series names the set by its 1-based number and tag.
        const std::unique_ptr<ImgData> image =
            set.imageFile.isEmpty() ? nullptr : makeImgData(set.imageFile);
        if (!image || !image->readProps(set.imageFile, width, height)) {
            *error = series
                         ? QStringLiteral("Data set %1 (%2): no image whose size can be read%3")
                               .arg(s + 1)
                               .arg(oneLine(set.tag), set.imageFile.isEmpty()
                                                          ? QString()
                                                          : QStringLiteral(" : ") + set.imageFile)
                         : QStringLiteral("The size of %1 can not be read").arg(set.imageFile);
            return false;
        }
        // The slice count is the image height when the rotation axis is vertical, else its width.
        // A 2048 × 1024 image with a vertical axis has 1024.
        const int lines = setup.rotAxisVertical() ? height : width;
        const QList<int> slices = clusterRunSlices(setup, lines);
        if (slices.isEmpty()) {
            *error = QStringLiteral("No slice of the range %1 .. %2 lies on the %3 slices of %4")
                         .arg(setup.integer(kw(Kw::CtSliceFrom)))
                         .arg(setup.integer(kw(Kw::CtSliceTo)))
                         .arg(lines)
                         .arg(set.imageFile);
            return false;
        }
        // k is the block size: slicesPerTask, or a set's whole slice list when that is 0. Then
        // blocks rounds up, so 25 slices with k 10 give 3 tasks of 10, 10 and 5 slices.
        const qsizetype k = options.slicesPerTask > 0 ? options.slicesPerTask : slices.size();
        // Past the bound only counted, to say how many a run would make.
        const qsizetype blocks = (slices.size() + k - 1) / k;
        // Once a set would pass maxTasks, planned exceeds the tasks made, so that set and every
        // later set are only counted. With maxTasks 1000 and 600 blocks per set, the second set is
        // skipped and 1200 is reported below.
        if (planned + blocks > qsizetype(options.maxTasks) || planned > tasks->size()) {
            planned += blocks;
            continue;
        }
        planned += blocks;
        for (qsizetype b = 0; b < slices.size(); b += k) {
            ClusterTask t;
            // Ids run from 1 with no gap across all sets, in order. They are the SLURM array
            // indices and the N of task-N.bat.
            t.id = int(tasks->size()) + 1;
            t.setIndex = series ? int(s) : -1;
            t.tag = set.tag;
            t.slices = slices.mid(b, k);
            // Only a split task sets its own From and To. An unsplit task keeps the setup's range,
            // whose clipped slices it already lists.
            t.ownRange = options.slicesPerTask > 0;
            for (const Kind &kind : kinds) {
                // One absolute, cleaned path is expected per kind, slice and target folder. A task
                // of 10 slices saving data and images into one folder each expects 20 files.
                const QString base = absolutePath(options.workDir, setup.text(kw(kind.path)));
                const QString name = setup.text(kw(kind.name));
                // A series names its results by the set; a single set by the setup's tag.
                const QString tag = series ? set.tag : setup.text(kw(kind.tag));
                for (int slice : t.slices) {
                    const QString number = sliceNumberText(slice);
                    const QString file =
                        DataSaver::fileName(name, tag, number, QLatin1String(kind.ext));
                    for (const QString &d :
                         DataSaver::targetDirs(base, tag, number, subDirs, ofEnergy, ofSlice))
                        t.resultFiles << QDir::cleanPath(QDir(d).absoluteFilePath(file));
                }
            }
            *tasks << t;
        }
    }
    // Over the bound, the partial list is cleared, so the caller gets either a whole plan or none.
    // The message gives the full count.
    if (planned > qsizetype(options.maxTasks)) {
        tasks->clear();
        *error = QStringLiteral("The run would make %1 tasks, more than the %2 a run may make "
                                "(SLURM takes job arrays of up to 1001 tasks unless its "
                                "MaxArraySize is raised); take larger blocks of slices "
                                "(--slices) or raise the bound (--max-tasks)")
                     .arg(planned)
                     .arg(options.maxTasks);
        return false;
    }
    return true;
}

QString clusterTaskBatch(const ClusterSetup &setup, const ClusterTask &task, int taskCount)
{
    QStringList out;
    // Header, then the setup's task lines, then this task's own steps in a fixed order: CT2
    // choice, range, series position, calc_exec and quit.
    out << QStringLiteral("# qoRm2 cluster task %1 of %2: %3")
               .arg(task.id)
               .arg(taskCount)
               .arg(task.label())
        << QStringLiteral("# The setup") << setup.taskLines() << QStringLiteral("# This task");
    if (setup.needsCt2Line())
        out << kw(Kw::CalcCt2) + QStringLiteral(" 1");
    // From and To are the block's first and last slices in run order, so a descending block 12, 9,
    // 6 sets From 12 and To 6.
    if (task.ownRange && !task.slices.isEmpty())
        out << kw(Kw::CtSliceFrom) + QStringLiteral(" %1").arg(task.slices.first())
            << kw(Kw::CtSliceTo) + QStringLiteral(" %1").arg(task.slices.last());
    // A task of set index s steps forward s times before seq_exec_set. Index 2 gives two "next"
    // lines, each followed by a jump to data_set_3_is_missing_from_the_directory.
    if (task.setIndex >= 0) {
        // A directory that lost sets since the run was made stops the batch
        // (a jump to a label no line has fails it) rather than calculating
        // another set under this task's name.
        for (int i = 0; i < task.setIndex; ++i)
            out << kw(Kw::SeqExecNext)
                << QStringLiteral(":ifng :goto data_set_%1_is_missing_from_the_directory")
                       .arg(task.setIndex + 1);
        out << kw(Kw::SeqExecSet);
    }
    out << kw(Kw::CalcExec) << kw(Kw::Quit);
    // Ends in a newline, so the last line, "quit", is complete.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString shellQuote(const QString &text)
{
    // Words made only of these characters go out unchanged. Anything else is single-quoted,
    // including an empty text, which the '+' does not match and so becomes ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:+=@%-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    // Within single quotes the shell takes everything literally except the quote itself, so each '
    // becomes '\'' (close, escaped quote, reopen): it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// The script exits 2 on an array id that is not all digits. It falls back to 1 thread when
// SLURM_CPUS_PER_TASK is unset or not a number, and writes that ct_threads line to task-N.cfg. It
// writes "JOBID CODE" to task-N.exit, which clusterStatus reads back.
QString clusterJobScript(const QString &runDir, const QString &workDir, const QString &qorm2)
{
    // Every path of the user's is one single-quoted word assigned to a
    // variable and used only inside double quotes.
    QString s = QStringLiteral(
        "#!/bin/sh\n"
        "# qoRm2 cluster run: array task N runs task-N.bat of the run folder without a\n"
        "# window, in the working directory of the submission, with \"Threads\" from\n"
        "# SLURM_CPUS_PER_TASK, and records its exit code in task-N.exit.\n"
        "run=%1\n"
        "work=%2\n"
        "qorm2=%3\n"
        "id=${SLURM_ARRAY_TASK_ID:-}\n"
        "case $id in\n"
        "''|*[!0-9]*) echo \"qorm2 task: no array task id\" >&2; exit 2 ;;\n"
        "esac\n"
        "threads=${SLURM_CPUS_PER_TASK:-1}\n"
        "case $threads in\n"
        "''|*[!0-9]*) threads=1 ;;\n"
        "esac\n"
        "printf 'ct_threads %s\\n' \"$threads\" > \"$run/task-$id.cfg\" || exit 1\n"
        "cd \"$work\" || exit 1\n"
        "\"$qorm2\" -nw -e -c \"$run/task-$id.cfg\" -b \"$run/task-$id.bat\" -x\n"
        "code=$?\n"
        "printf '%s %s\\n' \"${SLURM_ARRAY_JOB_ID:-}\" \"$code\" > \"$run/task-$id.exit\"\n"
        "exit \"$code\"\n");
    // One arg call with three values fills %1, %2 and %3 in a single pass, so a path containing
    // "%2" is not substituted again. printf's "%s" has no digit and stays as it is.
    return s.arg(shellQuote(runDir), shellQuote(workDir), shellQuote(qorm2));
}

QString clusterArraySpec(QList<int> ids, int throttle)
{
    // Sorting and dropping duplicates lets runs of consecutive ids merge: {5,1,2,3,6,3} gives
    // "1-3,5-6".
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList parts;
    for (qsizetype i = 0; i < ids.size();) {
        qsizetype j = i;
        // j extends over consecutive ids; a lone id stays a single number.
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1)
            ++j;
        parts << (j == i ? QString::number(ids[i])
                         : QStringLiteral("%1-%2").arg(ids[i]).arg(ids[j]));
        i = j + 1;
    }
    QString array = parts.join(QLatin1Char(','));
    // The throttle is appended as "%N", so "1-3,5-6" with 4 becomes "1-3,5-6%4". In "%%1", arg
    // fills only "%1" and the first '%' stays literal.
    if (throttle > 0)
        array += QStringLiteral("%%1").arg(throttle);
    return array;
}

QStringList clusterSlurmOptions(const ClusterOptions &o)
{
    // The cpu count is always passed, because it sets SLURM_CPUS_PER_TASK, from which the job
    // script takes each task's thread count.
    QStringList args{QStringLiteral("--cpus-per-task=%1").arg(o.cpusPerTask)};
    if (!o.partition.isEmpty())
        args << QStringLiteral("--partition=") + o.partition;
    if (!o.time.isEmpty())
        args << QStringLiteral("--time=") + o.time;
    if (!o.memory.isEmpty())
        args << QStringLiteral("--mem=") + o.memory;
    // The user's extras come after the options built here.
    return args + o.sbatchExtra;
}

QStringList clusterSbatchArguments(const QStringList &slurmOptions, const QString &arraySpec)
{
    // --parsable makes sbatch print only the job id, optionally followed by ";cluster", which
    // parseSbatchJobId reads. In the log name, %a is the array index and %A the job id, so each
    // submission of a task logs to its own file.
    return QStringList{QStringLiteral("--parsable"), QStringLiteral("--job-name=qorm2"),
                       QStringLiteral("--array=") + arraySpec,
                       QStringLiteral("--output=task-%a-%A.out")}
           + slurmOptions + QStringList{QLatin1String(kClusterScript)};
}

QString ClusterRun::jobOf(int id) const
{
    // Jobs are appended in submission order, so the last one holding the id is the task's latest
    // job.
    for (qsizetype j = jobs.size() - 1; j >= 0; --j) {
        if (jobs[j].tasks.contains(id))
            return jobs[j].id;
    }
    return {};
}

namespace {
QJsonArray intArray(const QList<int> &values)
{
    QJsonArray a;
    for (int v : values)
        a << v;
    return a;
}

// A non-array value reads as an empty list, and non-number elements read as 0; stringList likewise
// reads non-strings as empty texts.
QList<int> intList(const QJsonValue &v)
{
    QList<int> out;
    for (const QJsonValue &e : v.toArray())
        out << e.toInt();
    return out;
}

QStringList stringList(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out << e.toString();
    return out;
}

const QString kManifestFormat = QStringLiteral("qorm2 cluster run 1");
} // namespace

bool saveClusterManifest(const QString &runDir, const ClusterRun &run, QString *error)
{
    QJsonArray tasks;
    for (const ClusterTask &t : run.tasks)
        tasks << QJsonObject{{"id", t.id},
                             {"set", t.setIndex},
                             {"tag", t.tag},
                             {"slices", intArray(t.slices)},
                             {"ownRange", t.ownRange},
                             {"files", QJsonArray::fromStringList(t.resultFiles)}};
    QJsonArray jobs;
    for (const ClusterRun::Job &j : run.jobs)
        jobs << QJsonObject{{"id", j.id}, {"tasks", intArray(j.tasks)}};
    const QJsonObject o{{"format", kManifestFormat},
                        {"workDir", run.workDir},
                        {"qorm2", run.qorm2},
                        {"slurmOptions", QJsonArray::fromStringList(run.slurmOptions)},
                        {"throttle", run.throttle},
                        {"tasks", tasks},
                        {"jobs", jobs}};
    return writeFileAtomically(QDir(runDir).filePath(QLatin1String(kClusterManifest)),
                               QJsonDocument(o).toJson(), error);
}

bool readClusterManifest(const QString &runDir, ClusterRun *run, QString *error)
{
    const QString path = QDir(runDir).filePath(QLatin1String(kClusterManifest));
    // A run of 200 000 slices lists about 20 MB of file names.
    const OutsideTextFile f = readOutsideTextFile(path, qint64(1) << 30);
    if (f.status != OutsideTextFile::Read) {
        *error = QStringLiteral("No run of qorm2-submit in %1 (%2 not readable)").arg(runDir, path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(f.bytes, &parseError);
    const QJsonObject o = doc.object();
    // Text that is not JSON, a top level that is not an object, or a different "format" text all
    // fail here.
    if (doc.isNull() || o.value("format").toString() != kManifestFormat) {
        *error = QStringLiteral("Not a run record of qorm2-submit : %1").arg(path);
        return false;
    }
    *run = ClusterRun();
    // Absent keys take Qt's defaults (empty, 0); "set" defaults to -1, a run of one set.
    run->workDir = o.value("workDir").toString();
    run->qorm2 = o.value("qorm2").toString();
    run->slurmOptions = stringList(o.value("slurmOptions"));
    run->throttle = o.value("throttle").toInt();
    for (const QJsonValue &v : o.value("tasks").toArray()) {
        const QJsonObject t = v.toObject();
        ClusterTask task;
        task.id = t.value("id").toInt();
        task.setIndex = t.value("set").toInt(-1);
        task.tag = t.value("tag").toString();
        task.slices = intList(t.value("slices"));
        task.ownRange = t.value("ownRange").toBool();
        task.resultFiles = stringList(t.value("files"));
        // A missing or non-numeric id reads as 0 and ends the read, so every task read back has an
        // id of 1 or more.
        if (task.id < 1) {
            *error = QStringLiteral("A task without a valid id in %1").arg(path);
            return false;
        }
        run->tasks << task;
    }
    for (const QJsonValue &v : o.value("jobs").toArray()) {
        const QJsonObject j = v.toObject();
        // Job entries are taken as they stand, without checks.
        run->jobs << ClusterRun::Job{j.value("id").toString(), intList(j.value("tasks"))};
    }
    return true;
}

bool writeClusterRun(const QString &runDir, const ClusterSetup &setup, const ClusterRun &run,
                     QString *error)
{
    if (!QDir().mkpath(runDir)) {
        *error = QStringLiteral("Can not create the run folder %1").arg(runDir);
        return false;
    }
    // run.json is written last, so its presence means a run was written in full. A folder whose
    // earlier writing stopped has none and can be used again.
    if (QFileInfo::exists(QDir(runDir).filePath(QLatin1String(kClusterManifest)))) {
        *error = QStringLiteral("The folder %1 holds a run already; choose a new one").arg(runDir);
        return false;
    }
    for (const ClusterTask &t : run.tasks) {
        if (!writeFileAtomically(QDir(runDir).filePath(QStringLiteral("task-%1.bat").arg(t.id)),
                                 clusterTaskBatch(setup, t, int(run.tasks.size())).toUtf8(), error))
            return false;
    }
    const QString script = QDir(runDir).filePath(QLatin1String(kClusterScript));
    // The run folder is passed as an absolute path because the script changes to the work
    // directory before it reads any task file.
    if (!writeFileAtomically(
            script, clusterJobScript(QDir(runDir).absolutePath(), run.workDir, run.qorm2).toUtf8(),
            error))
        return false;
    // Mode rwxr-xr-x, so the script can run as its own program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::ExeOther);
    return saveClusterManifest(runDir, run, error);
}

QString parseSbatchJobId(const QByteArray &output)
{
    // Takes the first line whose text before any ';' is non-empty and all digits, so
    // "4711;cluster" gives "4711". Other lines are skipped, and no such line gives an empty id.
    for (const QByteArray &raw : output.split('\n')) {
        const QByteArray id = raw.trimmed().split(';').value(0);
        if (!id.isEmpty()
            && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return QString::fromLatin1(id);
    }
    return {};
}

QHash<int, QString> parseSlurmTaskStates(const QByteArray &output, const QString &jobId)
{
    // Limiting to 9 digits keeps every parsed number within int.
    static const QRegularExpression number(QStringLiteral("^\\d{1,9}$"));
    static const QRegularExpression range(QStringLiteral("^(\\d{1,9})-(\\d{1,9})$"));
    // A range no run of ours holds is a misreading, not a million tasks.
    constexpr int kMaxTasks = 1000000;
    QHash<int, QString> states;
    const QString prefix = jobId + QLatin1Char('_');
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // Lines look like "JOBID_WHICH|STATE ...". Only lines of this job that contain a bar are
        // used, and an empty job id matches no line.
        if (jobId.isEmpty() || bar < 0 || !line.startsWith(prefix))
            continue;
        const QString which = line.mid(prefix.size(), bar - prefix.size());
        // "CANCELLED by 0": the state is the first word.
        const QString state = line.mid(bar + 1).trimmed().section(QLatin1Char(' '), 0, 0);
        if (state.isEmpty())
            continue;
        if (number.match(which).hasMatch()) {
            states.insert(which.toInt(), state);
            continue;
        }
        if (!which.startsWith(QLatin1Char('[')) || !which.endsWith(QLatin1Char(']')))
            continue;
        // A bracketed list such as "[4-6,9%2]" drops the throttle after '%' and gives tasks 4, 5,
        // 6 and 9 the same state. A later line for the same task replaces an earlier one.
        const QString list = which.mid(1, which.size() - 2).section(QLatin1Char('%'), 0, 0);
        for (const QString &part : list.split(QLatin1Char(','))) {
            if (number.match(part).hasMatch()) {
                states.insert(part.toInt(), state);
                continue;
            }
            const QRegularExpressionMatch m = range.match(part);
            if (!m.hasMatch())
                continue;
            const int a = m.captured(1).toInt(), b = m.captured(2).toInt();
            // Reversed ranges and ranges of a million or more ids are skipped.
            if (b < a || b - a >= kMaxTasks)
                continue;
            for (int i = a; i <= b; ++i)
                states.insert(i, state);
        }
    }
    return states;
}

namespace {
bool isEndedState(const QString &state)
{
    // States after which a task no longer runs. Any other state, such as PENDING or RUNNING,
    // counts as queued or running.
    static const QSet<QString> ended{QStringLiteral("COMPLETED"), QStringLiteral("FAILED"),
                                     QStringLiteral("CANCELLED"), QStringLiteral("TIMEOUT"),
                                     QStringLiteral("NODE_FAIL"), QStringLiteral("OUT_OF_MEMORY"),
                                     QStringLiteral("PREEMPTED"), QStringLiteral("BOOT_FAIL"),
                                     QStringLiteral("DEADLINE"),  QStringLiteral("REVOKED")};
    return ended.contains(state);
}
} // namespace

QList<ClusterTaskStatus> clusterStatus(const QString &runDir, const ClusterRun &run,
                                       const QHash<QString, QHash<int, QString>> &live,
                                       const QHash<QString, QHash<int, QString>> &ended)
{
    QList<ClusterTaskStatus> out;
    for (const ClusterTask &t : run.tasks) {
        ClusterTaskStatus s;
        s.id = t.id;
        s.expected = int(t.resultFiles.size());
        // A result counts only as a non-empty regular file; every other path is listed as missing.
        for (const QString &f : t.resultFiles) {
            const QFileInfo fi(f);
            if (fi.isFile() && fi.size() > 0)
                ++s.present;
            else
                s.missing << f;
        }
        const QString job = run.jobOf(t.id);
        // The task's own record: "JOBID CODE", written when its program ended.
        QString recordJob;
        int recordCode = -1;
        // Read as any file from outside: a FIFO or a device there must not
        // hold the status up.
        const OutsideTextFile record = readOutsideTextFile(
            QDir(runDir).filePath(QStringLiteral("task-%1.exit").arg(t.id)), 200);
        if (record.status == OutsideTextFile::Read) {
            // The record must be exactly two words, the second an integer. Anything else leaves
            // recordCode at -1, as if there were no record.
            const QList<QByteArray> words = record.bytes.simplified().split(' ');
            if (words.size() == 2) {
                bool ok = false;
                const int code = words[1].toInt(&ok);
                if (ok) {
                    recordJob = QString::fromLatin1(words[0]);
                    recordCode = code;
                }
            }
        }
        // live and ended map a job id to task states. A job or task not in either map gives an
        // empty state.
        const QString liveState = live.value(job).value(t.id);
        const QString endedState = ended.value(job).value(t.id);
        // Decided in this order: not submitted; waiting or running by live; ended by ended; ended
        // by live; the exit record of the latest job; a not-ended state in ended, taken as still
        // live; otherwise failed with no record.
        if (job.isEmpty()) {
            s.state = QStringLiteral("NOT SUBMITTED");
        } else if (!liveState.isEmpty() && !isEndedState(liveState)) {
            s.state = liveState;
            s.live = true;
        } else if (!endedState.isEmpty() && isEndedState(endedState)) {
            s.state = endedState;
            s.failed = endedState != QLatin1String("COMPLETED");
        } else if (!liveState.isEmpty()) {
            s.state = liveState;
            s.failed = liveState != QLatin1String("COMPLETED");
        } else if (recordJob == job && recordCode >= 0) {
            s.failed = recordCode != 0;
            s.state = s.failed ? QStringLiteral("FAILED (exit %1)").arg(recordCode)
                               : QStringLiteral("COMPLETED");
        } else if (!endedState.isEmpty()) {
            s.state = endedState;
            s.live = true;
        } else {
            // Gone from the queue without a record: ended before its program did.
            s.state = QStringLiteral("ENDED (no exit record)");
            s.failed = true;
        }
        out << s;
    }
    return out;
}

QList<int> clusterTasksToResubmit(const QList<ClusterTaskStatus> &status)
{
    QList<int> ids;
    for (const ClusterTaskStatus &s : status) {
        // Live tasks are left alone. Any other task with results missing or marked failed is
        // picked, so a FAILED task with all 4 of 4 files is resubmitted too.
        if (!s.live && (s.present < s.expected || s.failed))
            ids << s.id;
    }
    return ids;
}

QString clusterStatusText(const ClusterRun &run, const QList<ClusterTaskStatus> &status)
{
    QStringList out{QStringLiteral("task  state                   results  what")};
    int complete = 0, live = 0, incomplete = 0;
    // clusterStatus builds status in run.tasks order, so index i pairs each status with its task's
    // label. The loop stops at the shorter list.
    for (qsizetype i = 0; i < status.size() && i < run.tasks.size(); ++i) {
        const ClusterTaskStatus &s = status[i];
        // Field widths 4, 22 and 7 line up with the header; the negative width left-aligns the
        // state.
        out << QStringLiteral("%1  %2  %3  %4")
                   .arg(s.id, 4)
                   .arg(s.state, -22)
                   .arg(QStringLiteral("%1/%2").arg(s.present).arg(s.expected), 7)
                   .arg(run.tasks[i].label());
        // At most 3 missing files are named, then a count of the rest: 5 missing print 3 names and
        // "2 more".
        for (qsizetype m = 0; m < s.missing.size() && m < 3; ++m)
            out << QStringLiteral("      missing: %1").arg(s.missing[m]);
        if (s.missing.size() > 3)
            out << QStringLiteral("      missing: %1 more").arg(s.missing.size() - 3);
        // A task is complete only with every expected file and no failure. A live task is counted
        // as live whatever its files.
        if (s.live)
            ++live;
        else if (s.present == s.expected && !s.failed)
            ++complete;
        else
            ++incomplete;
    }
    out << QStringLiteral("%1 task(s): %2 complete, %3 queued or running, %4 failed or with "
                          "results missing")
               .arg(status.size())
               .arg(complete)
               .arg(live)
               .arg(incomplete);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
