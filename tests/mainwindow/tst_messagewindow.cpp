/*
 * Checks that the message window lists the messages of a MessageLog filtered by its "Level" combo
 * box, follows messages added later, counts the whole session and reports messages the log has
 * dropped. Each test fills a log first, then builds and shows the window on it, and reads the
 * listing back through listed().
 */
#include "mainwindow/messagewindow.h"

#include "common/messagelog.h"
#include "tests/widgettest.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace {
// The texts of the messages the window lists, in order: the lines of time,
// level and text.
QStringList listed(QWidget &window)
{
    // Lines with exactly two tabs are messages; any other line, such as the notice of dropped
    // messages, is skipped, and the text is what follows the second tab.
    QStringList texts;
    const QString all = child<QPlainTextEdit>(window, "MessageText")->toPlainText();
    for (const QString &l : all.split(QLatin1Char('\n')))
        if (l.count(QLatin1Char('\t')) == 2)
            texts << l.section(QLatin1Char('\t'), 2);
    return texts;
}
} // namespace

class TestMessageWindow : public QObject
{
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void droppedLineStays();
};

// Each row gives the keys pressed on the level box, then the listing before and after four more
// messages, one of each level but fatal, arrive.
void TestMessageWindow::levels_data()
{
    QTest::addColumn<QList<int>>("keys");    // pressed on "Level"
    QTest::addColumn<QStringList>("before"); // listed before the new messages
    QTest::addColumn<QStringList>("after");  // and after them

    const QStringList serious{"w1", "c1", "f1"};
    // By default debug and info messages are hidden and fatal ones are listed with the errors.
    QTest::newRow("warnings and errors by default")
        << QList<int>{} << serious << serious + QStringList{"w2", "c2"};
    // One Down moves from the first item to the second, "All messages".
    QTest::newRow("all messages") << QList<int>{Qt::Key_Down}
                                  << QStringList{"d1", "i1", "w1", "c1", "f1"}
                                  << QStringList{"d1", "i1", "w1", "c1", "f1",
                                                 "d2", "i2", "w2", "c2"};
    // Down then Up returns to the first item, so the listing matches the default row.
    QTest::newRow("back to warnings and errors")
        << QList<int>{Qt::Key_Down, Qt::Key_Up} << serious << serious + QStringList{"w2", "c2"};
}

void TestMessageWindow::levels()
{
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    MessageLog log;
    log.add(QtDebugMsg, "d1");
    log.add(QtInfoMsg, "i1");
    log.add(QtWarningMsg, "w1");
    log.add(QtCriticalMsg, "c1");
    log.add(QtFatalMsg, "f1");
    MessageWindow window(&log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *level = child<QComboBox>(window, "Level");
    // Index 0 is the default filter and index 1 shows everything, which the key rows rely on.
    QCOMPARE(level->count(), 2);
    QCOMPARE(level->currentText(), QString("Warnings and errors"));
    QCOMPARE(level->itemText(1), QString("All messages"));
    for (int key : keys)
        QTest::keyClick(level, Qt::Key(key));
    QCOMPARE(listed(window), before);

    // Messages that come later follow the choice.
    log.add(QtDebugMsg, "d2");
    log.add(QtInfoMsg, "i2");
    log.add(QtWarningMsg, "w2");
    log.add(QtCriticalMsg, "c2");
    // QTRY_COMPARE retries until the listing matches or times out, so the window may take up the
    // new messages a little later.
    QTRY_COMPARE(listed(window), after);
    // The count is of the session, whatever is listed.
    QCOMPARE(child<QLabel>(window, "MessageCount")->text(),
             QString("9 message(s) in this session"));
}

void TestMessageWindow::droppedLineStays()
{
    // Messages the log no longer keeps are told of at either level.
    MessageLog log(3);
    // With room for three, the log keeps d2, w2 and d3, and counts d1 and w1 as dropped.
    for (const char *t : {"d1", "w1", "d2", "w2", "d3"})
        log.add(t[0] == 'd' ? QtDebugMsg : QtWarningMsg, t);
    MessageWindow window(&log);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString text = child<QPlainTextEdit>(window, "MessageText")->toPlainText();
    // The dropped notice heads the text even at the default level, where only w2 of the kept
    // messages is listed.
    QCOMPARE(text.split('\n').first(), QString("... 2 earlier message(s) dropped"));
    QCOMPARE(listed(window), QStringList{"w2"});
    QTest::keyClick(child<QComboBox>(window, "Level"), Qt::Key_Down);
    QCOMPARE(listed(window), (QStringList{"d2", "w2", "d3"}));
}

QTEST_MAIN(TestMessageWindow)
#include "tst_messagewindow.moc"
