/*
 * Runs the program as a headless child process from generated batch files and checks its
 * reconstructed slices against true slices written by the data generator. seriesInEveryLayout
 * writes a synthetic three-energy series with generateCtData in one of three layouts. It then
 * writes a batch script that loops set by set with seq_exec_set, calc_exec and seq_exec_next.
 * sequentialRunByCommand builds a keV-named series with makeKevSeries and runs it with a single
 * seq_exec_calc while a FloodingViewer listens on the port named in a config file. Both tests
 * compare the output sub-folders with the expected tags, then read slice 3 of each energy through
 * readCtData and compareWithTruth.
 */
#include "tools/ctdatagen.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/floodingviewer.h"
#include "tests/headless.h"
#include "tests/kevseries.h"
#include "tests/truthslice.h"

namespace {
// Slice 3 of every energy against its own true slice.
void checkSlices(const QString &out, const KevSeries &s, const QStringList &tags,
                 const QByteArray &err)
{
    // Each tag must be both the output sub-folder name and the name in the truth file, since the
    // same string builds both paths.
    for (const QString &tag : tags) {
        // The tag fills both %1 places, so tag 7_1keV gives 7_1keV/slice-7_1keV-00003.dat.
        const QString file = QDir(out).filePath(QStringLiteral("%1/slice-%1-00003.dat").arg(tag));
        QHash<QPair<int, int>, double> values;
        double endX = -1;
        // The program's stderr is appended so that a missing or unreadable slice shows what the
        // run logged.
        QVERIFY2(readCtData(file, values, endX), qPrintable(file + "\n" + err));
        const auto truth =
            readTruthSlice(QDir(s.gen.outDir).filePath("truth-" + tag + "-00003.txt"));
        const TruthComparison c = compareWithTruth(values, truth);
        // More than a quarter of truth.size() squared must have been compared; a truth of 64 needs
        // more than 1024 points, so a slice that is mostly empty fails even if its few matched
        // points agree.
        QVERIFY(c.compared > truth.size() * truth.size() / 4);
        // The message names the tag and its error so a failing energy can be told apart from the
        // others.
        QVERIFY2(c.relativeError < 0.1,
                 qPrintable(QStringLiteral("%1: %2").arg(tag).arg(c.relativeError)));
    }
}
} // namespace

// Energy series reconstructed from the data-directory panel by a batch
// file, one energy after the other, as a headless process.
class TestBodyDataSets : public QObject
{
    Q_OBJECT

private slots:
    // Every row of seriesInEveryLayout writes its inputs, outputs and batch file beneath m_dir, so
    // a failed creation would break them all.
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void seriesInEveryLayout_data();
    void seriesInEveryLayout();
    void sequentialRunByCommand_data();
    void sequentialRunByCommand();

private:
    // Shared by all rows, which keep apart by using their layout name as a prefix; QTemporaryDir
    // removes it when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestBodyDataSets::seriesInEveryLayout_data()
{
    QTest::addColumn<QString>("layout");
    // The %1 in these lines is filled later together with the rest of the script, with the
    // generator's output directory.
    QTest::addColumn<QString>("selection"); // lines choosing the kind and the sets
    QTest::addColumn<QStringList>("tags");
    // Tags are the sub-folders the run must create, listed in the order of energiesKeV so they
    // pair by index with the truth names.
    QTest::newRow("standard naming")
        << "std"
        << "add_inf_KVE_standard 1\nseq_exec_file_pattern sample-*.img\n"
           "seq_exec_select_i0 %1 I0-*.img\n"
        << QStringList{"7_1keV", "7_12keV", "7_2keV"};
    // Only this row sets o.energyDirs; its expected folders are 7100, 7120 and 7200.
    QTest::newRow("energy directories")
        << "dirs"
        << "add_inf_Eng_Dirs 1\nseq_exec_file_pattern *.img\nseq_exec_select_i0 %1 I0-*.img\n"
        << QStringList{"7100", "7120", "7200"};
    // The I0 image comes with each entry of the meta file.
    QTest::newRow("meta file") << "meta"
                               << "add_inf_RX4_standard 1\nseq_exec_meta_file %1/scan.txt\n"
                               << QStringList{"7_1KeV", "7_12KeV", "7_2KeV"};
}

void TestBodyDataSets::seriesInEveryLayout()
{
    QFETCH(QString, layout);
    QFETCH(QString, selection);
    QFETCH(QStringList, tags);

    // The series is 64 pixels wide and 6 high with 120 projections, small enough for the
    // two-minute process limit below.
    CtGenOptions o;
    o.outDir = m_dir.filePath(layout);
    o.width = 64;
    o.height = 6;
    o.projections = 120;
    o.axisVertical = true;
    o.corOffset = 0.5; // the axis where a load puts the CoR, width / 2
    // The edge at 7.11 keV lies between the first and second energies, 7.1 and 7.12.
    o.energiesKeV = {7.1, 7.12, 7.2};
    o.edgeKeV = 7.11;
    // Each energy has its own beam: only its own I0 image normalises it.
    o.i0Drift = 0.5;
    // Only the "dirs" row writes one folder per energy; the "meta" row also writes a meta file
    // named scan, which its selection reads as %1/scan.txt.
    o.energyDirs = layout == "dirs";
    if (layout == "meta")
        o.metaName = "scan";
    // Only slice 3 gets a truth file, and it is the only slice the checks read.
    o.truthSlices = {3};
    o.threads = 1;
    QString error;
    // A failed generation stops the row with the generator's own message.
    QVERIFY2(generateCtData(o, &error), qPrintable(error));

    // Output goes to a sibling directory, <layout>-out, so the folder check below sees only what
    // the run wrote.
    const QString out = m_dir.filePath(layout + "-out");
    // After seq_exec_next, ":ifng :goto done" leaves the loop and ":goto top" otherwise starts the
    // next set with seq_exec_set and calc_exec. The row's selection lines go before the fixed
    // tail.
    const QString lines = QStringLiteral("ct_rot_ax_is_v 1\n"
                                         "bg_load %1/BG-0001.img\n")
                          + selection
                          + QStringLiteral("seq_exec_dir %1\n"
                                           "calc_ct2 1\n"
                                           "auto_save_data 1\n"
                                           "auto_save_data_path %2\n"
                                           "auto_save_data_name slice\n"
                                           "auto_save_in_sub_folders 1\n"
                                           "auto_save_in_sub_folders_of_energy 1\n"
                                           "auto_save_in_sub_folders_of_slice 0\n"
                                           "auto_save_data_offset 0\n"
                                           "top\n"
                                           "seq_exec_set\n"
                                           "calc_exec\n"
                                           "seq_exec_next\n"
                                           ":ifng :goto done\n"
                                           ":goto top\n"
                                           "done\n"
                                           "quit\n");
    QFile batch(m_dir.filePath(layout + ".bat"));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    // The selection was concatenated before arg, so its %1 becomes the generator's directory just
    // like bg_load's; %2 becomes the output directory.
    batch.write(lines.arg(o.outDir, out).toUtf8());
    batch.close();
    QProcess proc;
    proc.setProcessEnvironment(headlessEnvironment());
    proc.setWorkingDirectory(m_dir.path());
    proc.start(QORM2_BINARY, {"-nw", "-b", batch.fileName(), "-x"});
    // The whole run must end within 120 s.
    QVERIFY(proc.waitForFinished(120000));
    const QByteArray err = proc.readAllStandardError();
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    // A nonzero exit fails with the child's stderr as the message.
    QVERIFY2(proc.exitCode() == 0, err.constData());

    // One sub-folder per energy, named by its tag, and nothing else.
    QStringList folders = tags;
    // The listing is sorted by name, so the expected tags are sorted too: 7_1keV, 7_12keV, 7_2keV
    // become 7_12keV, 7_1keV, 7_2keV because '2' sorts before 'k'.
    folders.sort();
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), folders);
    // Truth files always carry the generator's keV names, whatever the layout calls the folders,
    // so fields[e] pairs with tags[e] by index.
    const QStringList fields{"7_1keV", "7_12keV", "7_2keV"};
    for (int e = 0; e < tags.size(); ++e) {
        const QString file =
            QDir(out).filePath(QStringLiteral("%1/slice-%1-00003.dat").arg(tags[e]));
        QHash<QPair<int, int>, double> values;
        double endX = -1;
        QVERIFY2(readCtData(file, values, endX), qPrintable(file + "\n" + err));
        const auto truth =
            readTruthSlice(QDir(o.outDir).filePath("truth-" + fields[e] + "-00003.txt"));
        // This is the same check as checkSlices, except that the truth name comes from fields
        // rather than from the tag.
        const TruthComparison c = compareWithTruth(values, truth);
        QVERIFY(c.compared > truth.size() * truth.size() / 4);
        QVERIFY2(c.relativeError < 0.1,
                 qPrintable(QStringLiteral("%1: %2").arg(tags[e]).arg(c.relativeError)));
    }
}

void TestBodyDataSets::sequentialRunByCommand_data()
{
    QTest::addColumn<QByteArray>("flood"); // what the viewer sends without pause
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("tags"); // the folders with results
    // The expected exit code of the run: nonzero for the rows that include the empty set, 0 for
    // the row that leaves it out.
    QTest::addColumn<int>("exitCode");
    // The list: 7_12keV, 7_16keV (no projections), 7_1keV, 7_2keV.
    QTest::newRow("all sets, viewer busy without end")
        << QByteArray("ISBUSY 1\n") << "" << QStringList{"7_12keV", "7_1keV", "7_2keV"} << 8;
    // Same run as the row above, but the viewer sends non-text bytes; the results and the exit
    // code must not change.
    QTest::newRow("all sets, viewer sends garbage")
        << QByteArray("\x01\xfe garbage %1 \xff\n") << ""
        << QStringList{"7_12keV", "7_1keV", "7_2keV"} << 8;
    // Sets count from 1 in the listed order, so "3 4" takes 7_1keV and 7_2keV and skips set 2,
    // 7_16keV, which has no projections.
    QTest::newRow("sets 3 to 4") << QByteArray("ISBUSY 1\n") << "3 4"
                                 << QStringList{"7_1keV", "7_2keV"} << 0;
}

// "seq_exec_calc" runs the sets of a series in folders named in keV, each
// normalised by the I0 image of its own energy, while a viewer floods the
// link; the folder without projections is named, has no results and fails
// the run.
void TestBodyDataSets::sequentialRunByCommand()
{
    QFETCH(QByteArray, flood);
    QFETCH(QString, range);
    QFETCH(QStringList, tags);
    QFETCH(int, exitCode);

    // Each row gets its own root directory, removed when the row ends.
    QTemporaryDir root;
    KevSeries s;
    QString error;
    QVERIFY2(makeKevSeries(root.path(), s, &error), qPrintable(error));
    // The range and the tags of the data rows depend on this exact folder order.
    QCOMPARE(s.folders, (QStringList{"7_12keV", "7_16keV", "7_1keV", "7_2keV"}));
    // The viewer must exist before the config is written, since its port goes into the config.
    FloodingViewer viewer(flood);

    const QString out = root.filePath("out");
    QFile config(root.filePath("config.cfg"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("2dSpekla 127.0.0.1 %1\n").arg(viewer.port()).toUtf8());
    config.close();
    const QString lines = QStringLiteral("ct_rot_ax_is_v 1\n"
                                         "bg_load %1/BG-0001.img\n"
                                         "add_inf_Eng_Dirs 1\n"
                                         "seq_exec_file_pattern sample-*.img\n"
                                         "seq_exec_select_i0 %2 I0-*.img\n"
                                         "seq_exec_dir %3\n"
                                         "calc_ct2 1\n"
                                         "auto_save_data 1\n"
                                         "auto_save_data_path %4\n"
                                         "auto_save_data_name slice\n"
                                         "auto_save_in_sub_folders 1\n"
                                         "auto_save_in_sub_folders_of_energy 1\n"
                                         "auto_save_in_sub_folders_of_slice 0\n"
                                         "auto_save_data_offset 0\n"
                                         "seq_exec_calc %5\n"
                                         ":ifng :echo the run had a failed set\n"
                                         ":ifok :echo every set of the run loaded\n"
                                         "quit\n")
                              .arg(s.gen.outDir, s.i0Dir, s.dataDir, out, range);
    QFile batch(root.filePath("run.bat"));
    QVERIFY(batch.open(QIODevice::WriteOnly));
    batch.write(lines.toUtf8());
    batch.close();

    QProcess proc;
    proc.setProcessEnvironment(headlessEnvironment());
    proc.setWorkingDirectory(root.path());
    // The spy is attached before start, so a quick finish is not missed.
    QSignalSpy ended(&proc, &QProcess::finished);
    proc.start(QORM2_BINARY, {"-nw", "-e", "-c", config.fileName(), "-b", batch.fileName(), "-x"});
    // The viewer floods from this thread: the wait runs its event loop.
    QVERIFY(ended.wait(120000));
    const QByteArray err = proc.readAllStandardError();
    // Without a connection the flood would have tested nothing.
    QVERIFY2(viewer.connected(), err.constData());
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    // Only the last 3000 bytes of stderr are shown, to keep the failure message readable.
    QVERIFY2(proc.exitCode() == exitCode, err.right(3000).constData());
    // The :ifng/:ifok lines echo into stderr, and which of them appears must agree with the
    // expected exit code.
    QVERIFY2(err.contains(exitCode ? "the run had a failed set" : "every set of the run loaded"),
             err.right(3000).constData());
    // On failure the log must name the empty set by its number and folder.
    if (exitCode)
        QVERIFY2(err.contains("Set 2 (7_16keV) of the sequential run loaded no image"),
                 err.right(3000).constData());

    // The tags are given already in name order; 7_16keV is absent because it produced no results.
    QCOMPARE(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), tags);
    // Each result folder's slice 3 is checked against its truth slice.
    checkSlices(out, s, tags, err);
    // The "rec:" log stays short however much the viewer sends.
    QVERIFY2(err.count("rec:") < 2000, qPrintable(QString::number(err.count("rec:"))));
}

// A GUI-less main is enough here, since only the child process shows any interface.
QTEST_GUILESS_MAIN(TestBodyDataSets)
#include "tst_bodydatasets.moc"
