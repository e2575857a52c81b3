#pragma once

// A stand-in for the 2D-XAFS viewer on 127.0.0.1 that sends its line
// without pause from the moment a client connects, keeping the socket's
// queue full, and keeps the lines it is sent.
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

class FloodingViewer : public QObject
{
public:
    // `line` (with its line feed) is repeated; a line "%1" in it is
    // replaced by a counter, so that no two lines are alike.
    explicit FloodingViewer(const QByteArray &line) : m_line(line)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_socket = m_server.nextPendingConnection();
            connect(m_socket, &QTcpSocket::readyRead, this, [this] {
                while (m_socket->canReadLine())
                    received << QString::fromLatin1(m_socket->readLine());
            });
            connect(m_socket, &QTcpSocket::bytesWritten, this, &FloodingViewer::topUp);
            topUp();
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool connected() const { return m_socket != nullptr; }
    qint64 sentBytes() const { return m_sent; }
    QStringList received;

private:
    void topUp()
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        while (m_socket->bytesToWrite() < 256 * 1024) {
            QByteArray block;
            for (int i = 0; i < 1024; ++i)
                block += QByteArray(m_line).replace("%1", QByteArray::number(m_count++));
            m_sent += m_socket->write(block);
        }
    }

    QByteArray m_line;
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    qint64 m_sent = 0;
    qint64 m_count = 0;
};
