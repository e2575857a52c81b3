/*
 * Starts a one-node SLURM cluster as root inside a temporary folder, then checks a CT series
 * submitted as a job array against a local run of the same setup. initTestCase starts munged, then
 * slurmctld and slurmd, keeps each in m_daemons and points them and every client tool at one
 * slurm.conf through slurmEnv; cleanupTestCase cancels jobs and stops the daemons in reverse
 * order. The single test generates synthetic data, has the main window's Body save a setup, runs
 * it locally for reference results, submits it, polls the status until nothing is queued or
 * running, and compares every file byte for byte. It then deletes one task's results and checks
 * that a resubmission rewrites only those.
 */
#include "automation/slurmstatus.h"
#include "dataselect/selectdatadir.h"
#include "mainwindow/body.h"
#include "tests/childprocess.h"
#include "tests/filetree.h"
#include "tests/fixturefile.h"
#include "tests/headless.h"
#include "tests/widgettest.h"
#include "tools/ctdatagen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

// A series run as a SLURM job array on a one-node cluster started here
// (munge, slurmctld, slurmd on the loopback, in a folder of their own):
// its results must be the bytes a local run writes, and a resubmission
// must bring back exactly the results taken away.
class TestSlurm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void seriesAsJobArray();

private:
    // Fills *why and returns false at the first step that fails; daemons already started stay in
    // m_daemons for stopCluster to end.
    bool startCluster(QString *why);
    void stopCluster();
    QProcessEnvironment slurmEnv() const;
    // The default timeout is two minutes per call.
    ChildResult submit(const QStringList &args, int timeoutMs = 120000);
    // Waits until no task of the run is queued or running; its status text.
    bool waitForRun(const QString &runDir, QString *statusText);
    QString logTails() const;

    // Holds the cluster folder, the generated data, the run folder and all results; QTemporaryDir
    // removes it when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_cluster; // the daemons' folder
    // In start order, munged, slurmctld, slurmd, as far as each was started; stopCluster walks it
    // backwards.
    std::vector<std::unique_ptr<QProcess>> m_daemons;
};

namespace {
// A port nobody listens on now; the daemons bind it soon after.
quint16 freePort()
{
    // Port 0 asks the system for any free port, which is released again when s is destroyed on
    // return; 0 means listening failed.
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array, not an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void TestSlurm::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString why;
    if (!startCluster(&why)) {
        // Runs even on failure, since startCluster may have left some daemons running when a later
        // step failed.
        stopCluster();
        QFAIL(qPrintable("The one-node SLURM cluster did not start: " + why));
    }
}

void TestSlurm::cleanupTestCase()
{
    stopCluster();
}

QProcessEnvironment TestSlurm::slurmEnv() const
{
    QProcessEnvironment env = headlessEnvironment();
    // SLURM tools read SLURM_CONF, so sinfo, scancel and the submitter reach this cluster and not
    // a system-wide one.
    env.insert("SLURM_CONF", m_cluster + "/slurm.conf");
    return env;
}

bool TestSlurm::startCluster(QString *why)
{
    if (::geteuid() != 0) {
        *why = "slurmd runs jobs as their users and must be started as root";
        return false;
    }
    // Every program the cluster and its checks need, checked before anything is written.
    for (const char *program : {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd",
                                "/usr/bin/sbatch", "/usr/bin/sinfo"}) {
        if (!QFileInfo(QString::fromLatin1(program)).isExecutable()) {
            *why = QStringLiteral("%1 is missing (Debian packages slurm-wlm and munge)")
                       .arg(QLatin1String(program));
            return false;
        }
    }
    // A short path: the munge socket's name must fit a socket address.
    m_cluster = m_dir.filePath("c");
    for (const char *sub : {"state", "spool", "log", "run"})
        QDir().mkpath(m_cluster + "/" + sub);
    // A new 128-byte key from the system's random source for each run; munged is pointed at it
    // below.
    QFile random("/dev/urandom");
    if (!random.open(QIODevice::ReadOnly)
        || !writeFixtureFile(m_cluster + "/munge.key", random.read(128))) {
        *why = "no munge key could be written";
        return false;
    }
    // Owner read only, the mode a secret key file is given.
    QFile::setPermissions(m_cluster + "/munge.key", QFile::ReadOwner);
    const quint16 ctldPort = freePort(), dPort = freePort();
    // Two calls can return the same port once the first is released, hence the equality check.
    if (!ctldPort || !dPort || ctldPort == dPort) {
        *why = "no free loopback ports";
        return false;
    }
    // The host name up to its first dot, e.g. "node1.lab" gives "node1"; NodeName and
    // SlurmctldHost use it, while both daemons are reached on 127.0.0.1.
    const QString host = QSysInfo::machineHostName().section('.', 0, 0);
    const QString c = m_cluster;
    // %1 is the host, %2 and %3 the two ports, %4 the cluster folder for the socket, state, spool,
    // pid and log paths; accounting and task binding are off, jobs run as root, and the node
    // offers 2 CPUs.
    const QString conf =
        QStringLiteral("ClusterName=qtest\n"
                       "SlurmctldHost=%1(127.0.0.1)\n"
                       "SlurmUser=root\nSlurmdUser=root\n"
                       "SlurmctldPort=%2\nSlurmdPort=%3\n"
                       "AuthType=auth/munge\nCredType=cred/munge\n"
                       "AuthInfo=socket=%4/munge.sock\n"
                       "StateSaveLocation=%4/state\nSlurmdSpoolDir=%4/spool\n"
                       "SlurmctldPidFile=%4/run/slurmctld.pid\nSlurmdPidFile=%4/run/slurmd.pid\n"
                       "SlurmctldLogFile=%4/log/slurmctld.log\nSlurmdLogFile=%4/log/slurmd.log\n"
                       "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                       "JobAcctGatherType=jobacct_gather/none\n"
                       "AccountingStorageType=accounting_storage/none\n"
                       "SchedulerType=sched/builtin\n"
                       "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\n"
                       "ReturnToService=2\nMpiDefault=none\n"
                       "NodeName=%1 NodeAddr=127.0.0.1 CPUs=2 RealMemory=2000 State=UNKNOWN\n"
                       "PartitionName=debug Nodes=%1 Default=YES MaxTime=INFINITE State=UP\n")
            .arg(host)
            .arg(ctldPort)
            .arg(dPort)
            .arg(c);
    if (!writeFixtureFile(c + "/slurm.conf", conf.toUtf8())) {
        *why = "slurm.conf could not be written";
        return false;
    }
    // In the foreground, as children that end when this test ends, however
    // it ends.
    const auto start = [&](const QString &program, const QStringList &args, const QString &log) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(slurmEnv());
        // Standard output and error go to the same file per daemon, which logTails later shows.
        p->setStandardOutputFile(c + "/log/" + log);
        p->setStandardErrorFile(c + "/log/" + log);
        // Runs in the child before exec: the kernel sends the daemon SIGTERM when the thread that
        // started it dies.
        p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        p->start(program, args);
        const bool started = p->waitForStarted(10000);
        // Kept even when the start failed, so stopCluster still sees it.
        m_daemons.push_back(std::move(p));
        return started;
    };
    if (!start("/usr/sbin/munged",
               {"--foreground", "--force", "--socket=" + c + "/munge.sock",
                "--key-file=" + c + "/munge.key", "--pid-file=" + c + "/run/munged.pid",
                "--log-file=" + c + "/log/munged.log", "--seed-file=" + c + "/run/munged.seed"},
               "munged.out")) {
        *why = "munged did not start" + logTails();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // slurmctld and slurmd authenticate through munge's socket, so they start only once it exists
    // or after 10 s; the same clock then bounds all start-up to 60 s.
    while (!QFileInfo::exists(c + "/munge.sock") && clock.elapsed() < 10000)
        QThread::msleep(50);
    if (!start("/usr/sbin/slurmctld", {"-D", "-f", c + "/slurm.conf"}, "slurmctld.out")
        || !start("/usr/sbin/slurmd", {"-D", "-f", c + "/slurm.conf"}, "slurmd.out")) {
        *why = "slurmctld or slurmd did not start" + logTails();
        return false;
    }
    // The node reports in within seconds.
    QByteArray state;
    while (clock.elapsed() < 60000) {
        for (const auto &d : m_daemons) {
            // All three run in the foreground, so one that is no longer running has failed.
            if (d->state() != QProcess::Running) {
                *why = QStringLiteral("%1 ended at once (exit %2)")
                           .arg(d->program())
                           .arg(d->exitCode())
                       + logTails();
                return false;
            }
        }
        const ChildResult r =
            runChild("/usr/bin/sinfo", {"-h", "-o", "%t"}, slurmEnv(), m_dir.path(), 10000);
        state = r.output.trimmed();
        // "idle" means slurmd has registered and the node takes jobs; anything else, or a failed
        // sinfo, polls again after half a second.
        if (r.exited && r.exitCode == 0 && state == "idle")
            return true;
        QThread::msleep(500);
    }
    *why = "the node did not become idle within 60 s (sinfo: " + QString::fromUtf8(state) + ")"
           + logTails();
    return false;
}

QString TestSlurm::logTails() const
{
    QString text;
    // Appends the last 1500 bytes of each log, headed by its file name, for failure messages.
    for (const QString &f : QDir(m_cluster + "/log").entryList(QDir::Files))
        text +=
            "\n--- " + f + "\n" + QString::fromUtf8(readFile(m_cluster + "/log/" + f).right(1500));
    return text;
}

void TestSlurm::stopCluster()
{
    // Empty when nothing was started, so scancel is not run against a controller that never came
    // up.
    if (!m_daemons.empty()) {
        // Jobs first, while the controller is there to end them.
        runChild("/usr/bin/scancel", {"--name=qorm2"}, slurmEnv(), m_dir.path(), 20000);
    }
    // The node, the controller, then munge.
    for (auto it = m_daemons.rbegin(); it != m_daemons.rend(); ++it) {
        QProcess &p = **it;
        if (p.state() == QProcess::NotRunning)
            continue;
        // SIGTERM first with 20 s to shut down, then SIGKILL with 5 s more.
        p.terminate();
        if (!p.waitForFinished(20000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    // Destroys the QProcess objects, so a later startCluster begins with an empty list.
    m_daemons.clear();
}

ChildResult TestSlurm::submit(const QStringList &args, int timeoutMs)
{
    // The submitter runs with work as its folder and this cluster's SLURM_CONF.
    return runChild(QORM2_SUBMIT, args, slurmEnv(), m_dir.filePath("work"), timeoutMs);
}

bool TestSlurm::waitForRun(const QString &runDir, QString *statusText)
{
    // Bounded: a few seconds of work, given minutes.
    QElapsedTimer clock;
    clock.start();
    // Polls for at most 240 s.
    while (clock.elapsed() < 240000) {
        const ChildResult r = submit({"--status", runDir});
        *statusText = QString::fromUtf8(r.output);
        // The leading blank in " 0 queued" keeps a count such as "10 queued or running" from
        // matching; a failed or non-zero call just polls again.
        if (r.exited && r.exitCode == 0 && statusText->contains(" 0 queued or running"))
            return true;
        QThread::sleep(1);
    }
    return false;
}

void TestSlurm::seriesAsJobArray()
{
    // A 3-energy series, each energy its own beam.
    CtGenOptions o;
    // The data folder's name holds a blank.
    o.outDir = m_dir.filePath("work/series data");
    o.width = 32;
    o.height = 5;
    o.projections = 60;
    o.axisVertical = true;
    o.corOffset = 0.5;
    // One energy below the 7.11 keV edge and two above it.
    o.energiesKeV = {7.1, 7.12, 7.2};
    o.edgeKeV = 7.11;
    o.i0Drift = 0.3;
    o.threads = 1;
    QString error;
    QVERIFY2(generateCtData(o, &error), qPrintable(error));
    const QString work = m_dir.filePath("work");

    // The setup, saved by the program from its window. The results' path
    // holds blanks and shell characters.
    const QString out = work + "/results $(x) 'a'";
    const QString setup = work + "/series.cfg";
    {
        // %1 is the data folder, %2 the results folder; slices 0 to 4 give five slices per energy.
        const QString lines = QStringLiteral("ct_rot_ax_is_v 1\n"
                                             "bg_load \"%1/BG-0001.img\"\n"
                                             "seq_exec_select_i0 \"%1\" I0-*.img\n"
                                             "add_inf_KVE_standard 1\n"
                                             "seq_exec_file_pattern sample-*.img\n"
                                             "seq_exec_dir \"%1\"\n"
                                             "calc_ct2 1\n"
                                             "ct_auto_exec 1\n"
                                             "ct_slice_from 0\n"
                                             "ct_slice_to 4\n"
                                             "ct_cor 16\n"
                                             "auto_save_data 1\n"
                                             "auto_save_data_path \"%2\"\n"
                                             "auto_save_data_name slice\n"
                                             "auto_save_image 1\n"
                                             "auto_save_image_path \"%2\"\n"
                                             "auto_save_image_name pic\n"
                                             "auto_save_in_sub_folders 1\n"
                                             "auto_save_in_sub_folders_of_energy 1\n");
        // Both arguments are put in in one pass, so a % in either path is not read as a
        // placeholder.
        QVERIFY(writeFixtureFile(work + "/settings.txt", lines.arg(o.outDir, out).toUtf8()));
        Body body(nullptr, 2);
        body.loadSetup(work + "/settings.txt");
        auto *sets = child<SelectDataDir>(body, "SelDDir");
        // The setup is saved only once the data folder's listing has ended with three sets.
        QTRY_VERIFY_WITH_TIMEOUT(!sets->isListing() && sets->count() == 3, 20000);
        body.saveSetup(setup);
    }
    const QByteArray setupBytes = readFile(setup);
    QVERIFY(setupBytes.contains("seq_exec_dir"));
    // saveSetup writes calc_ct1 as 0 with its padded layout.
    QVERIFY(setupBytes.contains("calc_ct1                 0"));

    // The local run: the setup, then every set one after the other.
    QVERIFY(writeFixtureFile(work + "/local.bat",
                             setupBytes
                                 + "calc_ct2 1\ntop\nseq_exec_set\ncalc_exec\nseq_exec_next\n"
                                   ":ifng :goto done\n:goto top\ndone\nquit\n"));
    QVERIFY(writeFixtureFile(work + "/local.cfg", "ct_threads 1\n"));
    const ChildResult local =
        runChild(QORM2_BINARY, {"-nw", "-e", "-c", "local.cfg", "-b", "local.bat", "-x"},
                 headlessEnvironment(), work, 180000);
    QVERIFY2(local.exited && local.exitCode == 0, local.output.right(3000).constData());
    const QString reference = work + "/reference";
    // Moved aside so the cluster run writes into a fresh folder at the same path.
    QVERIFY(QDir().rename(out, reference));
    const QStringList files = filesUnder(reference);
    // 3 energies x 5 slices, a data file and a picture each, in the
    // energy's folder and the slice's ("of Slice" as a window starts).
    QCOMPARE(files.size(), 60);
    // The same slice file lies under the slice folder 00004 and the energy folder 7_12keV; 7.12
    // keV is written as 7_12keV.
    QVERIFY(files.contains("00004/slice-7_12keV-00004.dat"));
    QVERIFY(files.contains("7_12keV/slice-7_12keV-00004.dat"));
    QVERIFY(files.contains("7_2keV/pic-7_2keV-00000.png"));

    // The same setup as a 3-task array.
    const QString runDir = m_dir.filePath("run");
    // Each task gets one CPU on the debug partition defined in slurm.conf.
    ChildResult r = submit({"--cpus-per-task", "1", "--partition", "debug", "--time", "10",
                            "--throttle", "%3", setup, runDir});
    QVERIFY2(r.exited && r.exitCode == 0, r.output.constData());
    QVERIFY2(r.output.contains("3 task(s), 60 result file(s)"), r.output.constData());
    for (int t = 1; t <= 3; ++t)
        QVERIFY(readFile(QStringLiteral("%1/task-%2.bat").arg(runDir).arg(t))
                    .endsWith("calc_exec\nquit\n"));
    QString status;
    QVERIFY2(waitForRun(runDir, &status), qPrintable(status + logTails()));
    QVERIFY2(status.contains("3 task(s): 3 complete, 0 queued or running, 0 failed"),
             qPrintable(status));
    // The same relative file list as the local run, then the same bytes in each file.
    QCOMPARE(filesUnder(out), files);
    for (const QString &f : files)
        QVERIFY2(readFile(out + "/" + f) == readFile(reference + "/" + f), qPrintable(f));
    // Each task's messages are in its SLURM output file.
    const QStringList logs = QDir(runDir).entryList({"task-*-*.out"}, QDir::Files);
    // One SLURM output file per task.
    QCOMPARE(logs.size(), 3);
    for (const QString &log : logs)
        QVERIFY2(readFile(runDir + "/" + log).contains("cmd calc_exec"), qPrintable(log));

    // Task 2's results taken away: a resubmission brings back those, and
    // touches no other file.
    QHash<QString, QDateTime> written;
    // Modification times before the resubmission, to tell rewritten files from untouched ones.
    for (const QString &f : files)
        written.insert(f, QFileInfo(out + "/" + f).lastModified());
    ClusterRun run;
    QVERIFY(readClusterManifest(runDir, &run, &error));
    QCOMPARE(run.tasks.size(), 3);
    QCOMPARE(run.tasks[1].tag, QString("7_1keV")); // sets in plain character order
    // 20 = 5 slices x (data file + picture) x (slice folder + energy folder).
    QCOMPARE(run.tasks[1].resultFiles.size(), 20);
    // Removing task 2's files should make the status count it as failed even though its job
    // finished.
    for (const QString &f : run.tasks[1].resultFiles)
        QVERIFY(QFile::remove(f));
    r = submit({"--status", runDir});
    QVERIFY2(r.output.contains("3 task(s): 2 complete, 0 queued or running, 1 failed or with "
                               "results missing"),
             r.output.constData());
    QThread::msleep(1100); // a file written again shows a later time
    r = submit({"--resubmit-failed", runDir});
    QVERIFY2(r.exited && r.exitCode == 0, r.output.constData());
    QVERIFY2(r.output.contains("resubmitting task(s) 2\n"), r.output.constData());
    QVERIFY2(waitForRun(runDir, &status), qPrintable(status + logTails()));
    QVERIFY2(status.contains("3 task(s): 3 complete"), qPrintable(status));
    QCOMPARE(filesUnder(out), files);
    for (const QString &f : files) {
        QVERIFY2(readFile(out + "/" + f) == readFile(reference + "/" + f), qPrintable(f));
        // The dashes keep 7_12keV names from matching.
        const bool again = f.contains("-7_1keV-");
        // Only task 2's files must show a new time; every other file must keep the time recorded
        // above.
        QVERIFY2((QFileInfo(out + "/" + f).lastModified() != written[f]) == again, qPrintable(f));
    }
    QVERIFY(readClusterManifest(runDir, &run, &error));
    // The first submission and the resubmission, which covers only task 2.
    QCOMPARE(run.jobs.size(), 2);
    QCOMPARE(run.jobs[1].tasks, QList<int>{2});
    // With every task complete again, a second resubmission has no task left to send.
    r = submit({"--resubmit-failed", runDir});
    QVERIFY2(r.output.contains("Nothing to resubmit"), r.output.constData());
}

QTEST_MAIN(TestSlurm)
#include "tst_slurm.moc"
