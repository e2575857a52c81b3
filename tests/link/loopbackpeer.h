#pragma once

// A peer on the loopback interface for the link tests: a real listening
// socket that accepts the client, collects what it sends, cut into lines,
// and answers through a test-given function.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

class LoopbackPeer : public QObject
{
public:
    using Responder = std::function<void(const QByteArray &line, QTcpSocket *socket)>;

    explicit LoopbackPeer(QObject *parent = nullptr) : QObject(parent)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }

    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server.serverPort(); }
    void stopListening() { m_server.close(); }

    void setResponder(Responder r) { m_responder = std::move(r); }

    int connections() const { return m_connections; }
    // Bytes received on the current connection.
    QByteArray received() const { return m_received; }
    // Complete lines received on the current connection, without their
    // line feeds.
    QList<QByteArray> lines() const { return m_lines; }
    QTcpSocket *socket() const { return m_socket; }
    bool hasClient() const
    {
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    }

    void write(const QByteArray &bytes)
    {
        if (m_socket)
            m_socket->write(bytes);
    }
    // Closes the current connection, as a peer that quits does.
    void dropClient()
    {
        if (m_socket)
            m_socket->close();
    }

private:
    void accept()
    {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            if (m_socket)
                m_socket->deleteLater();
            m_socket = s;
            ++m_connections;
            m_received.clear();
            m_lines.clear();
            m_partial.clear();
            connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        }
    }

    void read(QTcpSocket *s)
    {
        if (s != m_socket)
            return;
        const QByteArray bytes = s->readAll();
        m_received += bytes;
        m_partial += bytes;
        qsizetype lf;
        while ((lf = m_partial.indexOf('\n')) >= 0) {
            const QByteArray line = m_partial.left(lf);
            m_partial.remove(0, lf + 1);
            m_lines << line;
            if (m_responder)
                m_responder(line, s);
        }
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    int m_connections = 0;
    QByteArray m_received;
    QByteArray m_partial;
    QList<QByteArray> m_lines;
    Responder m_responder;
};
