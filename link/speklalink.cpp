/*
 * Links the program to the 2dSpekla viewer over the line-based TCP client: it takes host and port
 * from the configuration, greets the viewer and sends three kinds of load or analysis request.
 * Each request passes through request(), which sets busy; the viewer's ISBUSY lines, parsed in
 * receiveAnMsg, clear it again. Every state change of the base client runs statChanged, which
 * re-greets while connected, resets what the viewer said before when the button state moves, and
 * then updates the button state.
 */
#include "link/speklalink.h"

#include "common/configstore.h"
#include "common/texthelpers.h"

#include <QDebug>

namespace {
const QString kDefaultHost = QStringLiteral("localhost");
const QString kGreeting = QStringLiteral("myName qoRm2\n");

// The protocol has no quoting: a line break inside an argument would start
// a request of its own in the viewer.
bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}
} // namespace

SpeklaLink::SpeklaLink(QObject *parent) : TcpClient(parent)
{
    // With no "2dSpekla" line the text is "localhost 6078", so the default endpoint still goes
    // through the same parsing and checks.
    const SpeklaEndpoint ep = endpointFromText(configStore().restOfNoCase(
        QStringLiteral("2dSpekla"), QStringLiteral("localhost %1").arg(kDefaultPort)));
    setEndpoint(ep.host, ep.port);
    // The base client's signals of these names drive this class's slots, so each enable, connect
    // or loss and each received line lands here.
    connect(this, &TcpClient::statChanged, this, &SpeklaLink::statChanged);
    connect(this, &TcpClient::receiveAnMsg, this, &SpeklaLink::receiveAnMsg);
}

SpeklaEndpoint SpeklaLink::endpointFromText(const QString &text)
{
    // For "pc1 7000" the host is pc1 and the port 7000; "pc1" alone or "pc1 0" keeps kDefaultPort
    // and logs why.
    const SplitItem first = splitFirstItem(text);
    const SplitItem second = splitFirstItem(first.remainder);
    SpeklaEndpoint ep{first.item, kDefaultPort};
    if (ep.host.isEmpty()) {
        qDebug().noquote() << "2dSpekla names no host, the local machine is used :" << text;
        ep.host = kDefaultHost;
    }
    bool ok = false;
    const int port = second.item.toInt(&ok, 10);
    if (ok && port >= 1 && port <= 65535)
        ep.port = quint16(port);
    else
        qDebug().noquote() << QStringLiteral("2dSpekla port is not a number from 1 to 65535, "
                                             "%1 is used :")
                                  .arg(kDefaultPort)
                           << text;
    return ep;
}

SpeklaLink::LinkState SpeklaLink::linkState() const
{
    // Enabled is checked first, so a disabled link that is still connected for a moment shows Off.
    if (!isEnabled())
        return LinkState::Off;
    return isConnected() ? LinkState::Connected : LinkState::Trying;
}

void SpeklaLink::statChanged()
{
    // A link being disabled is still connected for a moment: no greeting.
    if (isEnabled() && isConnected()) {
        send(kGreeting);
        emit connected();
        // Clearing busy here is what lets a refused request unblock the link, since request()
        // calls this slot after refusing.
        if (m_busy)
            setBusy(false);
    }
    // A new connection, or none: nothing the viewer said before holds.
    if (linkState() != m_shownState) {
        setViewerBusy(false);
        m_lastNotSent.clear();
    }
    setLinkButtonStyle();
}

void SpeklaLink::setLinkButtonStyle()
{
    const LinkState s = linkState();
    if (s == m_shownState)
        return;
    m_shownState = s;
    emit linkStateUpdated(s);
}

void SpeklaLink::setBusy(bool f)
{
    m_busy = f;
    emit changedIsBusy(f);
}

void SpeklaLink::setViewerBusy(bool f)
{
    if (f == m_viewerBusy)
        return;
    m_viewerBusy = f;
    emit viewerBusyUpdated(f);
}

void SpeklaLink::receiveAnMsg(QByteArray msg)
{
    // Invalid UTF-8 decodes to replacement characters, never fails.
    const QStringList words =
        QString::fromUtf8(msg).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The keyword is matched case-insensitively; any other line is ignored.
    if (words.isEmpty() || words.first().toUpper() != QLatin1String("ISBUSY"))
        return;
    // A state word that is no number reads as 0: idle.
    const bool newBusy = words.size() >= 2 && words.at(1).toInt(nullptr, 10) == 1;
    // "isbusy 0 load_i1_files" gives idle with lastDone "LOAD_I1_FILES"; "ISBUSY 1" or "ISBUSY 0"
    // clears lastDone.
    if (newBusy || words.size() < 3)
        m_lastDone.clear();
    else
        m_lastDone = words.at(2).toUpper();
    const QString answer = words.join(QLatin1Char(' '));
    // A repeated report emits nothing, so listeners hear only a changed answer.
    if (answer != m_lastAnswer) {
        m_lastAnswer = answer;
        emit exchangeUpdated();
    }
    // A bare "ISBUSY" with no state word leaves both busy flags as they were.
    if (words.size() >= 2)
        setViewerBusy(newBusy);
    if (words.size() >= 2 && newBusy != m_busy)
        setBusy(newBusy);
}

void SpeklaLink::tellNotSent(const QString &why)
{
    if (why == m_lastNotSent)
        return;
    m_lastNotSent = why;
    emit requestNotSent(why);
}

void SpeklaLink::request(const QString &line, const QString &refusal)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0).trimmed();
    if (m_busy || !refusal.isEmpty()) {
        tellNotSent(!refusal.isEmpty()
                        ? tr("2dSpekla: %1 not sent, %2").arg(command, refusal)
                        : tr("2dSpekla: %1 not sent, the last request is not answered yet (the "
                             "link greets the viewer again)")
                              .arg(command));
        // While connected this greets again and clears busy. While unconnected, busy stays set.
        statChanged();
        return;
    }
    // Busy is set before the connection check, so an unconnected request also marks busy; the base
    // send drops the line while unconnected, and busy is cleared when the link connects.
    setBusy(true);
    if (!isConnected()) {
        tellNotSent(tr("2dSpekla: %1 not sent, the viewer is not connected").arg(command));
        send(line);
        return;
    }
    m_lastNotSent.clear();
    // Trimmed, so the stored request has no trailing line feed.
    m_lastRequest = line.trimmed();
    emit exchangeUpdated();
    send(line);
}

void SpeklaLink::loadFilesOfPattern(QString path)
{
    const bool bad = hasLineBreak(path);
    if (bad)
        qDebug().noquote() << "Path with a line break not sent to 2dSpekla :" << path;
    request(QStringLiteral("LOAD_I1_FILES_OF_PATTERN new %1 *.dat\n").arg(path),
            bad ? tr("the path holds a line break") : QString());
}

void SpeklaLink::loadFiles(QStringList fileList)
{
    QStringList names;
    names.reserve(fileList.size());
    // Only names with a line break are left out; the others are still sent. The request is refused
    // only when no name remains, which includes an empty list.
    for (const QString &name : std::as_const(fileList)) {
        if (hasLineBreak(name))
            qDebug().noquote() << "File name with a line break not sent to 2dSpekla :" << name;
        else
            names << name;
    }
    request(QStringLiteral("LOAD_I1_FILES new %1\n").arg(names.join(QLatin1Char(' '))),
            names.isEmpty() ? tr("there are no data files of the slice") : QString());
}

void SpeklaLink::exec2dA(QString sliceNo)
{
    const bool bad = hasLineBreak(sliceNo);
    if (bad)
        qDebug().noquote() << "Slice text with a line break not sent to 2dSpekla :" << sliceNo;
    request(QStringLiteral("ANALYZER_EXEC_2DA %1\n").arg(sliceNo),
            bad ? tr("the slice text holds a line break") : QString());
}

QString linkButtonStyle(SpeklaLink::LinkState state)
{
    // Off, and any value outside the enum, fall through to the grey style.
    switch (state) {
    case SpeklaLink::LinkState::Connected:
        return QStringLiteral("background-color: rgb(211, 255, 241);");
    case SpeklaLink::LinkState::Trying:
        return QStringLiteral("background-color: rgb(255, 243, 162);");
    case SpeklaLink::LinkState::Off:
        break;
    }
    return QStringLiteral("background-color: rgb(176, 192, 192);");
}
