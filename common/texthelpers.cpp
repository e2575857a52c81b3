/*
 * Splits lines into items, either plain words or double-quoted strings, and writes items back.
 * itemAt takes quotes literally, while commandItemAt also undoes the backslash escapes that
 * quoteItem writes. cutComment finds the first # outside quotes; the rest are small text and time
 * helpers.
 */
#include "common/texthelpers.h"

#include <QDebug>

#include <algorithm>

// A blank rest of the line gives found false, with next at the line end. Example: in ' ab "c d"'
// from 0 the item is ab and next is 3; from 3 the item is c d and next is 9.
ItemAt itemAt(const QString &line, qsizetype from)
{
    const qsizetype n = line.size();
    qsizetype s = std::max<qsizetype>(from, 0);
    while (s < n && line.at(s).isSpace())
        ++s;
    if (s >= n)
        return {QString(), n, false};

    if (line.at(s) == QLatin1Char('"')) {
        const qsizetype q = line.indexOf(QLatin1Char('"'), s + 1);
        if (q < 0) {
            qDebug().noquote()
                << QStringLiteral(
                       "In a line [%1] item is started from quote but not ended by quote")
                       .arg(line.mid(from));
            // An unclosed quote makes the rest of the line the item.
            return {line.mid(s + 1), n, true};
        }
        return {line.mid(s + 1, q - s - 1), q + 1, true};
    }

    qsizetype w = s;
    while (w < n && !line.at(w).isSpace())
        ++w;
    ItemAt r{line.mid(s, w - s), w, true};
    if (r.item.endsWith(QLatin1Char('"')))
        qDebug().noquote()
            << QStringLiteral("In a line [%1] item is started from not quote but ended by quote")
                   .arg(line.mid(from));
    return r;
}

namespace {
bool isEscapable(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('\\');
}
} // namespace

ItemAt commandItemAt(const QString &line, qsizetype from)
{
    const qsizetype n = line.size();
    qsizetype s = std::max<qsizetype>(from, 0);
    while (s < n && line.at(s).isSpace())
        ++s;
    // An item that does not start with a quote is parsed exactly as itemAt does.
    if (s >= n || line.at(s) != QLatin1Char('"'))
        return itemAt(line, from);

    QString item;
    for (qsizetype i = s + 1; i < n; ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            return {item, i + 1, true};
        // Only a quote, an apostrophe or a backslash is escaped, and other backslashes stay in the
        // item. Example: "a\"b" gives a"b.
        if (c == QLatin1Char('\\') && i + 1 < n && isEscapable(line.at(i + 1)))
            item += line.at(++i);
        else
            item += c;
    }
    qDebug().noquote() << QStringLiteral(
                              "In a line [%1] item is started from quote but not ended by quote")
                              .arg(line.mid(from));
    return {item, n, true};
}

QString quoteItem(const QString &text)
{
    // Empty text is not plain, so it comes back as a pair of quotes.
    bool plain = !text.isEmpty();
    for (const QChar c : text)
        plain = plain && !c.isSpace() && !isEscapable(c) && c != QLatin1Char('#');
    if (plain)
        return text;
    QString quoted(QLatin1Char('"'));
    for (const QChar c : text) {
        if (isEscapable(c))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

SplitItem splitFirstItem(const QString &line)
{
    const ItemAt first = itemAt(line, 0);
    if (!first.found)
        return {};
    // The remainder keeps the spaces that follow the item.
    return {first.item, first.next < line.size() ? line.mid(first.next) : QString()};
}

CutLine cutComment(const QString &line)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        const bool escaping = inQuotes && c == QLatin1Char('\\') && i + 1 < line.size()
                              && isEscapable(line.at(i + 1));
        // An apostrophe toggles the quoted state just as a double quote does, so a # after one is
        // not a comment.
        if (escaping)
            ++i;
        else if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            inQuotes = !inQuotes;
        else if (c == QLatin1Char('#') && !inQuotes)
            return {line.left(i), line.mid(i + 1)};
    }
    return {line, QString()};
}

bool isBlankLine(const QString &line)
{
    return cutComment(line).text.simplified().isEmpty();
}

bool endsWithBackslash(QString &line)
{
    qsizetype i = line.size() - 1;
    while (i >= 0 && line.at(i).isSpace())
        --i;
    if (i < 0 || line.at(i) != QLatin1Char('\\'))
        return false;
    // The backslash and the spaces after it are cut.
    line.truncate(i);
    return true;
}

bool startsWithText(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix, Qt::CaseSensitive);
}

QStringList itemsAfterPrefix(const QString &text, const QString &prefix)
{
    QStringList items;
    QString rest = text.mid(prefix.size());
    // A remainder of spaces only still yields one last, empty item.
    while (!rest.isEmpty()) {
        SplitItem s = splitFirstItem(rest);
        items << s.item;
        rest = s.remainder;
    }
    return items;
}

QString padRight(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    // Padding is capped at 101 spaces.
    const qsizetype pad = qMin<qsizetype>(width - text.size(), 101);
    return text + QString(pad, QLatin1Char(' '));
}

bool sameWordNoCase(const QString &a, const QString &b)
{
    return a.toUpper() == b.toUpper();
}

QString timeLeftText(qint64 spentMs, double percent)
{
    // Empty before one second has passed, at 0.5 percent or less, and at 100 percent or above.
    if (!(percent > 0.5 && percent < 100) || spentMs < 1000)
        return QString();
    // Time spent is scaled by remaining over done and rounded: 60000 ms at 25 percent gives 180 s,
    // shown as 0:03:00.
    const qint64 s = qint64(double(spentMs) * (100 - percent) / percent / 1000 + 0.5);
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
