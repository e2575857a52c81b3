#pragma once

#include "link/tcpclient.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

// Host and port of the 2D-XAFS viewer.
struct SpeklaEndpoint
{
    QString host;
    quint16 port = 0;
};

// The link to the 2D-XAFS viewer 2dSpekla: greets it on every state change
// while connected, sends its three requests and follows its "ISBUSY" lines.
// A request is sent only while the viewer is not busy; one made while busy
// is dropped and the link re-greets and clears busy instead, so a viewer that
// never reports idle cannot block the program.
//
// GUI thread only, as its client.
class SpeklaLink : public TcpClient
{
    Q_OBJECT

public:
    // The link button's states: not enabled, enabled and not connected,
    // connected.
    enum class LinkState { Off, Trying, Connected };
    Q_ENUM(LinkState)

    static constexpr quint16 kDefaultPort = 6078;

    // Takes the endpoint from the configuration key "2dSpekla".
    explicit SpeklaLink(QObject *parent = nullptr);

    // The endpoint in a "2dSpekla" text: host, then port. An empty host is
    // the local machine; a port that is not a whole number from 1 to 65535
    // is the default port. Both say so on the debug output.
    static SpeklaEndpoint endpointFromText(const QString &text);

    // A request is out and the viewer has not reported idle since (set by
    // this side, also while unconnected).
    bool isBusy() const { return m_busy; }
    // What the viewer itself last reported in an "ISBUSY" line; false until
    // it does, and after every connection or loss of one.
    bool viewerBusy() const { return m_viewerBusy; }
    // The last request sent, and the viewer's last "ISBUSY" line (words
    // joined by one blank); empty before the first.
    QString lastRequest() const { return m_lastRequest; }
    QString lastAnswer() const { return m_lastAnswer; }
    // Upper-cased command word of the last idle report, empty otherwise.
    QString lastDone() const { return m_lastDone; }
    LinkState linkState() const;

signals:
    // The link is connected and has greeted the viewer; also after a
    // refused request while connected.
    void connected();
    void changedIsBusy(bool f);
    // The link button's state changed; linkButtonStyle gives its colours.
    void linkStateUpdated(SpeklaLink::LinkState state);
    void viewerBusyUpdated(bool busy);
    // lastRequest or lastAnswer changed.
    void exchangeUpdated();
    // A request was not sent, and why; the same reason is told once until a
    // request goes out or the link connects again.
    void requestNotSent(QString why);

private slots:
    void statChanged();
    void setLinkButtonStyle();

public slots:
    void receiveAnMsg(QByteArray msg);
    void loadFilesOfPattern(QString path);
    void loadFiles(QStringList fileList);
    void exec2dA(QString sliceNo);

private:
    // Sets busy and sends; refuses, as a request while busy is refused,
    // when `refusal` says why it cannot be sent.
    void request(const QString &line, const QString &refusal);
    void setBusy(bool f);
    void setViewerBusy(bool f);
    void tellNotSent(const QString &why);

    bool m_busy = false;
    bool m_viewerBusy = false;
    QString m_lastRequest;
    QString m_lastAnswer;
    QString m_lastNotSent;
    QString m_lastDone;
    LinkState m_shownState = LinkState::Off;
};

// The link button's style sheet in a state.
QString linkButtonStyle(SpeklaLink::LinkState state);
