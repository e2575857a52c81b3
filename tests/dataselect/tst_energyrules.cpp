/*
 * Data-driven QTest cases pin down how an energy is read from a file name and how tags are
 * sanitised. Each `_data` method builds a table of rows, and its slot fetches the columns and
 * compares them with the result of one or more free functions. The `rules` slot checks the field,
 * number, unit and eV value for the same name, so one row covers the whole chain from name to
 * energy.
 */
#include "dataselect/energyrules.h"

#include <QTest>

class TestEnergyRules : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void nearest_data();
    void nearest();
    void cleanTags_data();
    void cleanTags();
};

void TestEnergyRules::rules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("eV");

    // The underscore acts as a decimal point and keV scales by 1000, so `7_112keV` gives 7.112,
    // and then 7.112 × 1000 = 7112 eV.
    QTest::newRow("keV with underscore") << "Sample-7_112keV-0001.img"
                                         << "7_112keV" << 7.112 << "keV" << 7112.0;
    QTest::newRow("eV with underscore") << "/d/I0-7112_5eV-0001.img"
                                        << "7112_5eV" << 7112.5 << "eV" << 7112.5;
    QTest::newRow("dot and upper-case unit") << "I0-7.2KEV-0002.img"
                                             << "7.2KEV" << 7.2 << "KEV" << 7200.0;
    QTest::newRow("dashes in the directory") << "/beam-time/run-1/s-8keV-3.img"
                                             << "8keV" << 8.0 << "keV" << 8000.0;
    // A field with no digits is expected to yield 0, with the whole field taken as its unit.
    QTest::newRow("one dash") << "sample-0001.img"
                              << "sample" << 0.0 << "sample" << 0.0;
    // With one "-" the energy is the part before it, never the number after.
    QTest::newRow("one dash, energy before it") << "/d/7_2keV-0001.img"
                                                << "7_2keV" << 7.2 << "keV" << 7200.0;
    QTest::newRow("no dash") << "7_5keV"
                             << "7_5keV" << 7.5 << "keV" << 7500.0;
    // A bare number with no unit is expected to already be in eV, so 7112 stays 7112.
    QTest::newRow("no unit") << "s-7112-1.img"
                             << "7112" << 7112.0 << "" << 7112.0;
    // Digits that follow letters make the field unreadable, so both the number and the energy are
    // expected to be 0 and the unit empty.
    QTest::newRow("digits after letters") << "s-E7keV2-1.img"
                                          << "E7keV2" << 0.0 << "" << 0.0;
}

void TestEnergyRules::rules()
{
    QFETCH(QString, name);
    QFETCH(QString, field);
    QFETCH(double, number);
    QFETCH(QString, unit);
    QFETCH(double, eV);
    QCOMPARE(energyField(name), field);
    // The number and unit are checked against the extracted field, not the full name.
    QCOMPARE(energyNumber(field), number);
    QCOMPARE(energyUnit(field), unit);
    QCOMPARE(energyOfName(name), eV);
}

void TestEnergyRules::nearest_data()
{
    QTest::addColumn<QList<double>>("energies");
    QTest::addColumn<double>("energy");
    QTest::addColumn<int>("index");
    // An empty list still expects index 0. When two energies are equally near, as 7150 is to 7100
    // and 7200, the earlier index wins.
    QTest::newRow("empty") << QList<double>{} << 7000.0 << 0;
    QTest::newRow("tie takes the first") << QList<double>{7100, 7200} << 7150.0 << 0;
    QTest::newRow("nearest later") << QList<double>{7100, 7200, 7300} << 7260.0 << 2;
    QTest::newRow("below all") << QList<double>{7100, 7200} << 10.0 << 0;
}

void TestEnergyRules::nearest()
{
    QFETCH(QList<double>, energies);
    QFETCH(double, energy);
    QFETCH(int, index);
    QCOMPARE(nearestEnergyIndex(energies, energy), index);
}

void TestEnergyRules::cleanTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("clean");
    QTest::newRow("energy field") << "7_112keV"
                                  << "7_112keV";
    QTest::newRow("eV folder") << "7112"
                               << "7112";
    // Every dot is expected to become an underscore, even outside numbers, so `..` cannot be used
    // to climb to a parent folder.
    QTest::newRow("parent folder") << ".."
                                   << "__";
    QTest::newRow("dot as decimal point") << "7.1keV"
                                          << "7_1keV";
    QTest::newRow("separators") << "a/b\\c"
                                << "a_b_c";
    QTest::newRow("empty") << ""
                           << "";
}

// No tag of a data set names a folder outside the save folder.
void TestEnergyRules::cleanTags()
{
    QFETCH(QString, tag);
    QFETCH(QString, clean);
    QCOMPARE(cleanTag(tag), clean);
}

// The test runs under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestEnergyRules)
#include "tst_energyrules.moc"
