#include "link/tcpclient.h"

#include "loopbackpeer.h"
#include "tests/messagecatcher.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");

// A port nobody listens on, for as long as the test does not listen on it.
quint16 closedPort()
{
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        qFatal("no loopback port");
    return s.serverPort();
}

QList<QByteArray> messagesOf(const QSignalSpy &spy)
{
    QList<QByteArray> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toByteArray();
    return out;
}
} // namespace

class TestTcpClient : public QObject
{
    Q_OBJECT

private:
    // Connects `client` to `peer`, both already set up.
    static bool connectTo(TcpClient &client, LoopbackPeer &peer);

    std::unique_ptr<MessageCatcher> m_catcher;
    // Listening on a free loopback port.
    std::unique_ptr<LoopbackPeer> m_peer;
    std::unique_ptr<TcpClient> m_client;

private slots:
    void init();
    void cleanup();
    void lineCutting_data();
    void lineCutting();
    void bytesPassUnchanged();
    void sendWhileUnconnected();
    void latin1Replacement();
    void reconnectsAfterPeerCloses();
    void failedFirstAttemptRetries();
    void unreachableToldOncePerLoss();
    void doDisconnectStopsRetrying_data();
    void doDisconnectStopsRetrying();
    void overlongLines_data();
    void overlongLines();
    void floodReadInBoundedTurns();
    void destroyedWhileConnected();
};

bool TestTcpClient::connectTo(TcpClient &client, LoopbackPeer &peer)
{
    client.setEndpoint(kLoopback, peer.port());
    client.doConnect();
    return QTest::qWaitFor([&] { return client.isConnected() && peer.hasClient(); }, 5000);
}

void TestTcpClient::init()
{
    m_catcher = std::make_unique<MessageCatcher>();
    m_peer = std::make_unique<LoopbackPeer>();
    QVERIFY(m_peer->listen());
    m_client = std::make_unique<TcpClient>();
}

void TestTcpClient::cleanup()
{
    m_client.reset();
    m_peer.reset();
    m_catcher.reset();
}

void TestTcpClient::lineCutting_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    // Bytes held after each chunk, which also makes each chunk its own read.
    QTest::addColumn<QList<int>>("pendingAfter");
    QTest::addColumn<QList<QByteArray>>("messages");

    QTest::newRow("kept across reads, empty line skipped")
        << QList<QByteArray>{"AB", "C\nD\n\nE"} << QList<int>{2, 1}
        << QList<QByteArray>{"ABC", "D"};
    QTest::newRow("carriage return stays")
        << QList<QByteArray>{"X\r\n"} << QList<int>{0} << QList<QByteArray>{"X\r"};
    QTest::newRow("only line feeds")
        << QList<QByteArray>{"\n\n\n"} << QList<int>{0} << QList<QByteArray>{};
    QTest::newRow("line feed alone in the next read")
        << QList<QByteArray>{"A\nBC", "\n"} << QList<int>{2, 0} << QList<QByteArray>{"A", "BC"};
    QTest::newRow("three reads of one line")
        << QList<QByteArray>{"IS", "BUSY", " 1\nIS"} << QList<int>{2, 6, 2}
        << QList<QByteArray>{"ISBUSY 1"};
}

void TestTcpClient::lineCutting()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<int>, pendingAfter);
    QFETCH(QList<QByteArray>, messages);

    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    QSignalSpy spy(&client, &TcpClient::receiveAnMsg);
    QVERIFY(connectTo(client, peer));
    for (int i = 0; i < chunks.size(); ++i) {
        peer.write(chunks.at(i));
        QTRY_COMPARE(client.pendingBytes(), qsizetype(pendingAfter.at(i)));
    }
    QTRY_COMPARE(messagesOf(spy), messages);
}

void TestTcpClient::bytesPassUnchanged()
{
    // Bytes that are neither UTF-8 nor text reach the receiver as they came.
    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    QSignalSpy spy(&client, &TcpClient::receiveAnMsg);
    QVERIFY(connectTo(client, peer));
    const QByteArray odd("\xff\xfe\x00\x80\xc3", 5);
    peer.write(odd + '\n');
    QTRY_COMPARE(messagesOf(spy), QList<QByteArray>{odd});
}

void TestTcpClient::sendWhileUnconnected()
{
    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    client.setEndpoint(kLoopback, peer.port());
    client.send(QStringLiteral("lost\n"));
    QVERIFY(m_catcher->linesStartingWith(QStringLiteral("snd:")).isEmpty());

    QVERIFY(connectTo(client, peer));
    client.send(QStringLiteral("kept\n"));
    QTRY_COMPARE(peer.received(), QByteArray("kept\n"));
    QCOMPARE(m_catcher->linesStartingWith(QStringLiteral("snd:")).size(), 1);
}

void TestTcpClient::latin1Replacement()
{
    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    QVERIFY(connectTo(client, peer));
    // A-umlaut is Latin-1, the euro sign is not.
    client.send(QString(QChar(0xC4)) + QChar(0x20AC) + QStringLiteral("x\n"));
    QTRY_COMPARE(peer.received(), QByteArray("\xc4?x\n"));
}

void TestTcpClient::reconnectsAfterPeerCloses()
{
    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    QSignalSpy connectedSpy(&client, &TcpClient::linkConnectedUpdated);
    QVERIFY(connectTo(client, peer));
    QCOMPARE(connectedSpy.size(), 1);
    QVERIFY(!client.isRetrying());

    peer.dropClient();
    QTRY_VERIFY(!client.isConnected());
    QVERIFY(client.isRetrying());
    QTRY_COMPARE_WITH_TIMEOUT(peer.connections(), 2, 5000);
    QTRY_VERIFY(client.isConnected());
    QCOMPARE(connectedSpy.size(), 2);
    QVERIFY(!client.isRetrying());
}

void TestTcpClient::failedFirstAttemptRetries()
{
    const quint16 port = closedPort();
    TcpClient &client = *m_client;
    QSignalSpy unreachable(&client, &TcpClient::linkUnreachableUpdated);
    QSignalSpy stat(&client, &TcpClient::statChanged);
    QSignalSpy connectedSpy(&client, &TcpClient::linkConnectedUpdated);
    client.setEndpoint(kLoopback, port);
    client.doConnect();
    QTRY_COMPARE(unreachable.size(), 1);
    QVERIFY(client.isRetrying());
    // Several attempts, each one statChanged, and still one notice.
    const int before = int(stat.size());
    QTRY_VERIFY_WITH_TIMEOUT(stat.size() >= before + 3, 6000);
    QCOMPARE(unreachable.size(), 1);
    QVERIFY(!unreachable.first().at(0).toString().isEmpty());

    LoopbackPeer peer;
    QVERIFY(peer.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected() && peer.hasClient(), 5000);
    QCOMPARE(connectedSpy.size(), 1);
    QCOMPARE(unreachable.size(), 1);
}

void TestTcpClient::unreachableToldOncePerLoss()
{
    LoopbackPeer &peer = *m_peer;
    const quint16 port = peer.port();
    TcpClient &client = *m_client;
    QSignalSpy unreachable(&client, &TcpClient::linkUnreachableUpdated);
    QSignalSpy stat(&client, &TcpClient::statChanged);
    QVERIFY(connectTo(client, peer));
    QCOMPARE(unreachable.size(), 0);

    peer.stopListening();
    peer.dropClient();
    QTRY_VERIFY(!client.isConnected());
    const int before = int(stat.size());
    QTRY_VERIFY_WITH_TIMEOUT(stat.size() >= before + 3, 6000);
    QCOMPARE(unreachable.size(), 1);

    // Pressing the link button again while the peer is away tells nothing new.
    client.doConnect();
    QTRY_VERIFY_WITH_TIMEOUT(stat.size() >= before + 5, 6000);
    QCOMPARE(unreachable.size(), 1);

    // After a connection in between, the next loss is told again.
    QVERIFY(peer.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(client.isConnected() && peer.hasClient(), 5000);
    peer.stopListening();
    peer.dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(unreachable.size(), 2, 5000);
}

void TestTcpClient::doDisconnectStopsRetrying_data()
{
    QTest::addColumn<bool>("whileConnected");
    QTest::newRow("while connected") << true;
    QTest::newRow("while retrying") << false;
}

void TestTcpClient::doDisconnectStopsRetrying()
{
    QFETCH(bool, whileConnected);
    LoopbackPeer &peer = *m_peer;
    const quint16 port = peer.port();
    TcpClient &client = *m_client;
    QVERIFY(connectTo(client, peer));
    if (!whileConnected) {
        peer.stopListening();
        peer.dropClient();
        QTRY_VERIFY(!client.isConnected());
        QVERIFY(client.isRetrying());
    }

    client.doDisconnect();
    QVERIFY(!client.isEnabled());
    QVERIFY(!client.isRetrying());
    if (whileConnected) {
        QTRY_VERIFY(!peer.hasClient());
        QVERIFY(!client.isConnected());
    } else {
        QVERIFY(peer.listen(port));
    }
    // A listening peer and twice the retry interval: nobody comes back.
    QTest::qWait(2 * TcpClient::kRetryIntervalMs + 300);
    QCOMPARE(peer.connections(), 1);
    QVERIFY(!client.isConnected());
    QVERIFY(!client.isRetrying());
}

void TestTcpClient::overlongLines_data()
{
    QTest::addColumn<qsizetype>("length");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("at the bound") << TcpClient::kMaxLineBytes << true;
    QTest::newRow("one byte over") << TcpClient::kMaxLineBytes + 1 << false;
    QTest::newRow("10 MB without a line feed") << qsizetype(10) * 1024 * 1024 << false;
}

void TestTcpClient::overlongLines()
{
    QFETCH(qsizetype, length);
    QFETCH(bool, delivered);
    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    QSignalSpy spy(&client, &TcpClient::receiveAnMsg);
    QVERIFY(connectTo(client, peer));

    // The held bytes, looked at between reads.
    qsizetype mostHeld = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this,
            [&] { mostHeld = std::max(mostHeld, client.pendingBytes()); });
    watch.start(0);

    const QByteArray longLine(length, 'x');
    peer.write("before\n" + longLine + "\nafter\n");
    QList<QByteArray> expected{"before"};
    if (delivered)
        expected << longLine;
    expected << "after";
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), expected.size(), 20000);
    QCOMPARE(messagesOf(spy), expected);
    watch.stop();
    QVERIFY(mostHeld <= TcpClient::kMaxLineBytes);
    QCOMPARE(client.pendingBytes(), qsizetype(0));
    QCOMPARE(m_catcher->linesContaining(QStringLiteral("dropped")).size(), delivered ? 0 : 1);
}

// A peer that sends without pause: each turn of the event loop reads a
// bounded part, a run of the same line is told once, the last line arrives,
// and the log stays short.
void TestTcpClient::floodReadInBoundedTurns()
{
    LoopbackPeer &peer = *m_peer;
    TcpClient &client = *m_client;
    QVERIFY(connectTo(client, peer));

    QList<int> toldPerTurn{0};
    connect(&client, &TcpClient::receiveAnMsg, this, [&] { ++toldPerTurn.last(); });
    QTimer turn;
    connect(&turn, &QTimer::timeout, this, [&] { toldPerTurn << 0; });
    turn.start(0);
    QSignalSpy spy(&client, &TcpClient::receiveAnMsg);

    // 2 MiB of alike lines, 2 MiB of distinct ones, then the state that counts.
    const QByteArray alike("ISBUSY 1\n");
    QByteArray flood = alike.repeated(2 * 1024 * 1024 / alike.size());
    QByteArray distinct;
    for (int i = 0; distinct.size() < 2 * 1024 * 1024; ++i)
        distinct += "line " + QByteArray::number(i % 100000 + 100000) + '\n';
    peer.write(flood + distinct + "ISBUSY 0 LOAD_I1_FILES\n");
    QTRY_VERIFY_WITH_TIMEOUT(
        !spy.isEmpty() && spy.last().at(0).toByteArray() == "ISBUSY 0 LOAD_I1_FILES", 30000);
    turn.stop();

    // Distinct lines of 12 bytes: at most two reads' worth of them (the
    // socket's notice and the read continued from the turn before may fall
    // in one turn), plus the runs of alike lines that end in them.
    const int mostPerTurn = *std::max_element(toldPerTurn.cbegin(), toldPerTurn.cend());
    QVERIFY2(mostPerTurn <= 2 * (TcpClient::kReadPerTurnBytes / 12 + 2),
             qPrintable(QString::number(mostPerTurn)));
    // Every distinct line told, the alike ones once per turn at most.
    const int distinctLines = int(distinct.count('\n'));
    QVERIFY(spy.size() >= distinctLines + 1);
    QVERIFY(spy.size() < distinctLines + 1 + flood.size() / TcpClient::kReadPerTurnBytes + 4);
    const int logged = int(m_catcher->linesStartingWith(QStringLiteral("rec:")).size());
    QVERIFY2(logged < 200, qPrintable(QString::number(logged)));
}

void TestTcpClient::destroyedWhileConnected()
{
    LoopbackPeer &peer = *m_peer;
    TcpClient *raw = m_client.get();
    QSignalSpy stat(raw, &TcpClient::statChanged);
    QVERIFY(connectTo(*raw, peer));
    const int before = int(stat.size());
    bool enabledSeen = true;
    connect(raw, &TcpClient::statChanged, this, [&] { enabledSeen = raw->isEnabled(); });
    m_client.reset();
    // It said it was being disabled, and the peer sees the connection end.
    QCOMPARE(stat.size(), before + 1);
    QVERIFY(!enabledSeen);
    QTRY_VERIFY(!peer.hasClient());
}

QTEST_GUILESS_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
