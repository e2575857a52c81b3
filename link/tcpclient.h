#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// A line-oriented TCP client that keeps trying to stay connected once asked
// to: after a lost connection or a failed attempt it tries again every
// second while enabled. Incoming bytes are cut into lines at each line feed
// (a carriage return before it stays part of the line); every non-empty line
// is one message. Text is sent as Latin-1; nothing is sent while unconnected.
//
// Receiving is bounded: a line longer than kMaxLineBytes is dropped with one
// warning, and everything up to its line feed is discarded as it arrives, so
// a peer sending without end costs at most about kMaxLineBytes plus the
// socket's read buffer. Reading never waits on the socket.
//
// The work per turn of the event loop is bounded too, so that a peer that
// sends without pause never holds up the rest of the program: at most
// kReadPerTurnBytes are taken per turn (the rest in a later one), lines
// repeated one after the other within them are told once, and the "rec:"
// log names at most kLoggedLinesPerSecond lines a second and counts the
// others.
//
// Lives in the thread that created it (the GUI thread); all slots run there.
class TcpClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 1000;
    static constexpr qsizetype kMaxLineBytes = 64 * 1024;
    static constexpr qint64 kReadPerTurnBytes = 16 * 1024;
    static constexpr int kLoggedLinesPerSecond = 20;

    explicit TcpClient(QObject *parent = nullptr);
    // As doDisconnect, then releases the socket without further signals to
    // this object.
    ~TcpClient() override;

    // Takes effect at the next connection attempt.
    void setEndpoint(const QString &host, quint16 port);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    bool isEnabled() const { return m_enabled; }
    bool isConnected() const { return m_isConnected; }
    // The retry timer runs: the link is enabled and waits to reconnect.
    bool isRetrying() const { return m_timer.isActive(); }
    // Bytes of an unfinished line held for the next read.
    qsizetype pendingBytes() const { return m_buffer.size(); }

signals:
    // The enabled or connected state may have changed, or a connection
    // attempt was made.
    void statChanged();
    void receiveAnMsg(QByteArray msg);
    // The socket has connected (once per connection).
    void linkConnectedUpdated();
    // The peer could not be reached: told once after the link was enabled or
    // after a connection was lost, not at every retry; told again only after
    // a connection has been made in between. `reason` is the socket's error.
    void linkUnreachableUpdated(const QString &reason);

private slots:
    void connected();
    void disconnected();
    void tryReconnect();
    virtual void readyRead();
    void noticedSocketError(QAbstractSocket::SocketError error);
    void readMore();

public slots:
    void doConnect();
    void doDisconnect();
    void send(QString msg);

private:
    void connectSocket();
    // Reads again in a later turn while the socket holds unread bytes.
    void readLater();
    // "rec:" for `line`, received `times` times in a row, within the bound.
    void logReceived(const QByteArray &line, int times);
    // Cuts `chunk` into lines appended to `lines`, keeping the unfinished
    // rest in m_buffer within its bound.
    void cutLines(const QByteArray &chunk, QList<QByteArray> &lines);

    QTcpSocket m_socket;
    QString m_host;
    quint16 m_port = 0;
    bool m_enabled = false;
    bool m_isConnected = false;
    QTimer m_timer;
    QByteArray m_buffer;
    // An over-long line was dropped; bytes are skipped up to its line feed.
    bool m_discarding = false;
    // linkUnreachableUpdated was emitted since the last enabling or connection.
    bool m_unreachableTold = false;
    bool m_readScheduled = false;
    // The "rec:" log's second: lines logged in it, and those left out since
    // the last line saying so.
    QElapsedTimer m_logClock;
    int m_loggedInSecond = 0;
    qint64 m_unlogged = 0;
};
