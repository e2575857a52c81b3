/*
 * Tests how the data selection finds image series in a directory and describes them. File names of
 * the form name-energy-serial are listed by wildcard and grouped by prefix into CtFileSet objects
 * whose entry texts feed the selection list; energy directories are listed as sorted subdirectory
 * names; an RX4 meta file names numbered entries whose image and I0 files are looked up in the
 * meta and data directories. DataSetLister runs these listings on a worker and reports back in
 * order, and the three DataSeries layouts must answer tag, energy and image file alike. Files are
 * made in temporary directories, and some tests bypass Qt to make FIFOs and names that are not
 * UTF-8.
 */
#include "dataselect/ctfileset.h"
#include "dataselect/dataseries.h"
#include "dataselect/datasetlister.h"
#include "dataselect/rx4metafile.h"
#include "tests/fixturefile.h"
#include "tests/numeric.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <memory>

namespace {

// Creates the file, or empties an existing one, and succeeds only when every byte of content is
// written; with no content it just leaves an empty file.
bool touch(const QString &path, const QByteArray &content = QByteArray())
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// Bare file names in list order, so a check does not depend on the temporary directory's path.
QStringList fileNames(const QFileInfoList &files)
{
    QStringList names;
    for (const QFileInfo &f : files)
        names << f.fileName();
    return names;
}

// Infos for a directory that does not exist, so grouping and entry texts can be checked on names
// alone, with no files on disk.
QFileInfoList infos(const QStringList &names)
{
    QFileInfoList list;
    for (const QString &n : names)
        list << QFileInfo(QStringLiteral("/nowhere/") + n);
    return list;
}

// Owns the sets as the panel does.
struct Sets
{
    // One CtFileSet per group, in the groups' order, each handed owner.
    explicit Sets(const QList<QFileInfoList> &groups)
    {
        for (const QFileInfoList &g : groups)
            list << new CtFileSet(g, &owner);
    }
    QObject owner;
    QList<CtFileSet *> list;
};

} // namespace

class TestDataSets : public QObject
{
    Q_OBJECT

private slots:
    void energySeries();
    void namesWithoutDash_data();
    void namesWithoutDash();
    void matchingFiles();
    void grouping_data();
    void grouping();
    void entryTexts_data();
    void entryTexts();
    void subDirs();
    void namesNotUtf8Told();

    void digitWidth_data();
    void digitWidth();
    void metaFile();
    void metaDroppedEntries_data();
    void metaDroppedEntries();
    void metaWidthOfHeldEntries();
    void metaTwelveEntries();
    void metaNumberColumn_data();
    void metaNumberColumn();
    void metaBaseName_data();
    void metaBaseName();
    void metaLongLineSkipped();
    void metaRefused_data();
    void metaRefused();
    void metaEmptyDataDirIsNone();

    void listerDeliversNewestOnly();
    void listerSubDirs();
    void listerDestroyedWhileListing();
    void seriesOfEachLayout_data();
    void seriesOfEachLayout();
};

// The .his file is left out by the wildcard. The two 7_112keV images make one set, the 7_120keV
// image another; the second entry shows a blank in place of the name because it repeats "A" from
// the line above.
void TestDataSets::energySeries()
{
    QTemporaryDir dir;
    for (const char *name :
         {"A-7_112keV-001.img", "A-7_112keV-002.img", "A-7_120keV-001.img", "A-7_120keV-001.his"})
        QVERIFY(touch(dir.filePath(name)));
    const QFileInfoList files = listMatchingFiles(dir.path(), "*.img");
    QCOMPARE(fileNames(files),
             (QStringList{"A-7_112keV-001.img", "A-7_112keV-002.img", "A-7_120keV-001.img"}));
    Sets sets(groupByPrefix(files));
    QCOMPARE(sets.list.size(), 2);
    QCOMPARE(fileSetEntryTexts(sets.list),
             (QStringList{"1 : A (7.112[keV], 2)", "2 :   (7.12[keV], 1)"}));

    const CtFileSet &first = *sets.list[0];
    QCOMPARE(first.firstFileName, "A-7_112keV-001.img");
    QCOMPARE(first.prefix, "A-7_112keV");
    QCOMPARE(first.name, "A");
    QCOMPARE(first.energyText, "7_112keV");
    QCOMPARE(first.unit, "keV");
    // The underscore reads as a decimal point and keV multiplies by 1000, so 7_112keV is 7.112 ×
    // 1000 = 7112 eV.
    QCOMPARE(first.unitFactor, 1000.0);
    QCOMPARE(first.energyEv(), 7112.0);
    QCOMPARE(fileNames(first.files), (QStringList{"A-7_112keV-001.img", "A-7_112keV-002.img"}));
    // The set keeps full paths into the real directory, not just names.
    QCOMPARE(first.files.first().absoluteFilePath(), dir.filePath("A-7_112keV-001.img"));
    QCOMPARE(sets.list[1]->energyText, "7_120keV");
    QCOMPARE(sets.list[1]->energyEv(), 7120.0);
}

// Without a dash the whole file name is the prefix, the name and the energy text. The energy is
// the leading number, underscore read as a point, and whatever follows is the unit, with a factor
// of 1 since it is not a known unit; "scan.img" has no leading number, so 0.
void TestDataSets::namesWithoutDash_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("energy");
    QTest::addColumn<QString>("unit");
    QTest::newRow("no digit") << "scan.img" << 0.0 << "scan.img";
    QTest::newRow("number") << "12.img" << 12.0 << ".img";
    QTest::newRow("underscore as point") << "7_5keV.img" << 7.5 << "keV.img";
}

void TestDataSets::namesWithoutDash()
{
    QFETCH(QString, file);
    QFETCH(double, energy);
    QFETCH(QString, unit);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(file)));
    QVERIFY(touch(dir.filePath("other.img")));
    Sets sets(groupByPrefix(listMatchingFiles(dir.path(), "*.img")));
    // Each name without "-" is a set of its own.
    QCOMPARE(sets.list.size(), 2);
    // Which set comes first depends on name order, so the one under test is picked by its file
    // name.
    const CtFileSet *set = sets.list[0]->firstFileName == file ? sets.list[0] : sets.list[1];
    QCOMPARE(set->firstFileName, file);
    QCOMPARE(set->prefix, file);
    QCOMPARE(set->name, file);
    QCOMPARE(set->energyText, file);
    QCOMPARE(set->energyValue, energy);
    QCOMPARE(set->unit, unit);
    QCOMPARE(set->unitFactor, 1.0);
    QCOMPARE(set->files.size(), 1);
}

void TestDataSets::matchingFiles()
{
    QTemporaryDir dir;
    for (const char *name :
         {"b-7keV-1.img", "B-7keV-1.img", "a.his", "c.IMG", ".h-7keV-1.img", "x.img y.his"})
        QVERIFY(touch(dir.filePath(name)));
    QVERIFY(QDir(dir.path()).mkdir("d.img"));
    // A FIFO and a directory both match "*.img" but are not plain files.
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath("f.img")).constData(), 0600), 0);

    // Plain files only, case-sensitive in match and order.
    QCOMPARE(fileNames(listMatchingFiles(dir.path(), "*.img")),
             (QStringList{"B-7keV-1.img", "b-7keV-1.img"}));
    // Two wildcards with a blank are one wildcard holding a blank.
    QCOMPARE(fileNames(listMatchingFiles(dir.path(), "*.img *.his")), QStringList{"x.img y.his"});
    // A semicolon does not separate wildcards either; it is part of the one wildcard, which no
    // file matches.
    QCOMPARE(fileNames(listMatchingFiles(dir.path(), "*.img;*.his")), QStringList());
    // A directory that does not exist gives nothing, as does an empty path, which is not taken as
    // the current directory.
    QCOMPARE(listMatchingFiles(dir.filePath("none"), "*").size(), 0);
    QCOMPARE(listMatchingFiles(QString(), "*").size(), 0);
}

void TestDataSets::grouping_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("empty") << QStringList() << QList<int>();
    QTest::newRow("one series") << QStringList{"s-7keV-1.img", "s-7keV-2.img", "s-7keV-3.img"}
                                << QList<int>{3};
    QTest::newRow("two energies") << QStringList{"s-7keV-1.img", "s-7keV-2.img", "s-8keV-1.img"}
                                  << QList<int>{2, 1};
    // Only neighbours join: the third file does not go back to the first set.
    QTest::newRow("not consecutive") << QStringList{"x-1", "y-1", "x-2"} << QList<int>{1, 1, 1};
    // The prefix is compared whole, not as a beginning.
    QTest::newRow("longer prefix")
        << QStringList{"s-7-1", "s-7x-1", "s-7-2"} << QList<int>{1, 1, 1};
    // Two equal names without a dash have equal prefixes and are neighbours, so they join.
    QTest::newRow("no dash, same name") << QStringList{"scan.img", "scan.img"} << QList<int>{2};
}

void TestDataSets::grouping()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, sizes);
    const QList<QFileInfoList> groups = groupByPrefix(infos(names));
    QList<int> got;
    QStringList order;
    for (const QFileInfoList &g : groups) {
        got << int(g.size());
        order << fileNames(g);
    }
    QCOMPARE(got, sizes);
    // Grouping keeps every name and their order; only the cuts between groups differ.
    QCOMPARE(order, names);
}

void TestDataSets::entryTexts_data()
{
    QTest::addColumn<QStringList>("firstFiles");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("name repeated after another")
        << QStringList{"A-7keV-1", "A-8keV-1", "B-8keV-1", "A-9_5eV-1"}
        << QStringList{"1 : A (7[keV], 1)", "2 :   (8[keV], 1)", "3 : B (8[keV], 1)",
                       "4 : A (9.5[eV], 1)"};
    QTest::newRow("six significant digits")
        << QStringList{"s-7_1234567keV-1", "s-12345678eV-1"}
        << QStringList{"1 : s (7.12346[keV], 1)", "2 :   (1.23457e+07[eV], 1)"};
    // A "%" in the name is shown as it is, not read as a format.
    QTest::newRow("percent signs stay text")
        << QStringList{"p%2q-7keV-1"} << QStringList{"1 : p%2q (7[keV], 1)"};
    const QString longName(200, QLatin1Char('n'));
    // A repeated name is replaced by blanks of its width, but at most 101 of them, so a
    // 200-character name gives 101.
    QTest::newRow("blanks at most 101")
        << QStringList{longName + "-7keV-1", longName + "-8keV-1"}
        << QStringList{"1 : " + longName + " (7[keV], 1)",
                       "2 : " + QString(101, QLatin1Char(' ')) + " (8[keV], 1)"};
}

void TestDataSets::entryTexts()
{
    QFETCH(QStringList, firstFiles);
    QFETCH(QStringList, texts);
    QList<QFileInfoList> groups;
    for (const QString &f : firstFiles)
        groups << infos({f});
    Sets sets(groups);
    QCOMPARE(fileSetEntryTexts(sets.list), texts);
}

// Only directories are listed: the plain file "9000" and the hidden directory are not. Names sort
// as text, so "10000" comes before "7000".
void TestDataSets::subDirs()
{
    QTemporaryDir dir;
    QDir d(dir.path());
    for (const char *name : {"7000", "7100", "10000", ".hidden", "Zeta"})
        QVERIFY(d.mkdir(name));
    QVERIFY(touch(dir.filePath("9000")));
    const QStringList names = listSubDirs(dir.path());
    QCOMPARE(names, (QStringList{"10000", "7000", "7100", "Zeta"}));
    QCOMPARE(subDirEntryTexts(names),
             (QStringList{"1 : 10000", "2 : 7000", "3 : 7100", "4 : Zeta"}));
    // A directory that does not exist gives an empty list.
    QCOMPARE(listSubDirs(dir.filePath("none")), QStringList());
}

// The width is the number of digits in n − 1, and 0 when n is 1 or less: 10 gives 9, one digit; 11
// gives 10, two; 101 gives 100, three. A single entry is therefore not padded, and the largest int
// still gives 10 digits.
void TestDataSets::digitWidth_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("width");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -3 << 0;
    QTest::newRow("one") << 1 << 0;
    QTest::newRow("two") << 2 << 1;
    QTest::newRow("ten") << 10 << 1;
    QTest::newRow("eleven") << 11 << 2;
    QTest::newRow("hundred") << 100 << 2;
    QTest::newRow("101") << 101 << 3;
    QTest::newRow("thousand") << 1000 << 3;
    QTest::newRow("1001") << 1001 << 4;
    QTest::newRow("int max") << 2147483647 << 10;
}

void TestDataSets::digitWidth()
{
    QFETCH(int, n);
    QFETCH(int, width);
    QCOMPARE(Rx4MetaFile::digitWidth(n), width);
}

// The line starting with "F" is a header and the blank line is skipped. Columns are number, energy
// and a third item, which quotes can join and which may be missing; items past the third are
// ignored. With three entries the width is 1, so names are unpadded.
void TestDataSets::metaFile()
{
    QTemporaryDir metaDir, dataDir;
    const QString meta = metaDir.filePath("scan.txt");
    QVERIFY(touch(meta, "F No. Energy Third\n"
                        "1 7.100 a\n"
                        "\n"
                        "  2\t7.110   \"b c\"  extra\n"
                        "3 7.120\n"));
    // The meta directory is looked in first, the data directory second.
    for (const char *name : {"scan_1.his", "scan_1_I0.his", "scan_2.his"})
        QVERIFY(touch(metaDir.filePath(name)));
    for (const char *name : {"scan_1.his", "scan_3.his"})
        QVERIFY(touch(dataDir.filePath(name)));

    Rx4MetaFile file;
    // Registered by name, so that an entry travels in a queued signal.
    QVERIFY(QMetaType::fromName("Rx4MetaItem").isValid());
    // Set beforehand to show that a read that succeeds clears the error.
    QString error = "old";
    QVERIFY(file.read(meta, dataDir.path(), &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(file.baseName(), "scan");
    QCOMPARE(file.count(), 3);
    const QString i0 = metaDir.filePath("scan_1_I0.his");
    const Rx4MetaItem &a = file.entry(0), &b = file.entry(1), &c = file.entry(2);
    QCOMPARE(a.number, 1);
    QCOMPARE(a.energy, "7.100");
    QCOMPARE(a.third, "a");
    QCOMPARE(a.imagePath, metaDir.filePath("scan_1.his"));
    QCOMPARE(a.i0Path, i0);
    QCOMPARE(b.number, 2);
    QCOMPARE(b.energy, "7.110");
    QCOMPARE(b.third, "b c");
    QCOMPARE(b.imagePath, metaDir.filePath("scan_2.his"));
    // Entries 2 and 3 have no I0 file of their own and take the one found before them.
    QCOMPARE(b.i0Path, i0); // inherited
    QCOMPARE(c.number, 3);
    QCOMPARE(c.energy, "7.120");
    QCOMPARE(c.third, "");
    QCOMPARE(c.imagePath, dataDir.filePath("scan_3.his"));
    QCOMPARE(c.i0Path, i0);
    QCOMPARE(file.hisName(1), "scan_2.his");
    // i0Name is the name looked for, so it is given for entry 3 even though no such file exists.
    QCOMPARE(file.i0Name(2), "scan_3_I0.his");
    QCOMPARE(file.entries().size(), 3);

    // Out of range gives nothing.
    QCOMPARE(file.entry(3).imagePath, QString());
    // An entry out of range is empty, its number 0.
    QCOMPARE(file.entry(-1).number, 0);
    QCOMPARE(file.hisName(3), QString());
    QCOMPARE(file.i0Name(-1), QString());
}

// An entry whose image is missing is dropped. An entry without an I0 file takes the last one found
// before it, even from a dropped entry; with none before, it is dropped as well, so with no I0 at
// all nothing is kept.
void TestDataSets::metaDroppedEntries_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QList<int>>("kept");
    QTest::addColumn<QStringList>("i0s");
    const QStringList all{"scan_1.his", "scan_2.his", "scan_3.his"};
    QTest::newRow("image missing")
        << QStringList{"scan_1.his", "scan_3.his", "scan_1_I0.his"} << QList<int>{1, 3}
        << QStringList{"scan_1_I0.his", "scan_1_I0.his"};
    QTest::newRow("I0 inherited from a dropped entry")
        << QStringList{"scan_2.his", "scan_3.his", "scan_1_I0.his"} << QList<int>{2, 3}
        << QStringList{"scan_1_I0.his", "scan_1_I0.his"};
    QTest::newRow("no I0 before") << (all + QStringList{"scan_2_I0.his"}) << QList<int>{2, 3}
                                  << QStringList{"scan_2_I0.his", "scan_2_I0.his"};
    QTest::newRow("own I0 each")
        << (all + QStringList{"scan_1_I0.his", "scan_2_I0.his", "scan_3_I0.his"})
        << QList<int>{1, 2, 3} << QStringList{"scan_1_I0.his", "scan_2_I0.his", "scan_3_I0.his"};
    QTest::newRow("later I0 takes over")
        << (all + QStringList{"scan_1_I0.his", "scan_3_I0.his"}) << QList<int>{1, 2, 3}
        << QStringList{"scan_1_I0.his", "scan_1_I0.his", "scan_3_I0.his"};
    QTest::newRow("no I0 at all") << all << QList<int>() << QStringList();
}

void TestDataSets::metaDroppedEntries()
{
    QFETCH(QStringList, files);
    QFETCH(QList<int>, kept);
    QFETCH(QStringList, i0s);
    QTemporaryDir dir;
    const QString meta = dir.filePath("scan.txt");
    // A header of "F" alone, then three entries; images are unpadded since the width is 1.
    QVERIFY(touch(meta, "F\n1 7.100 a\n2 7.110 b\n3 7.120 c\n"));
    for (const QString &f : files)
        QVERIFY(touch(dir.filePath(f)));
    Rx4MetaFile file;
    QVERIFY(file.read(meta, dir.path()));
    QList<int> numbers;
    QStringList gotI0;
    for (const Rx4MetaItem &item : file.entries()) {
        numbers << item.number;
        gotI0 << QFileInfo(item.i0Path).fileName();
        QCOMPARE(item.imagePath, dir.filePath(QString("scan_%1.his").arg(item.number)));
    }
    QCOMPARE(numbers, kept);
    QCOMPARE(gotI0, i0s);
}

void TestDataSets::metaWidthOfHeldEntries()
{
    // Eleven lines are looked for with two digits; with one of them dropped
    // the list names use the width of the ten entries held.
    QTemporaryDir dir;
    QByteArray text = "F header\n";
    for (int k = 1; k <= 11; ++k) {
        text += QByteArray::number(k) + " 7." + QByteArray::number(k) + " x\n";
        // Entry 5's image is not made, and the other images get two-digit names, as eleven lines
        // need.
        if (k != 5)
            QVERIFY(touch(dir.filePath(QString("scan_%1.his").arg(k, 2, 10, QChar('0')))));
    }
    // The only I0 file, taken over by every later entry.
    QVERIFY(touch(dir.filePath("scan_01_I0.his")));
    QVERIFY(touch(dir.filePath("scan_1.his"))); // the one-digit names are not looked for
    // The one-digit name does not save entry 5, since the two-digit name is the one looked for.
    QVERIFY(touch(dir.filePath("scan_5.his")));
    QVERIFY(touch(dir.filePath("scan.txt"), text));
    Rx4MetaFile file;
    // With no data directory, only the meta file's directory is looked in.
    QVERIFY(file.read(dir.filePath("scan.txt"), QString()));
    QCOMPARE(file.count(), 10);
    QCOMPARE(file.entry(0).imagePath, dir.filePath("scan_01.his"));
    // With entry 5 dropped, index 4 holds entry 6.
    QCOMPARE(file.entry(4).number, 6);
    QCOMPARE(file.entry(9).i0Path, dir.filePath("scan_01_I0.his"));
    // Ten held entries give width 1, so the names reported use no padding even though the files
    // found had it.
    QCOMPARE(file.hisName(0), "scan_1.his");
    QCOMPARE(file.i0Name(0), "scan_1_I0.his");
    QCOMPARE(file.hisName(9), "scan_11.his");
}

// Twelve entries give width 2, so names are padded to two digits; a number wider than that, 123,
// is written in full.
void TestDataSets::metaTwelveEntries()
{
    QTemporaryDir dir;
    QByteArray text;
    for (int k = 1; k <= 11; ++k) {
        text += QByteArray::number(k) + " 7.1 x\n";
        QVERIFY(touch(dir.filePath(QString("scan_%1.his").arg(k, 2, 10, QChar('0')))));
    }
    text += "123 7.2 y\n";
    QVERIFY(touch(dir.filePath("scan_123.his")));
    QVERIFY(touch(dir.filePath("scan_01_I0.his")));
    QVERIFY(touch(dir.filePath("scan.txt"), text));
    Rx4MetaFile file;
    QVERIFY(file.read(dir.filePath("scan.txt"), dir.path()));
    QCOMPARE(file.count(), 12);
    QCOMPARE(file.hisName(0), "scan_01.his");
    QCOMPARE(file.i0Name(0), "scan_01_I0.his");
    QCOMPARE(file.hisName(11), "scan_123.his");
    QCOMPARE(file.entry(11).imagePath, dir.filePath("scan_123.his"));
}

void TestDataSets::metaNumberColumn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("warned");
    QTest::newRow("integer") << QByteArray("7 7.1 x") << 7 << false;
    QTest::newRow("fraction") << QByteArray("2.9 7.1 x") << 2 << false;
    QTest::newRow("negative fraction") << QByteArray("-1.5 7.1 x") << -1 << false;
    QTest::newRow("exponent") << QByteArray("1e1 7.1 x") << 10 << false;
    QTest::newRow("quoted") << QByteArray("\"4\" 7.1 x") << 4 << false;
    QTest::newRow("lower-case f line") << QByteArray("f 7.1 x") << 0 << true;
    QTest::newRow("word") << QByteArray("abc 7.1 x") << 0 << true;
    QTest::newRow("beyond int") << QByteArray("3e10 7.1 x") << 0 << true;
    QTest::newRow("not finite") << QByteArray("inf 7.1 x") << 0 << true;
}

void TestDataSets::metaNumberColumn()
{
    QFETCH(QByteArray, line);
    QFETCH(int, number);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString meta = dir.filePath("scan.txt");
    QVERIFY(touch(meta, "F 1 2 3\n" + line + "\n"));
    // One entry: no padding.
    const QString his = QString("scan_%1.his").arg(number);
    QVERIFY(touch(dir.filePath(his)));
    QVERIFY(touch(dir.filePath(QString("scan_%1_I0.his").arg(number))));
    if (warned)
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QString("RX4 Meta File line 2: number [%1] is not a number, read as 0 : %2")
                           .arg(QString::fromUtf8(line.split(' ').first()), meta)));
    Rx4MetaFile file;
    QVERIFY(file.read(meta, dir.path()));
    QCOMPARE(file.count(), 1);
    QCOMPARE(file.entry(0).number, number);
    QCOMPARE(file.entry(0).energy, "7.1");
    QCOMPARE(file.entry(0).imagePath, dir.filePath(his));
    QCOMPARE(file.hisName(0), his);
}

// The base name is the file name up to its first dot, or the whole name with no dot; names beyond
// Latin-1 are kept as they are.
void TestDataSets::metaBaseName_data()
{
    QTest::addColumn<QString>("metaName");
    QTest::addColumn<QString>("base");
    QTest::newRow("one dot") << "scan.txt"
                             << "scan";
    QTest::newRow("two dots") << "scan.run.txt"
                              << "scan";
    QTest::newRow("no dot") << "scan"
                            << "scan";
    QTest::newRow("beyond Latin-1") << QString::fromUtf8("測定.txt") << QString::fromUtf8("測定");
}

void TestDataSets::metaBaseName()
{
    QFETCH(QString, metaName);
    QFETCH(QString, base);
    QTemporaryDir dir;
    // No header line this time; the first line is already an entry.
    QVERIFY(touch(dir.filePath(metaName), "1 7.1 x\n"));
    QVERIFY(touch(dir.filePath(base + "_1.his")));
    QVERIFY(touch(dir.filePath(base + "_1_I0.his")));
    Rx4MetaFile file;
    QVERIFY(file.read(dir.filePath(metaName), dir.path()));
    QCOMPARE(file.baseName(), base);
    QCOMPARE(file.count(), 1);
    QCOMPARE(file.entry(0).imagePath, dir.filePath(base + "_1.his"));
}

// A line longer than kMaxLineBytes is skipped with a warning naming its line number, here 3, and
// reading goes on with the next line.
void TestDataSets::metaLongLineSkipped()
{
    QTemporaryDir dir;
    const QString meta = dir.filePath("scan.txt");
    const QByteArray longLine = "2 7.2 " + QByteArray(Rx4MetaFile::kMaxLineBytes, 'x');
    QVERIFY(touch(meta, "F\n1 7.1 a\n" + longLine + "\n3 7.3 c"));
    for (const char *name : {"scan_1.his", "scan_1_I0.his", "scan_2.his", "scan_3.his"})
        QVERIFY(touch(dir.filePath(name)));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable("RX4 Meta File line 3 too long, skipped : " + meta));
    Rx4MetaFile file;
    QVERIFY(file.read(meta, dir.path()));
    // Two lines read: the width is 1 and the last line, without a line
    // feed, still counts.
    QCOMPARE(file.count(), 2);
    QCOMPARE(file.entry(0).number, 1);
    QCOMPARE(file.entry(1).number, 3);
    QCOMPARE(file.entry(1).third, "c");
}

// A missing file is told as a debug line; a directory, a FIFO or a file over kMaxFileBytes is
// refused with a warning.
void TestDataSets::metaRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing"
                             << "Can't open RX4 Meta File %1";
    QTest::newRow("directory") << "directory"
                               << "RX4 Meta File is not a regular file, not read : %1";
    QTest::newRow("FIFO") << "fifo"
                          << "RX4 Meta File is not a regular file, not read : %1";
    QTest::newRow("too large") << "large"
                               << "RX4 Meta File too large, not read : %1";
}

// A good file is read first, so the failed read below can be seen to leave its entries alone.
void TestDataSets::metaRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath("scan.txt"), "1 7.1 a\n2 7.2 b\n"));
    for (const char *name : {"scan_1.his", "scan_1_I0.his", "scan_2.his"})
        QVERIFY(touch(dir.filePath(name)));
    Rx4MetaFile file;
    QVERIFY(file.read(dir.filePath("scan.txt"), dir.path()));
    QCOMPARE(file.count(), 2);

    QString path = dir.filePath("other.txt");
    if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir("other.txt"));
    } else if (kind == "fifo") {
        // Opened, it would wait for a writer for ever.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "large") {
        // Real lines up to one byte over the bound.
        QByteArray text;
        // The text grows in whole lines until it passes the bound and is then cut to exactly
        // kMaxFileBytes + 1 bytes.
        while (text.size() <= Rx4MetaFile::kMaxFileBytes)
            text += "1 7.1 a\n";
        QVERIFY(touch(path, text.left(Rx4MetaFile::kMaxFileBytes + 1)));
    }
    const QString expected = message.arg(path);
    QTest::ignoreMessage(kind == "missing" ? QtDebugMsg : QtWarningMsg, qPrintable(expected));
    QString error;
    // A refused file returns false and sets the error to the same text that was logged.
    QVERIFY(!file.read(path, dir.path(), &error));
    QCOMPARE(error, expected);
    // The entries read before stay, with their names.
    QCOMPARE(file.count(), 2);
    QCOMPARE(file.entry(1).imagePath, dir.filePath("scan_2.his"));
    QCOMPARE(file.hisName(1), "scan_2.his");
}

// An empty data directory does not stand for the current directory: images found only there are
// not used, so every entry is dropped while the read itself succeeds.
void TestDataSets::metaEmptyDataDirIsNone()
{
    QTemporaryDir metaDir, workDir;
    QVERIFY(touch(metaDir.filePath("scan.txt"), "1 7.1 a\n"));
    QVERIFY(touch(workDir.filePath("scan_1.his")));
    QVERIFY(touch(workDir.filePath("scan_1_I0.his")));
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(workDir.path()));
    Rx4MetaFile file;
    const bool read = file.read(metaDir.filePath("scan.txt"), QString());
    // The old directory is restored before anything is checked, since a failing check would return
    // from the test at once.
    QVERIFY(QDir::setCurrent(old));
    QVERIFY(read);
    QCOMPARE(file.count(), 0);
    // The same data directory named finds them.
    QVERIFY(file.read(metaDir.filePath("scan.txt"), workDir.path()));
    QCOMPARE(file.count(), 1);
}

// Two requests are made back to back, the first over 300 files; only the newer one's result is
// delivered.
void TestDataSets::listerDeliversNewestOnly()
{
    QTemporaryDir first, second;
    for (int k = 1; k <= 300; ++k)
        QVERIFY(touch(first.filePath(QString("a-7keV-%1.img").arg(k, 4, 10, QChar('0')))));
    for (const char *name : {"b-7keV-1.img", "b-7keV-2.img", "b-8keV-1.img", "b.his"})
        QVERIFY(touch(second.filePath(name)));

    DataSetLister lister;
    QSignalSpy spy(&lister, &DataSetLister::listed);
    QVERIFY(!lister.isListing());
    const quint64 s1 = lister.list(SeriesLayout::KveFiles, first.path(), "*.img");
    const quint64 s2 = lister.list(SeriesLayout::KveFiles, second.path(), "*.img");
    QVERIFY(s2 > s1);
    QVERIFY(lister.isListing());
    // Turns the event loop until a result arrives or the wait times out.
    QVERIFY(spy.wait());
    QVERIFY(!lister.isListing());
    // Results reach the lister in request order, so a third request's result
    // comes after anything the first could still deliver.
    const quint64 s3 = lister.list(SeriesLayout::KveFiles, first.path(), "*.img");
    QVERIFY(lister.isListing());
    // Exactly two results in total shows that the first request's result was never delivered.
    QTRY_COMPARE(spy.size(), 2);

    const DataSetListing got = spy.at(0).at(0).value<DataSetListing>();
    QCOMPARE(got.serial, s2);
    QCOMPARE(got.layout, SeriesLayout::KveFiles);
    QCOMPARE(got.dir, second.path());
    QCOMPARE(got.pattern, "*.img");
    QCOMPARE(got.groups.size(), 2);
    QCOMPARE(fileNames(got.groups[0]), (QStringList{"b-7keV-1.img", "b-7keV-2.img"}));
    QCOMPARE(fileNames(got.groups[1]), QStringList{"b-8keV-1.img"});
    const DataSetListing third = spy.at(1).at(0).value<DataSetListing>();
    QCOMPARE(third.serial, s3);
    QCOMPARE(third.groups.size(), 1);
    // All 300 files share one prefix, so they make one group.
    QCOMPARE(third.groups[0].size(), 300);
    QVERIFY(!lister.isListing());
}

// In the energy-directory layout the listing gives the subdirectories, sorted as text, and no file
// groups.
void TestDataSets::listerSubDirs()
{
    QTemporaryDir dir;
    for (const char *name : {"7100", "7000", "10000"})
        QVERIFY(QDir(dir.path()).mkdir(name));
    DataSetLister lister;
    QSignalSpy spy(&lister, &DataSetLister::listed);
    const quint64 serial = lister.list(SeriesLayout::EnergyDirs, dir.path(), "*.img *.his");
    QVERIFY(spy.wait());
    const DataSetListing got = spy.at(0).at(0).value<DataSetListing>();
    QCOMPARE(got.serial, serial);
    QCOMPARE(got.layout, SeriesLayout::EnergyDirs);
    QCOMPARE(got.subDirs, (QStringList{"10000", "7000", "7100"}));
    QVERIFY(got.groups.isEmpty());
}

// With 2000 files and four requests, listing is still going on when the lister is destroyed.
void TestDataSets::listerDestroyedWhileListing()
{
    QTemporaryDir dir;
    for (int k = 1; k <= 2000; ++k)
        QVERIFY(touch(dir.filePath(QString("a-7keV-%1.img").arg(k))));
    auto lister = std::make_unique<DataSetLister>();
    QSignalSpy spy(lister.get(), &DataSetLister::listed);
    for (int i = 0; i < 4; ++i)
        lister->list(SeriesLayout::KveFiles, dir.path(), "*.img");
    lister.reset();
    // Whatever the worker finished is dropped with the lister.
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), 0);
}

// Qt cannot list or open a name that is not UTF-8: such a file or folder
// of a series is named in a warning rather than left out without a word.
void TestDataSets::namesNotUtf8Told()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path());
    for (const QByteArray &name :
         {QByteArray("s-7_1keV-\xff"
                     "01.img"),
          QByteArray("s-7_1keV-0002.img"), QByteArray("s-7_2keV-\xc3\xa9\xc3.img")}) {
        // QFile cannot name the file either: write it through the C library.
        FILE *c = std::fopen((root + '/' + name).constData(), "w");
        QVERIFY(c);
        std::fclose(c);
    }
    // A directory whose name is not UTF-8, made through the C library for the same reason as the
    // files.
    QVERIFY(::mkdir((root + "/7_\x80keV").constData(), 0700) == 0);
    // The two bad file names and the bad directory name are found, but not the well-formed file.
    QCOMPARE(namesNotUtf8(dir.path()).size(), 3);
    QStringList names = namesNotUtf8(dir.path());
    names.sort();
    // In the reported names each byte that is not valid UTF-8 appears as a backslash-x escape of
    // its hex value, while valid parts are decoded.
    QCOMPARE(names, (QStringList{"7_\\x80keV", "s-7_1keV-\\xff01.img",
                                 QString::fromUtf8("s-7_2keV-\xc3\xa9\\xc3.img")}));

    // Static so that the lambda, which captures nothing, can still reach it and convert to a plain
    // QtMessageHandler.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings << text;
        });
    // Each of the two listings gives one warning; only the one well-formed image is listed, and no
    // subdirectory is, the only one having a bad name.
    const QFileInfoList files = listMatchingFiles(dir.path(), "*.img");
    const QStringList subDirs = listSubDirs(dir.path());
    qInstallMessageHandler(previous);
    QCOMPARE(files.size(), 1);
    QVERIFY(subDirs.isEmpty());
    QCOMPARE(warnings.size(), 2);
    for (const QString &w : std::as_const(warnings))
        QVERIFY2(w.startsWith("3 name(s) in") && w.contains("s-7_1keV-\\xff01.img"), qPrintable(w));
}

void TestDataSets::seriesOfEachLayout_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QList<double>>("energies");
    QTest::addColumn<QStringList>("images"); // relative to the directory
    // A "." in a name never reaches a tag: it would name a folder "..". Names
    // sort in plain character order ("." before "_").
    QTest::newRow("KVE file names")
        << "kve" << QStringList{"7_2keV", "7_1keV"} << QList<double>{7200, 7100}
        << QStringList{"A-7.2keV-01.img", "A-7_1keV-01.img"};
    QTest::newRow("energy directories")
        << "dirs" << QStringList{"7_1keV", "7200"} << QList<double>{7100, 7200}
        << QStringList{"7.1keV/p-01.img", "7200/p-01.img"};
    QTest::newRow("meta file") << "meta" << QStringList{"7_1KeV", "7_2KeV"}
                               << QList<double>{7100, 7200}
                               << QStringList{"scan_1.his", "scan_2.his"};
}

// The three layouts answer alike: each set's tag, energy and an image file;
// outside the list no set.
void TestDataSets::seriesOfEachLayout()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, tags);
    QFETCH(QList<double>, energies);
    QFETCH(QStringList, images);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QDir d(dir.path());
    std::unique_ptr<DataSeries> series;
    // "A-7.2keV" sorts before "A-7_1keV", so the 7.2 keV set is entry 0, its tag written with "_"
    // in place of ".".
    if (layout == "kve") {
        for (const char *f : {"A-7_1keV-01.img", "A-7_1keV-02.img", "A-7.2keV-01.img"})
            QVERIFY(writeFixtureFile(d.filePath(f), "x"));
        series = std::make_unique<KveFileSeries>(
            groupByPrefix(listMatchingFiles(dir.path(), "A-*.img")));
    } else if (layout == "dirs") {
        // "7.1keV" sorts before "7200" since "." comes before "2"; each set's image is the first
        // matching file in its directory, and notes.txt matches neither wildcard.
        for (const char *f : {"7.1keV/p-01.img", "7.1keV/p-02.img", "7200/p-01.img"}) {
            QVERIFY(d.mkpath(QFileInfo(d.filePath(f)).path()));
            QVERIFY(writeFixtureFile(d.filePath(f), "x"));
        }
        QVERIFY(writeFixtureFile(d.filePath("7200/notes.txt"), "x"));
        series = std::make_unique<EnergyDirSeries>(dir.path(), listSubDirs(dir.path()),
                                                   seriesPatterns("*.img  *.his"));
    } else {
        // The meta-file layout: entries 1 and 2, each with its own image and I0 file.
        QVERIFY(writeFixtureFile(d.filePath("scan.txt"), "F header\n1 7.1 a\n2 7.2 b\n"));
        for (const char *f : {"scan_1.his", "scan_1_I0.his", "scan_2.his", "scan_2_I0.his"})
            QVERIFY(writeFixtureFile(d.filePath(f), "x"));
        auto meta = std::make_unique<MetaFileSeries>();
        QVERIFY(meta->read(d.filePath("scan.txt"), dir.path()));
        series = std::move(meta);
    }
    QCOMPARE(series->count(), 2);
    QCOMPARE(series->entryTexts().size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(series->tag(i), tags[i]);
        // Energies are compared with a tolerance, since they come from parsed decimal text.
        QVERIFY(near(series->energyEv(i), energies[i]));
        QCOMPARE(series->imageFile(i), d.filePath(images[i]));
    }
    // An index before the first or past the last set gives an empty tag, energy 0 and no image
    // file.
    for (const int outside : {-1, 2}) {
        QCOMPARE(series->tag(outside), QString());
        QCOMPARE(series->energyEv(outside), 0.0);
        QCOMPARE(series->imageFile(outside), QString());
    }
}

QTEST_GUILESS_MAIN(TestDataSets)
#include "tst_datasets.moc"
