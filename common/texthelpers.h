#pragma once

#include <QString>
#include <QStringList>

// Helpers for the program's line-oriented texts (configuration, batch, setup,
// ITEX headers, meta files, peer messages). Stateless; safe from any thread.

struct SplitItem
{
    QString item;
    QString remainder;
};

// Quote-aware split of the first white-space separated item. Only the double
// quote groups; malformed quoting is reported on the debug output.
SplitItem splitFirstItem(const QString &line);

// The same split from position `from` on without copying the rest: the item
// and where the rest of the line begins, so that a line of many items is
// taken apart in one pass.
struct ItemAt
{
    QString item;
    qsizetype next = 0;
    bool found = false;
};
ItemAt itemAt(const QString &line, qsizetype from);

struct CutLine
{
    QString text;
    QString comment;
};

// Cuts at the first '#' outside quotes; both ' and " toggle one quote state.
CutLine cutComment(const QString &line);

bool isBlankLine(const QString &line);

// If the last non-blank character is a backslash, cuts the line before it
// (trailing blanks included) and returns true.
bool endsWithBackslash(QString &line);

bool startsWithText(const QString &text, const QString &prefix);

// All items after the first prefix.size() characters, empty ones included.
QStringList itemsAfterPrefix(const QString &text, const QString &prefix);

// Pads with blanks to the width, never more than 101 at once; never truncates.
QString padRight(const QString &text, int width);

bool sameWordNoCase(const QString &a, const QString &b);
