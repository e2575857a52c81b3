/*
 * Tests the slice-number text and the CT data text that ctDataText builds from a result grid, a
 * region, two limits and an offset. The expected texts show one header line, five range lines
 * naming the first and last column and row written, then one "x\tz\tvalue" line per pixel with x
 * running fastest. A region reaching past the result writes the offset there, and a cell inside
 * gets its value plus the offset. Regions that give no line, too many lines or non-finite bounds
 * must give an empty text and a warning. Values must come out as a default QTextStream writes
 * doubles.
 */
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
    void headerNamesTheLines_data();
    void headerNamesTheLines();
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
    // The expected texts are zero-padded to five characters, with a minus sign taking one of them;
    // a number longer than five keeps all its digits.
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
    QTest::newRow("whole result, offset 0") << QList<double>{0, 0, 2, 2} << 0.0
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
    // The region's x runs 1..2 but the result ends at x = 1, so (2, 1) carries only the offset 10,
    // while the nan at (1, 1) stays nan; z ends below 2, so only row 1 is written.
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
    // The lines start at trunc(-0.5) = 0 and trunc(0.25) = 0 and end below
    // 0.5 and 1.5; the header names the first and last of them.
    QTest::newRow("fractional bounds") << QList<double>{-0.5, 0.25, 0.5, 1.5} << 0.0
                                       << QByteArray("#QORM-CTImg\n"
                                                     "# Range_X0       : 0\n"
                                                     "# Range_Y0       : 0\n"
                                                     "# Range_X1       : 0\n"
                                                     "# Range_Y1       : 1\n"
                                                     "# sx,sy, ex,ey   : 0\t0\t0\t1\n"
                                                     "0\t0\t0.5\n"
                                                     "0\t1\t-0.00123457\n");
}

void TestSavingRecords::text()
{
    QFETCH(QList<double>, region);
    QFETCH(double, offset);
    QFETCH(QByteArray, expected);
    // Row-major 2 x 2 grid. -0.001234567 is expected as -0.00123457, six significant digits, and
    // 12.5 lies above the limit 10 and is expected as 0.
    const double result[] = {0.5, 12.5, -0.001234567, std::nan("")};
    const QByteArray got =
        ctDataText(result, 2, 2, region[0], region[1], region[2], region[3], 10, -10, offset);
    QCOMPARE(got, expected);
}

void TestSavingRecords::headerNamesTheLines_data()
{
    QTest::addColumn<QList<double>>("region");
    QTest::addColumn<QList<qint64>>("range"); // X0, Y0, X1, Y1 as the header must say
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<QByteArray>("lastLine");

    // x and z run from trunc(start) while below the end.
    QTest::newRow("whole") << QList<double>{0, 0, 4, 3} << QList<qint64>{0, 0, 3, 2} << qint64(12)
                           << QByteArray("0\t0\t0") << QByteArray("3\t2\t0");
    // trunc(0.5) = 0, and 0..10 lie below 10.5: 11 columns times 11 rows give 121 lines.
    QTest::newRow("fractional 0.5..10.5")
        << QList<double>{0.5, 0.5, 10.5, 10.5} << QList<qint64>{0, 0, 10, 10} << qint64(121)
        << QByteArray("0\t0\t0") << QByteArray("10\t10\t0");
    QTest::newRow("negative -5..-1")
        << QList<double>{-5, -5, -1, -1} << QList<qint64>{-5, -5, -2, -2} << qint64(16)
        << QByteArray("-5\t-5\t0") << QByteArray("-2\t-2\t0");
    // trunc(-4.5) = -4, so x takes -4, -3, -2 below -1 and z takes -2, -1, 0 below 0.5: 3 x 3 = 9
    // lines.
    QTest::newRow("negative fractional -4.5..-1")
        << QList<double>{-4.5, -2.5, -1, 0.5} << QList<qint64>{-4, -2, -2, 0} << qint64(9)
        << QByteArray("-4\t-2\t0") << QByteArray("-2\t0\t0");
    QTest::newRow("from 10^6") << QList<double>{1e6, 2e6, 1e6 + 3, 2e6 + 2}
                               << QList<qint64>{1000000, 2000000, 1000002, 2000001} << qint64(6)
                               << QByteArray("1000000\t2000000\t0")
                               << QByteArray("1000002\t2000001\t0");
    // Bounds near the int limit, so the header values are compared as qint64. x takes 1999999998
    // and 1999999999 below 2e9, and z only -2e9 below -1999999999.5: 2 lines.
    QTest::newRow("near 2e9") << QList<double>{1999999998, -2e9, 2e9, -1999999999.5}
                              << QList<qint64>{1999999998, -2000000000, 1999999999, -2000000000}
                              << qint64(2) << QByteArray("1999999998\t-2000000000\t0")
                              << QByteArray("1999999999\t-2000000000\t0");
    QTest::newRow("one column") << QList<double>{3, 0, 4, 2} << QList<qint64>{3, 0, 3, 1}
                                << qint64(2) << QByteArray("3\t0\t0") << QByteArray("3\t1\t0");
    // 1e-13 + 65535 rounds to 65535, yet x = 0 is still below 1e-13.
    QTest::newRow("end just above an integer")
        << QList<double>{-65535, 0, 1e-13, 1} << QList<qint64>{-65535, 0, 0, 0} << qint64(65536)
        << QByteArray("-65535\t0\t0") << QByteArray("0\t0\t0");
    // 65536 columns are accepted; the "65537 columns" row of unusableRegion must be refused.
    QTest::newRow("65536 columns")
        << QList<double>{0, 7, 65536, 8} << QList<qint64>{0, 7, 65535, 7} << qint64(65536)
        << QByteArray("0\t7\t0") << QByteArray("65535\t7\t0");
}

void TestSavingRecords::headerNamesTheLines()
{
    QFETCH(QList<double>, region);
    QFETCH(QList<qint64>, range);
    QFETCH(qint64, lines);
    QFETCH(QByteArray, firstLine);
    QFETCH(QByteArray, lastLine);

    // With no result and a zero-sized grid every pixel lies outside it, so each value is the
    // offset 0, as firstLine and lastLine expect.
    const QByteArray text =
        ctDataText(nullptr, 0, 0, region[0], region[1], region[2], region[3], 10, -10, 0);
    const QList<QByteArray> all = text.split('\n');
    QVERIFY(text.endsWith('\n'));
    // Six header lines, one per body line, and one empty piece that split leaves after the final
    // newline.
    QCOMPARE(all.size(), qsizetype(6 + lines + 1));
    const auto n = [](qint64 v) { return QByteArray::number(v); };
    QCOMPARE(all[1], "# Range_X0       : " + n(range[0]));
    QCOMPARE(all[2], "# Range_Y0       : " + n(range[1]));
    QCOMPARE(all[3], "# Range_X1       : " + n(range[2]));
    QCOMPARE(all[4], "# Range_Y1       : " + n(range[3]));
    QCOMPARE(all[5], "# sx,sy, ex,ey   : " + n(range[0]) + "\t" + n(range[1]) + "\t" + n(range[2])
                         + "\t" + n(range[3]));
    QCOMPARE(all[6], firstLine);
    // The last element is that empty piece, so the last body line sits one before it.
    QCOMPARE(all[all.size() - 2], lastLine);
}

void TestSavingRecords::unusableRegion_data()
{
    QTest::addColumn<QList<double>>("region");
    QTest::newRow("nan") << QList<double>{std::nan(""), 0, 2, 2};
    QTest::newRow("infinite") << QList<double>{0, 0, INFINITY, 2};
    QTest::newRow("beyond int") << QList<double>{0, 0, 1e12, 1e12};
    QTest::newRow("too many lines") << QList<double>{0, 0, 100000, 100000};
    QTest::newRow("65537 columns") << QList<double>{0, 0, 65537, 1};
    QTest::newRow("empty") << QList<double>{5, 5, 5, 5};
    // x would start at 5 but must stay below 4.5, so no column is written.
    QTest::newRow("no column") << QList<double>{5, 0, 4.5, 3};
    QTest::newRow("no row") << QList<double>{0, -2, 3, -2};
    // z runs from trunc(-0.5) = 0 while below 65536.5, that is 0..65536, one row more than
    // allowed.
    QTest::newRow("65537 rows") << QList<double>{0, -0.5, 1, 65536.5};
}

void TestSavingRecords::unusableRegion()
{
    QFETCH(QList<double>, region);
    const double result[] = {1};
    // Each refused region must log a warning matching this pattern; the test fails if none is
    // logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CT data region"));
    QVERIFY(
        ctDataText(result, 1, 1, region[0], region[1], region[2], region[3], 10, -10, 0).isEmpty());
}

void TestSavingRecords::wholeResultLineCount()
{
    // A 2048 region over a 1998 result: 2048 x 2048 body lines, the extra
    // ones holding the offset.
    const int n = 1998;
    std::vector<double> result(size_t(n) * n, 1.0);
    // Inside the 1998 x 1998 grid each value 1 plus offset 10 is written as 11; beyond x or z =
    // 1997 only the offset 10 appears.
    const QByteArray got = ctDataText(result.data(), n, n, 0, 0, 2048, 2048, 10, -10, 10);
    QCOMPARE(got.count('\n'), qsizetype(6 + 2048 * 2048));
    QVERIFY(got.endsWith("2047\t2047\t10\n"));
    // The step from 11 to 10 at x = 1998 in row 0 marks the result's right edge.
    QVERIFY(got.contains("\n1997\t0\t11\n1998\t0\t10\n"));
}

namespace {
// The value written for a one-pixel region holding v, limits wide open.
QByteArray writtenValue(double v)
{
    // Infinite limits so no value is clipped; the one-pixel region gives exactly one body line.
    const QByteArray text = ctDataText(&v, 1, 1, 0, 0, 1, 1, INFINITY, -INFINITY, 0);
    const qsizetype tab = text.lastIndexOf('\t');
    // The value is what follows the last tab, without the trailing newline.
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
    // At six significant digits 999999.5 rounds to 1000000, which needs seven digits in fixed
    // form, so the exponent form is the shorter.
    QTest::newRow("rounds up to a million") << 999999.5 << QByteArray("1e+06");
    QTest::newRow("small fixed") << 0.0001 << QByteArray("0.0001");
    QTest::newRow("small exponent") << 0.00001 << QByteArray("1e-05");
    QTest::newRow("two-digit exponent") << 1.5e-7 << QByteArray("1.5e-07");
    QTest::newRow("three-digit exponent") << -1.234567e-300 << QByteArray("-1.23457e-300");
    // The sign of zero and of nan is not written.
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
        // The reference is QTextStream's default writing of a double, six significant digits in
        // the shorter of fixed and exponent form.
        QTextStream(&expected) << v;
        QCOMPARE(writtenValue(v), expected);
    }
}

QTEST_GUILESS_MAIN(TestSavingRecords)
#include "tst_savingrecords.moc"
