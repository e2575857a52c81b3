/*
 * Tests SelectDataDir, the panel that lists the data sets of a chosen folder in its SubDirs combo
 * box under three namings chosen by radio buttons: KVE standard file names, energy directories and
 * RX4 meta files. Fixture folders are built once in initTestCase, and each test makes its own
 * panel. A test calls selectDir and waits for newSets, because the listing may end after the call
 * returns. It then checks the entries, the current energy and tag, and what set() and the
 * navigation slots emit.
 */
#include "dataselect/selectdatadir.h"
#include "dataselect/selectdir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/widgettest.h"

namespace {
// Creates or truncates path as an empty file; qFatal ends the run if it cannot be opened.
void touch(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

// Texts of the SubDirs combo box in list order, the visible form of the set list.
QStringList entries(QWidget &w)
{
    auto *box = child<QComboBox>(w, "SubDirs");
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Chooses `dir` as the dialog would and waits for the list.
bool chooseDir(SelectDataDir &panel, const QString &dir)
{
    // The spy exists before selectDir, so a newSets emitted within the call is counted and no
    // waiting follows; otherwise it waits up to five seconds.
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    panel.selectDir(dir);
    return sets.count() > 0 || sets.wait(5000);
}
} // namespace

class TestSelectDataDir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void standardNaming();
    void energyDirectories();
    void energyDirectoryUnits_data();
    void energyDirectoryUnits();
    void tagNeverLeavesTheSaveFolder();
    void metaFile();
    void walkingTheList_data();
    void walkingTheList();
    void switchingKindRebuilds();
    void emptyDirectoryKeepsList();

private:
    QTemporaryDir m_dir;
    // Folders for the three namings: std holds KVE-named files, eng holds energy subfolders, and
    // meta holds a meta file with its .his images.
    QString m_std, m_eng, m_meta;
};

void TestSelectDataDir::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir root(m_dir.path());
    m_std = root.filePath("std");
    m_eng = root.filePath("eng");
    m_meta = root.filePath("meta");
    for (const QString &d : {m_std, m_eng, m_meta})
        QVERIFY(QDir().mkpath(d));
    // Sample A at 7.112 keV (two files) and 7.12 keV, and sample B at 7.2 keV; the .his file does
    // not match the default *.img pattern.
    for (const char *name : {"A-7_112keV-001.img", "A-7_112keV-002.img", "A-7_120keV-001.img",
                             "B-7_2keV-001.img", "A-7_112keV-001.his"})
        touch(QDir(m_std).filePath(name));
    for (const char *sub : {"7000", "7100", "10000", ".hidden"})
        QVERIFY(QDir(m_eng).mkpath(sub));
    touch(QDir(m_eng).filePath("9000")); // a file, not a set
    QFile meta(QDir(m_meta).filePath("scan.run.txt"));
    QVERIFY(meta.open(QIODevice::WriteOnly));
    // After a header line, each line gives an entry number, an energy in keV and a letter; entry 2
    // gets no image files below.
    meta.write("F header of the scan\n1 7.100 a\n2 7.110 b\n3 7.120 c\n");
    meta.close();
    for (const char *name : {"scan_1.his", "scan_1_I0.his", "scan_3.his", "scan_3_I0.his"})
        touch(QDir(m_meta).filePath(name));
}

void TestSelectDataDir::standardNaming()
{
    SelectDataDir panel;
    QVERIFY(child<QRadioButton>(panel, "isKVEStd_")->isChecked());
    QCOMPARE(child<QLineEdit>(panel, "Pattern")->text(), QStringLiteral("*.img"));
    QCOMPARE(child<QPushButton>(*child<SelectDir>(panel, "SelDir"), "Select")->text(),
             QStringLiteral("Sel. Data Dir."));
    QVERIFY(chooseDir(panel, m_std));
    // The repeated sample name becomes blanks of its length.
    QCOMPARE(entries(panel),
             (QStringList{"1 : A (7.112[keV], 2)", "2 :   (7.12[keV], 1)", "3 : B (7.2[keV], 1)"}));
    // Energies come out in eV: 7_112keV reads as 7.112 keV, which is 7112 eV.
    QCOMPARE(panel.currentEnergy(), 7112.0);
    QCOMPARE(panel.currentTag(), QStringLiteral("7_112keV"));

    QSignalSpy files(&panel, &SelectDataDir::selectedFileInfoList);
    child<QPushButton>(panel, "Set")->click();
    QCOMPARE(files.count(), 1);
    // The outer first() is the first emission and the inner one its first argument.
    const auto set = files.first().first().value<QFileInfoList>();
    QCOMPARE(set.size(), 2);
    QCOMPARE(set.at(1).fileName(), QStringLiteral("A-7_112keV-002.img"));

    // Next only moves the current entry to A at 7.12 keV.
    child<QPushButton>(panel, "Next")->click();
    QCOMPARE(panel.currentEnergy(), 7120.0);
    QCOMPARE(panel.currentTag(), QStringLiteral("7_120keV"));
    QVERIFY(files.count() == 1); // "Next" announces nothing

    // Two wildcards are one pattern with a blank here: nothing matches, and
    // the list stays.
    panel.setPattern("*.img *.his");
    // Choosing the same folder again lists it anew with the new pattern, and newSets still comes.
    QVERIFY(chooseDir(panel, m_std));
    QCOMPARE(entries(panel).size(), 3);
}

void TestSelectDataDir::energyDirectories()
{
    SelectDataDir panel;
    // Two blanks between the wildcards; in this kind, set() hands them back as two patterns.
    panel.setPattern("*.img  *.his");
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    panel.setIsEngDirs(true);
    QVERIFY(sets.wait(5000)); // switching the kind lists again
    QVERIFY(chooseDir(panel, m_eng));
    // Plain character order; hidden directories and files are no sets.
    QCOMPARE(entries(panel), (QStringList{"1 : 10000", "2 : 7000", "3 : 7100"}));
    // Moves from entry 0, 10000, to entry 1, 7000, and reports that a next entry existed.
    QVERIFY(panel.toNextIndex());
    QCOMPARE(panel.currentEnergy(), 7000.0);
    QCOMPARE(panel.currentTag(), QStringLiteral("7000"));
    QSignalSpy selected(&panel, &SelectDataDir::selected);
    panel.set();
    QCOMPARE(selected.count(), 1);
    // cleanPath keeps the comparison free of doubled or trailing separators in the emitted path.
    QCOMPARE(QDir::cleanPath(selected.first().at(0).toString()), QDir(m_eng).filePath("7000"));
    QCOMPARE(selected.first().at(1).toStringList(), (QStringList{"*.img", "*.his"}));
}

void TestSelectDataDir::energyDirectoryUnits_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<double>("eV");
    QTest::addColumn<QString>("tag");
    // A bare number is read as eV, with an underscore as the decimal point: 7112_5 is 7112.5 eV.
    QTest::newRow("eV number") << "7112" << 7112.0 << "7112";
    QTest::newRow("eV number with underscore") << "7112_5" << 7112.5 << "7112_5";
    QTest::newRow("keV") << "7_100keV" << 7100.0 << "7_100keV";
    // The keV unit is read in any case: 7_14KEV is 7.14 keV, 7140 eV.
    QTest::newRow("keV in capitals") << "7_14KEV" << 7140.0 << "7_14KEV";
    QTest::newRow("eV unit") << "7120eV" << 7120.0 << "7120eV";
    // No number gives energy 0 and keeps the name as the tag.
    QTest::newRow("no number") << "dark" << 0.0 << "dark";
    // The tag writes the dot as an underscore.
    QTest::newRow("dot as decimal point") << "7.2keV" << 7200.0 << "7_2keV";
}

// A folder named like the files' energy field is read in its own unit, so
// the I0 of the right energy is chosen for it.
void TestSelectDataDir::energyDirectoryUnits()
{
    QFETCH(QString, folder);
    QFETCH(double, eV);
    QFETCH(QString, tag);
    // A folder of its own per row, so the panel lists exactly one entry.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(folder));
    SelectDataDir panel;
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    panel.setIsEngDirs(true);
    QVERIFY(sets.wait(5000));
    QVERIFY(chooseDir(panel, dir.path()));
    QCOMPARE(entries(panel), QStringList{"1 : " + folder});
    QCOMPARE(panel.currentEnergy(), eV);
    QCOMPARE(panel.currentTag(), tag);
}

// The KVE naming takes the energy field of "s-..-0001.img" as "..": its
// results' folder stays inside the save folder.
void TestSelectDataDir::tagNeverLeavesTheSaveFolder()
{
    QTemporaryDir dir;
    touch(QDir(dir.path()).filePath("s-..-0001.img"));
    SelectDataDir panel;
    QVERIFY(chooseDir(panel, dir.path()));
    QCOMPARE(panel.count(), 1);
    // Each dot becomes an underscore, so the tag cannot name the parent folder.
    QCOMPARE(panel.currentTag(), QStringLiteral("__"));
}

void TestSelectDataDir::metaFile()
{
    SelectDataDir panel;
    panel.setIsRX4Std(true);
    // QTRY_VERIFY gives the event loop time to show the meta file frame after the kind changes.
    QTRY_VERIFY(child<QFrame>(panel, "SelRX4MetaFileFrame")->isVisibleTo(&panel));
    QVERIFY(chooseDir(panel, m_meta));
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    // The slot is called directly, as a chosen file would; newSets comes within the call, so no
    // wait follows.
    panel.rx4MetaFileSelected(QDir(m_meta).filePath("scan.run.txt"));
    QCOMPARE(sets.count(), 1);
    // The argument is the number of sets: two of the three meta entries have images.
    QCOMPARE(sets.first().first().toInt(), 2);
    QCOMPARE(child<QLineEdit>(panel, "RX4MetaFile")->text(), QDir(m_meta).filePath("scan.run.txt"));
    // Entry 2 has no image and is dropped; two entries take one digit.
    QCOMPARE(entries(panel), (QStringList{"1 : scan_1.his (7100eV), scan_1_I0.his",
                                          "2 : scan_3.his (7120eV), scan_3_I0.his"}));
    QCOMPARE(panel.currentEnergy(), 7100.0);
    // The tag is built from the eV value: 7100 eV becomes 7_100KeV.
    QCOMPARE(panel.currentTag(), QStringLiteral("7_100KeV"));

    QSignalSpy his(&panel, &SelectDataDir::selectedHis);
    QVERIFY(panel.toNextIndex());
    panel.set();
    QCOMPARE(his.count(), 1);
    const auto item = his.first().first().value<Rx4MetaItem>();
    QCOMPARE(item.number, 3);
    QCOMPARE(item.imagePath, QDir(m_meta).filePath("scan_3.his"));
    QCOMPARE(item.i0Path, QDir(m_meta).filePath("scan_3_I0.his"));
}

void TestSelectDataDir::walkingTheList_data()
{
    QTest::addColumn<int>("current"); // -1: setFirstSet, else setNextSet from this entry
    QTest::addColumn<int>("argument");
    // Expected currentIndex after the call.
    QTest::addColumn<int>("after");
    // true: one selectedFileInfoList and no noMoreSets; false: the reverse.
    QTest::addColumn<bool>("announced");
    // From entry 0 with limit 3, it moves to entry 1 and announces that set.
    QTest::newRow("next below the last asked for") << 0 << 3 << 1 << true;
    // Already at the limit, it stays and reports noMoreSets.
    QTest::newRow("next at the last asked for") << 3 << 3 << 3 << false;
    // At the last of five entries nothing follows, whatever the limit.
    QTest::newRow("next at the end of the list") << 4 << 9 << 4 << false;
    QTest::newRow("first -1") << -1 << -1 << -1 << false;
    QTest::newRow("first 2") << -1 << 2 << 2 << true;
    // Five entries run from 0 to 4, so 5 selects nothing and the index becomes -1.
    QTest::newRow("first past the end") << -1 << 5 << -1 << false;
}

void TestSelectDataDir::walkingTheList()
{
    QFETCH(int, current);
    QFETCH(int, argument);
    QFETCH(int, after);
    QFETCH(bool, announced);
    QTemporaryDir five;
    for (int i = 0; i < 5; ++i)
        touch(QDir(five.path()).filePath(QStringLiteral("S-%1keV-001.img").arg(1 + i)));
    SelectDataDir panel;
    QVERIFY(chooseDir(panel, five.path()));
    QCOMPARE(panel.count(), 5);
    QSignalSpy files(&panel, &SelectDataDir::selectedFileInfoList);
    QSignalSpy none(&panel, &SelectDataDir::noMoreSets);
    if (current < 0) {
        panel.setFirstSet(argument);
    } else {
        // Sets the current entry through the combo box, as a user pick would.
        child<QComboBox>(panel, "SubDirs")->setCurrentIndex(current);
        panel.setNextSet(argument);
    }
    QCOMPARE(panel.currentIndex(), after);
    QCOMPARE(files.count(), announced ? 1 : 0);
    QCOMPARE(none.count(), announced ? 0 : 1);
    if (announced)
        QCOMPARE(files.first().first().value<QFileInfoList>().first().fileName(),
                 QStringLiteral("S-%1keV-001.img").arg(1 + after));
}

void TestSelectDataDir::switchingKindRebuilds()
{
    SelectDataDir panel;
    QVERIFY(chooseDir(panel, m_eng)); // no *.img here: the empty list stays
    QCOMPARE(panel.count(), 0);
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    // Clicking the radio button changes the kind and lists the same folder again.
    child<QRadioButton>(panel, "isEngDirs_")->click();
    QVERIFY(sets.wait(5000));
    // 7000, 7100 and 10000; the hidden folder and the file 9000 are not counted.
    QCOMPARE(panel.count(), 3);
    QVERIFY(!child<QFrame>(panel, "SelRX4MetaFileFrame")->isVisibleTo(&panel));
    // A listing still running when the kind changes is not shown after.
    child<QRadioButton>(panel, "isKVEStd_")->click();
    child<QRadioButton>(panel, "isRX4Std_")->click();
    // Gives an outdated listing time to end; no listing running and the frame shown mean the last
    // click won.
    QTest::qWait(200);
    QVERIFY(!panel.isListing());
    QVERIFY(child<QFrame>(panel, "SelRX4MetaFileFrame")->isVisibleTo(&panel));
    // No meta file chosen: the directories stay listed, and "Set" has no
    // meta entry to announce.
    QCOMPARE(entries(panel).first(), QStringLiteral("1 : 10000"));
    QSignalSpy none(&panel, &SelectDataDir::noMoreSets);
    panel.set();
    // With no meta entry, set() reports noMoreSets once.
    QCOMPARE(none.count(), 1);
}

void TestSelectDataDir::emptyDirectoryKeepsList()
{
    SelectDataDir panel;
    QVERIFY(chooseDir(panel, m_std));
    QCOMPARE(panel.count(), 3);
    QTemporaryDir empty;
    QSignalSpy sets(&panel, &SelectDataDir::newSets);
    panel.selectDir(empty.path());
    QVERIFY(sets.wait(5000));
    // An empty folder still brings newSets, carrying the old count of 3, and the current entry
    // stays.
    QCOMPARE(sets.first().first().toInt(), 3);
    QCOMPARE(panel.currentTag(), QStringLiteral("7_112keV"));
}

QTEST_MAIN(TestSelectDataDir)
#include "tst_selectdatadir.moc"
