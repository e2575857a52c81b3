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

// The items of a command line (batch, setup and configuration lines run as
// commands): as itemAt, but inside double quotes \" \' and \\ stand for
// " ' and \, so that any one-line text can be written as one item
// (quoteItem). Other backslashes are plain: a hand-written "C:\data dir"
// reads as written.
ItemAt commandItemAt(const QString &line, qsizetype from);

// A one-line text as one command-line item that reads back whole through
// commandItemAt, with or without cutComment first: as it is when it is a
// plain word, else in double quotes with " ' and \ escaped. An empty text
// gives "", which ends a command's arguments, so it reads back only as the
// last item.
QString quoteItem(const QString &text);

struct CutLine
{
    QString text;
    QString comment;
};

// Cuts at the first '#' outside quotes; both ' and " toggle one quote state.
// Inside quotes \" \' and \\ do not count, as commandItemAt reads them.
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

// "h:mm:ss" still to go when `percent` of a run took `spentMs`, at the pace
// so far; empty before there is a pace to tell it by (under a second or
// half a per cent) and at the end.
QString timeLeftText(qint64 spentMs, double percent);
