#include "common/messagelog.h"

#include <QMutexLocker>

#include <atomic>
#include <cstring>

bool isAlert(const LogEntry &entry)
{
    const bool serious =
        entry.level == QtWarningMsg || entry.level == QtCriticalMsg || entry.level == QtFatalMsg;
    return serious && !entry.category.startsWith(QLatin1String("qt."));
}

QString levelName(QtMsgType level)
{
    switch (level) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QString();
}

int severity(QtMsgType level)
{
    switch (level) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 0;
}

MessageLog::MessageLog(int capacity, QObject *parent)
    : QObject(parent), m_capacity(std::max(capacity, 1))
{
}

void MessageLog::add(QtMsgType level, const QString &text, const QString &category)
{
    LogEntry e;
    // UTC: the local clock costs a time-zone lookup per message; views convert.
    e.time = QDateTime::currentDateTimeUtc();
    e.level = level;
    e.category = category;
    e.text = text;
    bool notify = false;
    {
        QMutexLocker lock(&m_mutex);
        e.serial = ++m_total;
        if (isAlert(e))
            m_latestAlert = e;
        m_entries.push_back(std::move(e));
        if (m_entries.size() > size_t(m_capacity))
            m_entries.pop_front();
        notify = !m_notifyPending;
        m_notifyPending = true;
    }
    // One call waits in the log's thread until it runs; the messages added
    // meanwhile ride along.
    if (notify)
        QMetaObject::invokeMethod(
            this,
            [this] {
                {
                    QMutexLocker lock(&m_mutex);
                    m_notifyPending = false;
                }
                emit messagesAdded();
            },
            Qt::QueuedConnection);
}

qint64 MessageLog::total() const
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

qint64 MessageLog::dropped() const
{
    QMutexLocker lock(&m_mutex);
    return m_total - qint64(m_entries.size());
}

QList<LogEntry> MessageLog::entriesAfter(qint64 serial) const
{
    QMutexLocker lock(&m_mutex);
    QList<LogEntry> out;
    if (m_entries.empty())
        return out;
    // Serials of the kept entries run without gaps.
    const qint64 first = m_entries.front().serial;
    const qint64 from = std::max<qint64>(serial + 1 - first, 0);
    if (from >= qint64(m_entries.size()))
        return out;
    out.reserve(qsizetype(m_entries.size()) - from);
    for (auto it = m_entries.cbegin() + from; it != m_entries.cend(); ++it)
        out.append(*it);
    return out;
}

LogEntry MessageLog::latestAlert() const
{
    QMutexLocker lock(&m_mutex);
    return m_latestAlert;
}

namespace {
// Guards the routed log: the handler adds only while holding it, so that
// stopRoutingMessages returns only when no thread is inside the log.
QBasicMutex g_routeMutex;
MessageLog *g_log = nullptr;
std::atomic<QtMessageHandler> g_previous{nullptr};
bool g_routing = false;

void routeMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message raised while the log itself is busy in this thread (from
    // posting its notification) goes to the terminal only, rather than
    // deadlocking on the log's lock.
    static thread_local bool inside = false;
    if (!inside) {
        inside = true;
        {
            QMutexLocker lock(&g_routeMutex);
            if (g_log) {
                const char *cat = context.category;
                const bool plain = !cat || std::strcmp(cat, "default") == 0;
                g_log->add(type, message, plain ? QString() : QString::fromLatin1(cat));
            }
        }
        inside = false;
    }
    if (const QtMessageHandler previous = g_previous.load())
        previous(type, context, message);
}
} // namespace

void routeMessagesTo(MessageLog *log)
{
    {
        QMutexLocker lock(&g_routeMutex);
        g_log = log;
    }
    if (!g_routing) {
        g_previous.store(qInstallMessageHandler(routeMessage));
        g_routing = true;
    }
}

void stopRoutingMessages()
{
    if (g_routing) {
        qInstallMessageHandler(g_previous.load());
        g_routing = false;
    }
    QMutexLocker lock(&g_routeMutex);
    g_log = nullptr;
}

MessageLog::~MessageLog()
{
    bool routed = false;
    {
        QMutexLocker lock(&g_routeMutex);
        routed = g_log == this;
    }
    if (routed)
        stopRoutingMessages();
}
