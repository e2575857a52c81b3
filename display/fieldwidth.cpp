#include "display/fieldwidth.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {
// Gap QLineEdit keeps between its frame and its text on each side.
constexpr int kLineEditMargin = 2;
} // namespace

QString widestFieldText(const QFontMetrics &fm, FieldText kind)
{
    // Digits are of one width in most fonts, but not in all.
    QChar digit = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(digit))
            digit = QLatin1Char(c);
    const auto pattern = [digit](QString text) { return text.replace(QLatin1Char('d'), digit); };
    if (kind == FieldText::Time)
        return pattern(QStringLiteral("dd:dd:dd.ddd"));
    if (kind == FieldText::Count)
        return pattern(QStringLiteral("dddddd"));
    // The longest forms 'g' writes with 6 digits: a three-digit exponent,
    // and a small number written out in full.
    const QChar sign =
        fm.horizontalAdvance(QLatin1Char('+')) > fm.horizontalAdvance(QLatin1Char('-'))
            ? QLatin1Char('+')
            : QLatin1Char('-');
    const QString exponent = pattern(QStringLiteral("-d.ddddde") + sign + QStringLiteral("ddd"));
    const QString small = pattern(QStringLiteral("-0.000dddddd"));
    return fm.horizontalAdvance(exponent) >= fm.horizontalAdvance(small) ? exponent : small;
}

void fitFieldWidth(QLineEdit *field, FieldText kind)
{
    field->ensurePolished();
    const QFontMetrics fm = field->fontMetrics();
    const QString text = widestFieldText(fm, kind);
    // What QLineEdit needs to draw a text without scrolling it: the text,
    // the cursor, the glyphs' overhang, its inner margins; then the frame,
    // which the style adds.
    const QMargins tm = field->textMargins();
    const QMargins cm = field->contentsMargins();
    const int inner = fm.horizontalAdvance(text) + 1 + std::max(0, -fm.minLeftBearing())
                      + std::max(0, -fm.minRightBearing()) + 2 * kLineEditMargin + tm.left()
                      + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(field);
    opt.rect = field->rect();
    opt.lineWidth = field->hasFrame()
                        ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, field)
                        : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (field->isReadOnly())
        opt.state |= QStyle::State_ReadOnly;
    const int w = field->style()
                      ->sizeFromContents(QStyle::CT_LineEdit, &opt,
                                         QSize(inner, field->sizeHint().height()), field)
                      .width();
    field->setMinimumWidth(w);
    if (field->maximumWidth() < w)
        field->setMaximumWidth(w);
}
