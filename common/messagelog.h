#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <deque>

// One message of the session as the log keeps it.
struct LogEntry
{
    // 1 for the session's first message, one more for each after it; a gap
    // between two entries a reader fetched counts the ones dropped.
    qint64 serial = 0;
    QDateTime time; // UTC
    QtMsgType level = QtDebugMsg;
    // Empty for the default category; Qt's own categories start with "qt.".
    QString category;
    QString text;
};

// Warnings and errors of the program reach the status line; debug and info
// lines, and Qt's own categorised messages (fonts, platform), are only logged.
bool isAlert(const LogEntry &entry);
// "debug", "info", "warning", "critical", "fatal".
QString levelName(QtMsgType level);
// 0 debug, 1 info, 2 warning, 3 critical, 4 fatal: QtMsgType's own values
// put info after fatal.
int severity(QtMsgType level);

// The messages of the session, newest last, the oldest dropped beyond
// `capacity`. add() may be called from any thread (engines, saver, batch);
// messagesAdded is emitted in the log's own thread, once per turn of its
// event loop however many messages came, so a flood of lines costs one
// update of a view.
class MessageLog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultCapacity = 10000;

    explicit MessageLog(int capacity = kDefaultCapacity, QObject *parent = nullptr);
    // Ends the routing of Qt messages into this log, if it has it.
    ~MessageLog() override;

    // Any thread.
    void add(QtMsgType level, const QString &text, const QString &category = QString());
    int capacity() const { return m_capacity; }
    // Messages added in the session, kept or not.
    qint64 total() const;
    qint64 dropped() const;
    // Kept entries with a serial above `serial`, oldest first.
    QList<LogEntry> entriesAfter(qint64 serial) const;
    QList<LogEntry> entries() const { return entriesAfter(0); }
    // The latest entry for the status line; serial 0 when there has been none.
    LogEntry latestAlert() const;

signals:
    void messagesAdded();

private:
    mutable QMutex m_mutex;
    const int m_capacity;
    std::deque<LogEntry> m_entries;
    qint64 m_total = 0;
    LogEntry m_latestAlert;
    bool m_notifyPending = false;
};

// Every Qt message then goes to the handler installed before (the terminal,
// exactly as without the log) and into `log`. Main thread; the log must
// outlive the routing.
void routeMessagesTo(MessageLog *log);
// Back to the handler installed before; when this returns no thread is
// inside the log through the handler any more.
void stopRoutingMessages();
