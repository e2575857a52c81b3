#include "recon/savingrecords.h"

#include <QRegularExpression>
#include <QTest>
#include <QTextStream>

#include <cmath>
#include <random>
#include <vector>

class TestSavingRecords : public QObject
{
    Q_OBJECT

private slots:
    void number_data();
    void number();
    void text_data();
    void text();
    void unusableRegion_data();
    void unusableRegion();
    void wholeResultLineCount();
    void numbers_data();
    void numbers();
    void numbersAsTheTextStreamWrites();
};

void TestSavingRecords::number_data()
{
    QTest::addColumn<int>("slice");
    QTest::addColumn<QString>("text");
    QTest::newRow("12") << 12 << "00012";
    QTest::newRow("-3") << -3 << "-0003";
    QTest::newRow("123456") << 123456 << "123456";
    QTest::newRow("0") << 0 << "00000";
}

void TestSavingRecords::number()
{
    QFETCH(int, slice);
    QFETCH(QString, text);
    QCOMPARE(sliceNumberText(slice), text);
}

void TestSavingRecords::text_data()
{
    QTest::addColumn<QList<double>>("region");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QByteArray>("expected");
    // Result 2 x 2: {0.5, 12.5; -0.00123457, nan}, limits -10 .. 10.
    QTest::newRow("whole result, offset 0")
        << QList<double>{0, 0, 2, 2} << 0.0
        << QByteArray("#QORM-CTImg\n"
                      "# Range_X0       : 0\n"
                      "# Range_Y0       : 0\n"
                      "# Range_X1       : 1\n"
                      "# Range_Y1       : 1\n"
                      "# sx,sy, ex,ey   : 0\t0\t1\t1\n"
                      "0\t0\t0.5\n"
                      "1\t0\t0\n"
                      "0\t1\t-0.00123457\n"
                      "1\t1\tnan\n");
    QTest::newRow("wider than the result, offset 10")
        << QList<double>{1, 1, 3, 2} << 10.0
        << QByteArray("#QORM-CTImg\n"
                      "# Range_X0       : 1\n"
                      "# Range_Y0       : 1\n"
                      "# Range_X1       : 2\n"
                      "# Range_Y1       : 1\n"
                      "# sx,sy, ex,ey   : 1\t1\t2\t1\n"
                      "1\t1\tnan\n"
                      "2\t1\t10\n");
    QTest::newRow("fractional bounds")
        << QList<double>{-0.5, 0.25, 0.5, 1.5} << 0.0
        << QByteArray("#QORM-CTImg\n"
                      "# Range_X0       : -0.5\n"
                      "# Range_Y0       : 0.25\n"
                      "# Range_X1       : -0.5\n"
                      "# Range_Y1       : 0.5\n"
                      "# sx,sy, ex,ey   : -0.5\t0.25\t-0.5\t0.5\n"
                      "0\t0\t0.5\n"
                      "0\t1\t-0.00123457\n");
    QTest::newRow("empty region") << QList<double>{5, 5, 5, 5} << 0.0
                                  << QByteArray("#QORM-CTImg\n"
                                                "# Range_X0       : 5\n"
                                                "# Range_Y0       : 5\n"
                                                "# Range_X1       : 4\n"
                                                "# Range_Y1       : 4\n"
                                                "# sx,sy, ex,ey   : 5\t5\t4\t4\n");
}

void TestSavingRecords::text()
{
    QFETCH(QList<double>, region);
    QFETCH(double, offset);
    QFETCH(QByteArray, expected);
    const double result[] = {0.5, 12.5, -0.001234567, std::nan("")};
    const QByteArray got = ctDataText(result, 2, 2, region[0], region[1], region[2], region[3],
                                      10, -10, offset);
    QCOMPARE(got, expected);
}

void TestSavingRecords::unusableRegion_data()
{
    QTest::addColumn<QList<double>>("region");
    QTest::newRow("nan") << QList<double>{std::nan(""), 0, 2, 2};
    QTest::newRow("infinite") << QList<double>{0, 0, INFINITY, 2};
    QTest::newRow("beyond int") << QList<double>{0, 0, 1e12, 1e12};
    QTest::newRow("too many lines") << QList<double>{0, 0, 100000, 100000};
}

void TestSavingRecords::unusableRegion()
{
    QFETCH(QList<double>, region);
    const double result[] = {1};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CT data region"));
    QVERIFY(ctDataText(result, 1, 1, region[0], region[1], region[2], region[3], 10, -10, 0)
                .isEmpty());
}

void TestSavingRecords::wholeResultLineCount()
{
    // A 2048 region over a 1998 result: 2048 x 2048 body lines, the extra
    // ones holding the offset.
    const int n = 1998;
    std::vector<double> result(size_t(n) * n, 1.0);
    const QByteArray got = ctDataText(result.data(), n, n, 0, 0, 2048, 2048, 10, -10, 10);
    QCOMPARE(got.count('\n'), qsizetype(6 + 2048 * 2048));
    QVERIFY(got.endsWith("2047\t2047\t10\n"));
    QVERIFY(got.contains("\n1997\t0\t11\n1998\t0\t10\n"));
}

namespace {
// The value written for a one-pixel region holding v, limits wide open.
QByteArray writtenValue(double v)
{
    const QByteArray text = ctDataText(&v, 1, 1, 0, 0, 1, 1, INFINITY, -INFINITY, 0);
    const qsizetype tab = text.lastIndexOf('\t');
    return text.mid(tab + 1).chopped(1);
}
} // namespace

void TestSavingRecords::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    // Six significant digits, the shorter of fixed and exponent form.
    QTest::newRow("integer") << 1997.0 << QByteArray("1997");
    QTest::newRow("six digits") << 123456.0 << QByteArray("123456");
    QTest::newRow("seven digits") << 1234567.0 << QByteArray("1.23457e+06");
    QTest::newRow("million") << 1e6 << QByteArray("1e+06");
    QTest::newRow("rounds up to a million") << 999999.5 << QByteArray("1e+06");
    QTest::newRow("small fixed") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("small exponent") << 0.00001 << QByteArray("1e-05");
    QTest::newRow("two-digit exponent") << 1.5e-7 << QByteArray("1.5e-07");
    QTest::newRow("three-digit exponent") << -1.234567e-300 << QByteArray("-1.23457e-300");
    QTest::newRow("negative zero") << -0.0 << QByteArray("0");
    QTest::newRow("nan") << std::nan("") << QByteArray("nan");
    QTest::newRow("negative nan") << -std::nan("") << QByteArray("nan");
    QTest::newRow("infinity") << double(INFINITY) << QByteArray("inf");
    QTest::newRow("minus infinity") << -double(INFINITY) << QByteArray("-inf");
}

void TestSavingRecords::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QCOMPARE(writtenValue(value), text);
}

void TestSavingRecords::numbersAsTheTextStreamWrites()
{
    // Values over many magnitudes against the text stream's own writing.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        QByteArray expected;
        QTextStream(&expected) << v;
        QCOMPARE(writtenValue(v), expected);
    }
}

QTEST_GUILESS_MAIN(TestSavingRecords)
#include "tst_savingrecords.moc"
