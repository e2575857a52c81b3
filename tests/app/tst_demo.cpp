// The README's demo, run the way a machine without a display runs it: the
// script makes the data set, reconstructs its slice headless and saves it.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/headless.h"
#include "tests/truthslice.h"

class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void headlessDemoFindsThePhantom();
};

void TestDemo::headlessDemoFindsThePhantom()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A blank in the path checks the script's quoting as well.
    const QString data = dir.filePath("demo data");

    QProcess proc;
    QProcessEnvironment env = headlessEnvironment();
    env.insert("QORM2_BUILD_DIR", QORM2_BUILD_DIR);
    env.insert("QORM2_DEMO_DIR", data);
    proc.setProcessEnvironment(env);
    proc.start("sh", {QORM2_SOURCE_DIR "/scripts/demo.sh", "-e"});
    QVERIFY(proc.waitForFinished(240000));
    const QByteArray out = proc.readAllStandardOutput();
    QVERIFY2(proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0,
             proc.readAllStandardError().right(2000).constData());
    QVERIFY2(out.contains("No display"), out.constData());
    QVERIFY2(out.contains(QDir::toNativeSeparators(data + "/results").toUtf8()), out.constData());

    QHash<QPair<int, int>, double> values;
    double endX = 0;
    QVERIFY(readCtData(data + "/results/demo--00256.dat", values, endX));
    const auto truth = readTruthSlice(data + "/truth-7_112keV-00256.txt");
    // CoR 129 on a 256-pixel detector line leaves 126 pixels on its short
    // side: the slice grid is 2 x 126 - 2 wide.
    QCOMPARE(truth.size(), 250);
    QVERIFY(endX >= 249);
    const TruthComparison c = compareWithTruth(values, truth);
    QVERIFY(c.compared > 10000);
    // Poisson noise at 10 000 counts and a few rings give about 0.16; an
    // empty slice or one a few pixels off the axis is near 1.
    QVERIFY2(c.relativeError < 0.25, qPrintable(QString::number(c.relativeError)));

    const QImage picture(data + "/results/demo--00256.png");
    QCOMPARE(picture.size(), QSize(250, 250)); // the slice grid, one pixel each
}

QTEST_GUILESS_MAIN(TestDemo)
#include "tst_demo.moc"
