/*
 * Tests how a saved setup becomes the tasks of a SLURM job array and how a run folder is read
 * back. A setup is parsed into a ClusterSetup, and planClusterTasks splits it into ClusterTask
 * entries, one for each data set and block of slices. clusterTaskBatch and clusterJobScript turn
 * those tasks into the files an array task runs, writeClusterRun and readClusterManifest store and
 * load the run, and clusterStatus judges each task from its result files, exit records and SLURM
 * states. Synthetic CT series come from generateCtData into one temporary directory that all tests
 * share, and series() builds each layout only once. The job script runs under /bin/sh against a
 * recorder program, while batch files run under the real program at QORM2_BINARY in a headless
 * environment.
 */
#include "automation/clustersubmit.h"
#include "automation/setuptext.h"
#include "tests/childprocess.h"
#include "tests/filetree.h"
#include "tests/fixturefile.h"
#include "tests/headless.h"
#include "tools/ctdatagen.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// A setup split into the tasks of a SLURM job array: what the tasks run,
// which files they must leave, and how a run folder is read back. No SLURM
// here: the script runs under sh, the batch files under the real program.
class TestClusterSubmit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void setupLines();
    void slices_data();
    void slices();
    void tasksOfASeries_data();
    void tasksOfASeries();
    void blocksOfSlices();
    void refused_data();
    void refused();
    void taskBatch();
    void arraySpec_data();
    void arraySpec();
    void sbatchLine();
    void options_data();
    void options();
    void jobId_data();
    void jobId();
    void taskStates_data();
    void taskStates();
    void scriptQuotesEveryPath();
    void scriptTakesOnlyNumbers();
    void runFolder();
    void status();
    void headlessTasks_data();
    void headlessTasks();
    void dottedSetNamesAsTheWindowNamesThem();

private:
    // Returns the folder of a generated series for the layout "std", "dirs" or "meta", building it
    // on the first call only.
    QString series(const QString &layout);
    // A setup as the program saves it, for the series in `data`.
    QString setupText(const QString &layout, const QString &data, const QString &out,
                      const QStringList &extra = {});
    // Shared by every test: generated series and planned output folders live under it for the
    // whole run, so later tests reuse data made by earlier ones.
    QTemporaryDir m_dir;
};

namespace {
// In plain character order, as the data-directory panel lists them.
const QStringList kTags{"7_12keV", "7_1keV", "7_2keV"};

// Forwards to setupLine; the lines built with it are what ClusterSetup::parse reads back in these
// tests.
QString line(const QString &key, const QString &value)
{
    return setupLine(key, value);
}
} // namespace

void TestClusterSubmit::initTestCase()
{
    // A failure here skips every test, since each series and most outputs live under m_dir.
    QVERIFY(m_dir.isValid());
}

QString TestClusterSubmit::series(const QString &layout)
{
    // An existing folder is returned as it is, so each layout is generated at most once and every
    // test that copies it sees the same files.
    const QString dir = m_dir.filePath(layout);
    if (QDir(dir).exists())
        return dir;
    CtGenOptions o;
    o.outDir = dir;
    // Small images and few projections keep generation and the headless runs short; the slices 0
    // .. 7 the tests expect match the 8 image lines.
    o.width = 24;
    o.height = 8;
    o.projections = 40;
    o.axisVertical = true;
    // Three energies around the edge at 7.11 keV give the three data sets, tagged 7_1keV, 7_12keV
    // and 7_2keV in the standard naming.
    o.energiesKeV = {7.1, 7.12, 7.2};
    o.edgeKeV = 7.11;
    // Only "dirs" puts each energy in a folder of its own, and only "meta" adds a meta file named
    // scan, which setupText names as scan.txt.
    o.energyDirs = layout == "dirs";
    if (layout == "meta")
        o.metaName = "scan";
    o.threads = 1;
    QString error;
    // Without data no test can run, so qFatal ends the whole test binary instead of failing one
    // test.
    if (!generateCtData(o, &error))
        qFatal("generator: %s", qPrintable(error));
    return dir;
}

QString TestClusterSubmit::setupText(const QString &layout, const QString &data, const QString &out,
                                     const QStringList &extra)
{
    // Builds the sections in the order the program saves them: a CT range 0 .. 7 with auto exec,
    // calculation with CT2 (calc_ct1 0), and data saved as "slice" into out, in sub folders per
    // energy.
    QStringList s{"### qoRm2 setup saving setup file", "", "## Original Images", ""};
    s << line("images_new_on_load", "1") << line("i0_load", "")
      << line("bg_load", ::setupText(data + "/BG-0001.img")) << ""
      << "## CT Reconstruction setting"
      << "" << line("ct_proc_slice", "4") << line("ct_auto_exec", "1") << line("ct_slice_from", "0")
      << line("ct_slice_to", "7") << line("ct_slice_step", "1") << line("ct_threads", "2")
      << line("ct_cor", "12") << line("ct_rot_ax_is_h", "0") << ""
      << "## CT Reconstruction calculation"
      << "" << line("calc_ct1", "0") << line("auto_save_image", "0") << line("auto_save_data", "1")
      << line("auto_save_data_path", ::setupText(out)) << line("auto_save_data_name", "slice")
      << line("auto_save_data_tag", "") << line("auto_save_in_sub_folders", "1")
      << line("auto_save_in_sub_folders_of_energy", "1") << ""
      << "## Additional Settings for CT-XAFS"
      << "";
    // The layout sets exactly one of the three series flags; the std pattern sample-*.img matches
    // only that layout's images, while the other layouts take every .img.
    s << line("add_inf_Eng_Dirs", layout == "dirs" ? "1" : "0")
      << line("add_inf_KVE_standard", layout == "std" ? "1" : "0")
      << line("add_inf_RX4_standard", layout == "meta" ? "1" : "0")
      << line("seq_exec_file_pattern", layout == "std" ? "sample-*.img" : "*.img")
      << line("seq_exec_meta_file", layout == "meta" ? ::setupText(data + "/scan.txt") : "")
      << line("seq_exec_dir", ::setupText(data));
    // Only the layouts without a meta file get an I0 selection line by pattern in the data folder.
    if (layout != "meta")
        s << line("seq_exec_select_i0", ::setupText(data) + " *.img");
    // Extra lines come after the defaults; the refused cases rely on a later line for a key
    // replacing the earlier value, e.g. calc_ct1 1 turning this CT2 setup into a CT1 one.
    s << extra;
    return s.join('\n') + '\n';
}

void TestClusterSubmit::setupLines()
{
    ClusterSetup s;
    // Mixes settings with commands, lines starting with ':' and a quit; what follows quit is no
    // setting, so the later "ct_cor 13" must not replace 12.
    s.parse("ct_threads 4\n"
            "ct_cor 12\n"
            "calc_exec\n"
            ":goto top\n"
            ":ifok calc_exec\n"
            "seq_exec_set\n"
            "seq_exec_next\n"
            "seq_exec_calc 2 3\n"
            "add_inf_RX4_standard 1\n"
            "add_inf_Eng_Dirs 0\n"
            "ct_rot_ax_is_v 1\n"
            "calc_ct1 0\n"
            "auto_save_data_name \"a b # c\" # a comment\n"
            "quit\n"
            "ct_cor 13\n");
    // Only the settings reach the tasks; threads come from SLURM.
    QCOMPARE(s.taskLines(), QStringList({"ct_cor 12", "add_inf_RX4_standard 1",
                                         "add_inf_Eng_Dirs 0", "ct_rot_ax_is_v 1", "calc_ct1 0",
                                         "auto_save_data_name \"a b # c\" # a comment"}));
    QCOMPARE(s.notes().size(), 7); // six lines that run something, and what follows quit
    QCOMPARE(s.text("ct_cor"), QString("12"));
    // Keys match regardless of case, and a quoted value loses its quotes but keeps its '#'; the
    // trailing comment stays in the task line yet is not part of the value.
    QCOMPARE(s.text("AUTO_SAVE_DATA_NAME"), QString("a b # c"));
    // add_inf_RX4_standard 1 selects the meta-file layout, the flag setupText writes for "meta".
    QCOMPARE(s.layout(), SeriesLayout::MetaFile);
    QVERIFY(s.rotAxisVertical());
    // With calc_ct1 0 and no calc_ct2 line the engines are used, and the task batch has to add
    // calc_ct2 1 itself, as taskBatch shows.
    QVERIFY(s.usesEngines());
    QVERIFY(s.needsCt2Line());
    QCOMPARE(s.integer("ct_threads"), 4);

    // A second parse starts afresh: KveFiles is the layout with no add_inf flag, which shows the
    // earlier flag is gone; an explicit calc_ct2 1 needs no added line.
    s.parse("calc_ct1 0\ncalc_ct2 1\nct_rot_ax_is_h 1\n");
    QVERIFY(s.usesEngines());
    QVERIFY(!s.needsCt2Line());
    QVERIFY(!s.rotAxisVertical());
    QCOMPARE(s.layout(), SeriesLayout::KveFiles);
    // Once calc_ct1 is 1 the engines are not used, even with calc_ct2 set.
    s.parse("calc_ct2 1\ncalc_ct1 1\n");
    QVERIFY(!s.usesEngines());
    // A fresh window calculates with CT1.
    s.parse("ct_cor 1\n");
    QVERIFY(!s.usesEngines());
}

void TestClusterSubmit::slices_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("slices");
    // Each row fills From, To and Step; "lines" is the number of image lines, so only slices 0 ..
    // lines-1 can appear.
    const QString range = "ct_auto_exec 1\nct_slice_from %1\nct_slice_to %2\nct_slice_step %3\n";
    QTest::newRow("whole range") << range.arg(0).arg(7).arg(1) << 8
                                 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // From 5 to 20 is clipped at the last line, 7.
    QTest::newRow("clipped at the end") << range.arg(5).arg(20).arg(1) << 8 << QList<int>{5, 6, 7};
    // The steps count from From, also below 0.
    QTest::newRow("from below 0, step 2")
        << range.arg(-3).arg(10).arg(2) << 8 << QList<int>{1, 3, 5, 7};
    // Downward from 10 by 3 gives 10, 7, 4, 1, -2; 10 and -2 are off the images, which leaves 7,
    // 4, 1.
    QTest::newRow("downwards, step 3") << range.arg(10).arg(-2).arg(3) << 8 << QList<int>{7, 4, 1};
    // The sign of Step is ignored; the direction comes from From and To, so 2 to 6 by -2 still
    // gives 2, 4, 6.
    QTest::newRow("negative step written")
        << range.arg(2).arg(6).arg(-2) << 8 << QList<int>{2, 4, 6};
    // Step 0 is taken as 1, and From 6 above To 4 runs downward: 6, 5, 4.
    QTest::newRow("step 0 is 1") << range.arg(6).arg(4).arg(0) << 8 << QList<int>{6, 5, 4};
    QTest::newRow("off the images") << range.arg(20).arg(30).arg(1) << 8 << QList<int>{};
    // Without auto exec From and To are ignored and only ct_proc_slice is computed.
    QTest::newRow("no auto exec: the current slice")
        << "ct_auto_exec 0\nct_proc_slice 6\nct_slice_from 0\nct_slice_to 7\n"
        << 8 << QList<int>{6};
}

void TestClusterSubmit::slices()
{
    QFETCH(QString, setup);
    QFETCH(int, lines);
    QFETCH(QList<int>, slices);
    ClusterSetup s;
    s.parse(setup);
    QCOMPARE(clusterRunSlices(s, lines), slices);
}

void TestClusterSubmit::tasksOfASeries_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("tags");
    // Only the standard naming follows plain character order (kTags); the meta rows come in energy
    // order 7.1, 7.12, 7.2, and dirs uses the folder names.
    QTest::newRow("standard naming") << "std" << kTags;
    QTest::newRow("energy directories") << "dirs" << QStringList{"7100", "7120", "7200"};
    QTest::newRow("meta file") << "meta" << QStringList{"7_1KeV", "7_12KeV", "7_2KeV"};
}

void TestClusterSubmit::tasksOfASeries()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, tags);
    const QString data = series(layout);
    // The output folder name holds a blank, so every result path below has one.
    const QString out = m_dir.filePath(layout + " out");
    ClusterSetup setup;
    setup.parse(setupText(layout, data, out));
    ClusterOptions o;
    o.workDir = m_dir.path();
    QList<ClusterTask> tasks;
    QString error;
    // With default options there is one task per data set over the whole range; ids start at 1 as
    // array task ids, while setIndex counts from 0.
    QVERIFY2(planClusterTasks(setup, o, &tasks, &error), qPrintable(error));
    QCOMPARE(tasks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tasks[i].id, i + 1);
        QCOMPARE(tasks[i].setIndex, i);
        QCOMPARE(tasks[i].tag, tags[i]);
        QCOMPARE(tasks[i].slices, QList<int>({0, 1, 2, 3, 4, 5, 6, 7}));
        // ownRange is false because the task's slices are the setup's own range, so its batch
        // needs no From/To lines.
        QVERIFY(!tasks[i].ownRange);
        // In the energy's folder and, with "of Slice" as a window starts
        // (a setup does not keep it), in the slice's.
        QStringList files;
        for (int z = 0; z < 8; ++z) {
            const QString n = QString::asprintf("%05d", z);
            // For tag 7_12keV and slice 3 this adds out/7_12keV/slice-7_12keV-00003.dat, then
            // out/00003/slice-7_12keV-00003.dat.
            files << QStringLiteral("%1/%2/slice-%2-%3.dat").arg(out, tags[i], n)
                  << QStringLiteral("%1/%3/slice-%2-%3.dat").arg(out, tags[i], n);
        }
        QCOMPARE(tasks[i].resultFiles, files);
    }
    // label() names the set counted from 1, its tag, and the number and span of the slices.
    QCOMPARE(tasks[1].label(), QStringLiteral("data set 2 (%1), 8 slices 0 .. 7").arg(tags[1]));
}

void TestClusterSubmit::blocksOfSlices()
{
    const QString data = series("std");
    // Pictures too, in slice folders and energy folders, from a relative path.
    const QStringList extra{
        line("auto_save_image", "1"),     line("auto_save_image_path", "pics"),
        line("auto_save_image_name", ""), line("auto_save_in_sub_folders_of_slice", "1"),
        line("ct_slice_from", "1"),       line("ct_slice_to", "100"),
        line("ct_slice_step", "2")};
    ClusterSetup setup;
    // "/results" is absolute and used as given, while the relative picture path "pics" is taken
    // under workDir.
    setup.parse(setupText("std", data, "/results", extra));
    ClusterOptions o;
    o.workDir = m_dir.path();
    // Each set's slice list is cut into blocks of at most 3.
    o.slicesPerTask = 3;
    QList<ClusterTask> tasks;
    QString error;
    QVERIFY2(planClusterTasks(setup, o, &tasks, &error), qPrintable(error));
    // Slices 1 3 5 7 of each set, in blocks of 3 and 1; each result in its
    // energy's folder and its slice's.
    QCOMPARE(tasks.size(), 6);
    QCOMPARE(tasks[0].slices, QList<int>({1, 3, 5}));
    QCOMPARE(tasks[1].slices, QList<int>({7}));
    // Tasks run set by set and ids run on across sets: ids 5 and 6 are the two blocks of set 3.
    QCOMPARE(tasks[5].setIndex, 2);
    QCOMPARE(tasks[5].id, 6);
    // A block that is not the whole range is the task's own range, so its batch sets From and To.
    QVERIFY(tasks[5].ownRange);
    QCOMPARE(tasks[5].label(), QString("data set 3 (7_2keV), slice 7"));
    const QString pics = m_dir.filePath("pics");
    // A picture takes the empty image name as tag-slice with .png, while data keeps the "slice"
    // prefix and .dat, each in the energy folder and the slice folder.
    QCOMPARE(tasks[1].resultFiles,
             QStringList({"/results/7_12keV/slice-7_12keV-00007.dat",
                          "/results/00007/slice-7_12keV-00007.dat",
                          pics + "/7_12keV/7_12keV-00007.png", pics + "/00007/7_12keV-00007.png"}));
}

void TestClusterSubmit::refused_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("slicesPerTask");
    QTest::addColumn<QString>("why");
    // Each row adds lines to the std setup and expects planning to fail with an error that holds
    // "why".
    QTest::newRow("CT1 saves nothing") << QStringList{"calc_ct1 1"} << 0 << "\"CT1\"";
    QTest::newRow("nothing saved") << QStringList{"auto_save_data 0"} << 0 << "saves no results";
    QTest::newRow("no folder") << QStringList{"auto_save_data_path \"\""} << 0
                               << "auto_save_data_path";
    // A slice count per task needs the From/To range, which only Auto Exec gives.
    QTest::newRow("slices without a range") << QStringList{"ct_auto_exec 0"} << 2 << "Auto Exec";
    // The range 50 .. 60 lies past the 8 image lines.
    QTest::newRow("no slice on the images") << QStringList{"ct_slice_from 50", "ct_slice_to 60"}
                                            << 0 << "No slice of the range 50 .. 60";
    QTest::newRow("an empty series")
        << QStringList{"seq_exec_file_pattern none-*.img"} << 0 << "holds no data set";
    QTest::newRow("no images at all") << QStringList{"seq_exec_dir \"\""} << 0 << "names no images";
    // One slice a task over 3 sets of 8 slices makes 24 tasks, above maxTasks 5.
    QTest::newRow("more tasks than the bound")
        << QStringList{"ct_slice_from 0", "ct_slice_to 7"} << -1
        << "The run would make 24 tasks, more than the 5 a run may make";
    // A meta file that does not exist is named in the error.
    QTest::newRow("meta file missing")
        << QStringList{"add_inf_RX4_standard 1", "seq_exec_meta_file /nowhere/scan.txt"} << 0
        << "/nowhere/scan.txt";
}

void TestClusterSubmit::refused()
{
    QFETCH(QStringList, extra);
    QFETCH(int, slicesPerTask);
    QFETCH(QString, why);
    const QString data = series("std");
    ClusterSetup setup;
    setup.parse(setupText("std", data, "/results", extra));
    ClusterOptions o;
    o.workDir = m_dir.path();
    o.slicesPerTask = slicesPerTask;
    // -1: one slice a task, five tasks at most.
    if (slicesPerTask < 0) {
        o.slicesPerTask = 1;
        o.maxTasks = 5;
    }
    QList<ClusterTask> tasks;
    QString error;
    // On failure the task list stays empty, so a caller never gets part of a plan.
    QVERIFY(!planClusterTasks(setup, o, &tasks, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QVERIFY(tasks.isEmpty());
}

void TestClusterSubmit::taskBatch()
{
    ClusterSetup setup;
    setup.parse("ct_cor 12\nct_threads 2\ncalc_ct1 0\nseq_exec_dir /d\n");
    ClusterTask t;
    t.id = 5;
    t.setIndex = 2;
    // A file name may hold a line break; it must not become a command.
    t.tag = "7_2keV\ncalc_exec";
    t.slices = {4, 6};
    t.ownRange = true;
    // Expected: the line break in the tag shows as '?', ct_threads is dropped, calc_ct2 1 is added
    // since calc_ct1 is 0, From/To come from the task, then one seq_exec_next per earlier set (two
    // for set index 2), each checked by a jump to a label naming set 3, then seq_exec_set and the
    // run.
    QCOMPARE(clusterTaskBatch(setup, t, 9),
             QString("# qoRm2 cluster task 5 of 9: data set 3 (7_2keV?calc_exec), 2 slices 4 .. 6\n"
                     "# The setup\n"
                     "ct_cor 12\n"
                     "calc_ct1 0\n"
                     "seq_exec_dir /d\n"
                     "# This task\n"
                     "calc_ct2 1\n"
                     "ct_slice_from 4\n"
                     "ct_slice_to 6\n"
                     "seq_exec_next\n"
                     ":ifng :goto data_set_3_is_missing_from_the_directory\n"
                     "seq_exec_next\n"
                     ":ifng :goto data_set_3_is_missing_from_the_directory\n"
                     "seq_exec_set\n"
                     "calc_exec\n"
                     "quit\n"));
    // One set, the whole range: only the run.
    setup.parse("calc_ct2 1\nimages_load /d *.img\n");
    // Set index -1 means no stepping through the series, and ownRange false means no range lines;
    // the setup already holds calc_ct2, so none is added.
    t.setIndex = -1;
    t.ownRange = false;
    QCOMPARE(clusterTaskBatch(setup, t, 1),
             QString("# qoRm2 cluster task 5 of 1: 2 slices 4 .. 6\n# The setup\ncalc_ct2 1\n"
                     "images_load /d *.img\n# This task\ncalc_exec\nquit\n"));
}

void TestClusterSubmit::arraySpec_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("throttle");
    QTest::addColumn<QString>("layout");
    // Consecutive ids become a range, and a throttle above 0 appends %n.
    QTest::newRow("a run") << QList<int>{1, 2, 3} << 0 << "1-3";
    QTest::newRow("throttled") << QList<int>{1, 2, 3} << 8 << "1-3%8";
    // Ids are sorted and duplicates dropped: 1, 2, 2, 3 give 1-3, 5 stays alone, 7 and 8 give 7-8.
    QTest::newRow("gaps, unordered, twice") << QList<int>{8, 3, 1, 2, 5, 7, 2} << 0 << "1-3,5,7-8";
    QTest::newRow("one") << QList<int>{4} << 2 << "4%2";
}

void TestClusterSubmit::arraySpec()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, throttle);
    QFETCH(QString, layout);
    QCOMPARE(clusterArraySpec(ids, throttle), layout);
}

void TestClusterSubmit::sbatchLine()
{
    ClusterOptions o;
    o.cpusPerTask = 4;
    o.partition = "xafs";
    o.time = "1-02:00:00";
    o.memory = "8G";
    o.sbatchExtra = {"--account=beam line"};
    // Fixed options come first: --parsable so the job id can be read (see jobId) and an output
    // file per array task (%a) and job (%A); the extra option stays one argument with its blank,
    // and the script name is last.
    QCOMPARE(
        clusterSbatchArguments(clusterSlurmOptions(o), "1-3%2"),
        QStringList({"--parsable", "--job-name=qorm2", "--array=1-3%2", "--output=task-%a-%A.out",
                     "--cpus-per-task=4", "--partition=xafs", "--time=1-02:00:00", "--mem=8G",
                     "--account=beam line", "qorm2-array.sh"}));
}

void TestClusterSubmit::options_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    // A partition may hold commas and underscores, but no blank or line break.
    QTest::newRow("partition") << "partition"
                               << "gpu,cpu_2" << true;
    QTest::newRow("partition with a blank") << "partition"
                                            << "a b" << false;
    QTest::newRow("partition with a line break") << "partition"
                                                 << "a\n#SBATCH" << false;
    QTest::newRow("time") << "time"
                          << "2:00:00" << true;
    QTest::newRow("time as text") << "time"
                                  << "two hours" << false;
    QTest::newRow("memory") << "memory"
                            << "16G" << true;
    // Memory takes a single unit letter, so 16G passes and 16GB does not.
    QTest::newRow("memory with a unit word") << "memory"
                                             << "16GB" << false;
    QTest::newRow("extra option") << "extra"
                                  << "--qos=high" << true;
    // Extra entries must be options; a bare word is refused.
    QTest::newRow("extra word, not an option") << "extra"
                                               << "other.sh" << false;
    QTest::newRow("cpus 0") << "cpus"
                            << "0" << false;
    // The program must be an absolute path to a file that exists.
    QTest::newRow("program missing") << "program"
                                     << "/nowhere/qorm2" << false;
    QTest::newRow("relative program") << "program"
                                      << "qorm2" << false;
}

void TestClusterSubmit::options()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, ok);
    ClusterOptions o;
    // Starts from a valid program and folder, so each row changes just one field.
    o.qorm2 = QORM2_BINARY;
    o.workDir = m_dir.path();
    if (field == "partition")
        o.partition = value;
    if (field == "time")
        o.time = value;
    if (field == "memory")
        o.memory = value;
    if (field == "extra")
        o.sbatchExtra = {value};
    if (field == "cpus")
        o.cpusPerTask = value.toInt();
    if (field == "program")
        o.qorm2 = value;
    QString error;
    QCOMPARE(checkClusterOptions(o, &error), ok);
    // The error text is empty exactly when the check passes.
    QCOMPARE(error.isEmpty(), ok);
}

void TestClusterSubmit::jobId_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("id");
    QTest::newRow("plain") << QByteArray("4711\n") << "4711";
    // sbatch --parsable may print ";cluster" after the id; only the id is kept.
    QTest::newRow("with cluster") << QByteArray("4711;qtest\n") << "4711";
    // Warning lines before the id are skipped; output with no id line gives an empty id.
    QTest::newRow("a warning first") << QByteArray("sbatch: warning: x\n12\n") << "12";
    QTest::newRow("none") << QByteArray("sbatch: error: no\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestClusterSubmit::jobId()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, id);
    QCOMPARE(parseSbatchJobId(output), id);
}

void TestClusterSubmit::taskStates_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("states"); // task=STATE, in task order
    // Lines are job_task|STATE; only lines of the given job count, so 120_2 and 7_2 are dropped
    // though they share digits with 12.
    QTest::newRow("squeue, one per line")
        << QByteArray("12_1|RUNNING\n12_3|PENDING\n120_2|RUNNING\n7_2|PENDING\n") << "12"
        << "1=RUNNING 3=PENDING";
    // A pending range [2-4,7%2] is expanded to its ids, and the throttle after % is not taken as a
    // task.
    QTest::newRow("pending range with throttle")
        << QByteArray("40_[2-4,7%2]|PENDING\n40_1|RUNNING\n") << "40"
        << "1=RUNNING 2=PENDING 3=PENDING 4=PENDING 7=PENDING";
    // Only the first word of a state is kept: "CANCELLED by 0" gives CANCELLED.
    QTest::newRow("sacct words") << QByteArray("9_1|COMPLETED\n9_2|CANCELLED by 0\n9_3|FAILED\n")
                                 << "9"
                                 << "1=COMPLETED 2=CANCELLED 3=FAILED";
    // Skipped: job steps such as .batch, ids that are no number, reversed ranges, empty states, a
    // range too wide to expand, and the header line.
    QTest::newRow("steps and junk are skipped")
        << QByteArray("9_1.batch|COMPLETED\n9_x|FAILED\n9_[5-2]|PENDING\n9_4|\n"
                      "9_[1-99999999]|PENDING\nJOBID|STATE\n")
        << "9"
        << "";
    // An empty job id matches no line.
    QTest::newRow("no job id") << QByteArray("_1|RUNNING\n") << ""
                               << "";
}

void TestClusterSubmit::taskStates()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, job);
    QFETCH(QString, states);
    const QHash<int, QString> got = parseSlurmTaskStates(output, job);
    QList<int> ids = got.keys();
    // Sorting the ids makes the comparison independent of QHash order.
    std::sort(ids.begin(), ids.end());
    QStringList words;
    for (int id : ids)
        words << QStringLiteral("%1=%2").arg(id).arg(got[id]);
    QCOMPARE(words.join(' '), states);
}

namespace {
// A stand-in for the program that records how it was called.
bool writeRecorder(const QString &path, int exitCode)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The script writes its working folder and then each argument on a line of its own to "called"
    // beside itself, then exits with the given code, so a test sees exactly what it was passed.
    f.write(QStringLiteral("#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/called\"\n"
                           "pwd > \"$out\"\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n"
                           "exit %1\n")
                .arg(exitCode)
                .toUtf8());
    f.close();
    // Owner rights only; the execute bit is what lets the job script start it.
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList relative(const QString &dir, const QStringList &paths)
{
    QStringList files;
    for (const QString &p : paths)
        files << QDir(dir).relativeFilePath(p);
    // Sorted, so the order of resultFiles does not matter in the comparison.
    files.sort();
    return files;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A marker in place of empty bytes, so a missing file never compares equal to an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}
} // namespace

void TestClusterSubmit::scriptQuotesEveryPath()
{
    // Names that would run commands, split words or end a quote if any of
    // them reached the shell unquoted.
    const QString evil = "it's $(touch PWNED) `touch PWNED` ; touch PWNED & \"q\" \\ *";
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The odd name sits in the temporary root, the run folder and the program name; the work
    // folder holds a tab, and the program folder a name ending like an option.
    const QString root = dir.filePath(evil);
    const QString run = root + "/run " + evil;
    const QString work = root + "/work\ttab";
    const QString bin = root + "/bin -x";
    QVERIFY(QDir().mkpath(run) && QDir().mkpath(work) && QDir().mkpath(bin));
    const QString program = bin + "/qorm2 " + evil;
    QVERIFY(writeRecorder(program, 5));
    const QString script = run + "/qorm2-array.sh";
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(clusterJobScript(run, work, program).toUtf8());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variables SLURM gives an array task, set by hand: task 2, 3 CPUs, job 77.
    env.insert("SLURM_ARRAY_TASK_ID", "2");
    env.insert("SLURM_CPUS_PER_TASK", "3");
    env.insert("SLURM_ARRAY_JOB_ID", "77");
    const ChildResult r = runChild("/bin/sh", {script}, env, dir.path(), 30000);
    QVERIFY(r.started && r.exited);
    // The script passes the program's exit code 5 on as its own.
    QCOMPARE(r.exitCode, 5);
    // No PWNED file in any folder means no part of a name ran as a command; the script's output is
    // shown if one did.
    QVERIFY2(QDir(dir.path()).entryList({"PWNED"}, QDir::Files).isEmpty()
                 && QDir(work).entryList({"PWNED"}, QDir::Files).isEmpty()
                 && QDir(run).entryList({"PWNED"}, QDir::Files).isEmpty(),
             r.output.constData());
    const QStringList called = QString::fromUtf8(fileBytes(bin + "/called")).split('\n');
    // The recorder ran in the work folder and got the flags and the cfg and bat files named by
    // task id 2; the last empty item comes from the final line break.
    QCOMPARE(called, QStringList({work, "-nw", "-e", "-c", run + "/task-2.cfg", "-b",
                                  run + "/task-2.bat", "-x", ""}));
    // The cfg holds only the thread count, taken from SLURM_CPUS_PER_TASK.
    QCOMPARE(fileBytes(run + "/task-2.cfg"), QByteArray("ct_threads 3\n"));
    // The exit record holds the job id and the program's exit code, the form clusterStatus reads.
    QCOMPARE(fileBytes(run + "/task-2.exit"), QByteArray("77 5\n"));
}

void TestClusterSubmit::scriptTakesOnlyNumbers()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeRecorder(dir.filePath("qorm2"), 0));
    const QString script = dir.filePath("qorm2-array.sh");
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(clusterJobScript(dir.path(), dir.path(), dir.filePath("qorm2")).toUtf8());
    }
    // Threads that are no number fall back to 1.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SLURM_ARRAY_TASK_ID", "1");
    env.insert("SLURM_CPUS_PER_TASK", "2;touch PWNED");
    ChildResult r = runChild("/bin/sh", {script}, env, dir.path(), 30000);
    QVERIFY(r.started && r.exited);
    QCOMPARE(r.exitCode, 0);
    // "2;touch PWNED" is no number, so 1 thread is written.
    QCOMPARE(fileBytes(dir.filePath("task-1.cfg")), QByteArray("ct_threads 1\n"));
    // A task id that is no number runs nothing.
    env.insert("SLURM_ARRAY_TASK_ID", "1/../../x");
    // Removed so that a file left by the first run cannot hide a start in the second.
    QFile::remove(dir.filePath("called"));
    r = runChild("/bin/sh", {script}, env, dir.path(), 30000);
    QVERIFY(r.started && r.exited);
    // Exit code 2 and no "called" file: the script stops before it starts the program.
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!QFile::exists(dir.filePath("called")));
    QVERIFY(!QFile::exists(dir.filePath("PWNED")));
}

void TestClusterSubmit::runFolder()
{
    const QString data = series("std");
    ClusterSetup setup;
    setup.parse(setupText("std", data, m_dir.filePath("folder-out")));
    ClusterRun run;
    run.workDir = m_dir.path();
    run.qorm2 = QORM2_BINARY;
    run.slurmOptions = {"--cpus-per-task=2"};
    run.throttle = 2;
    ClusterOptions o;
    o.workDir = run.workDir;
    QString error;
    QVERIFY(planClusterTasks(setup, o, &run.tasks, &error));
    // Task 2 is in both jobs; the later one, 35, is the one jobOf reports.
    run.jobs << ClusterRun::Job{"31", {1, 2, 3}} << ClusterRun::Job{"35", {2}};
    const QString folder = m_dir.filePath("run folder");
    QVERIFY2(writeClusterRun(folder, setup, run, &error), qPrintable(error));
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    // The folder holds the script, the manifest run.json and one batch per task, and no other
    // file.
    QCOMPARE(names,
             QStringList({"qorm2-array.sh", "run.json", "task-1.bat", "task-2.bat", "task-3.bat"}));
    // The script is written executable, so it can be submitted as it is.
    QVERIFY(QFileInfo(folder + "/qorm2-array.sh").isExecutable());
    // A batch on disk equals clusterTaskBatch for its task with the total of 3.
    QCOMPARE(QString::fromUtf8(fileBytes(folder + "/task-2.bat")),
             clusterTaskBatch(setup, run.tasks[1], 3));
    ClusterRun back;
    // Reading the manifest restores the options and, for each task, its files, slices, tag and set
    // index.
    QVERIFY2(readClusterManifest(folder, &back, &error), qPrintable(error));
    QCOMPARE(back.workDir, run.workDir);
    QCOMPARE(back.qorm2, run.qorm2);
    QCOMPARE(back.slurmOptions, run.slurmOptions);
    QCOMPARE(back.throttle, 2);
    QCOMPARE(back.tasks.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(back.tasks[i].resultFiles, run.tasks[i].resultFiles);
        QCOMPARE(back.tasks[i].slices, run.tasks[i].slices);
        QCOMPARE(back.tasks[i].tag, run.tasks[i].tag);
        QCOMPARE(back.tasks[i].setIndex, i);
    }
    QCOMPARE(back.jobOf(1), QString("31"));
    QCOMPARE(back.jobOf(2), QString("35"));
    // A task in no job gives an empty id.
    QCOMPARE(back.jobOf(4), QString());
    // A second run never mixes with the first.
    QVERIFY(!writeClusterRun(folder, setup, run, &error));
    QVERIFY(error.contains("holds a run already"));
    // The series folder holds no manifest, so reading it fails.
    QVERIFY(!readClusterManifest(m_dir.filePath("std"), &back, &error));
}

void TestClusterSubmit::status()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ClusterRun run;
    // Six tasks, each with one slice and two result files; tasks 1 to 5 belong to job 50.
    for (int id = 1; id <= 6; ++id) {
        ClusterTask t;
        t.id = id;
        t.slices = {id};
        t.resultFiles << dir.filePath(QStringLiteral("r%1a.dat").arg(id))
                      << dir.filePath(QStringLiteral("r%1b.dat").arg(id));
        run.tasks << t;
    }
    run.jobs << ClusterRun::Job{"50", {1, 2, 3, 4, 5}};
    // 1: done. 2: one file missing. 3: running. 4: all files, but failed.
    // 5: gone without a record, files there. 6: never submitted.
    for (const char *name : {"r1a.dat", "r1b.dat", "r2a.dat", "r4a.dat", "r4b.dat", "r5a.dat",
                             "r5b.dat", "r6a.dat", "r6b.dat"})
        QVERIFY(writeFixtureFile(dir.filePath(name), "x\n"));
    QVERIFY(writeFixtureFile(dir.filePath("r2b.dat"), "")); // empty: no result
    // An exit record is "job code".
    QVERIFY(writeFixtureFile(dir.filePath("task-1.exit"), "50 0\n"));
    QVERIFY(writeFixtureFile(dir.filePath("task-2.exit"), "50 0\n"));
    QVERIFY(writeFixtureFile(dir.filePath("task-4.exit"), "50 4\n"));
    QVERIFY(writeFixtureFile(dir.filePath("task-5.exit"), "49 0\n")); // of an older job
    // A FIFO in place of a record is no record, and does not block.
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("task-6.exit")).constData(), 0600) == 0);
    // Live states per job and task, as from squeue: only task 3 of job 50 is running.
    const QHash<QString, QHash<int, QString>> live{{"50", {{3, "RUNNING"}}}};
    // The fourth argument holds ended states per job; none here.
    const QList<ClusterTaskStatus> s = clusterStatus(dir.path(), run, live, {});
    QCOMPARE(s.size(), 6);
    QCOMPARE(s[0].state, QString("COMPLETED"));
    // Task 2 exited 0, so its state is COMPLETED, yet its empty file counts as missing and only
    // one file as present.
    QCOMPARE(s[1].state, QString("COMPLETED"));
    QCOMPARE(s[1].present, 1);
    QCOMPARE(s[1].missing, QStringList{dir.filePath("r2b.dat")});
    QCOMPARE(s[2].state, QString("RUNNING"));
    QVERIFY(s[2].live);
    QCOMPARE(s[2].present, 0);
    QCOMPARE(s[3].state, QString("FAILED (exit 4)"));
    QVERIFY(s[3].failed);
    // Task 5's record is of job 49, not its job 50, so it counts as having none.
    QCOMPARE(s[4].state, QString("ENDED (no exit record)"));
    QCOMPARE(s[5].state, QString("NOT SUBMITTED"));
    // Task 6 is in no job, yet its files still count as present.
    QCOMPARE(s[5].present, 2);
    // Resubmission takes the tasks with a missing file, a failure or no record (2, 4, 5); running
    // task 3 and unsubmitted task 6 are left.
    QCOMPARE(clusterTasksToResubmit(s), QList<int>({2, 4, 5}));

    // SLURM's accounting, where there is one, outranks the record.
    const QHash<QString, QHash<int, QString>> ended{{"50", {{1, "TIMEOUT"}}}};
    QCOMPARE(clusterStatus(dir.path(), run, {}, ended)[0].state, QString("TIMEOUT"));
    const QString text = clusterStatusText(run, s);
    QVERIFY2(text.contains("missing: " + dir.filePath("r2b.dat")), qPrintable(text));
    // The 2 complete tasks are 1 and 6, the one with all files though never submitted; the 3
    // failed ones are 2, 4 and 5.
    QVERIFY2(text.endsWith("6 task(s): 2 complete, 1 queued or running, 3 failed or with results "
                           "missing\n"),
             qPrintable(text));
}

void TestClusterSubmit::headlessTasks_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // "code" is the program's exit code and "message" a text its output must hold; each damage
    // gives a code of its own.
    QTest::newRow("nothing wrong") << "none" << 0 << "";
    QTest::newRow("the set is gone from the directory")
        << "set gone" << 1 << "data_set_3_is_missing_from_the_directory";
    QTest::newRow("the set's images cannot be read")
        << "images empty" << 2 << "calculation(s) not started";
    QTest::newRow("the results cannot be written")
        << "folder a file" << 4 << "result file(s) not saved";
}

// The batch file of a task, run by the program: it ends by itself, and its
// exit code says whether its results were made.
void TestClusterSubmit::headlessTasks()
{
    QFETCH(QString, damage);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath("data");
    QVERIFY(QDir().mkpath(data));
    // The std series is copied so the damage stays in this test's folder; series() is called in
    // the loop but generates only once.
    for (const QString &f : QDir(series("std")).entryList(QDir::Files))
        QVERIFY(QFile::copy(series("std") + "/" + f, data + "/" + f));
    const QString out = dir.filePath("out");
    ClusterSetup setup;
    setup.parse(setupText("std", data, out));
    ClusterOptions o;
    o.workDir = dir.path();
    QList<ClusterTask> tasks;
    QString error;
    QVERIFY2(planClusterTasks(setup, o, &tasks, &error), qPrintable(error));
    // The third task works on set 3 (7_2keV), whose 40 images are the ones damaged below.
    const ClusterTask &task = tasks[2];
    QVERIFY(writeFixtureFile(dir.filePath("task.bat"), clusterTaskBatch(setup, task, 3).toUtf8()));
    // One thread, in the cfg form the job script writes.
    QVERIFY(writeFixtureFile(dir.filePath("task.cfg"), "ct_threads 1\n"));
    const QStringList set3 = QDir(data).entryList({"sample-7_2keV-*.img"}, QDir::Files);
    QCOMPARE(set3.size(), 40);
    // With set 3 removed, the batch's check after stepping takes the jump whose label names set 3.
    if (damage == "set gone")
        for (const QString &f : set3)
            QVERIFY(QFile::remove(data + "/" + f));
    if (damage == "images empty")
        for (const QString &f : set3)
            QVERIFY(QFile::resize(data + "/" + f, 0));
    // A file where the output folder should be leaves no place to save results.
    if (damage == "folder a file")
        QVERIFY(writeFixtureFile(out, "not a folder\n"));

    // The arguments the job script passes, with relative task files in the working folder; the run
    // may take up to 120 s.
    const ChildResult r =
        runChild(QORM2_BINARY, {"-nw", "-e", "-c", "task.cfg", "-b", "task.bat", "-x"},
                 headlessEnvironment(), dir.path(), 120000);
    // Only the last 3000 bytes go into failure messages.
    const QByteArray tail = r.output.right(3000);
    QVERIFY(r.started);
    QVERIFY2(!r.timedOut && r.exited, tail.constData());
    QVERIFY2(r.exitCode == code, qPrintable(QString("exit %1\n").arg(r.exitCode) + tail));
    QVERIFY2(r.output.contains(message.toUtf8()), tail.constData());
    int present = 0;
    for (const QString &f : task.resultFiles)
        present += QFileInfo(f).isFile() ? 1 : 0;
    QCOMPARE(task.resultFiles.size(), 16);
    // 8 slices with 2 files each make 16; a failed run leaves none of them.
    QCOMPARE(present, code == 0 ? 16 : 0);
    // The task writes its own set only.
    if (code == 0)
        QCOMPARE(filesUnder(out), relative(out, task.resultFiles));
}

// A set whose name holds a "." is named by its tag as the window names it
// ("7.2keV" saves as "7_2keV"): the files a task is expected to write are
// the files it writes.
void TestClusterSubmit::dottedSetNamesAsTheWindowNamesThem()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath("data");
    const QString dirs = series("dirs");
    const QStringList names{"7.1keV", "7.12keV", "7.2keV"};
    const QStringList subs = QDir(dirs).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The generator names the energy folders in eV, in energy order.
    QCOMPARE(subs, (QStringList{"7100", "7120", "7200"}));
    for (int i = 0; i < 3; ++i) {
        const QString to = data + "/" + names[i];
        QVERIFY(QDir().mkpath(to));
        for (const QString &f : QDir(dirs + "/" + subs[i]).entryList(QDir::Files))
            QVERIFY(QFile::copy(dirs + "/" + subs[i] + "/" + f, to + "/" + f));
    }
    // Files beside the energy folders are copied too, into the new data folder.
    for (const QString &f : QDir(dirs).entryList(QDir::Files))
        QVERIFY(QFile::copy(dirs + "/" + f, data + "/" + f));
    const QString out = dir.filePath("out");
    ClusterSetup setup;
    setup.parse(setupText("dirs", data, out));
    ClusterOptions o;
    o.workDir = dir.path();
    QList<ClusterTask> tasks;
    QString error;
    QVERIFY2(planClusterTasks(setup, o, &tasks, &error), qPrintable(error));
    QCOMPARE(tasks.size(), 3);
    QCOMPARE(tasks[0].tag, QString("7_12keV")); // "7.12keV" sorts before "7.1keV"
    QCOMPARE(tasks[2].tag, QString("7_2keV"));
    const ClusterTask &task = tasks[2];
    // Results go under 7_2keV with the dot replaced, and the run below must write exactly these
    // files.
    QVERIFY(task.resultFiles.first().startsWith(out + "/7_2keV/slice-7_2keV-"));
    QVERIFY(writeFixtureFile(dir.filePath("task.bat"), clusterTaskBatch(setup, task, 3).toUtf8()));
    QVERIFY(writeFixtureFile(dir.filePath("task.cfg"), "ct_threads 1\n"));
    const ChildResult r =
        runChild(QORM2_BINARY, {"-nw", "-e", "-c", "task.cfg", "-b", "task.bat", "-x"},
                 headlessEnvironment(), dir.path(), 120000);
    QVERIFY2(r.exited && r.exitCode == 0, r.output.right(3000).constData());
    QCOMPARE(filesUnder(out), relative(out, task.resultFiles));
}

// No GUI application is made here; the real program runs as a child process with
// headlessEnvironment().
QTEST_GUILESS_MAIN(TestClusterSubmit)
#include "tst_clustersubmit.moc"
