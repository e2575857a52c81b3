#include "link/speklalink.h"

#include "common/configstore.h"
#include "loopbackpeer.h"
#include "tests/messagecatcher.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");
// The first line the link writes after connecting. peer.lines() holds it without its line feed,
// while peer.received() holds the raw bytes with the '\n'.
const QByteArray kGreeting = "myName qoRm2";

// Collects the bool argument of each recorded changedIsBusy emission, in order, so a whole
// sequence such as {true, false} can be compared at once.
QList<bool> busyFlags(const QSignalSpy &spy)
{
    QList<bool> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toBool();
    return out;
}

// Same as busyFlags for linkStateUpdated; value<LinkState>() needs LinkState to be usable in a
// QVariant.
QList<SpeklaLink::LinkState> states(const QSignalSpy &spy)
{
    QList<SpeklaLink::LinkState> out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).value<SpeklaLink::LinkState>();
    return out;
}

// Polls for up to 5000 ms until the link reports connected and the peer has accepted a client. It
// returns false on timeout, so callers wrap it in QVERIFY.
bool connectTo(SpeklaLink &link, LoopbackPeer &peer)
{
    link.setEndpoint(kLoopback, peer.port());
    link.doConnect();
    return QTest::qWaitFor([&] { return link.isConnected() && peer.hasClient(); }, 5000);
}

// Picks which of the three SpeklaLink request methods sendRequest calls. Q_DECLARE_METATYPE below
// lets it serve as a QTest data column.
enum class Request { Pattern, Files, Exec };
} // namespace

Q_DECLARE_METATYPE(Request)

class TestSpeklaLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endpointFromText_data();
    void endpointFromText();
    void endpointFromConfiguration_data();
    void endpointFromConfiguration();
    void greetingOnConnect();
    void requestLines_data();
    void requestLines();
    void refusedRequests_data();
    void refusedRequests();
    void isBusyLines_data();
    void isBusyLines();
    void isBusyOverTheWire();
    void secondRequestWhileBusy();
    void viewerBusyIsWhatTheViewerSays();
    void requestsNotSentToldOnce();
    void reconnectClearsBusy();
    void linkStates();

private:
    // Created in init and deleted in cleanup, so each row sees only the messages it caused.
    MessageCatcher *m_catcher = nullptr;
};

void TestSpeklaLink::init()
{
    // Cleared before and after each test, so a config file read by one test cannot change the
    // endpoint another test's SpeklaLink starts with.
    configStore().clear();
    m_catcher = new MessageCatcher;
}

void TestSpeklaLink::cleanup()
{
    delete m_catcher;
    m_catcher = nullptr;
    configStore().clear();
}

void TestSpeklaLink::endpointFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("complains");

    // A bad or missing port keeps the parsed host but falls back to port 6078 and must log a
    // message containing "2dSpekla". Ports 0, -5 and 70000 all count as bad. Empty text gives
    // localhost 6078 and also complains.
    QTest::newRow("default") << "localhost 6078"
                             << "localhost" << 6078 << false;
    QTest::newRow("host and port") << "beamline-pc 7000"
                                   << "beamline-pc" << 7000 << false;
    QTest::newRow("blanks around") << "   host2   7001  "
                                   << "host2" << 7001 << false;
    QTest::newRow("quoted host") << "\"my host\" 7002"
                                 << "my host" << 7002 << false;
    QTest::newRow("port not a number") << "myhost abc"
                                       << "myhost" << 6078 << true;
    QTest::newRow("no port") << "myhost"
                             << "myhost" << 6078 << true;
    QTest::newRow("port too large") << "myhost 70000"
                                    << "myhost" << 6078 << true;
    QTest::newRow("port 0") << "myhost 0"
                            << "myhost" << 6078 << true;
    QTest::newRow("negative port") << "myhost -5"
                                   << "myhost" << 6078 << true;
    QTest::newRow("nothing") << ""
                             << "localhost" << 6078 << true;
}

void TestSpeklaLink::endpointFromText()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, complains);
    const SpeklaEndpoint ep = SpeklaLink::endpointFromText(text);
    QCOMPARE(ep.host, host);
    QCOMPARE(int(ep.port), port);
    // complains is true exactly when some caught message mentions "2dSpekla".
    QCOMPARE(m_catcher->linesContaining(QStringLiteral("2dSpekla")).isEmpty(), !complains);
}

void TestSpeklaLink::endpointFromConfiguration_data()
{
    QTest::addColumn<QString>("configText");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Rows show that the key is matched regardless of case and blanks between words are skipped. A
    // non-numeric port keeps the host with port 6078.
    QTest::newRow("absent") << QString() << "localhost" << 6078;
    QTest::newRow("host and port") << "2dSpekla   viewer-host 7000\n"
                                   << "viewer-host" << 7000;
    QTest::newRow("key in other case") << "2DSPEKLA viewer-host 7003\n"
                                       << "viewer-host" << 7003;
    QTest::newRow("port not a number") << "2dSpekla viewer-host x\n"
                                       << "viewer-host" << 6078;
}

void TestSpeklaLink::endpointFromConfiguration()
{
    QFETCH(QString, configText);
    QFETCH(QString, host);
    QFETCH(int, port);
    // An empty configText writes no file, so the store stays as init left it and the defaults
    // apply.
    if (!configText.isEmpty()) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("config.cfg")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(configText.toUtf8());
        f.close();
        QVERIFY(configStore().readConfigFile(f.fileName()));
    }
    SpeklaLink link;
    QCOMPARE(link.host(), host);
    QCOMPARE(int(link.port()), port);
    // Reading an endpoint from configuration does not by itself enable the link.
    QVERIFY(!link.isEnabled());
}

void TestSpeklaLink::greetingOnConnect()
{
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    SpeklaLink link;
    QSignalSpy connectedSpy(&link, &SpeklaLink::connected);
    QSignalSpy stateSpy(&link, &SpeklaLink::linkStateUpdated);
    QCOMPARE(link.linkState(), SpeklaLink::LinkState::Off);
    QVERIFY(connectTo(link, peer));
    // QTRY_ is needed because the greeting reaches the peer asynchronously, after connectTo has
    // already returned.
    QTRY_COMPARE(peer.lines(), QList<QByteArray>{kGreeting});
    QCOMPARE(peer.received(), kGreeting + '\n');
    QCOMPARE(connectedSpy.size(), 1);
    // Each state change is emitted once: Trying when connecting starts, then Connected.
    QCOMPARE(states(stateSpy), (QList<SpeklaLink::LinkState>{SpeklaLink::LinkState::Trying,
                                                             SpeklaLink::LinkState::Connected}));
    QCOMPARE(link.linkState(), SpeklaLink::LinkState::Connected);
}

void TestSpeklaLink::requestLines_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("line");

    // Files joins the names with spaces after "LOAD_I1_FILES new". Pattern adds " *.dat" after the
    // directory. Exec puts the slice text after ANALYZER_EXEC_2DA.
    QTest::newRow("two files") << Request::Files << QStringList{"a.dat", "b.dat"}
                               << QByteArray("LOAD_I1_FILES new a.dat b.dat");
    QTest::newRow("one file") << Request::Files << QStringList{"/r/x-00012.dat"}
                              << QByteArray("LOAD_I1_FILES new /r/x-00012.dat");
    QTest::newRow("pattern") << Request::Pattern << QStringList{"/data/e1"}
                             << QByteArray("LOAD_I1_FILES_OF_PATTERN new /data/e1 *.dat");
    QTest::newRow("analysis") << Request::Exec << QStringList{"00012"}
                              << QByteArray("ANALYZER_EXEC_2DA 00012");
}

// Pattern and Exec use only the first argument; args.value(0) gives an empty string for an empty
// list.
static void sendRequest(SpeklaLink &link, Request request, const QStringList &args)
{
    switch (request) {
    case Request::Pattern:
        link.loadFilesOfPattern(args.value(0));
        break;
    case Request::Files:
        link.loadFiles(args);
        break;
    case Request::Exec:
        link.exec2dA(args.value(0));
        break;
    }
}

void TestSpeklaLink::requestLines()
{
    QFETCH(Request, request);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, line);
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    SpeklaLink link;
    QVERIFY(connectTo(link, peer));
    // The test waits for the greeting before attaching the busy spy, so the spy records only the
    // change caused by the request.
    QTRY_COMPARE(peer.lines().size(), 1);
    QSignalSpy busySpy(&link, &SpeklaLink::changedIsBusy);

    sendRequest(link, request, args);
    // Busy is set within the call itself, before the peer has read anything.
    QVERIFY(link.isBusy());
    QCOMPARE(busyFlags(busySpy), QList<bool>{true});
    QTRY_COMPARE(peer.lines(), (QList<QByteArray>{kGreeting, line}));
    QCOMPARE(peer.received(), kGreeting + '\n' + line + '\n');
}

void TestSpeklaLink::refusedRequests_data()
{
    QTest::addColumn<Request>("request");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("line"); // sent after the second greeting, if any

    // An argument containing '\n' or '\r' refuses the whole request, so none of those bytes reach
    // the peer. The last row shows a list is filtered instead: only "b\n.dat" is dropped.
    QTest::newRow("empty list") << Request::Files << QStringList{} << QByteArray();
    QTest::newRow("only a name with a line feed")
        << Request::Files << QStringList{"a\nANALYZER_EXEC_2DA 1.dat"} << QByteArray();
    QTest::newRow("path with a line feed")
        << Request::Pattern << QStringList{"/d\nANALYZER_EXEC_2DA 1"} << QByteArray();
    QTest::newRow("slice text with a carriage return")
        << Request::Exec << QStringList{"00012\r"} << QByteArray();
    QTest::newRow("the good names of a list")
        << Request::Files << QStringList{"a.dat", "b\n.dat", "c.dat"}
        << QByteArray("LOAD_I1_FILES new a.dat c.dat");
}

void TestSpeklaLink::refusedRequests()
{
    QFETCH(Request, request);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, line);
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    SpeklaLink link;
    QVERIFY(connectTo(link, peer));
    QTRY_COMPARE(peer.lines().size(), 1);
    // Attached after the first connection, so a size of 1 below means the refusal caused exactly
    // one more connected emission.
    QSignalSpy connectedSpy(&link, &SpeklaLink::connected);

    sendRequest(link, request, args);
    QList<QByteArray> expected{kGreeting};
    if (line.isEmpty()) {
        // Refused: a new greeting, and busy stays clear.
        expected << kGreeting;
        QCOMPARE(connectedSpy.size(), 1);
        QVERIFY(!link.isBusy());
    } else {
        expected << line;
        QVERIFY(link.isBusy());
    }
    QTRY_COMPARE(peer.lines(), expected);
    // Counting '\n' in the raw bytes proves no extra line, for example a piece of a refused
    // argument, was written.
    QCOMPARE(peer.received().count('\n'), expected.size());
}

void TestSpeklaLink::isBusyLines_data()
{
    // The word ISBUSY is matched regardless of case, after trimming blanks, tabs and '\r'. Of the
    // rows, only state 1 means busy; 0, 2 and "one" mean idle. An idle line stores its command
    // upper-cased as lastDone, and any other ISBUSY line empties lastDone. Other words, blank
    // lines and bytes before the word change nothing. changedIsBusy fires only when the flag
    // actually flips.
    QTest::addColumn<bool>("busyBefore");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("busyAfter");
    QTest::addColumn<QString>("lastDone");
    QTest::addColumn<QList<bool>>("told");

    // Before each row lastDone is "OLD".
    QTest::newRow("lower case busy")
        << false << QByteArray("isbusy 1") << true << "" << QList<bool>{true};
    QTest::newRow("idle with its command") << true << QByteArray("ISBUSY 0 load_i1_files") << false
                                           << "LOAD_I1_FILES" << QList<bool>{false};
    QTest::newRow("state 2 is idle")
        << true << QByteArray("ISBUSY 2 X") << false << "X" << QList<bool>{false};
    QTest::newRow("blanks and carriage return")
        << true << QByteArray("  ISBUSY   0  load_i1_files  \r") << false << "LOAD_I1_FILES"
        << QList<bool>{false};
    QTest::newRow("tabs") << true << QByteArray("ISBUSY\t0\tAnalyzer_Exec_2DA") << false
                          << "ANALYZER_EXEC_2DA" << QList<bool>{false};
    QTest::newRow("idle without command")
        << true << QByteArray("ISBUSY 0") << false << "" << QList<bool>{false};
    QTest::newRow("no state word") << true << QByteArray("ISBUSY") << true << "" << QList<bool>{};
    QTest::newRow("busy with a command word")
        << false << QByteArray("ISBUSY 1 LOAD_I1_FILES") << true << "" << QList<bool>{true};
    QTest::newRow("state not a number")
        << true << QByteArray("ISBUSY one X") << false << "X" << QList<bool>{false};
    QTest::newRow("busy again, told once")
        << true << QByteArray("ISBUSY 1") << true << "" << QList<bool>{};
    QTest::newRow("idle again, told once")
        << false << QByteArray("ISBUSY 0 Y") << false << "Y" << QList<bool>{};
    QTest::newRow("other word") << true << QByteArray("READY 0 X") << true << "OLD"
                                << QList<bool>{};
    QTest::newRow("blank line") << true << QByteArray("  \r") << true << "OLD" << QList<bool>{};
    QTest::newRow("bytes before the word")
        << true << QByteArray("\xff\xfe ISBUSY 0 X") << true << "OLD" << QList<bool>{};
    QTest::newRow("command word not UTF-8") << true << QByteArray("ISBUSY 0 \xff\xc3") << false
                                            << QString(2, QChar(0xFFFD)) << QList<bool>{false};
}

void TestSpeklaLink::isBusyLines()
{
    QFETCH(bool, busyBefore);
    QFETCH(QByteArray, line);
    QFETCH(bool, busyAfter);
    QFETCH(QString, lastDone);
    QFETCH(QList<bool>, told);

    SpeklaLink link;
    // Called directly with no socket: this sets lastDone to "OLD" so each row starts from a known
    // value.
    link.receiveAnMsg("ISBUSY 0 old");
    QCOMPARE(link.lastDone(), QStringLiteral("OLD"));
    if (busyBefore)
        link.exec2dA(QStringLiteral("00001")); // unconnected: sets busy, sends nothing
    QCOMPARE(link.isBusy(), busyBefore);
    QCOMPARE(link.lastDone(), QStringLiteral("OLD"));

    // Spying starts after the setup, so told lists only what the row's own line caused.
    QSignalSpy busySpy(&link, &SpeklaLink::changedIsBusy);
    link.receiveAnMsg(line);
    QCOMPARE(link.isBusy(), busyAfter);
    QCOMPARE(link.lastDone(), lastDone);
    QCOMPARE(busyFlags(busySpy), told);
}

void TestSpeklaLink::isBusyOverTheWire()
{
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    SpeklaLink link;
    QSignalSpy busySpy(&link, &SpeklaLink::changedIsBusy);
    QVERIFY(connectTo(link, peer));
    // The lines end in "\r\n", and the second one is split across two writes; the link must join
    // the pieces before parsing, giving lastDone LOAD_I1_FILES.
    peer.write("isbusy 1\r\n");
    QTRY_VERIFY(link.isBusy());
    peer.write("ISBUSY 0 load_i1_");
    peer.write("files\r\n");
    QTRY_VERIFY(!link.isBusy());
    QCOMPARE(link.lastDone(), QStringLiteral("LOAD_I1_FILES"));
    QCOMPARE(busyFlags(busySpy), (QList<bool>{true, false}));
}

void TestSpeklaLink::secondRequestWhileBusy()
{
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    SpeklaLink link;
    QVERIFY(connectTo(link, peer));
    QSignalSpy busySpy(&link, &SpeklaLink::changedIsBusy);
    QSignalSpy connectedSpy(&link, &SpeklaLink::connected);

    // The second request arrives while busy and is refused. That clears busy (true then false),
    // sends the greeting again and emits connected once more, but the second request line is never
    // written.
    link.exec2dA(QStringLiteral("00012"));
    link.exec2dA(QStringLiteral("00013"));
    QVERIFY(!link.isBusy());
    QCOMPARE(busyFlags(busySpy), (QList<bool>{true, false}));
    QCOMPARE(connectedSpy.size(), 1);
    QTRY_COMPARE(peer.lines(),
                 (QList<QByteArray>{kGreeting, "ANALYZER_EXEC_2DA 00012", kGreeting}));
    // lastRequest still names the request that actually went out.
    QCOMPARE(link.lastRequest(), QStringLiteral("ANALYZER_EXEC_2DA 00012"));
    // Not busy any more: the next request goes out.
    link.exec2dA(QStringLiteral("00014"));
    QTRY_COMPARE(peer.lines().size(), 4);
    QCOMPARE(peer.lines().last(), QByteArray("ANALYZER_EXEC_2DA 00014"));
}

// The light of the window follows the viewer's own reports, never the
// requests this side makes.
void TestSpeklaLink::viewerBusyIsWhatTheViewerSays()
{
    SpeklaLink link;
    QSignalSpy viewerSpy(&link, &SpeklaLink::viewerBusyUpdated);
    QSignalSpy exchangeSpy(&link, &SpeklaLink::exchangeUpdated);
    // isBusy follows this side's requests, while viewerBusy changes only on ISBUSY lines.
    // lastRequest stays empty because nothing was sent.
    link.exec2dA(QStringLiteral("00001")); // unconnected: busy, nothing sent
    QVERIFY(link.isBusy());
    QVERIFY(!link.viewerBusy());
    QCOMPARE(link.lastRequest(), QString());
    link.receiveAnMsg("ISBUSY 1");
    link.receiveAnMsg("ISBUSY 1");
    QVERIFY(link.viewerBusy());
    // A line that is not ISBUSY leaves viewerBusy as it was.
    link.receiveAnMsg("garbage 0 X");
    QVERIFY(link.viewerBusy());
    link.receiveAnMsg("  isbusy   0 load_i1_files\r");
    QVERIFY(!link.viewerBusy());
    // lastAnswer keeps the line trimmed of blanks and '\r' but in its original case.
    QCOMPARE(link.lastAnswer(), QStringLiteral("isbusy 0 load_i1_files"));
    QCOMPARE(busyFlags(viewerSpy), (QList<bool>{true, false}));
    // Told only when the answer changes: a repeated line says nothing new.
    QCOMPARE(exchangeSpy.size(), 2);
}

void TestSpeklaLink::requestsNotSentToldOnce()
{
    SpeklaLink link;
    QSignalSpy notSent(&link, &SpeklaLink::requestNotSent);
    link.exec2dA(QStringLiteral("00001"));
    // This idle line clears busy, so the next exec2dA is stopped for being unconnected, not for
    // being busy. Its repeated reason is still told only once, as is the empty loadFiles one.
    link.receiveAnMsg("ISBUSY 0 ANALYZER_EXEC_2DA");
    link.exec2dA(QStringLiteral("00002"));
    link.loadFiles({});
    link.loadFiles({});
    QStringList told;
    for (const QList<QVariant> &args : std::as_const(notSent))
        told << args.at(0).toString();
    QCOMPARE(told, (QStringList{"2dSpekla: ANALYZER_EXEC_2DA not sent, the viewer is not connected",
                                "2dSpekla: LOAD_I1_FILES not sent, there are no data files of "
                                "the slice"}));

    // A request that goes out lets the same reason be told again.
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    QVERIFY(connectTo(link, peer));
    // The spy is cleared after connecting, so only the four requests below are counted.
    notSent.clear();
    // Sent, refused (which clears busy), sent, refused.
    link.exec2dA(QStringLiteral("00003"));
    link.exec2dA(QStringLiteral("00004"));
    link.exec2dA(QStringLiteral("00005"));
    link.exec2dA(QStringLiteral("00006"));
    // Of four requests, exactly the second and fourth are refused as still awaiting an answer, and
    // lastRequest is the third.
    QCOMPARE(notSent.size(), 2);
    for (const QList<QVariant> &args : std::as_const(notSent))
        QVERIFY(args.at(0).toString().contains("not answered yet"));
    QCOMPARE(link.lastRequest(), QStringLiteral("ANALYZER_EXEC_2DA 00005"));
}

void TestSpeklaLink::reconnectClearsBusy()
{
    LoopbackPeer peer;
    QVERIFY(peer.listen());
    SpeklaLink link;
    QVERIFY(connectTo(link, peer));
    link.exec2dA(QStringLiteral("00012"));
    QVERIFY(link.isBusy());
    QSignalSpy busySpy(&link, &SpeklaLink::changedIsBusy);
    // The link reconnects on its own, and the reconnect clears busy with a single false emission.
    peer.dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(peer.connections(), 2, 5000);
    QTRY_COMPARE(peer.lines(), QList<QByteArray>{kGreeting});
    QVERIFY(!link.isBusy());
    QCOMPARE(busyFlags(busySpy), QList<bool>{false});
}

void TestSpeklaLink::linkStates()
{
    // Each LinkState maps to a fixed button background colour.
    QCOMPARE(linkButtonStyle(SpeklaLink::LinkState::Connected),
             QStringLiteral("background-color: rgb(211, 255, 241);"));
    QCOMPARE(linkButtonStyle(SpeklaLink::LinkState::Trying),
             QStringLiteral("background-color: rgb(255, 243, 162);"));
    QCOMPARE(linkButtonStyle(SpeklaLink::LinkState::Off),
             QStringLiteral("background-color: rgb(176, 192, 192);"));

    // The probe server gets a free port and closes at the end of the block, so the link's first
    // attempts find nobody and it stays Trying until the peer starts listening on that port.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    SpeklaLink link;
    QSignalSpy stateSpy(&link, &SpeklaLink::linkStateUpdated);
    link.setEndpoint(kLoopback, port);
    link.doConnect();
    QCOMPARE(link.linkState(), SpeklaLink::LinkState::Trying);
    LoopbackPeer peer;
    QVERIFY(peer.listen(port));
    // Connected is reached by the link's own retrying, without a second doConnect.
    QTRY_COMPARE_WITH_TIMEOUT(link.linkState(), SpeklaLink::LinkState::Connected, 5000);
    link.doDisconnect();
    QCOMPARE(link.linkState(), SpeklaLink::LinkState::Off);
    // Each change told once, retries included.
    QCOMPARE(states(stateSpy), (QList<SpeklaLink::LinkState>{SpeklaLink::LinkState::Trying,
                                                             SpeklaLink::LinkState::Connected,
                                                             SpeklaLink::LinkState::Off}));
}

// Runs without a GUI application object. The moc include is needed because the Q_OBJECT test class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSpeklaLink)
#include "tst_speklalink.moc"
