#include "common/texthelpers.h"

#include <QDebug>

SplitItem splitFirstItem(const QString &line)
{
    const qsizetype n = line.size();
    qsizetype s = 0;
    while (s < n && line.at(s).isSpace())
        ++s;
    if (s >= n)
        return {};

    if (line.at(s) == QLatin1Char('"')) {
        const qsizetype q = line.indexOf(QLatin1Char('"'), s + 1);
        if (q < 0) {
            qDebug().noquote() << QStringLiteral("In a line [%1] item is started from quote but not ended by quote")
                            .arg(line);
            return {line.mid(s + 1), QString()};
        }
        return {line.mid(s + 1, q - s - 1), line.mid(q + 1)};
    }

    qsizetype w = s;
    while (w < n && !line.at(w).isSpace())
        ++w;
    SplitItem r{line.mid(s, w - s), w < n ? line.mid(w) : QString()};
    if (r.item.endsWith(QLatin1Char('"')))
        qDebug().noquote() << QStringLiteral("In a line [%1] item is started from not quote but ended by quote")
                        .arg(line);
    return r;
}

CutLine cutComment(const QString &line)
{
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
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
    const qsizetype pad = qMin<qsizetype>(width - text.size(), 101);
    return text + QString(pad, QLatin1Char(' '));
}

bool sameWordNoCase(const QString &a, const QString &b)
{
    return a.toUpper() == b.toUpper();
}
