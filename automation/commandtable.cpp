#include "automation/commandtable.h"

void CommandTable::add(const QString &keyword, Effect effect)
{
    const QString key = keyword.toLower();
    if (!m_effects.contains(key))
        m_order << keyword;
    m_effects.insert(key, std::move(effect));
}

void CommandTable::add(std::initializer_list<QString> keywords, const Effect &effect)
{
    for (const QString &k : keywords)
        add(k, effect);
}

bool CommandTable::run(const QString &keyword, const QStringList &args) const
{
    const auto it = m_effects.constFind(keyword.toLower());
    if (it == m_effects.cend())
        return false;
    it.value()(args);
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
    return argInt(args, i) == 1;
}

int argInt(const QStringList &args, int i)
{
    bool ok = false;
    const int v = args.value(i).toInt(&ok, 10);
    return ok ? v : 0;
}

double argReal(const QStringList &args, int i)
{
    bool ok = false;
    const double v = args.value(i).toDouble(&ok);
    return ok ? v : 0.0;
}
