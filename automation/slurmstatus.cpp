/*
 * Turns SLURM's printed answers into per-task states and joins them with each task's exit record
 * and result files into one status per task. parseSbatchJobId reads the job id out of sbatch's
 * output, and parseSlurmTaskStates maps task numbers to state words from squeue or sacct lines.
 * clusterStatus takes those maps keyed by job id, reads each task's "task-N.exit" file in the run
 * directory, checks its result files and picks one state by a fixed order of precedence.
 * clusterTasksToResubmit and clusterStatusText only read the list clusterStatus returns, the
 * latter pairing it with run.tasks by position.
 */
#include "automation/slurmstatus.h"

#include "common/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// The first line whose text before any ';' is digits only wins: "Submitted\n4711;gpu\n" gives
// "4711", while "Submitted batch job 4711" is skipped for its letters.
QString parseSbatchJobId(const QByteArray &output)
{
    for (const QByteArray &raw : output.split('\n')) {
        // trimmed also drops a trailing '\r', and value(0) gives an empty id instead of failing on
        // an empty list.
        const QByteArray id = raw.trimmed().split(';').value(0);
        if (!id.isEmpty()
            && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return QString::fromLatin1(id);
    }
    return {};
}

QHash<int, QString> parseSlurmTaskStates(const QByteArray &output, const QString &jobId)
{
    // At most nine digits keep toInt within int: 999999999 is below 2^31.
    static const QRegularExpression number(QStringLiteral("^\\d{1,9}$"));
    static const QRegularExpression range(QStringLiteral("^(\\d{1,9})-(\\d{1,9})$"));
    // A range no run of ours holds is a misreading, not a million tasks.
    constexpr int kMaxTasks = 1000000;
    QHash<int, QString> states;
    // The '_' keeps other jobs out: for job "4711" the line "47110_3|RUNNING" does not start with
    // "4711_".
    const QString prefix = jobId + QLatin1Char('_');
    for (const QByteArray &raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // An empty jobId would make the prefix a bare "_", so it yields an empty map.
        if (jobId.isEmpty() || bar < 0 || !line.startsWith(prefix))
            continue;
        // The text between the prefix and the bar: "4711_12|RUNNING" gives "12".
        const QString which = line.mid(prefix.size(), bar - prefix.size());
        // "CANCELLED by 0": the state is the first word.
        const QString state = line.mid(bar + 1).trimmed().section(QLatin1Char(' '), 0, 0);
        if (state.isEmpty())
            continue;
        if (number.match(which).hasMatch()) {
            // insert replaces, so when a task appears on several lines the last one's state is
            // kept.
            states.insert(which.toInt(), state);
            continue;
        }
        if (!which.startsWith(QLatin1Char('[')) || !which.endsWith(QLatin1Char(']')))
            continue;
        // Strips the brackets and the '%' throttle: "[2-4,7%2]" leaves "2-4,7".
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
            // A reversed range such as "5-2" or one spanning a million or more tasks is dropped
            // whole.
            if (b < a || b - a >= kMaxTasks)
                continue;
            // "2-4" sets tasks 2, 3 and 4 to the line's state.
            for (int i = a; i <= b; ++i)
                states.insert(i, state);
        }
    }
    return states;
}

namespace {
// Any other word, such as PENDING, RUNNING or one not listed here, counts as not ended.
bool isEndedState(const QString &state)
{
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
        // A result file counts only as a regular file of nonzero size; an empty or missing one
        // goes to `missing`.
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
        // -1 marks "no usable record": the record is taken only as exactly two words with an
        // integer second, e.g. "4711 0\n" simplified to "4711 0".
        int recordCode = -1;
        // Read as any file from outside: a FIFO or a device there must not
        // hold the status up.
        const OutsideTextFile record = readOutsideTextFile(
            QDir(runDir).filePath(QStringLiteral("task-%1.exit").arg(t.id)), 200);
        if (record.status == OutsideTextFile::Read) {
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
        const QString liveState = live.value(job).value(t.id);
        const QString endedState = ended.value(job).value(t.id);
        // Precedence: unsubmitted; squeue's active state; sacct's final state; squeue's remaining
        // state; the exit record of this same job; sacct's non-final state; else ended without a
        // record. With no SLURM state and record "4711 3" for job 4711 the task is "FAILED (exit
        // 3)"; a record from an earlier job id is ignored.
        if (job.isEmpty()) {
            s.state = QStringLiteral("NOT SUBMITTED");
        } else if (!liveState.isEmpty() && !isEndedState(liveState)) {
            s.state = liveState;
            s.live = true;
        } else if (!endedState.isEmpty() && isEndedState(endedState)) {
            s.state = endedState;
            // Any ended state but COMPLETED, e.g. TIMEOUT, counts as failed.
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
        // Live tasks are never picked; a task with 2 of 3 files, or one that failed with all
        // files, is.
        if (!s.live && (s.present < s.expected || s.failed))
            ids << s.id;
    }
    return ids;
}

QString clusterStatusText(const ClusterRun &run, const QList<ClusterTaskStatus> &status)
{
    QStringList out{QStringLiteral("task  state                   results  what")};
    int complete = 0, live = 0, incomplete = 0;
    // Rows pair status[i] with run.tasks[i] and stop at the shorter list.
    for (qsizetype i = 0; i < status.size() && i < run.tasks.size(); ++i) {
        const ClusterTaskStatus &s = status[i];
        out << QStringLiteral("%1  %2  %3  %4")
                   .arg(s.id, 4)
                   .arg(s.state, -22)
                   .arg(QStringLiteral("%1/%2").arg(s.present).arg(s.expected), 7)
                   .arg(run.tasks[i].label());
        // Lists at most three missing paths, then a count: five missing give three lines and "2
        // more".
        for (qsizetype m = 0; m < s.missing.size() && m < 3; ++m)
            out << QStringLiteral("      missing: %1").arg(s.missing[m]);
        if (s.missing.size() > 3)
            out << QStringLiteral("      missing: %1 more").arg(s.missing.size() - 3);
        // Live comes first; complete needs every file and no failure; anything else counts as
        // failed or missing.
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
