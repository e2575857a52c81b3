#pragma once

#include <QString>

// One line of a setup file: the key padded with blanks to 25 characters
// (one blank after a longer key), then the value.
QString setupLine(const QString &key, const QString &value);

// A text value as a setup line writes it: in double quotes when it holds
// white space, so that it reads back whole; as it is otherwise.
QString setupText(const QString &text);

// Numbers as the setup file writes them.
QString setupReal(double v);
QString setupFlag(bool on);
