/*
 * Counts failures of each kind in four atomic counters and turns them into the exit code and a
 * closing line. add raises one counter, and count reads it back. exitCode sets a kind's bit once
 * that kind has been counted at least once, so the code tells which kinds failed, not how often.
 */
#include "common/sessionreport.h"

#include <QStringList>

void SessionReport::add(Failure kind)
{
    switch (kind) {
    case BatchFailed:
        ++m_batch;
        break;
    case RunNotStarted:
        ++m_runs;
        break;
    case ResultNotSaved:
        ++m_results;
        break;
    case SetNotLoaded:
        ++m_sets;
        break;
    }
}

int SessionReport::count(Failure kind) const
{
    switch (kind) {
    case BatchFailed:
        return m_batch.load();
    case RunNotStarted:
        return m_runs.load();
    case ResultNotSaved:
        return m_results.load();
    case SetNotLoaded:
        return m_sets.load();
    }
    return 0;
}

int SessionReport::exitCode() const
{
    // Example: two unsaved results and one unloaded set give 4 | 8 = 12.
    return (m_batch.load() > 0 ? BatchFailed : 0) | (m_runs.load() > 0 ? RunNotStarted : 0)
           | (m_results.load() > 0 ? ResultNotSaved : 0) | (m_sets.load() > 0 ? SetNotLoaded : 0);
}

QString SessionReport::summary() const
{
    QStringList parts;
    if (const int n = m_batch.load())
        parts << QStringLiteral("%1 batch file(s) refused or stopped at an error").arg(n);
    if (const int n = m_runs.load())
        parts << QStringLiteral("%1 calculation(s) not started").arg(n);
    if (const int n = m_results.load())
        parts << QStringLiteral("%1 result file(s) not saved").arg(n);
    if (const int n = m_sets.load())
        parts << QStringLiteral("%1 data set(s) of a sequential run not loaded").arg(n);
    // When every counter is zero the line is empty, matching exitCode 0.
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("qoRm2 ends with exit code %1: %2")
        .arg(exitCode())
        .arg(parts.join(QLatin1String(", ")));
}
