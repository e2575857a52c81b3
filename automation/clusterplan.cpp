/*
 * Plans a SLURM array run of a saved setup and writes its files. First it checks the user's
 * options. Then it lists each data set's slices, splits them into blocks of tasks, and records the
 * result files each task must leave. From that plan come one batch text per task, a shell job
 * script, the array specification and the sbatch arguments. planClusterTasks fills the tasks that
 * clusterTaskBatch and label read. clusterSlurmOptions produces the options that
 * clusterSbatchArguments joins with clusterArraySpec. Failures come back as false plus a message
 * in *error.
 */
#include "automation/clusterplan.h"

#include "automation/clustertext.h"
#include "automation/keywords.h"
#include "imagedata/imgdata.h"
#include "recon/datasaver.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

// For example, slices {5,6,7} of the second set of a series tagged "a" give "data set 2 (a), 3
// slices 5 .. 7". With setIndex -1 only the slice part is returned, and it is empty when there are
// no slices.
QString ClusterTask::label() const
{
    QString what;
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

// Checks in a fixed order and reports only the first problem found; error must point to a string,
// as it is written without a test.
bool checkClusterOptions(const ClusterOptions &o, QString *error)
{
    const auto matches = [](const QString &text, const char *pattern) {
        return QRegularExpression(QLatin1String(pattern)).match(text).hasMatch();
    };
    // 0 passes here: it means one task for all the slices of a data set.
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
        // Each extra argument must start with '-' and stay on one line.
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
    // The single-engine panel is refused first, since no result files could be listed for it.
    if (!setup.usesEngines()) {
        *error = QStringLiteral("The setup calculates on the single-engine panel (\"CT1\"), "
                                "which saves no results: save the setup with \"CT2\" chosen");
        return false;
    }
    // Ties each result kind's setup keywords to its file extension. Only the kinds switched on and
    // given a folder are kept.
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
    // A split into blocks of slices needs a range of slices, which only Auto Exec gives.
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
    // Also tells whether the setup is a series; a series names tasks and results by each set's
    // tag.
    if (!listClusterDataSets(setup, options.workDir, &sets, &series, error))
        return false;

    qsizetype planned = 0;
    // Subfolders in general and per slice default to on; subfolders per energy default to off.
    const bool subDirs = setup.flag(kw(Kw::AutoSaveInSubFolders), true);
    const bool ofEnergy = setup.flag(kw(Kw::AutoSaveInSubFoldersOfEnergy));
    const bool ofSlice = setup.flag(kw(Kw::AutoSaveInSubFoldersOfSlice), true);
    for (qsizetype s = 0; s < sets.size(); ++s) {
        const ClusterDataSet &set = sets[s];
        int width = 0, height = 0;
        // The set's image gives the slice count; a set without an image file fails the same way as
        // an unreadable one.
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
        // The number of slices is the image height when the rotation axis is vertical, and its
        // width otherwise.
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
        // k is the block size. For example, 10 slices with k = 4 give (10 + 3) / 4 = 3 blocks: 4,
        // 4 and 2 slices.
        const qsizetype k = options.slicesPerTask > 0 ? options.slicesPerTask : slices.size();
        // Past the bound only counted, to say how many a run would make.
        const qsizetype blocks = (slices.size() + k - 1) / k;
        // Once a set would pass maxTasks, no more tasks are built, but blocks are still counted so
        // the error can give the full number. The second test keeps a later, smaller set from
        // being added after a skip, because after a skip planned exceeds the tasks held.
        if (planned + blocks > qsizetype(options.maxTasks) || planned > tasks->size()) {
            planned += blocks;
            continue;
        }
        planned += blocks;
        for (qsizetype b = 0; b < slices.size(); b += k) {
            ClusterTask t;
            // Ids run 1, 2, 3 … in the order tasks are made, across all sets.
            t.id = int(tasks->size()) + 1;
            t.setIndex = series ? int(s) : -1;
            t.tag = set.tag;
            t.slices = slices.mid(b, k);
            t.ownRange = options.slicesPerTask > 0;
            for (const Kind &kind : kinds) {
                // A relative folder of the setup is taken against the working directory that the
                // job script changes to.
                const QString base = absolutePath(options.workDir, setup.text(kw(kind.path)));
                const QString name = setup.text(kw(kind.name));
                // A series names its results by the set; a single set by the setup's tag.
                const QString tag = series ? set.tag : setup.text(kw(kind.tag));
                for (int slice : t.slices) {
                    const QString number = sliceNumberText(slice);
                    const QString file =
                        DataSaver::fileName(name, tag, number, QLatin1String(kind.ext));
                    // A result may be saved to several folders; every copy is listed, as a cleaned
                    // absolute path.
                    for (const QString &d :
                         DataSaver::targetDirs(base, tag, number, subDirs, ofEnergy, ofSlice))
                        t.resultFiles << QDir::cleanPath(QDir(d).absoluteFilePath(file));
                }
            }
            *tasks << t;
        }
    }
    // Built tasks are dropped, so that a plan that is too large hands out nothing.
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
    out << QStringLiteral("# qoRm2 cluster task %1 of %2: %3")
               .arg(task.id)
               .arg(taskCount)
               .arg(task.label())
        << QStringLiteral("# The setup") << setup.taskLines() << QStringLiteral("# This task");
    if (setup.needsCt2Line())
        out << kw(Kw::CalcCt2) + QStringLiteral(" 1");
    // Only a split task writes its own range; otherwise the setup's own range stands.
    if (task.ownRange && !task.slices.isEmpty())
        out << kw(Kw::CtSliceFrom) + QStringLiteral(" %1").arg(task.slices.first())
            << kw(Kw::CtSliceTo) + QStringLiteral(" %1").arg(task.slices.last());
    // For example, setIndex 2 writes two SeqExecNext lines, each followed by its check, and then
    // SeqExecSet, which selects the third set.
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
    // Quit ends the windowless process once the calculation is done, so the array task finishes.
    out << kw(Kw::CalcExec) << kw(Kw::Quit);
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Plain words pass unchanged. Anything else is put in single quotes, with each ' written as '\'';
// for example, it's becomes 'it'\''s'.
QString shellQuote(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:+=@%-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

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
    // Only %1 to %3 are Qt placeholders. The script's own %s and $ expressions stay as written,
    // because no digit follows them. The script exits with 2 when the array task id is missing or
    // not numeric, and uses one thread when the cpu count is not a number.
    return s.arg(shellQuote(runDir), shellQuote(workDir), shellQuote(qorm2));
}

// For example, ids {5, 1, 2, 3, 3} with throttle 2 give "1-3,5%2": sorted and deduplicated to 1,
// 2, 3, 5, with the run 1 to 3 written as a range.
QString clusterArraySpec(QList<int> ids, int throttle)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    QStringList parts;
    for (qsizetype i = 0; i < ids.size();) {
        qsizetype j = i;
        // Extends j over consecutive ids, so each run of neighbours becomes one "a-b" part.
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1)
            ++j;
        parts << (j == i ? QString::number(ids[i])
                         : QStringLiteral("%1-%2").arg(ids[i]).arg(ids[j]));
        i = j + 1;
    }
    QString array = parts.join(QLatin1Char(','));
    if (throttle > 0)
        array += QStringLiteral("%%1").arg(throttle);
    return array;
}

QStringList clusterSlurmOptions(const ClusterOptions &o)
{
    QStringList args{QStringLiteral("--cpus-per-task=%1").arg(o.cpusPerTask)};
    if (!o.partition.isEmpty())
        args << QStringLiteral("--partition=") + o.partition;
    if (!o.time.isEmpty())
        args << QStringLiteral("--time=") + o.time;
    if (!o.memory.isEmpty())
        args << QStringLiteral("--mem=") + o.memory;
    // The user's extra sbatch options come after the ones built here.
    return args + o.sbatchExtra;
}

QStringList clusterSbatchArguments(const QStringList &slurmOptions, const QString &arraySpec)
{
    // SLURM fills %a in the output name with the task id and %A with the job id. The script name
    // comes last, after every option.
    return QStringList{QStringLiteral("--parsable"), QStringLiteral("--job-name=qorm2"),
                       QStringLiteral("--array=") + arraySpec,
                       QStringLiteral("--output=task-%a-%A.out")}
           + slurmOptions + QStringList{QLatin1String(kClusterScript)};
}
