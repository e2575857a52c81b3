#include "automation/setuptext.h"

#include "common/texthelpers.h"

QString setupLine(const QString &key, const QString &value)
{
    constexpr int kKeyWidth = 25;
    return (key.size() < kKeyWidth ? padRight(key, kKeyWidth) : key + QLatin1Char(' ')) + value;
}

QString setupText(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

QString setupReal(double v)
{
    return QString::number(v, 'g', 6);
}

QString setupFlag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}
