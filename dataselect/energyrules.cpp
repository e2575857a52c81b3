/*
 * Reads the energy written in CT-XAFS names as a value in eV, turns tags into folder-safe names
 * and picks the nearest energy in a list. energyField cuts out the field. energyNumber and
 * energyUnit split that field at its last digit. energyFactor scales keV by 1000, and
 * energyOfField and energyOfName chain these steps.
 */
#include "dataselect/energyrules.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace {
qsizetype lastDigit(const QString &field)
{
    // Scans from the end because the number runs up to the last digit: in "7_112keV" that digit is
    // at index 4.
    for (qsizetype i = field.size() - 1; i >= 0; --i) {
        const QChar c = field.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return i;
    }
    return -1;
}
} // namespace

QString energyField(const QString &name)
{
    // For "sample-7_112keV-0001.img" the head is "sample-7_112keV" and the field is "7_112keV".
    // For "/d/x-y/7_2keV-0001.img" the "/" after "x-y" is the later cut, so the field is "7_2keV".
    const qsizetype last = name.lastIndexOf(QLatin1Char('-'));
    const QString head = last < 0 ? name : name.left(last);
    // A field never reaches into the directory part of a path.
    const qsizetype prev =
        std::max(head.lastIndexOf(QLatin1Char('-')), head.lastIndexOf(QLatin1Char('/')));
    return prev < 0 ? head : head.mid(prev + 1);
}

double energyNumber(const QString &field)
{
    const qsizetype d = lastDigit(field);
    if (d < 0)
        return 0.0;
    QString number = field.left(d + 1);
    number.replace(QLatin1Char('_'), QLatin1Char('.'));
    return number.toDouble();
}

QString energyUnit(const QString &field)
{
    const qsizetype d = lastDigit(field);
    // A field with no digit is all unit.
    return d < 0 ? field : field.mid(d + 1);
}

double energyFactor(const QString &field)
{
    // The comparison ignores case, so "keV", "KeV" and "KEV" all give 1000, and any other unit, or
    // none, gives 1.
    return energyUnit(field).toUpper() == QLatin1String("KEV") ? 1000.0 : 1.0;
}

double energyOfField(const QString &field)
{
    return energyNumber(field) * energyFactor(field);
}

double energyOfName(const QString &name)
{
    return energyOfField(energyField(name));
}

QString cleanTag(const QString &tag)
{
    QString clean = tag;
    // replace changes clean in place and returns it, so the three calls chain on the same string.
    return clean.replace(QLatin1Char('.'), QLatin1Char('_'))
        .replace(QLatin1Char('/'), QLatin1Char('_'))
        .replace(QLatin1Char('\\'), QLatin1Char('_'));
}

int nearestEnergyIndex(const QList<double> &energies, double energy)
{
    int best = 0;
    double bestDiff = 0;
    for (int i = 0; i < energies.size(); ++i) {
        const double diff = std::abs(energies.at(i) - energy);
        // i == 0 takes the first energy whatever its distance, and the strict < keeps the earlier
        // one on ties. With {7100, 7120} and 7110 both are 10 away, so the result is 0. An empty
        // list skips the loop and also gives 0.
        if (i == 0 || diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    return best;
}
