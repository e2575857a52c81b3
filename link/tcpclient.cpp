#include "link/tcpclient.h"

#include <QDebug>
#include <QList>

namespace {
// The socket stops reading from the system when this much waits unread, so
// a fast sender is held back by TCP rather than by our memory.
constexpr qint64 kSocketBufferBytes = 256 * 1024;
constexpr qint64 kReadChunkBytes = 64 * 1024;
} // namespace

TcpClient::TcpClient(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(kRetryIntervalMs);
    m_timer.setSingleShot(false);
    m_socket.setReadBufferSize(kSocketBufferBytes);
    connect(&m_socket, &QTcpSocket::connected, this, &TcpClient::connected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TcpClient::disconnected);
    connect(&m_timer, &QTimer::timeout, this, &TcpClient::tryReconnect);
    connect(&m_socket, &QTcpSocket::readyRead, this, &TcpClient::readyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TcpClient::noticedSocketError);
}

TcpClient::~TcpClient()
{
    // A derived class is already gone: its slots must not hear the signals
    // of the shutdown, nor this object those of the socket.
    disconnect(this, nullptr, this, nullptr);
    m_socket.disconnect(this);
    doDisconnect();
    m_socket.abort();
}

void TcpClient::setEndpoint(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
}

void TcpClient::connectSocket()
{
    // An attempt in progress or a connection is left alone; asking again
    // would only draw a warning from the socket.
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        m_socket.connectToHost(m_host, m_port, QIODevice::ReadWrite,
                               QAbstractSocket::AnyIPProtocol);
}

void TcpClient::doConnect()
{
    if (!m_enabled) {
        m_enabled = true;
        m_unreachableTold = false;
        emit statChanged();
    }
    connectSocket();
    emit statChanged();
}

void TcpClient::doDisconnect()
{
    if (m_enabled) {
        m_enabled = false;
        emit statChanged();
    }
    m_timer.stop();
    if (m_isConnected)
        m_socket.close();
    else if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort(); // an attempt in progress would connect a disabled link
}

void TcpClient::connected()
{
    m_timer.stop();
    m_buffer.clear();
    m_discarding = false;
    if (!m_enabled) {
        m_socket.close();
        return;
    }
    m_unreachableTold = false;
    if (!m_isConnected) {
        m_isConnected = true;
        emit statChanged();
        emit linkConnectedUpdated();
    }
}

void TcpClient::disconnected()
{
    if (m_isConnected) {
        m_isConnected = false;
        emit statChanged();
    }
    if (m_enabled)
        m_timer.start();
}

void TcpClient::noticedSocketError(QAbstractSocket::SocketError)
{
    // Errors of an established connection end in disconnected; here only a
    // failed attempt counts.
    if (m_isConnected || !m_enabled || m_socket.state() != QAbstractSocket::UnconnectedState)
        return;
    if (!m_timer.isActive())
        m_timer.start();
    if (!m_unreachableTold) {
        m_unreachableTold = true;
        const QString reason = m_socket.errorString();
        qDebug().noquote()
            << QStringLiteral("Peer not reachable at %1:%2 :").arg(m_host).arg(m_port) << reason;
        emit linkUnreachableUpdated(reason);
    }
}

void TcpClient::tryReconnect()
{
    if (m_enabled && !m_isConnected) {
        connectSocket();
        emit statChanged();
        return;
    }
    m_timer.stop();
    if (!m_enabled && m_isConnected)
        m_socket.close();
}

void TcpClient::cutLines(const QByteArray &chunk, QList<QByteArray> &lines)
{
    qsizetype pos = 0;
    while (pos < chunk.size()) {
        const qsizetype lf = chunk.indexOf('\n', pos);
        if (m_discarding) {
            if (lf < 0)
                return;
            m_discarding = false;
            pos = lf + 1;
            continue;
        }
        const qsizetype end = lf < 0 ? chunk.size() : lf;
        if (m_buffer.size() + (end - pos) > kMaxLineBytes) {
            qWarning().noquote()
                << QStringLiteral("Received line longer than %1 bytes dropped").arg(kMaxLineBytes);
            m_buffer.clear();
            if (lf < 0) {
                m_discarding = true;
                return;
            }
            pos = lf + 1;
            continue;
        }
        m_buffer.append(chunk.constData() + pos, end - pos);
        if (lf < 0)
            return;
        lines.append(m_buffer);
        m_buffer.clear();
        pos = lf + 1;
    }
}

void TcpClient::readyRead()
{
    // Lines are cut first and told afterwards, so that a receiver that
    // changes the link's state does not find the buffer half read.
    QList<QByteArray> lines;
    qint64 taken = 0;
    while (taken < kReadPerTurnBytes && m_socket.bytesAvailable() > 0) {
        const QByteArray chunk = m_socket.read(kReadPerTurnBytes - taken);
        if (chunk.isEmpty())
            break;
        taken += chunk.size();
        cutLines(chunk, lines);
    }
    readLater();
    for (qsizetype i = 0; i < lines.size();) {
        const QByteArray &line = lines.at(i);
        qsizetype next = i + 1;
        while (next < lines.size() && lines.at(next) == line)
            ++next;
        // Skipped lines still count as received, for the log.
        logReceived(line, int(next - i));
        // A repeat says nothing new: the receiver hears a run of the same
        // line once.
        if (!line.isEmpty())
            emit receiveAnMsg(line);
        i = next;
    }
}

void TcpClient::readLater()
{
    if (m_readScheduled || m_socket.bytesAvailable() <= 0)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(this, &TcpClient::readMore, Qt::QueuedConnection);
}

void TcpClient::readMore()
{
    m_readScheduled = false;
    readyRead();
}

void TcpClient::logReceived(const QByteArray &line, int times)
{
    if (!m_logClock.isValid() || m_logClock.elapsed() >= 1000) {
        if (m_unlogged > 0)
            qDebug().noquote() << QStringLiteral("rec: %1 more line(s) not logged").arg(m_unlogged);
        m_unlogged = 0;
        m_loggedInSecond = 0;
        m_logClock.start();
    }
    if (m_loggedInSecond >= kLoggedLinesPerSecond) {
        m_unlogged += times;
        return;
    }
    ++m_loggedInSecond;
    // Quoted with escapes: the peer's bytes may be anything.
    if (times > 1)
        qDebug() << "rec:" << line
                 << QStringLiteral("(%1 times)").arg(times).toLatin1().constData();
    else
        qDebug() << "rec:" << line;
}

void TcpClient::send(QString msg)
{
    if (!m_isConnected)
        return;
    qDebug().noquote() << "snd:" << msg;
    m_socket.write(msg.toLatin1());
}
