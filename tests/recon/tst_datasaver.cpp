/*
 * Tests DataSaver's file naming from name, tag and slice number, its placement of copies into
 * energy and slice sub-folders, and how it reports a failed save through saveFailed while later
 * requests still run. Each test writes into its own QTemporaryDir. It then checks the sorted
 * listing of files below that folder and, where it matters, the bytes or pixels read back. Most
 * tests call saveDataWDiscard and saveImgWDiscard directly, but folders runs the saver on its own
 * thread through queued calls.
 */
#include "recon/datasaver.h"

#include "recon/savingrecords.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "tests/filesizelimit.h"

#include <unistd.h>

namespace {
// The slice number becomes text through sliceNumberText, and the extension is always "dat". Each
// test hands the new record straight to saveDataWDiscard and never deletes it.
SavingData *dataRecord(const QString &path, const QString &name, const QString &tag, int slice,
                       const QByteArray &bytes)
{
    return new SavingData{path, name, tag, sliceNumberText(slice), bytes, QStringLiteral("dat"),
                          {}};
}

QImage picture()
{
    // Gives six distinct grey values, 40 * x + 100 * y, so pixel (2, 1) is 180 and all fit in a
    // uchar. A PNG read back and converted to Grayscale8 can be compared with it exactly.
    QImage img(3, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            img.scanLine(y)[x] = uchar(40 * x + 100 * y);
    return img;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // The "<missing>" marker makes an absent file fail a comparison even when the expected bytes
    // are empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file below dir, relative to it, sorted.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    const QDir base(dir);
    // Breadth-first walk over a queue of folders. Paths are relative to dir, so expected names can
    // include a sub-folder, as in "E7100/slice-E7100-00012.dat".
    QStringList todo{dir};
    while (!todo.isEmpty()) {
        const QDir d(todo.takeFirst());
        for (const QFileInfo &fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (fi.isDir())
                todo << fi.filePath();
            else
                out << base.relativeFilePath(fi.filePath());
        }
    }
    // Sorting makes the result independent of directory order, so expected lists must be written
    // in sorted order ("00012/" before "E7100/").
    out.sort();
    return out;
}
} // namespace

class TestDataSaver : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void folders_data();
    void folders();
    void failuresAreReportedAndTheNextGoesOn();
    void fullDiskKeepsTheOldFile();
    void unwritableDirectory();
};

void TestDataSaver::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("slice");
    QTest::addColumn<QString>("file");
    // Rows show the rule: name, tag and five-digit slice are joined by '-'. Slice -3 becomes
    // "-0003", giving a double dash, and 123456 is not cut. An empty name drops its dash, but an
    // empty tag still leaves the leading "-".
    QTest::newRow("name and tag") << "slice"
                                  << "E7100" << 12 << "slice-E7100-00012.dat";
    QTest::newRow("no name") << ""
                             << "E7100" << 12 << "E7100-00012.dat";
    QTest::newRow("negative slice") << "s"
                                    << "E" << -3 << "s-E--0003.dat";
    QTest::newRow("six digits") << "s"
                                << "E" << 123456 << "s-E-123456.dat";
    QTest::newRow("neither name nor tag") << ""
                                          << "" << 7 << "-00007.dat";
}

void TestDataSaver::names()
{
    QFETCH(QString, name);
    QFETCH(QString, tag);
    QFETCH(int, slice);
    QFETCH(QString, file);
    QTemporaryDir dir;
    DataSaver saver;
    saver.saveDataWDiscard(dataRecord(dir.path(), name, tag, slice, "x\n"));
    QCOMPARE(filesBelow(dir.path()), QStringList{file});
    // chopped(3) removes "dat", so the static fileName must build the same name for any extension.
    QCOMPARE(DataSaver::fileName(name, tag, sliceNumberText(slice), "png"),
             file.chopped(3) + "png");
}

void TestDataSaver::folders_data()
{
    QTest::addColumn<bool>("subDirs");
    QTest::addColumn<bool>("ofEnergy");
    QTest::addColumn<bool>("ofSlice");
    QTest::addColumn<QStringList>("files");
    const QString dat = "slice-E7100-00012.dat", png = "slice-E7100-00012.png";
    // With subDirs off, the flags are ignored. With subDirs on, a save goes into the slice folder
    // even when neither flag is set, and into both folders when both are set.
    QTest::newRow("no sub-folders") << false << true << true << QStringList{dat, png};
    QTest::newRow("of energy") << true << true << false
                               << QStringList{"E7100/" + dat, "E7100/" + png};
    QTest::newRow("neither: per slice")
        << true << false << false << QStringList{"00012/" + dat, "00012/" + png};
    QTest::newRow("both: written twice")
        << true << true << true
        << QStringList{"00012/" + dat, "00012/" + png, "E7100/" + dat, "E7100/" + png};
    QTest::newRow("of slice") << true << false << true
                              << QStringList{"00012/" + dat, "00012/" + png};
}

void TestDataSaver::folders()
{
    QFETCH(bool, subDirs);
    QFETCH(bool, ofEnergy);
    QFETCH(bool, ofSlice);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    // The saver in its own thread, fed by queued signals as the engines do.
    auto *saver = new DataSaver;
    saver->subDirs = subDirs;
    saver->ofEnergy = ofEnergy;
    saver->ofSlice = ofSlice;
    QThread thread;
    saver->moveToThread(&thread);
    // The saver is deleted by its own thread once the thread's loop ends.
    connect(&thread, &QThread::finished, saver, &QObject::deleteLater);
    thread.start();
    const QByteArray bytes = ctDataText(nullptr, 0, 0, 0, 0, 2, 1, 10, -10, 0);
    const QString path = dir.path();
    QMetaObject::invokeMethod(saver, [=] {
        saver->saveDataWDiscard(dataRecord(path, "slice", "E7100", 12, bytes));
        saver->saveImgWDiscard(new SavingImg{path, "slice", "E7100", "00012", picture()});
    });
    // The blocking empty call returns only after the earlier queued lambda has run, so both saves
    // are finished before quit.
    QMetaObject::invokeMethod(
        saver, [] {}, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    QCOMPARE(filesBelow(dir.path()), files);
    for (const QString &f : files) {
        if (f.endsWith(".dat"))
            QCOMPARE(contents(dir.filePath(f)), bytes);
        else
            QCOMPARE(QImage(dir.filePath(f)).convertToFormat(QImage::Format_Grayscale8), picture());
    }
}

void TestDataSaver::failuresAreReportedAndTheNextGoesOn()
{
    QTemporaryDir dir;
    DataSaver saver;
    QSignalSpy failed(&saver, &DataSaver::saveFailed);
    // A path whose parent is a file.
    QFile blocker(dir.filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("^Can not open file for writing : .*file/a-b-00001.dat"));
    // The target folder is the plain file made above, so opening fails, one failure is counted and
    // a warning is logged.
    saver.saveDataWDiscard(dataRecord(dir.filePath("file"), "a", "b", 1, "x\n"));
    QCOMPARE(failed.count(), 1);

    // Both sub-folders, the energy one blocked by a file: the slice copy is
    // still written.
    saver.subDirs = true;
    saver.ofEnergy = true;
    saver.ofSlice = true;
    QFile energyBlocker(dir.filePath("E1"));
    QVERIFY(energyBlocker.open(QIODevice::WriteOnly));
    energyBlocker.close();
    // The file "E1" stands where the energy folder would be created. That copy fails, yet the
    // 00002 slice copy is still written.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not create directory : .*E1$"));
    saver.saveDataWDiscard(dataRecord(dir.path(), "a", "E1", 2, "y\n"));
    QCOMPARE(failed.count(), 2);
    QCOMPARE(contents(dir.filePath("00002/a-E1-00002.dat")), QByteArray("y\n"));

    // The next request goes on as usual.
    saver.saveImgWDiscard(new SavingImg{dir.path(), "a", "E2", "00003", picture()});
    QCOMPARE(failed.count(), 2);
    QVERIFY(QFile::exists(dir.filePath("E2/a-E2-00003.png")));
    QVERIFY(QFile::exists(dir.filePath("00003/a-E2-00003.png")));
}

void TestDataSaver::fullDiskKeepsTheOldFile()
{
    QTemporaryDir dir;
    DataSaver saver;
    QSignalSpy failed(&saver, &DataSaver::saveFailed);
    saver.saveDataWDiscard(dataRecord(dir.path(), "a", "b", 1, "good\n"));
    // Varied pixel values, so the encoded image is larger than the 4 KiB limit below. It is saved
    // only inside that limit.
    QImage big(400, 400, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    // The small picture is the good PNG that the failed writes below must leave intact.
    saver.saveImgWDiscard(new SavingImg{dir.path(), "a", "b", "00001", picture()});
    QCOMPARE(failed.count(), 0);
    {
        // Room for 4 KiB only: a larger file is cut short by the system.
        FileSizeLimit limit(4096);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Can not write file : .*a-b-00001.dat"));
        saver.saveDataWDiscard(dataRecord(dir.path(), "a", "b", 1, QByteArray(100000, 'z')));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Can not write file : .*a-b-00001.png"));
        saver.saveImgWDiscard(new SavingImg{dir.path(), "a", "b", "00001", big});
    }
    {
        // A file that fits the save file's buffer fails only when it is
        // flushed at the end.
        FileSizeLimit limit(64);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Can not write file : .*a-b-00001.dat"));
        saver.saveDataWDiscard(dataRecord(dir.path(), "a", "b", 1, QByteArray(200, 'z')));
    }
    // Two failures come from the 4 KiB block and one from the 64-byte block.
    QCOMPARE(failed.count(), 3);
    // The earlier files are whole, and no temporary file is left behind.
    QCOMPARE(contents(dir.filePath("a-b-00001.dat")), QByteArray("good\n"));
    QCOMPARE(QImage(dir.filePath("a-b-00001.png")).convertToFormat(QImage::Format_Grayscale8),
             picture());
    // Only the two earlier files remain, so a failed write leaves no extra file.
    QCOMPARE(filesBelow(dir.path()), (QStringList{"a-b-00001.dat", "a-b-00001.png"}));
}

void TestDataSaver::unwritableDirectory()
{
    // Running as the superuser ignores the permission bits, so the failure could not occur.
    if (geteuid() == 0)
        QSKIP("permissions do not bind the superuser");
    QTemporaryDir dir;
    // Without write permission, creating a file inside fails even though the folder can be listed.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    DataSaver saver;
    QSignalSpy failed(&saver, &DataSaver::saveFailed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Can not open file for writing"));
    saver.saveDataWDiscard(dataRecord(dir.path(), "a", "b", 1, "x\n"));
    QCOMPARE(failed.count(), 1);
    // Write permission is given back so QTemporaryDir can remove the folder on destruction.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QTEST_GUILESS_MAIN(TestDataSaver)
#include "tst_datasaver.moc"
