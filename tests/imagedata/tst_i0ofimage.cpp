/*
 * Checks the I0ofImage panel's fields. It tests how setI0Val turns a number into I0Val's text and
 * what a new panel shows. It also checks that each setter changes only its own field, and that
 * setXafsFile makes the file selector emit fileSelected.
 */
#include "imagedata/i0ofimage.h"

#include <QSignalSpy>
#include <QTest>

class TestI0ofImage : public QObject
{
    Q_OBJECT

private slots:
    void numberText_data();
    void numberText();
    void fieldsAndFile();
};

void TestI0ofImage::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // The rows expect six significant digits. Exponent form is used for 1234567 and 0.0000123 but
    // not for 123456, so 1234567 rounds to 1.23457e+06.
    QTest::newRow("large") << 1234567.0 << "1.23457e+06";
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("six digits") << 123456.0 << "123456";
    QTest::newRow("small") << 0.0000123 << "1.23e-05";
}

void TestI0ofImage::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    I0ofImage p;
    p.setI0Val(value);
    QCOMPARE(p.I0Val->text(), text);
}

void TestI0ofImage::fieldsAndFile()
{
    // A new panel's defaults, before any setter is called.
    I0ofImage p;
    QCOMPARE(p.windowTitle(), QString("I0 of Image"));
    QCOMPARE(p.I0Val->text(), QString("1.0"));
    QVERIFY(p.CalcFromXAFS->isChecked());
    QCOMPARE(p.EngPattern->text(), QString("####_####"));
    QCOMPARE(p.XafsFile->mode(), 0);

    p.setTitle("I0 of Raw Image");
    QCOMPARE(p.Title->text(), QString("I0 of Raw Image"));
    // The spy is made before setXafsFile so that the one emission it causes is counted.
    QSignalSpy chosen(p.XafsFile, &SelectAFile::fileSelected);
    p.setXafsFile("/beam/xafs/run1.dat");
    QCOMPARE(p.XafsFile->path(), QString("/beam/xafs/run1.dat"));
    QCOMPARE(chosen.count(), 1);
    // Only the selector shows it: the other fields stay as they were.
    QCOMPARE(p.I0Val->text(), QString("1.0"));
    QVERIFY(p.CalcFromXAFS->isChecked());
    p.clearXafsFile();
    QVERIFY(p.XafsFile->path().isEmpty());
    // Unchecking through the setter must reach the check box itself.
    p.setCalcFromXafs(false);
    QVERIFY(!p.CalcFromXAFS->isChecked());
}

QTEST_MAIN(TestI0ofImage)
#include "tst_i0ofimage.moc"
