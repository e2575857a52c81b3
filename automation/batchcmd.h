#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One batch line taken apart; handed from the batch thread to the window's
// dispatcher, hence a registered value type.
struct BatchCmd
{
    QString lineText;
    QString keyword;
    QStringList args;

    // The keyword is the first item; the arguments are the following items up
    // to the first empty one (end of line, or "" written in the line). Items
    // are unquoted (commandItemAt), so a quoted argument may hold blanks,
    // quotes and "#".
    static BatchCmd parse(const QString &line);
    // The text after the keyword, as written (quotes kept), without the
    // blanks that separate it from the keyword.
    static QString textAfterKeyword(const QString &line);
};

Q_DECLARE_METATYPE(BatchCmd)
