#pragma once

#include <QString>

class QFontMetrics;
class QLineEdit;

// What a read-out field shows: a number written 'g' with 6 significant
// digits, a time of day "hh:mm:ss.zzz", or a count such as a slice number
// (below a million).
enum class FieldText { Number, Time, Count };

// The widest text of that kind in the font of `fm`.
QString widestFieldText(const QFontMetrics &fm, FieldText kind);

// Makes `field` wide enough to show every text of `kind` whole in its own
// font and style; a maximum width below that is raised to it.
void fitFieldWidth(QLineEdit *field, FieldText kind);
