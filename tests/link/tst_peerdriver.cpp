/*
 * Tests PeerDriver, which sends load and analysis requests for slices over a SpeklaLink, against a
 * LoopbackPeer on localhost that plays the viewer. Each test starts with an empty config store, a
 * fresh temporary directory and default PeerSettings. setUpLink lets the driver read m_settings
 * through a function, so changes to m_settings made before a request take effect. The viewer
 * answers each request with ISBUSY 1 and, unless told to stay busy, ISBUSY 0 with the request's
 * word. The tests check the lines the peer received, the driver's stage, slice, busy and
 * continuous flags, and its signals.
 */
#include "link/peerdriver.h"

#include "automation/xafsbatch.h"
#include "common/configstore.h"
#include "link/speklalink.h"
#include "loopbackpeer.h"
#include "tests/messagecatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {
// The first line the link sends after connecting; setUpLink waits for it, requestLines leaves it
// out, and the last test counts it to see a second greeting.
const QByteArray kGreeting = "myName qoRm2";

// A viewer that reports busy and then idle with the request's word, or,
// when `staysBusy`, only busy.
LoopbackPeer::Responder viewer(bool staysBusy = false)
{
    // Lines whose first word is myName get no answer; every other line is answered as a request.
    return [staysBusy](const QByteArray &line, QTcpSocket *s) {
        const QByteArray word = line.left(line.indexOf(' '));
        if (word == "myName")
            return;
        // The busy answer ends with LF alone and the idle answer with CR LF, so the driver
        // receives both line endings.
        s->write("ISBUSY 1\n");
        if (!staysBusy)
            s->write("ISBUSY 0 " + word.toLower() + "\r\n");
    };
}

// The peer's lines in arrival order, minus every greeting.
QList<QByteArray> requestLines(const LoopbackPeer &peer)
{
    QList<QByteArray> out;
    for (const QByteArray &l : peer.lines())
        if (l != kGreeting)
            out << l;
    return out;
}

// Creates the parent folders and then a 2-byte file; the tests only need the file to exist.
bool makeFile(const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("0\n") == 2;
}
} // namespace

class TestPeerDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void styles();
    void sliceFiles_data();
    void sliceFiles();
    void continuous_data();
    void continuous();
    void continuousStepZeroUntilPressed();
    void singleRequest_data();
    void singleRequest();
    void exec2dA0SendsTheSlice();
    void reconnectionResets();
    void busyPeerDoesNotHoldTheRunner();

private:
    // Members are destroyed in reverse order, so the driver goes first, then the link, then the
    // peer.
    struct Rig
    {
        LoopbackPeer peer;
        SpeklaLink link;
        PeerDriver driver;
    };
    // Connects the link to a peer answering as `responder` says, and the
    // driver to the link; the driver reads m_settings.
    bool setUpLink(Rig &rig, LoopbackPeer::Responder responder);

    // Held by pointer so that init and cleanup make a fresh one for each test function and drop it
    // afterwards.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageCatcher> m_catcher;
    PeerSettings m_settings;
};

void TestPeerDriver::init()
{
    // configStore() is reached from anywhere, so it is cleared here to keep one test's stored
    // values out of the next.
    configStore().clear();
    m_catcher = std::make_unique<MessageCatcher>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = PeerSettings{};
    // The save folder is only named here; makeFile creates it when a test adds a file.
    m_settings.dataSaveDir = m_dir->filePath(QStringLiteral("save"));
}

void TestPeerDriver::cleanup()
{
    m_dir.reset();
    m_catcher.reset();
}

bool TestPeerDriver::setUpLink(Rig &rig, LoopbackPeer::Responder responder)
{
    auto &[peer, link, driver] = rig;
    peer.setResponder(std::move(responder));
    if (!peer.listen())
        return false;
    // The lambda captures this, so each request reads the current m_settings rather than a copy
    // taken now.
    driver.setSettingsSource([this] { return m_settings; });
    driver.setLink(&link);
    link.setEndpoint(QStringLiteral("127.0.0.1"), peer.port());
    // The wait, up to 5 s, needs the link connected and exactly one line, the greeting, at the
    // peer, so each test starts with no request sent.
    link.doConnect();
    return QTest::qWaitFor(
        [&rig] { return rig.link.isConnected() && rig.peer.lines().size() == 1; }, 5000);
}

void TestPeerDriver::styles()
{
    QCOMPARE(peerBusyStyle(true), QStringLiteral("background-color: rgb(255, 192, 192);"));
    QCOMPARE(peerBusyStyle(false), QStringLiteral("background-color: rgb(211, 255, 241);"));
    QCOMPARE(contModeStyle(true), QStringLiteral("background-color: rgb(255, 255, 128);"));
    QCOMPARE(contModeStyle(false), QStringLiteral("background-color: rgb(213, 245, 255);"));

    // A reset tells the peer's state even when it did not change.
    PeerDriver driver;
    QSignalSpy busy(&driver, &PeerDriver::peerBusyUpdated);
    // On a fresh driver whose busy flag is already false, sklInitFlags still emits
    // peerBusyUpdated(false) once.
    driver.sklInitFlags();
    QCOMPARE(busy.size(), 1);
    QCOMPARE(busy.first().at(0).toBool(), false);
}

void TestPeerDriver::sliceFiles_data()
{
    QTest::addColumn<bool>("subFolders");
    QTest::addColumn<bool>("ofSlice");
    QTest::addColumn<QStringList>("present"); // relative to the temporary directory
    QTest::addColumn<QStringList>("files");   // expected, relative, in order
    QTest::addColumn<QString>("folder");      // expected, relative

    // For the directory itself only <name>-e1-00012.dat directly in save is expected; p-00012.dat
    // lies outside save, a-e1-00013.dat is another slice, and x00012.dat and the .png are left
    // out.
    const QStringList mixed{"p-00012.dat",
                            "save/a-e1-00012.dat",
                            "save/b-e1-00012.dat",
                            "save/a-e1-00013.dat",
                            "save/x00012.dat",
                            "save/a-e1-00012.png",
                            "save/e1/a-e1-00012.dat",
                            "save/e2/a-e2-00012.dat",
                            "save/e2/a-e2-00011.dat"};
    QTest::newRow("save directory itself")
        << false << false << mixed << QStringList{"save/a-e1-00012.dat", "save/b-e1-00012.dat"}
        << QString();
    // With sub-folders only files inside save's sub-folders count: e1 and e2 give one slice-12
    // file each, and a-e2-00011.dat is another slice.
    QTest::newRow("energy sub-folders, not the directory nor its parent")
        << true << false << mixed << QStringList{"save/e1/a-e1-00012.dat", "save/e2/a-e2-00012.dat"}
        << QString();
    // With ofSlice the driver sends a pattern for the folder save/00012/, the slice in five
    // digits, instead of a list; that folder does not exist here.
    QTest::newRow("slice sub-folder")
        << true << true << mixed << QStringList{} << QStringLiteral("save/00012/");
    // With no files an empty list is still emitted, and a "No data files" line is logged once.
    QTest::newRow("nothing saved") << false << false << QStringList{} << QStringList{} << QString();
}

void TestPeerDriver::sliceFiles()
{
    QFETCH(bool, subFolders);
    QFETCH(bool, ofSlice);
    QFETCH(QStringList, present);
    QFETCH(QStringList, files);
    QFETCH(QString, folder);
    for (const QString &p : std::as_const(present))
        QVERIFY(makeFile(m_dir->filePath(p)));
    m_settings.saveInSubFolders = subFolders;
    m_settings.ofSlice = ofSlice;

    PeerDriver driver;
    driver.setSettings(m_settings);
    QSignalSpy slices(&driver, &PeerDriver::askSetSlice);
    QSignalSpy listed(&driver, &PeerDriver::sklLoadFiles);
    QSignalSpy pattern(&driver, &PeerDriver::sklLoadFilesOfPattern);
    // Without a link the request still emits askSetSlice and the load signal at once and sets
    // stage 1 and slice 12.
    driver.sklRequestSlice(12);

    QCOMPARE(slices.size(), 1);
    QCOMPARE(slices.first().at(0).toInt(), 12);
    QCOMPARE(driver.sklStage(), 1);
    QCOMPARE(driver.sklSlice(), 12);
    if (folder.isEmpty()) {
        QStringList expected;
        for (const QString &f : std::as_const(files))
            expected << QDir(m_dir->path()).absoluteFilePath(f);
        QCOMPARE(pattern.size(), 0);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().at(0).toStringList(), expected);
        QCOMPARE(m_catcher->linesContaining(QStringLiteral("No data files")).size(),
                 expected.isEmpty() ? 1 : 0);
    } else {
        QCOMPARE(listed.size(), 0);
        QCOMPARE(pattern.size(), 1);
        // The expected value is the absolute folder, trailing slash kept, in native separators.
        const QString expected =
            QDir::toNativeSeparators(QDir(m_dir->path()).absoluteFilePath(folder));
        QCOMPARE(pattern.first().at(0).toString(), expected);
        QVERIFY(!expected.contains(QLatin1Char('\\')));
    }
}

void TestPeerDriver::continuous_data()
{
    QTest::addColumn<bool>("ofSlice");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("slices");

    // slices lists the five-digit slice texts the run should visit, each as a load line then an
    // analysis line.
    QTest::newRow("10 to 12") << false << 10 << 12 << 1 << QStringList{"00010", "00011", "00012"};
    QTest::newRow("10 to 12 in slice sub-folders")
        << true << 10 << 12 << 1 << QStringList{"00010", "00011", "00012"};
    // Step 2 from 10 to 13 visits 10 and 12, since the next slice, 14, would pass 13.
    QTest::newRow("step 2") << false << 10 << 13 << 2 << QStringList{"00010", "00012"};
    QTest::newRow("one slice") << false << 10 << 10 << 1 << QStringList{"00010"};
    // With from above to, only from is visited; a step of -1 also stops after 10, its next slice,
    // 9, being outside 10 to 12.
    QTest::newRow("from above to") << false << 12 << 10 << 1 << QStringList{"00012"};
    QTest::newRow("step below 0 leaves the range")
        << false << 10 << 12 << -1 << QStringList{"00010"};
}

void TestPeerDriver::continuous()
{
    QFETCH(bool, ofSlice);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, step);
    QFETCH(QStringList, slices);
    const QString save = m_settings.dataSaveDir;
    // Files for slices 9 to 14, so every visited slice has one and some outside the range exist
    // too.
    for (int n = 9; n <= 14; ++n)
        QVERIFY(makeFile(
            QDir(save).filePath(QStringLiteral("r-e1-%1.dat").arg(PeerDriver::sliceText(n)))));
    m_settings.saveInSubFolders = ofSlice;
    m_settings.ofSlice = ofSlice;
    m_settings.sliceFrom = from;
    m_settings.sliceTo = to;
    m_settings.sliceStep = step;
    m_settings.with2DA = false; // the continuous mode analyses anyway

    Rig rig;
    QVERIFY(setUpLink(rig, viewer()));
    auto &[peer, link, driver] = rig;
    QSignalSpy contSpy(&driver, &PeerDriver::contModeUpdated);
    QSignalSpy sliceSpy(&driver, &PeerDriver::askSetSlice);

    // Continuous mode is on at once and turns itself off after the last slice, because the viewer
    // answers idle to each request.
    driver.sklStartCont2dA();
    QVERIFY(driver.contMode());
    QTRY_VERIFY_WITH_TIMEOUT(!driver.contMode(), 10000);

    QList<QByteArray> expected;
    QList<int> askedSlices;
    for (const QString &s : std::as_const(slices)) {
        const QString dir = QDir(save).absolutePath();
        if (ofSlice)
            expected << QStringLiteral("LOAD_I1_FILES_OF_PATTERN new %1/%2/ *.dat")
                            .arg(dir, s)
                            .toLatin1();
        else
            expected << QStringLiteral("LOAD_I1_FILES new %1/r-e1-%2.dat").arg(dir, s).toLatin1();
        // Slice 10, for example, gives ANALYZER_EXEC_2DA 00010 after its load line, even though
        // with2DA is false.
        expected << "ANALYZER_EXEC_2DA " + s.toLatin1();
        askedSlices << s.toInt();
    }
    QCOMPARE(requestLines(peer), expected);
    QList<int> asked;
    for (const QList<QVariant> &a : std::as_const(sliceSpy))
        asked << a.at(0).toInt();
    QCOMPARE(asked, askedSlices);
    // contModeUpdated fires exactly twice, on then off, and the run ends in stage 0 with the link
    // free.
    QCOMPARE(contSpy.size(), 2);
    QCOMPARE(contSpy.at(0).at(0).toBool(), true);
    QCOMPARE(contSpy.at(1).at(0).toBool(), false);
    QCOMPARE(driver.sklStage(), 0);
    QVERIFY(!link.isBusy());
}

// With step 0 the slice never advances, so slice 10 repeats until a second sklStartCont2dA turns
// continuous mode off.
void TestPeerDriver::continuousStepZeroUntilPressed()
{
    QVERIFY(makeFile(QDir(m_settings.dataSaveDir).filePath(QStringLiteral("r-e1-00010.dat"))));
    m_settings.sliceFrom = 10;
    m_settings.sliceTo = 12;
    m_settings.sliceStep = 0;

    Rig rig;
    QVERIFY(setUpLink(rig, viewer()));
    auto &[peer, link, driver] = rig;

    driver.sklStartCont2dA();
    // Seven request lines mean at least three full load and analysis pairs plus the next load.
    QTRY_VERIFY_WITH_TIMEOUT(requestLines(peer).size() >= 7, 10000);
    QVERIFY(driver.contMode());
    driver.sklStartCont2dA();
    QVERIFY(!driver.contMode());
    // The request under way ends, and no further one follows: a request
    // would leave the link busy and the driver out of stage 0.
    QTRY_COMPARE(driver.sklStage(), 0);
    QTRY_VERIFY(!link.isBusy());
    const QByteArray load = "LOAD_I1_FILES new "
                            + QDir(m_settings.dataSaveDir)
                                  .absoluteFilePath(QStringLiteral("r-e1-00010.dat"))
                                  .toLatin1();
    const QList<QByteArray> lines = requestLines(peer);
    // The lines alternate: the load of slice 10 at even positions and its analysis at odd ones,
    // wherever the stop fell.
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), i % 2 == 0 ? load : QByteArray("ANALYZER_EXEC_2DA 00010"));
}

void TestPeerDriver::singleRequest_data()
{
    QTest::addColumn<bool>("with2DA");
    QTest::addColumn<QList<QByteArray>>("words");
    QTest::newRow("load only") << false << QList<QByteArray>{"LOAD_I1_FILES"};
    QTest::newRow("with analysis")
        << true << QList<QByteArray>{"LOAD_I1_FILES", "ANALYZER_EXEC_2DA"};
}

void TestPeerDriver::singleRequest()
{
    QFETCH(bool, with2DA);
    QFETCH(QList<QByteArray>, words);
    QVERIFY(makeFile(QDir(m_settings.dataSaveDir).filePath(QStringLiteral("r-e1-00012.dat"))));
    m_settings.with2DA = with2DA;

    Rig rig;
    QVERIFY(setUpLink(rig, viewer()));
    auto &[peer, link, driver] = rig;
    QSignalSpy busySpy(&driver, &PeerDriver::peerBusyUpdated);

    // Stage 1 right after the request, and back to 0 once the viewer's idle answers arrive.
    driver.sklRequestSlice(12);
    QCOMPARE(driver.sklStage(), 1);
    QTRY_COMPARE(driver.sklStage(), 0);
    QTRY_VERIFY(!link.isBusy());
    QList<QByteArray> seen;
    for (const QByteArray &l : requestLines(peer))
        seen << l.left(l.indexOf(' '));
    QCOMPARE(seen, words);
    // Busy and free once per request.
    QCOMPARE(busySpy.size(), 2 * words.size());
    QVERIFY(!driver.peerBusy());
    QVERIFY(!driver.contMode());
}

// exec2dA0 sends only the analysis request, for the settings' slice 7 in five digits, with no load
// first.
void TestPeerDriver::exec2dA0SendsTheSlice()
{
    m_settings.slice = 7;
    Rig rig;
    QVERIFY(setUpLink(rig, viewer()));
    auto &[peer, link, driver] = rig;
    driver.exec2dA0();
    QTRY_COMPARE(requestLines(peer), QList<QByteArray>{"ANALYZER_EXEC_2DA 00007"});
    QTRY_VERIFY(!link.isBusy());
    QCOMPARE(driver.sklStage(), 0);
}

// The viewer stays busy, so the run is held in stage 1 until the client is dropped.
void TestPeerDriver::reconnectionResets()
{
    m_settings.sliceFrom = 10;
    m_settings.sliceTo = 12;
    m_settings.sliceStep = 0;
    QVERIFY(makeFile(QDir(m_settings.dataSaveDir).filePath(QStringLiteral("r-e1-00010.dat"))));

    Rig rig;
    QVERIFY(setUpLink(rig, viewer(true)));
    auto &[peer, link, driver] = rig;
    driver.sklStartCont2dA();
    QTRY_VERIFY(driver.peerBusy());
    QCOMPARE(driver.sklStage(), 1);
    QVERIFY(driver.contMode());

    // The test expects the link to connect again; the peer's second connection shows it.
    peer.dropClient();
    QTRY_COMPARE_WITH_TIMEOUT(peer.connections(), 2, 5000);
    // After the new connection the mode, stage, busy flag and slice are all reset, the slice to 0.
    QTRY_VERIFY(!driver.contMode());
    QCOMPARE(driver.sklStage(), 0);
    QVERIFY(!driver.peerBusy());
    QCOMPARE(driver.sklSlice(), 0);
}

// XafsBatch runs on its own thread through three data sets and finishes while the viewer stays
// busy and the driver stays in stage 1.
void TestPeerDriver::busyPeerDoesNotHoldTheRunner()
{
    QVERIFY(makeFile(QDir(m_settings.dataSaveDir).filePath(QStringLiteral("r-e1-00010.dat"))));
    m_settings.sliceFrom = 10;
    m_settings.sliceTo = 12;
    m_settings.sliceStep = 1;
    Rig rig;
    QVERIFY(setUpLink(rig, viewer(true)));
    auto &[peer, link, driver] = rig;
    driver.sklStartCont2dA();
    QTRY_VERIFY(driver.peerBusy());

    // Three data sets through the runner while the viewer stays busy.
    QThread thread;
    auto *runner = new XafsBatch;
    runner->moveToThread(&thread);
    thread.start();
    int sets = 0;
    // The lambdas on window play the main window: each answers a runner signal by invoking the
    // runner's next slot, queued onto the runner's thread.
    QObject window;
    connect(runner, &XafsBatch::setFirstImageSet, &window,
            [&] { QMetaObject::invokeMethod(runner, &XafsBatch::loadedDataSet); });
    connect(runner, &XafsBatch::execCalculation, &window, [&] {
        ++sets;
        QMetaObject::invokeMethod(runner, &XafsBatch::calcFinished);
    });
    // After the third calculation, noMoreSets ends the run and finished is emitted.
    connect(runner, &XafsBatch::setNextImageSet, &window, [&] {
        if (sets < 3)
            QMetaObject::invokeMethod(runner, &XafsBatch::loadedDataSet);
        else
            QMetaObject::invokeMethod(runner, &XafsBatch::noMoreSets);
    });
    QSignalSpy finished(runner, &XafsBatch::finished);
    QMetaObject::invokeMethod(runner, &XafsBatch::start);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(sets, 3);
    QVERIFY(driver.peerBusy());
    QCOMPARE(driver.sklStage(), 1);
    // The thread is stopped and joined before the runner, which has no parent, is deleted.
    thread.quit();
    thread.wait();
    delete runner;

    // Asking again while the viewer is busy re-greets, which frees the driver.
    driver.sklStartCont2dA();
    // The second sklStartCont2dA turns continuous mode off, and sklRequestSlice then clears busy
    // and stage at once.
    QVERIFY(!driver.contMode());
    driver.sklRequestSlice(10);
    QVERIFY(!driver.peerBusy());
    QCOMPARE(driver.sklStage(), 0);
    // Two greetings at the peer: one from connecting and one from the re-greeting.
    QTRY_COMPARE(peer.lines().count(kGreeting), 2);
}

QTEST_GUILESS_MAIN(TestPeerDriver)
#include "tst_peerdriver.moc"
