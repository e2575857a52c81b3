/*
 * Binds a line edit to a numeric range and keeps the last value that passed. The validator marks
 * text that refusal() rejects as Intermediate, so the edit's editingFinished fires only for good
 * text, which committed() then stores. The event filter catches Return and focus loss on bad text
 * to colour the field, warn and emit refused. Text the program sets goes through textSet() and is
 * taken whenever it reads as a finite number. The tool tip carries the range and is rebuilt by
 * setRange().
 */
#include "display/numberfield.h"

#include <QDebug>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <cmath>

namespace {
const char *const kRefusedStyle = "background-color: rgb(255, 190, 190);";

QString shortNumber(double v)
{
    return QString::number(v, 'g', 10);
}

// Accepts the field's values only; anything else may be typed (a number
// is half typed on the way), and is told when committed.
class RangeValidator : public QValidator
{
public:
    // The field becomes the validator's QObject parent, so the validator lives as long as the
    // field.
    explicit RangeValidator(const NumberField *field)
        : QValidator(const_cast<NumberField *>(field)), m_field(field)
    {
    }
    State validate(QString &input, int &) const override
    {
        // Intermediate rather than Invalid blocks no keystroke; with range 1 to 100, typing 1, 15
        // and 150 all stay in the edit, and the last is merely not Acceptable.
        return m_field->refusal(input).isEmpty() ? Acceptable : Intermediate;
    }

private:
    const NumberField *m_field;
};
} // namespace

NumberField::NumberField(QLineEdit *edit, Kind kind, double min, double max, const QString &what)
    : QObject(edit), m_edit(edit), m_kind(kind), m_min(min), m_max(max), m_what(what),
      m_style(edit->styleSheet())
{
    setObjectName(QStringLiteral("NumberField"));
    edit->setValidator(new RangeValidator(this));
    // The form's tip is kept before showRange() overwrites it, so every later range change
    // rebuilds the tip from it.
    m_formTip = edit->toolTip();
    showRange();
    double v = 0;
    // The starting text becomes the value only if it passes; otherwise the value stays 0.
    if (refusal(edit->text(), &v).isEmpty())
        m_value = v;
    // The filter sees Return and focus loss before the edit acts on them.
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::editingFinished, this, &NumberField::committed);
    connect(edit, &QLineEdit::textChanged, this, &NumberField::textSet);
}

NumberField *NumberField::of(const QLineEdit *edit)
{
    // Looks among the edit's direct children by object name, which is where the constructor places
    // the field as the edit's QObject child.
    return edit ? edit->findChild<NumberField *>(QStringLiteral("NumberField"),
                                                 Qt::FindDirectChildrenOnly)
                : nullptr;
}

void NumberField::setRange(double min, double max)
{
    m_min = min;
    m_max = max;
    showRange();
}

void NumberField::showRange()
{
    // One line: what the field holds and what it takes; the form's own tip
    // says what and the range follows it, but for a field only shown.
    if (m_formTip.isEmpty())
        m_edit->setToolTip(tr("%1: %2").arg(m_what, rangeText()));
    else if (m_edit->isReadOnly())
        m_edit->setToolTip(m_formTip);
    else
        m_edit->setToolTip(tr("%1 (%2)").arg(m_formTip, rangeText()));
}

QString NumberField::rangeText() const
{
    return tr("%1 to %2").arg(shortNumber(m_min), shortNumber(m_max));
}

QString NumberField::refusal(const QString &text, double *v) const
{
    bool ok = false;
    const double x = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return tr("\"%1\" is no number").arg(text);
    const QString why = refusal(x);
    if (why.isEmpty() && v)
        *v = x;
    return why;
}

QString NumberField::refusal(double v) const
{
    if (!std::isfinite(v))
        return tr("%1 is no finite number").arg(v);
    // For Integer, 2.5 is refused while 3.0 passes.
    if (m_kind == Integer && v != std::trunc(v))
        return tr("%1 is no whole number").arg(shortNumber(v));
    // Both bounds are inclusive: with 0 to 10, both 0 and 10 pass and 10.5 does not.
    if (v < m_min || v > m_max)
        return tr("%1 is outside %2").arg(shortNumber(v), rangeText());
    return QString();
}

bool NumberField::check(double v) const
{
    const QString why = refusal(v);
    if (why.isEmpty())
        return true;
    // Only the warning tells; the edit's colour is not touched, and the message names the value
    // kept.
    qWarning().noquote() << tr("%1: %2; it stays %3").arg(m_what, why, shortNumber(m_value));
    return false;
}

bool NumberField::eventFilter(QObject *watched, QEvent *event)
{
    // A key press overrides the FocusOut case, so commit is true only on focus loss or
    // Return/Enter.
    bool commit = event->type() == QEvent::FocusOut;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        commit = key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    // A good text is committed by editingFinished.
    // Told once: Return, then leaving the field, say nothing new.
    if (commit && watched == m_edit && !m_edit->hasAcceptableInput() && m_edit->isModified()
        && !(m_refused && m_edit->text() == m_toldText)) {
        // Remembering the told text keeps Return followed by focus loss from warning twice, while
        // a different bad text is told again.
        m_toldText = m_edit->text();
        const QString why = refusal(m_edit->text());
        showRefused(true);
        qWarning().noquote() << tr("%1: %2; it stays %3").arg(m_what, why, shortNumber(m_value));
        emit refused(why);
    }
    // The event is never consumed, so the edit still handles Return and focus loss itself.
    return QObject::eventFilter(watched, event);
}

void NumberField::committed()
{
    double v = 0;
    // editingFinished comes only for Acceptable input, so this normally passes; text refused
    // anyway leaves the value unchanged.
    if (!refusal(m_edit->text(), &v).isEmpty())
        return;
    m_value = v;
    // A good commit clears the red.
    showRefused(false);
}

void NumberField::textSet()
{
    // Typing: told when committed.
    if (m_edit->isModified())
        return;
    // setText() clears isModified, so program-set text arrives here; it is not range-checked, only
    // required to parse as finite.
    bool ok = false;
    const double v = m_edit->text().trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) {
        m_value = v;
        showRefused(false);
    }
}

void NumberField::showRefused(bool refused)
{
    // Comparing with the current state spares resetting the style sheet on every call.
    if (refused == m_refused)
        return;
    m_refused = refused;
    // The red is appended to the sheet captured at construction, so dropping it restores that
    // sheet exactly.
    m_edit->setStyleSheet(refused ? m_style + QLatin1String(kRefusedStyle) : m_style);
}
