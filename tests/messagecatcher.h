/*
 * Replaces Qt's message handler for the life of one object and sorts each message into three
 * mutex-guarded lists, which the accessors copy out. The handler reaches the catcher through the
 * static s_self, so catchers must not overlap, and the previous handler is put back on
 * destruction.
 */
#pragma once

// Keeps the messages of a test, from any thread, instead of printing them:
// the one message catcher of the tests.
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

class MessageCatcher
{
public:
    MessageCatcher()
    {
        // s_self is set before the handler is installed, so a message from another thread never
        // finds it null; the destructor undoes both in reverse order.
        s_self = this;
        m_old = qInstallMessageHandler(&MessageCatcher::handle);
    }
    ~MessageCatcher()
    {
        qInstallMessageHandler(m_old);
        s_self = nullptr;
    }
    MessageCatcher(const MessageCatcher &) = delete;
    MessageCatcher &operator=(const MessageCatcher &) = delete;

    // Debug, info and warning lines in the order they came.
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_warnings;
    }
    // Everything but debug lines and warnings (info, critical).
    QStringList others() const
    {
        QMutexLocker lock(&m_mutex);
        return m_others;
    }
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        // Filters a copy taken under the lock, so the lock is not held while matching; critical
        // and fatal messages are never searched.
        for (const QString &l : lines())
            if (l.startsWith(prefix))
                found << l;
        return found;
    }
    QStringList linesContaining(const QString &text) const
    {
        QStringList found;
        for (const QString &l : lines())
            if (l.contains(text))
                found << l;
        return found;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
        m_warnings.clear();
        m_others.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        QMutexLocker lock(&s_self->m_mutex);
        if (type == QtDebugMsg || type == QtWarningMsg || type == QtInfoMsg)
            s_self->m_lines << msg;
        // Info lands in both m_lines and m_others; critical and fatal only in m_others.
        if (type == QtWarningMsg)
            s_self->m_warnings << msg;
        else if (type != QtDebugMsg)
            s_self->m_others << msg;
    }

    static inline MessageCatcher *s_self = nullptr;
    QtMessageHandler m_old = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    QStringList m_warnings;
    QStringList m_others;
};
