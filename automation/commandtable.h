#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

// Keywords of the command language and what each one does. Keywords match
// without regard to case; a keyword that is not in the table does nothing
// (labels, configuration keys and option words pass through that way).
class CommandTable
{
public:
    using Effect = std::function<void(const QStringList &args)>;

    // Later entries of the same keyword replace earlier ones.
    void add(const QString &keyword, Effect effect);
    void add(std::initializer_list<QString> keywords, const Effect &effect);
    // Arguments of `keyword` that must be numbers, by position: 'i' a whole
    // decimal number an int holds, 'r' a finite floating-point number, any
    // other character no rule. A line that breaks the rule is not run, so
    // the setting keeps its value, and says why.
    void requireNumbers(const QString &keyword, const QString &pattern);
    // Runs the effect of `keyword`; false when there is none.
    bool run(const QString &keyword, const QStringList &args) const;
    bool contains(const QString &keyword) const;
    QStringList keywords() const { return m_order; }

private:
    QHash<QString, Effect> m_effects;  // by lower-case keyword
    QHash<QString, QString> m_numbers; // by lower-case keyword
    QStringList m_order;
};

// Argument conversions; a missing argument is the empty string.
QString argText(const QStringList &args, int i);
// On when the argument is a whole decimal integer equal to 1.
bool argFlag(const QStringList &args, int i);
// A whole decimal integer, 0 when it is not one.
int argInt(const QStringList &args, int i);
// A floating-point number, 0 when it is not one.
double argReal(const QStringList &args, int i);
