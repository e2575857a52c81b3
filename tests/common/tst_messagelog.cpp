/*
 * Tests a message log that Qt messages can be routed into while they still reach the handler
 * installed before the routing. A mutex-guarded list stands in for that earlier handler, so a test
 * installs it, routes, and compares what the log kept with what was passed on. The tests cover
 * serials and order under four writing threads, the bound on kept entries and what entriesAfter
 * returns past it, which levels count as alerts, the severity ranks, how messagesAdded arrives
 * once per event-loop turn, and how routing ends on request or when the routed log is destroyed.
 */
#include "common/messagelog.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>
#include <utility>
#include <vector>

namespace {
// Stands in for the terminal: what the handler before the routing got.
QMutex g_termMutex;
// Filled from the worker threads of routedFromThreads as well as the main thread, so every access
// goes through g_termMutex.
QList<QPair<QtMsgType, QString>> g_terminal;

// Installed as the handler before routeMessagesTo, so whatever the routing passes on lands here.
void terminal(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&g_termMutex);
    g_terminal.append({type, message});
}

// Hands back the collected lines and leaves the list empty; a test calls it first so lines from
// earlier tests do not count.
QList<QPair<QtMsgType, QString>> takeTerminal()
{
    QMutexLocker lock(&g_termMutex);
    return std::exchange(g_terminal, {});
}
} // namespace

class TestMessageLog : public QObject
{
    Q_OBJECT

private slots:
    void routedFromThreads();
    void bound_data();
    void bound();
    void statusRule_data();
    void statusRule();
    void severityOrder_data();
    void severityOrder();
    void oneNotificationPerTurn();
    void routingStops();
};

// Four threads write 1500 lines each, 6000 in all; even indexes are debug lines and odd ones
// warnings, each text being "thread:index".
void TestMessageLog::routedFromThreads()
{
    constexpr int kThreads = 4;
    constexpr int kEach = 1500;
    takeTerminal();
    // QTest's own handler is kept and put back at the end; the routing then forwards to terminal,
    // which the checks below read.
    const QtMessageHandler qtest = qInstallMessageHandler(terminal);
    MessageLog log;
    QSignalSpy added(&log, &MessageLog::messagesAdded);
    routeMessagesTo(&log);
    // Together with after, this brackets the time every entry may carry.
    const QDateTime before = QDateTime::currentDateTime();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(QThread::create([t] {
            for (int i = 0; i < kEach; ++i) {
                if (i % 2)
                    qWarning("%d:%d", t, i);
                else
                    qDebug("%d:%d", t, i);
            }
        }));
    for (auto &t : threads)
        t->start();
    for (auto &t : threads)
        t->wait();
    const QDateTime after = QDateTime::currentDateTime();
    // Routing stops before QTest's handler comes back, so none of QTest's own output is counted in
    // the log.
    stopRoutingMessages();
    qInstallMessageHandler(qtest);

    // Everything arrived in both places, each thread's lines in its order.
    const auto term = takeTerminal();
    QCOMPARE(log.total(), qint64(kThreads * kEach));
    QCOMPARE(term.size(), kThreads * kEach);
    const QList<LogEntry> entries = log.entries();
    QCOMPARE(entries.size(), kThreads * kEach);
    QList<int> next(kThreads, 0);
    QList<int> nextOnTerminal(kThreads, 0);
    QList<QDateTime> lastTime(kThreads, before);
    // Serials run from 1 in the order entries were added. Threads interleave, so the only order
    // checked is each thread's own: its indexes come 0, 1, 2… and its times never go back.
    for (int k = 0; k < entries.size(); ++k) {
        const LogEntry &e = entries.at(k);
        QCOMPARE(e.serial, qint64(k + 1));
        const QStringList parts = e.text.split(':');
        QCOMPARE(parts.size(), 2);
        const int t = parts[0].toInt(), i = parts[1].toInt();
        QCOMPARE(i, next[t]++);
        QVERIFY(e.time >= lastTime[t] && e.time <= after);
        lastTime[t] = e.time;
        QCOMPARE(e.level, i % 2 ? QtWarningMsg : QtDebugMsg);
        // The terminal's k-th line may come from a different thread than the log's k-th entry;
        // only each thread's order on the terminal is checked.
        const QStringList termParts = term.at(k).second.split(':');
        const int tt = termParts.value(0).toInt();
        QCOMPARE(termParts.value(1).toInt(), nextOnTerminal[tt]++);
    }
    QCOMPARE(next, QList<int>(kThreads, kEach));
    QCOMPARE(nextOnTerminal, QList<int>(kThreads, kEach));
    // The newest alert must be one of the odd-indexed warnings: debug lines are never alerts, so
    // they cannot take its place.
    QCOMPARE(log.latestAlert().text.split(':').value(1).toInt() % 2, 1);
    // The notification comes through the event loop, which QTRY_VERIFY turns; it may arrive as few
    // times as once for all 6000 lines.
    QTRY_VERIFY(added.count() >= 1);
}

// The log keeps only the newest capacity entries. With 12 added and room for 5, serials 8 to 12
// are kept and 7 dropped; asking after a dropped serial such as 2 returns all that is kept.
void TestMessageLog::bound_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("added");
    QTest::addColumn<qint64>("after");
    // Serials of what entriesAfter(after) returns.
    QTest::addColumn<QList<qint64>>("serials");
    QTest::newRow("below the bound") << 5 << 3 << qint64(0) << QList<qint64>{1, 2, 3};
    QTest::newRow("at the bound") << 5 << 5 << qint64(3) << QList<qint64>{4, 5};
    QTest::newRow("past the bound, all kept")
        << 5 << 12 << qint64(0) << QList<qint64>{8, 9, 10, 11, 12};
    QTest::newRow("past the bound, from a dropped one")
        << 5 << 12 << qint64(2) << QList<qint64>{8, 9, 10, 11, 12};
    QTest::newRow("past the bound, the newest") << 5 << 12 << qint64(10) << QList<qint64>{11, 12};
    QTest::newRow("nothing new") << 5 << 12 << qint64(12) << QList<qint64>{};
    QTest::newRow("one kept") << 1 << 3 << qint64(0) << QList<qint64>{3};
}

void TestMessageLog::bound()
{
    QFETCH(int, capacity);
    QFETCH(int, added);
    QFETCH(qint64, after);
    QFETCH(QList<qint64>, serials);
    MessageLog log(capacity);
    for (int i = 1; i <= added; ++i)
        log.add(QtDebugMsg, QString::number(i));
    QCOMPARE(log.total(), qint64(added));
    // Example: 12 added with room for 5 gives 7 dropped; 3 added with room for 5 gives 0, not −2.
    QCOMPARE(log.dropped(), qint64(std::max(added - capacity, 0)));
    QList<qint64> got;
    for (const LogEntry &e : log.entriesAfter(after)) {
        // Each text was written as its line number, so it must equal the serial of the entry
        // carrying it.
        QCOMPARE(e.text, QString::number(e.serial));
        got << e.serial;
    }
    QCOMPARE(got, serials);
}

// Warnings and criticals are alerts and debug and info lines are not, except that a warning in
// Qt's fonts category is not an alert either; a warning in another category still is.
void TestMessageLog::statusRule_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("alert");
    QTest::newRow("debug") << int(QtDebugMsg) << QString() << false;
    QTest::newRow("info") << int(QtInfoMsg) << QString() << false;
    QTest::newRow("warning") << int(QtWarningMsg) << QString() << true;
    QTest::newRow("critical") << int(QtCriticalMsg) << QString() << true;
    QTest::newRow("warning of a program category") << int(QtWarningMsg) << "qorm2.io" << true;
    QTest::newRow("warning of Qt's fonts") << int(QtWarningMsg) << "qt.qpa.fonts" << false;
}

void TestMessageLog::statusRule()
{
    QFETCH(int, level);
    QFETCH(QString, category);
    QFETCH(bool, alert);
    MessageLog log;
    // A warning before and a debug line after surround the line under test, which is therefore
    // entry 1.
    log.add(QtWarningMsg, "earlier");
    log.add(QtMsgType(level), "this", category);
    log.add(QtDebugMsg, "later");
    const LogEntry e = log.entries().at(1);
    QCOMPARE(e.level, QtMsgType(level));
    QCOMPARE(e.category, category);
    QCOMPARE(isAlert(e), alert);
    // A later debug line never hides the warning before it.
    QCOMPARE(log.latestAlert().text, QString(alert ? "this" : "earlier"));
}

// Ranks run 0 for debug to 4 for fatal; the QtMsgType values are not in this order, since
// QtInfoMsg comes last among them.
void TestMessageLog::severityOrder_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("severity");
    QTest::newRow("debug") << int(QtDebugMsg) << 0;
    QTest::newRow("info") << int(QtInfoMsg) << 1;
    QTest::newRow("warning") << int(QtWarningMsg) << 2;
    QTest::newRow("critical") << int(QtCriticalMsg) << 3;
    QTest::newRow("fatal") << int(QtFatalMsg) << 4;
}

void TestMessageLog::severityOrder()
{
    QFETCH(int, level);
    QFETCH(int, severity);
    // The fetched column named severity hides the free function, so it is called through the
    // global scope.
    QCOMPARE(::severity(QtMsgType(level)), severity);
}

// A hundred adds from a worker thread and one from the main thread, all before the event loop
// turns, must give exactly one notification, delivered in the log's own thread.
void TestMessageLog::oneNotificationPerTurn()
{
    MessageLog log;
    Qt::HANDLE notifiedIn = nullptr;
    int notified = 0;
    // A direct connection runs the lambda in whichever thread emits, so notifiedIn shows where the
    // signal was raised.
    connect(
        &log, &MessageLog::messagesAdded, this,
        [&] {
            notifiedIn = QThread::currentThreadId();
            ++notified;
        },
        Qt::DirectConnection);
    std::unique_ptr<QThread> worker(QThread::create([&log] {
        for (int i = 0; i < 100; ++i)
            log.add(QtWarningMsg, QString::number(i));
    }));
    worker->start();
    worker->wait();
    log.add(QtDebugMsg, "main");
    // Nothing before the log's thread turns its event loop; then once.
    QCOMPARE(notified, 0);
    QTRY_COMPARE(notified, 1);
    QCOMPARE(notifiedIn, QThread::currentThreadId());
    // Waiting a little longer shows no second, late notification for the same batch.
    QTest::qWait(20);
    QCOMPARE(notified, 1);
    // Once a notification has gone out, the next add gets a new one.
    log.add(QtDebugMsg, "again");
    QTRY_COMPARE(notified, 2);
}

// All three lines reach the terminal, while the log only gets the one sent while routing was on.
void TestMessageLog::routingStops()
{
    takeTerminal();
    const QtMessageHandler qtest = qInstallMessageHandler(terminal);
    {
        MessageLog log;
        routeMessagesTo(&log);
        qDebug("routed");
        stopRoutingMessages();
        qDebug("not routed");
        QCOMPARE(log.total(), qint64(1));
        QCOMPARE(log.entries().at(0).text, QString("routed"));
        // A log that ends while routed takes the routing with it.
        routeMessagesTo(&log);
    }
    // Printed after the log is gone, this line must still reach the terminal as the third line,
    // showing the routing ended with the log.
    qDebug("after the log");
    qInstallMessageHandler(qtest);
    const auto term = takeTerminal();
    QCOMPARE(term.size(), 3);
    QCOMPARE(term.at(2).second, QString("after the log"));
}

// The log's notification needs an event loop, so a core application is enough; no GUI is used.
QTEST_GUILESS_MAIN(TestMessageLog)
#include "tst_messagelog.moc"
