/*
 * Keeps each keyword's effect under its lower-case form and runs it on request, first checking the
 * argument positions that a number pattern names. add records a keyword's spelling only the first
 * time its lower-case form appears, so keywords() lists first spellings in first-added order while
 * a later add replaces just the effect. run warns and skips a line whose numbers break the
 * pattern, and catches out-of-memory thrown by the effect. The arg helpers turn a missing or
 * malformed argument into empty text, 0 or false.
 */
#include "automation/commandtable.h"

#include <QDebug>

#include <cmath>
#include <new>

void CommandTable::add(const QString &keyword, Effect effect)
{
    const QString key = keyword.toLower();
    // Adding "Foo" after "foo" replaces the effect but keeps "foo" in the list.
    if (!m_effects.contains(key))
        m_order << keyword;
    m_effects.insert(key, std::move(effect));
}

void CommandTable::add(std::initializer_list<QString> keywords, const Effect &effect)
{
    for (const QString &k : keywords)
        add(k, effect);
}

void CommandTable::requireNumbers(const QString &keyword, const QString &pattern)
{
    m_numbers.insert(keyword.toLower(), pattern);
}

namespace {
bool isNumber(QChar kind, const QString &text)
{
    bool ok = false;
    if (kind == QLatin1Char('i'))
        text.toInt(&ok, 10);
    else if (kind == QLatin1Char('r'))
        ok = std::isfinite(text.toDouble(&ok)) && ok;
    else
        ok = true;
    return ok;
}
} // namespace

bool CommandTable::run(const QString &keyword, const QStringList &args) const
{
    const QString key = keyword.toLower();
    const auto it = m_effects.constFind(key);
    if (it == m_effects.cend())
        return false;
    const QString pattern = m_numbers.value(key);
    for (int i = 0; i < pattern.size(); ++i) {
        // A missing argument is empty text, so it fails an 'i' or 'r' position but passes any
        // other character.
        if (isNumber(pattern.at(i), args.value(i)))
            continue;
        qWarning().noquote() << QStringLiteral("Not %1: \"%2\" in the line \"%3\"; the line is "
                                               "not run")
                                    .arg(pattern.at(i) == QLatin1Char('i')
                                             ? QStringLiteral("a whole number")
                                             : QStringLiteral("a finite number"),
                                         args.value(i),
                                         (QStringList{keyword} + args).join(QLatin1Char(' ')));
        // True because the keyword exists, even though its effect did not run.
        return true;
    }
    // A line asking for more than there is memory ends with a word, not
    // with the program.
    try {
        it.value()(args);
    } catch (const std::bad_alloc &) {
        qWarning().noquote() << QStringLiteral("Out of memory in the line \"%1\"; the line is "
                                               "not completed")
                                    .arg((QStringList{keyword} + args).join(QLatin1Char(' ')));
    }
    return true;
}

bool CommandTable::contains(const QString &keyword) const
{
    return m_effects.contains(keyword.toLower());
}

QString argText(const QStringList &args, int i)
{
    return args.value(i);
}

bool argFlag(const QStringList &args, int i)
{
    // "01" turns the flag on; "yes" or "2" leaves it off.
    return argInt(args, i) == 1;
}

int argInt(const QStringList &args, int i)
{
    bool ok = false;
    const int v = args.value(i).toInt(&ok, 10);
    // Text outside the int range also fails the parse and gives 0.
    return ok ? v : 0;
}

double argReal(const QStringList &args, int i)
{
    bool ok = false;
    const double v = args.value(i).toDouble(&ok);
    return ok ? v : 0.0;
}
