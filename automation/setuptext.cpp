#include "automation/setuptext.h"

#include "common/texthelpers.h"

#include <QDebug>

QString setupLine(const QString &key, const QString &value)
{
    constexpr int kKeyWidth = 25;
    return (key.size() < kKeyWidth ? padRight(key, kKeyWidth) : key + QLatin1Char(' ')) + value;
}

QString setupText(const QString &text)
{
    // A line break would end the line and make the rest a command of its own.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) {
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QLatin1String("\\n"))
            .replace(QLatin1Char('\r'), QLatin1String("\\r"));
        qWarning().noquote()
            << QStringLiteral("A setup value holds a line break, written empty: %1").arg(shown);
        return QString();
    }
    // Empty stays empty: the line then ends after the key, as a setup file
    // has always written an unset path.
    return text.isEmpty() ? text : quoteItem(text);
}

QString setupReal(double v)
{
    return QString::number(v, 'g', 6);
}

QString setupFlag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
