#include "automation/xafsbatch.h"

XafsBatch::XafsBatch(QObject *parent) : QObject(parent) {}

qint64 XafsBatch::takeStageDelta()
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    if (!m_clock.isValid()) return 0;
    const qint64 now = m_clock.elapsed();
    const qint64 delta = now - m_lastStage;
    m_lastStage = now;
    return delta;
}

qint64 XafsBatch::elapsedMs() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_clock.isValid() ? m_clock.elapsed() : 0;
}

qint64 XafsBatch::lastStageMs() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_lastStage;
}

void XafsBatch::report(const QString &msg)
{
    emit stage(msg, takeStageDelta());
}

void XafsBatch::start()
{
    if (m_running.load()) {
        finish();
        return;
    }
    m_running.store(true);
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        m_clock.start();
        m_lastStage = 0;
    }
    m_awaiting = Awaiting::Load;
    emit starting();
    report(tr("Data Loading"));
    emit setFirstImageSet();
}

void XafsBatch::loadedDataSet()
{
    if (!m_running.load() || m_awaiting != Awaiting::Load) return;
    m_awaiting = Awaiting::Calc;
    report(tr("Calculating"));
    emit execCalculation();
}

void XafsBatch::calcFinished()
{
    if (!m_running.load() || m_awaiting != Awaiting::Calc) return;
    m_awaiting = Awaiting::Load;
    report(tr("Finished Calc."));
    emit setNextImageSet();
}

void XafsBatch::noMoreSets()
{
    if (m_running.load()) finish();
}

void XafsBatch::finish()
{
    m_running.store(false);
    m_awaiting = Awaiting::Nothing;
    report(tr("Finished"));
    emit finished();
}
