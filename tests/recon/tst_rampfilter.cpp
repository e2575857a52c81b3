/*
 * Checks the ramp filter's free functions against values worked out by hand: filterResponse for
 * each window at chosen normalized frequencies, where 1 is Nyquist, the conversion between windows
 * and their names in both directions, and paddedLength. Frequency responses are compared within
 * tight tolerances; names and lengths must match exactly.
 */
#include "recon/rampfilter.h"

#include "tests/numeric.h"

#include <QTest>

// Lets RampFilter values be stored in the test data rows.
Q_DECLARE_METATYPE(RampFilter)

// The windows' names, their responses and the padded length, against values
// worked out by hand.
class TestRampFilter : public QObject
{
    Q_OBJECT

private slots:
    void response_data();
    void response();
    void names_data();
    void names();
    void paddedLength_data();
    void paddedLength();
};

void TestRampFilter::response_data()
{
    QTest::addColumn<RampFilter>("window");
    QTest::addColumn<double>("nu");
    QTest::addColumn<double>("expected");
    using W = RampFilter;
    // The plain ramp gives 1 at every frequency, so filterResponse returns the window's factor
    // alone, without the ramp's |nu|.
    QTest::newRow("ramp, Nyquist") << W::Ramp << 1.0 << 1.0;
    QTest::newRow("ramp, half") << W::Ramp << 0.5 << 1.0;
    QTest::newRow("unpadded, half") << W::Unpadded << 0.5 << 1.0;
    // sin(pi/4) / (pi/4) and 1 / (pi/2).
    QTest::newRow("Shepp-Logan, DC") << W::SheppLogan << 0.0 << 1.0;
    QTest::newRow("Shepp-Logan, half") << W::SheppLogan << 0.5 << 0.9003163161571061;
    QTest::newRow("Shepp-Logan, Nyquist") << W::SheppLogan << 1.0 << 0.6366197723675814;
    QTest::newRow("cosine, DC") << W::Cosine << 0.0 << 1.0;
    // cos(pi·nu/2) at nu = 0.5 is cos(pi/4) = 0.7071...
    QTest::newRow("cosine, half") << W::Cosine << 0.5 << 0.7071067811865476;
    QTest::newRow("cosine, Nyquist") << W::Cosine << 1.0 << 0.0;
    QTest::newRow("Hamming, DC") << W::Hamming << 0.0 << 1.0;
    // Matches 0.54 + 0.46·cos(pi·nu): 0.54 at nu = 0.5 and 0.08 at Nyquist.
    QTest::newRow("Hamming, half") << W::Hamming << 0.5 << 0.54;
    QTest::newRow("Hamming, Nyquist") << W::Hamming << 1.0 << 0.08;
    // Matches 0.5 + 0.5·cos(pi·nu): at nu = 0.25 this is 0.5 + 0.5·cos(pi/4) = 0.85355...
    QTest::newRow("Hann, quarter") << W::Hann << 0.25 << 0.8535533905932737;
    QTest::newRow("Hann, half") << W::Hann << 0.5 << 0.5;
    QTest::newRow("Hann, Nyquist") << W::Hann << 1.0 << 0.0;
    // Outside [0, 1] the ends hold.
    QTest::newRow("Hamming, above Nyquist") << W::Hamming << 1.7 << 0.08;
    QTest::newRow("Hann, negative") << W::Hann << -0.3 << 1.0;
    // NaN gets the value at DC.
    QTest::newRow("cosine, NaN") << W::Cosine << qQNaN() << 1.0;
}

void TestRampFilter::response()
{
    QFETCH(RampFilter, window);
    QFETCH(double, nu);
    QFETCH(double, expected);
    const double r = filterResponse(window, nu);
    // On failure the message prints r to 17 significant digits, enough to show any double exactly.
    QVERIFY2(near(r, expected, 1e-14, 1e-15), qPrintable(QString::number(r, 'g', 17)));
}

void TestRampFilter::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<RampFilter>("window");
    using W = RampFilter;
    QTest::newRow("ramp") << "ramp" << true << W::Ramp;
    QTest::newRow("shepp-logan") << "shepp-logan" << true << W::SheppLogan;
    QTest::newRow("cosine") << "cosine" << true << W::Cosine;
    QTest::newRow("hamming") << "hamming" << true << W::Hamming;
    QTest::newRow("hann") << "hann" << true << W::Hann;
    QTest::newRow("unpadded") << "unpadded" << true << W::Unpadded;
    QTest::newRow("any case, blanks") << " Shepp-LOGAN " << true << W::SheppLogan;
    QTest::newRow("unknown") << "gauss" << false << W::Ramp;
    QTest::newRow("empty") << "" << false << W::Ramp;
}

void TestRampFilter::names()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(RampFilter, window);
    // ok starts as the opposite of the expected answer, so the check proves the function writes
    // it.
    bool ok = !known;
    QCOMPARE(rampFilterFromName(name, &ok), window);
    QCOMPARE(ok, known);
    if (known)
        QCOMPARE(rampFilterName(window), name.trimmed().toLower());
}

void TestRampFilter::paddedLength_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("padded");
    // Even one sample is padded to at least 2n = 2.
    QTest::newRow("one sample") << 1 << 2;
    QTest::newRow("2n smooth") << 1000 << 2000; // 2^4 5^3
    QTest::newRow("2n a power of 2") << 1024 << 2048;
    // The expected lengths are even, at least 2n, and have no prime factor above 7, e.g. 2016 =
    // 2^5·3^2·7.
    QTest::newRow("44 and 46 are not") << 22 << 48;      // 4 x 11, 2 x 23
    QTest::newRow("odd smooth skipped") << 1001 << 2016; // 2002 .. 2014 are not
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("longest") << (1 << 29) << (1 << 30);
    // One sample more than the longest accepted input gives 0, the same result as for no samples.
    QTest::newRow("too long") << (1 << 29) + 1 << 0;
}

void TestRampFilter::paddedLength()
{
    QFETCH(int, n);
    QFETCH(int, padded);
    // The scope prefix is needed because the test slot of the same name hides the free function.
    QCOMPARE(::paddedLength(n), padded);
}

QTEST_GUILESS_MAIN(TestRampFilter)
#include "tst_rampfilter.moc"
