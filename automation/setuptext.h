#pragma once

#include <QString>

// One line of a setup file: the key padded with blanks to 25 characters
// (one blank after a longer key), then the value.
QString setupLine(const QString &key, const QString &value);

// A text value as a setup line writes it, so that it reads back whole both
// through "Load Setup" and when the file runs as a batch or is included in
// the configuration: as it is when it is a plain word or empty, else in
// double quotes with " ' and \ escaped (quoteItem). A text holding a line
// break cannot be one line: it is written empty, with a warning naming it.
QString setupText(const QString &text);

// Numbers as the setup file writes them.
QString setupReal(double v);
QString setupFlag(bool on);
