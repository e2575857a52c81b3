#pragma once

// Whether a line edit shows a text whole, measured the way QLineEdit lays
// out its text: inside the style's frame, its text margins and its own
// 2-pixel margins on each side, the text's advance and one pixel of cursor
// must fit, or it scrolls and cuts the text's start.

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cfloat>

inline int textRoom(const QLineEdit *field)
{
    QStyleOptionFrame opt;
    opt.initFrom(field);
    opt.rect = field->rect();
    opt.lineWidth = field->hasFrame()
                        ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field)
                        : 0;
    const QRect r = field->style()->subElementRect(QStyle::SE_LineEditContents, &opt, field);
    const QMargins tm = field->textMargins();
    return r.width() - tm.left() - tm.right() - 2 * 2;
}

inline bool showsWhole(const QLineEdit *field, const QString &text)
{
    const QFontMetrics fm = field->fontMetrics();
    const int bearings = std::max(0, -fm.minLeftBearing()) + std::max(0, -fm.minRightBearing());
    return fm.horizontalAdvance(text) + 1 + bearings <= textRoom(field);
}

// Numbers as the program writes them ('g', 6 significant digits), the
// longest forms among them.
inline QStringList longNumberTexts()
{
    QStringList texts;
    for (double v :
         {-0.00538103, -1.23456789e-5, -0.000123456789, -DBL_MAX, -DBL_MIN, -123456.7, 1234567.0})
        texts << QString::number(v, 'g', 6);
    return texts;
}

inline QStringList timeTexts()
{
    return {QStringLiteral("23:59:59.999"), QStringLiteral("00:00:00.000"),
            QStringLiteral("18:48:08.088")};
}
