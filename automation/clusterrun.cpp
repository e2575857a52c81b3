/*
 * Writes a planned cluster run into its folder and reads its record back. writeClusterRun creates
 * the folder, writes one task-N.bat per task and the executable job-array script, and writes the
 * run.json manifest last through saveClusterManifest. readClusterManifest rebuilds a ClusterRun
 * from that manifest: the tasks with their slices and expected result files, and the jobs they
 * were submitted in. jobOf searches those jobs newest first.
 */
#include "automation/clusterrun.h"

#include "common/atomicfile.h"
#include "common/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString ClusterRun::jobOf(int id) const
{
    // Jobs are appended in submission order, so scanning from the end finds the latest job that
    // held the task: with jobs "100" {1,2,3} and "101" {3}, task 3 gives "101" and task 4 gives an
    // empty id.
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

// A value that is not an array reads as an empty list, and an element of the wrong type reads as 0
// (intList) or an empty text (stringList).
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
    // Text that is not JSON gives a null document; JSON whose top level is not an object gives an
    // empty object, which then fails the format check.
    if (doc.isNull() || o.value("format").toString() != kManifestFormat) {
        *error = QStringLiteral("Not a run record of qorm2-submit : %1").arg(path);
        return false;
    }
    *run = ClusterRun();
    // Missing keys take Qt's defaults: empty texts and lists, and throttle 0. Only "set" has a
    // default of its own, -1, which marks a run of one set.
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
        // A missing or non-numeric id reads as 0 and ends the whole read, so every task read back
        // has an id of 1 or more.
        if (task.id < 1) {
            *error = QStringLiteral("A task without a valid id in %1").arg(path);
            return false;
        }
        run->tasks << task;
    }
    for (const QJsonValue &v : o.value("jobs").toArray()) {
        const QJsonObject j = v.toObject();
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
    // run.json marks a folder as holding a run. Because it is written last, a folder whose writing
    // stopped early has no run.json and can be written again.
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
    // The script gets the run folder's absolute path because each task changes to the work
    // directory before it reads its batch file.
    if (!writeFileAtomically(
            script, clusterJobScript(QDir(runDir).absolutePath(), run.workDir, run.qorm2).toUtf8(),
            error))
        return false;
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::ExeOther);
    return saveClusterManifest(runDir, run, error);
}
