#pragma once

#include <QString>

// X-ray energies written into CT-XAFS file and directory names: the field
// between the last two "-" of a name, "_" as decimal point, optional unit,
// e.g. "sample-7_112keV-0001.img" is 7112 eV. A name with one "-" has its
// energy before it ("7_2keV-0001.img" is 7200 eV); one without any is its
// own field.

QString energyField(const QString &name);
double energyNumber(const QString &field);
QString energyUnit(const QString &field);
double energyFactor(const QString &field);
// The energy of a field in eV: its number times its unit's factor.
double energyOfField(const QString &field);
// The energy of a name in eV.
double energyOfName(const QString &name);

// A data set's tag as the name of its results' folder: ".", "/" and "\\"
// become "_", so that no tag ("..", "a/b") reaches out of the save folder.
QString cleanTag(const QString &tag);

// Index of the energy nearest to `energy`; the first one on ties, 0 when
// the list is empty.
int nearestEnergyIndex(const QList<double> &energies, double energy);
