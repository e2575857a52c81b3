/*
 * Tests Batch, which loads a command file into lines, parses each line into a BatchCmd, and runs
 * the lines one at a time: it emits batchExCmd and waits for batchCheckEnd before the next.
 * runBatch plays the window in the same thread, completing each command at once and feeding
 * seq_exec_next results through setLastOk. BatchThread and FakeWindow repeat the same exchange
 * across threads through queued signals. Each test gets a fresh MessageCatcher in init, and
 * cleanup fails the test if any warning or other message is left, so tests that expect messages
 * clear it themselves.
 */
#include "automation/batch.h"
#include "tests/fixturefile.h"
#include "tests/messagecatcher.h"

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

namespace {

// Plays the window for a batch in this thread: every command completes at
// once; "seq_exec_next" reports the next of seqResults (false when they run
// out). Returns the dispatched lines, with a marker if a command came without
// a completion before it; gives up after maxCommands.
QStringList runBatch(Batch &batch, QList<bool> seqResults, int maxCommands = 200)
{
    QStringList seen;
    QSignalSpy spy(&batch, &Batch::batchExCmd);
    batch.batchExec();
    // Each turn expects exactly one new command since the last completion. More means the batch
    // sent without waiting; fewer means it stopped sending while still running. maxCommands bounds
    // a batch that never ends.
    while (batch.isRunning() && seen.size() < maxCommands) {
        if (spy.size() != seen.size() + 1)
            return seen << QStringLiteral("<not one command per completion>");
        const auto cmd = spy.at(seen.size()).at(0).value<BatchCmd>();
        seen << cmd.lineText;
        if (cmd.keyword == QLatin1String("seq_exec_next"))
            batch.setLastOk(!seqResults.isEmpty() && seqResults.takeFirst());
        // Completing the command lets the batch emit the next one or end.
        batch.batchCheckEnd();
    }
    // A signal left in the spy after the loop means a command was sent after the batch stopped
    // running.
    if (spy.size() != seen.size())
        seen << QStringLiteral("<command after the end>");
    return seen;
}

// A batch in its own thread, as the program runs it.
struct BatchThread
{
    // deleteLater on finished deletes the batch in its own thread once that thread's loop stops.
    BatchThread()
    {
        batch->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, batch, &QObject::deleteLater);
        thread.start();
    }
    // quit then wait, so the thread has stopped before the QThread member is destroyed; destroying
    // a running QThread is fatal in Qt.
    ~BatchThread()
    {
        thread.quit();
        thread.wait();
    }
    BatchThread(const BatchThread &) = delete;
    BatchThread &operator=(const BatchThread &) = delete;

    QThread thread;
    // Declared after thread, so the thread already exists when the constructor moves the batch
    // into it.
    Batch *batch = new Batch;
};

// The window's side of the protocol across threads: a command completes in a
// later turn of the event loop, as loading or a calculation does.
class FakeWindow : public QObject
{
    Q_OBJECT

public:
    Batch *batch = nullptr;
    QList<bool> seqResults;
    QList<BatchCmd> seen;
    bool overlap = false;

    // Receives batchExCmd from the batch's thread. A command arriving while the previous one is
    // still in flight sets overlap. The seq_exec_next result is set before completion is
    // scheduled.
    void batchExCmd(const BatchCmd &cmd)
    {
        if (m_inFlight)
            overlap = true;
        m_inFlight = true;
        seen << cmd;
        if (cmd.keyword == QLatin1String("seq_exec_next"))
            batch->setLastOk(!seqResults.isEmpty() && seqResults.takeFirst());
        // singleShot(0) defers completion to a later turn of this thread's event loop, so the
        // batch must really wait for the queued callBatchCheckEnd before sending more.
        QTimer::singleShot(0, this, [this] {
            m_inFlight = false;
            emit callBatchCheckEnd();
        });
    }

signals:
    void callBatchLoad(const QString &fname);
    void callBatchExec();
    void callBatchCheckEnd();

private:
    bool m_inFlight = false;
};

QStringList texts(const QList<BatchCmd> &cmds)
{
    QStringList t;
    for (const BatchCmd &c : cmds)
        t << c.lineText;
    return t;
}

QByteArray repeated(const char *line, int n)
{
    return QByteArray(line).repeated(n);
}

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void load_data();
    void load();
    void loadRefused_data();
    void loadRefused();
    void parse_data();
    void parse();
    void run_data();
    void run();
    void messages_data();
    void messages();
    void conditionArguments_data();
    void conditionArguments();
    void stopsAtErrors_data();
    void stopsAtErrors();
    void execStopsAndRestarts_data();
    void execStopsAndRestarts();
    void loadWhileRunningKeepsPosition();
    void binaryGarbage();
    void inItsOwnThread();
    void unknownWordsTold_data();
    void unknownWordsTold();

private:
    QString writeFile(const QByteArray &text);
    bool loadText(Batch &batch, const QByteArray &text);

    QTemporaryDir m_dir;
    int m_files = 0;
    std::unique_ptr<MessageCatcher> m_log;
};

void TestBatch::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestBatch::init()
{
    m_log = std::make_unique<MessageCatcher>();
}

void TestBatch::cleanup()
{
    const QStringList others = m_log->others();
    const QStringList warnings = m_log->warnings();
    // The lists are copied out first because reset destroys the catcher. Resetting before the
    // comparisons means a failing QCOMPARE, which returns at once, leaves no catcher behind.
    m_log.reset();
    QCOMPARE(others, QStringList());
    // A test that expects a warning checks it and clears it.
    QCOMPARE(warnings, QStringList());
}

QString TestBatch::writeFile(const QByteArray &text)
{
    // Numbered names give each call its own file in the shared directory; an empty result marks a
    // file that could not be written.
    const QString path = m_dir.filePath(QStringLiteral("batch%1.txt").arg(++m_files));
    return writeFixtureFile(path, text) ? path : QString();
}

bool TestBatch::loadText(Batch &batch, const QByteArray &text)
{
    const QString path = writeFile(text);
    return !path.isEmpty() && batch.loadFile(path);
}

void TestBatch::load_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("comment line") << QByteArray("# only a comment\ncmd a\n")
                                  << QStringList{"cmd a"};
    // The comment is cut at #, but the blank before it stays in the line.
    QTest::newRow("comment after a command")
        << QByteArray("cmd a # why\n") << QStringList{"cmd a "};
    QTest::newRow("blank line") << QByteArray("\n\ncmd\n\n") << QStringList{"cmd"};
    // Lines of only whitespace are kept as lines, unlike empty ones, and so is whitespace before a
    // comment.
    QTest::newRow("whitespace-only line kept")
        << QByteArray("   \ncmd\n \t\n") << QStringList{"   ", "cmd", " \t"};
    QTest::newRow("blanks before a comment kept") << QByteArray("  # note\n") << QStringList{"  "};
    // A line ending in a backslash is dropped, not joined to the next one, even when blanks and a
    // comment follow the backslash.
    QTest::newRow("backslash line dropped")
        << QByteArray("first \\\nnext\n") << QStringList{"next"};
    QTest::newRow("backslash before a comment dropped")
        << QByteArray("a\nfirst \\  # note\n") << QStringList{"a"};
    // Inside double quotes # is text; the comment starts at the # after them.
    QTest::newRow("double quotes keep #")
        << QByteArray("cmd \"a#b\" c # d\n") << QStringList{"cmd \"a#b\" c "};
    // After an apostrophe # does not start a comment, so the whole line stays.
    QTest::newRow("apostrophe keeps #")
        << QByteArray("don't # stop\n") << QStringList{"don't # stop"};
    QTest::newRow("CRLF line ends") << QByteArray("a\r\nb c\r\n") << QStringList{"a", "b c"};
    QTest::newRow("no final line end") << QByteArray("a\nb") << QStringList{"a", "b"};
    QTest::newRow("empty file") << QByteArray() << QStringList();
    // 4096 characters are accepted; loadRefused shows that 4097 before a comment are refused.
    QTest::newRow("longest line") << QByteArray(4096, 'x')
                                  << QStringList{QString(4096, QLatin1Char('x'))};
    // The comment's 10,000 characters do not count toward the line length.
    QTest::newRow("long comment") << "cmd #" + QByteArray(10000, 'x') << QStringList{"cmd "};
    // 3,000,000 physical lines, of which comments and empty lines go, leaving 1,000,000 kept
    // lines. loadRefused refuses 1,000,001 kept lines, so the bound is on kept lines.
    QTest::newRow("most lines") << repeated("a\n# c\n\n", 1000000)
                                << QStringList(1000000, QStringLiteral("a"));
}

void TestBatch::load()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    Batch batch;
    // Loading a first file lets the check also prove that a later load replaces every earlier
    // line.
    QVERIFY(loadText(batch, "old\n"));
    QVERIFY(loadText(batch, text));
    QCOMPARE(batch.lines(), lines);
    QCOMPARE(batch.lineCount(), lines.size());
    QVERIFY(!batch.isRunning());
}

void TestBatch::loadRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing") << "missing"
                             << "Can't open batch file %1";
    QTest::newRow("empty name") << "empty"
                                << "Can't open batch file %1";
    QTest::newRow("directory") << "directory"
                               << "Can't open batch file %1";
    QTest::newRow("FIFO") << "fifo"
                          << "Can't open batch file %1";
    QTest::newRow("too large") << "large"
                               << "Batch file too large %1";
    QTest::newRow("line too long") << "long line"
                                   << "Batch file line 2 too long %1";
    QTest::newRow("too many lines") << "many lines"
                                    << "Batch file too large %1";
}

void TestBatch::loadRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    QString path;
    if (kind == QLatin1String("missing")) {
        path = m_dir.filePath(QStringLiteral("none.txt"));
    } else if (kind == QLatin1String("directory")) {
        path = m_dir.path();
    } else if (kind == QLatin1String("fifo")) {
        path = m_dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == QLatin1String("large")) {
        // Sparse: one byte over the bound costs no disk.
        path = writeFile("cmd\n");
        QFile f(path);
        // 64 MiB + 1 = 67,108,865 bytes.
        QVERIFY(f.resize(64 * 1024 * 1024 + 1));
    } else if (kind == QLatin1String("long line")) {
        path = writeFile("cmd\n" + QByteArray(4097, 'x') + "#\nnext\n");
    } else if (kind == QLatin1String("many lines")) {
        path = writeFile(repeated("a\n\n", 1000001));
    }
    // Every kind except empty needs a path; the empty kind calls loadFile with an empty name.
    QVERIFY(kind == QLatin1String("empty") || !path.isEmpty());

    Batch batch;
    // The lines loaded here, without the comment line, must survive any refused load.
    QVERIFY(loadText(batch, "keep\n# note\nalso\n"));
    // Drops the messages of the first load, so only the refusal's message is compared.
    m_log->clear();
    QVERIFY(!batch.loadFile(path));
    // Exactly one message, and it is a warning, with %1 filled by the refused path.
    QCOMPARE(m_log->lines(), QStringList{message.arg(path)});
    QCOMPARE(m_log->warnings(), QStringList{message.arg(path)});
    QCOMPARE(batch.lines(), (QStringList{"keep", "also"}));
    QCOMPARE(batch.lineCount(), 2);

    // The slot the window calls does the same, and reports the failure.
    m_log->clear();
    QSignalSpy failed(&batch, &Batch::batchFailed);
    // batchLoad logs the same warning and also emits batchFailed once.
    batch.batchLoad(path);
    QCOMPARE(m_log->warnings(), QStringList{message.arg(path)});
    QCOMPARE(failed.count(), 1);
    QCOMPARE(batch.lines(), (QStringList{"keep", "also"}));
    // Cleared so cleanup does not see the expected warning.
    m_log->clear();
}

void TestBatch::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("keyword only") << "calc_exec"
                                  << "calc_exec" << QStringList();
    QTest::newRow("blanks and tabs") << "  cmd a  b\tc "
                                     << "cmd" << QStringList{"a", "b", "c"};
    QTest::newRow("quoted argument with blanks") << "load \"my  file.his\" 3"
                                                 << "load" << QStringList{"my  file.his", "3"};
    QTest::newRow("quoted keyword") << "\"two words\" x"
                                    << "two words" << QStringList{"x"};
    // An empty pair of quotes ends the argument list, and what follows it is dropped.
    QTest::newRow("stops at empty quotes") << "cmd a \"\" b"
                                           << "cmd" << QStringList{"a"};
    // In the keyword place, empty quotes give an empty keyword, and the arguments after them are
    // still read.
    QTest::newRow("empty quotes as keyword") << "\"\" a b"
                                             << "" << QStringList{"a", "b"};
    // A closing quote ends an argument even with no blank after it.
    QTest::newRow("text right after a quote") << "cmd \"a\"b c"
                                              << "cmd" << QStringList{"a", "b", "c"};
    QTest::newRow("whitespace only") << " \t "
                                     << "" << QStringList();
    QTest::newRow("control word") << ":goto  end"
                                  << ":goto" << QStringList{"end"};
}

void TestBatch::parse()
{
    QFETCH(QString, line);
    QFETCH(QString, keyword);
    QFETCH(QStringList, args);
    const BatchCmd cmd = BatchCmd::parse(line);
    // lineText keeps the line exactly, blanks included.
    QCOMPARE(cmd.lineText, line);
    QCOMPARE(cmd.keyword, keyword);
    QCOMPARE(cmd.args, args);
}

void TestBatch::run_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<bool>>("seqResults");
    QTest::addColumn<QStringList>("dispatched");

    // Each pass sends top and seq_exec_next. A failed result makes :ifng jump to end; otherwise
    // the :ifng line is sent unchanged, and :goto top runs without being sent.
    const QByteArray loop = "top\n"
                            "seq_exec_next\n"
                            ":ifng :goto end\n"
                            "work\n"
                            ":goto top\n"
                            "end\n";

    // Comment and empty lines are never sent, and the trailing comment leaves a blank at the end
    // of the second command.
    QTest::newRow("two commands") << QByteArray("# set up\n\nfirst a\nsecond \"b c\" # last\n")
                                  << QList<bool>() << QStringList{"first a", "second \"b c\" "};
    QTest::newRow("empty batch") << QByteArray("# nothing\n") << QList<bool>() << QStringList();
    // With results true, true, false, two full passes send top, seq_exec_next, :ifng :goto end and
    // work; the third pass's false makes :ifng jump to end, 11 commands in all.
    QTest::newRow("goto up loops until the sets run out")
        << loop << QList<bool>{true, true, false} << QStringList{"top",
                                                                 "seq_exec_next",
                                                                 ":ifng :goto end",
                                                                 "work",
                                                                 "top",
                                                                 "seq_exec_next",
                                                                 ":ifng :goto end",
                                                                 "work",
                                                                 "top",
                                                                 "seq_exec_next",
                                                                 "end"};
    QTest::newRow("loop with no set at all")
        << loop << QList<bool>() << QStringList{"top", "seq_exec_next", "end"};
    // After a completed command :ifok is met, so only b c is sent.
    QTest::newRow("ifok after a command executes")
        << QByteArray("a\n:ifok b c\n") << QList<bool>() << QStringList{"a", "b c"};
    // Before any command the result counts as good.
    QTest::newRow("ifok at the start executes")
        << QByteArray(":ifok b\n") << QList<bool>() << QStringList{"b"};
    QTest::newRow("ifng after a command is passed on unchanged")
        << QByteArray("a\n:ifng b\n") << QList<bool>() << QStringList{"a", ":ifng b"};
    QTest::newRow("ifng after a failed result executes")
        << QByteArray("seq_exec_next\n:ifng b\n") << QList<bool>{false}
        << QStringList{"seq_exec_next", "b"};
    // After the false result, :ifok x is not met and goes out as a command. Its completion makes
    // the result good again, so :ifng y is not met either and is sent as written.
    QTest::newRow("a condition not met resets the result")
        << QByteArray("seq_exec_next\n:ifok x\n:ifng y\n") << QList<bool>{false}
        << QStringList{"seq_exec_next", ":ifok x", ":ifng y"};
    // Control words match in any case: both :ifok are met, and the unmet :IFNG sends its own text.
    QTest::newRow("conditions nest")
        << QByteArray(":ifok :ifok :IFNG x\n") << QList<bool>() << QStringList{":IFNG x"};
    QTest::newRow("a condition keeps quotes")
        << QByteArray(":ifok cmd \"a b\"  \"c\\\"d\"\n") << QList<bool>()
        << QStringList{"cmd \"a b\"  \"c\\\"d\""};
    QTest::newRow("end") << QByteArray("a\n:end\nb\n") << QList<bool>() << QStringList{"a"};
    QTest::newRow("stop in capitals")
        << QByteArray("a\n:STOP\nb\n") << QList<bool>() << QStringList{"a"};
    QTest::newRow("conditional end") << QByteArray("seq_exec_next\n:ifng :end\nb\n")
                                     << QList<bool>{false} << QStringList{"seq_exec_next"};
    // A label is a line's first word, and :goto skips down to the line x.
    QTest::newRow("goto in capitals skips down")
        << QByteArray(":GoTo x\nskipped\nx\n") << QList<bool>() << QStringList{"x"};
    // The first line whose keyword is l is the target, and the run continues from there.
    QTest::newRow("first matching label wins")
        << QByteArray(":goto l\nl one\nl two\n") << QList<bool>() << QStringList{"l one", "l two"};
    // An empty label matches the first line with an empty keyword, here the whitespace-only line.
    QTest::newRow("goto without label finds the blank line")
        << QByteArray("a\n:goto\nb\n   \n") << QList<bool>() << QStringList{"a", "   "};
    QTest::newRow("echo goes on") << QByteArray("a\n:echo hi\nb\n") << QList<bool>()
                                  << QStringList{"a", "b"};
    // 200,000 control lines in a row are allowed, so the loop check is not a count of control
    // lines.
    QTest::newRow("200000 echo lines are no loop") << repeated(":echo\n", 200000) + "quit\n"
                                                   << QList<bool>() << QStringList{"quit"};
    // Reaching :echo again after seq_exec_next was sent is no loop. The second, false result
    // leaves :ifok unmet, so its line is sent and the batch ends.
    QTest::newRow("a control line again after a command is no loop")
        << QByteArray("top\n:echo\nseq_exec_next\n:ifok :goto top\n") << QList<bool>{true, false}
        << QStringList{"top", "seq_exec_next", "top", "seq_exec_next", ":ifok :goto top"};
}

void TestBatch::run()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<bool>, seqResults);
    QFETCH(QStringList, dispatched);
    Batch batch;
    QVERIFY(loadText(batch, text));
    QSignalSpy ended(&batch, &Batch::batchEnded);
    QSignalSpy failed(&batch, &Batch::batchFailed);
    // Each run ends exactly once through batchEnded, and a normal end never emits batchFailed.
    QCOMPARE(runBatch(batch, seqResults), dispatched);
    QVERIFY(!batch.isRunning());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(failed.count(), 0);
}

void TestBatch::conditionArguments_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("args");

    QTest::newRow("path with a blank") << ":ifok i0_load \"/data/run 2/i0.img\""
                                       << "i0_load" << QStringList{"/data/run 2/i0.img"};
    QTest::newRow("two quoted arguments") << ":IFOK images_load \"/a b\" \"*.img\" x"
                                          << "images_load" << QStringList{"/a b", "*.img", "x"};
    // Inside quotes a backslash before a quote gives a plain quote, and # is text.
    QTest::newRow("escaped quote and hash") << ":ifok name \"a\\\"b # c\""
                                            << "name" << QStringList{"a\"b # c"};
    QTest::newRow("nested") << ":ifok  :ifok\tcmd \"x  y\""
                            << "cmd" << QStringList{"x  y"};
    QTest::newRow("quoted keyword") << ":ifok \"two words\" z"
                                    << "two words" << QStringList{"z"};
    QTest::newRow("stops at empty quotes") << ":ifok cmd a \"\" b"
                                           << "cmd" << QStringList{"a"};
    // A condition with nothing after it yields an empty keyword and no arguments.
    QTest::newRow("nothing after it") << ":ifok"
                                      << "" << QStringList();
}

// The command after a met condition reaches the window as it was written.
void TestBatch::conditionArguments()
{
    QFETCH(QString, line);
    QFETCH(QString, keyword);
    QFETCH(QStringList, args);
    Batch batch;
    QVERIFY(loadText(batch, line.toUtf8() + "\n"));
    QSignalSpy spy(&batch, &Batch::batchExCmd);
    // A met condition sends its remaining text as a command, parsed afresh; one completion then
    // ends the one-line batch.
    batch.batchExec();
    QCOMPARE(spy.size(), 1);
    const auto cmd = spy.at(0).at(0).value<BatchCmd>();
    QCOMPARE(cmd.keyword, keyword);
    QCOMPARE(cmd.args, args);
    batch.batchCheckEnd();
    QVERIFY(!batch.isRunning());
}

void TestBatch::messages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("messages");

    // Each line reached is logged as "cmd " followed by the line, blanks included.
    QTest::newRow("commands") << QByteArray("a 1\n  \n") << QStringList{"cmd a 1", "cmd   "};
    // :echo also logs its whole line, spacing kept, after its cmd entry.
    QTest::newRow("echo writes the whole line")
        << QByteArray(":echo  hello   world\na\n")
        << QStringList{"cmd :echo  hello   world", ":echo  hello   world", "cmd a"};
    QTest::newRow("echo in capitals")
        << QByteArray(":ECHO x\n") << QStringList{"cmd :ECHO x", ":ECHO x"};
    QTest::newRow("echo under a condition")
        << QByteArray(":ifok :echo  x  \"y\"\n")
        << QStringList{"cmd :ifok :echo  x  \"y\"", ":echo  x  \"y\""};
    // Skipped lines are not logged, but control lines such as :goto and :end are.
    QTest::newRow("goto and end") << QByteArray(":goto e\nskipped\ne\n:end\n")
                                  << QStringList{"cmd :goto e", "cmd e", "cmd :end"};
}

void TestBatch::messages()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, messages);
    Batch batch;
    QVERIFY(loadText(batch, text));
    m_log->clear();
    runBatch(batch, {});
    QCOMPARE(m_log->lines(), messages);
}

void TestBatch::stopsAtErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("dispatched");
    QTest::addColumn<QString>("warning"); // %1: the file

    QTest::newRow("goto to a missing label")
        << QByteArray("a\n# note\n:goto nowhere\nb\n") << QStringList{"a"}
        << "Batch stopped at line 3 of %1: no line has the label \"nowhere\" (:goto nowhere)";
    // Labels compare with case, so END does not find end.
    QTest::newRow("labels are case-sensitive")
        << QByteArray(":goto END\nend\n") << QStringList()
        << "Batch stopped at line 1 of %1: no line has the label \"END\" (:goto END)";
    QTest::newRow("goto without a label and no blank line")
        << QByteArray("a\n:goto\n") << QStringList{"a"}
        << "Batch stopped at line 2 of %1: no line has the label \"\" (:goto)";
    QTest::newRow("conditional goto to a missing label")
        << QByteArray("seq_exec_next\n:ifng :goto  done\n") << QStringList{"seq_exec_next"}
        << "Batch stopped at line 2 of %1: no line has the label \"done\" (:ifng :goto  done)";
    QTest::newRow("goto cycle of echo lines")
        << QByteArray("first\n:echo a\n:goto :echo\nnever\n") << QStringList{"first"}
        << "Batch stopped at line 3 of %1: control lines loop without a command (:goto :echo)";
    QTest::newRow("goto to itself")
        << QByteArray("a\n\n  :goto :goto\n") << QStringList{"a"}
        << "Batch stopped at line 3 of %1: control lines loop without a command (:goto :goto)";
    QTest::newRow("loop under a condition")
        << QByteArray(":echo\n:ifok :goto :echo\n") << QStringList()
        << "Batch stopped at line 2 of %1: control lines loop without a command "
           "(:ifok :goto :echo)";
    QTest::newRow("long loop")
        << ":goto x\nx\n" + repeated(":echo\n", 150000) + ":goto :echo\n"
        << QStringList{"x"}
        << "Batch stopped at line 150003 of %1: control lines loop without a command (:goto :echo)";
}

// One warning naming the line; the batch ends and reports its failure.
void TestBatch::stopsAtErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, dispatched);
    QFETCH(QString, warning);
    const QString path = writeFile(text);
    Batch batch;
    QVERIFY(batch.loadFile(path));
    QSignalSpy ended(&batch, &Batch::batchEnded);
    QSignalSpy failed(&batch, &Batch::batchFailed);
    m_log->clear();
    // The false result only matters for rows that contain seq_exec_next.
    QCOMPARE(runBatch(batch, {false}), dispatched);
    QVERIFY(!batch.isRunning());
    QCOMPARE(m_log->warnings(), QStringList{warning.arg(path)});
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ended.count(), 1);
    m_log->clear();

    // Started again, it runs again from the top: nothing of the stopped
    // run is remembered.
    QCOMPARE(runBatch(batch, {false}), dispatched);
    QCOMPARE(m_log->warnings(), QStringList{warning.arg(path)});
    m_log->clear();
}

void TestBatch::execStopsAndRestarts_data()
{
    QTest::addColumn<bool>("completeBeforeRestart");

    QTest::newRow("restart after the command completed") << true;
    QTest::newRow("restart while the command is out") << false;
}

void TestBatch::execStopsAndRestarts()
{
    QFETCH(bool, completeBeforeRestart);
    Batch batch;
    QVERIFY(loadText(batch, "a\nb\nc\n"));
    QSignalSpy spy(&batch, &Batch::batchExCmd);
    batch.batchExec();
    QVERIFY(batch.isRunning());
    QCOMPARE(spy.size(), 1);

    // batchExec while running stops the batch at once, with the first command still out.
    batch.batchExec();
    QVERIFY(!batch.isRunning());
    if (completeBeforeRestart) {
        // A completion that arrives after the stop sends nothing.
        batch.batchCheckEnd();
        QCOMPARE(spy.size(), 1);
        batch.batchExec();
    } else {
        // Waits for the command still out.
        batch.batchExec();
        QCOMPARE(spy.size(), 1);
        batch.batchCheckEnd();
    }
    // Either way the restart begins again at line a.
    QVERIFY(batch.isRunning());
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).value<BatchCmd>().lineText, QStringLiteral("a"));
    batch.batchCheckEnd();
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(2).at(0).value<BatchCmd>().lineText, QStringLiteral("b"));
}

void TestBatch::loadWhileRunningKeepsPosition()
{
    Batch batch;
    QVERIFY(loadText(batch, "a\nb\nc\n"));
    QSignalSpy spy(&batch, &Batch::batchExCmd);
    batch.batchExec();
    batch.batchCheckEnd();
    QCOMPARE(spy.size(), 2);
    // Loading while running replaces the lines but keeps the position: after a and b the next
    // index is 2, which is z in the new file.
    QVERIFY(loadText(batch, "x\ny\nz\n"));
    batch.batchCheckEnd();
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(2).at(0).value<BatchCmd>().lineText, QStringLiteral("z"));
    batch.batchCheckEnd();
    QVERIFY(!batch.isRunning());
}

void TestBatch::binaryGarbage()
{
    // A fixed seed makes the 256 KiB of random bytes the same on every run.
    QRandomGenerator gen(20240611);
    QByteArray bytes(256 * 1024, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    Batch batch;
    QVERIFY(loadText(batch, bytes));
    QVERIFY(batch.lineCount() > 0);
    QSignalSpy spy(&batch, &Batch::batchExCmd);
    // lineCount() + 1 caps the run. The checks then require that commands came one at a time and
    // that no more were sent than there are lines.
    const QStringList seen = runBatch(batch, {}, batch.lineCount() + 1);
    QVERIFY(!batch.isRunning());
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.size(), spy.size());
    QVERIFY(seen.size() <= batch.lineCount());
}

void TestBatch::inItsOwnThread()
{
    const QString path = writeFile("# two sets\n"
                                   "top\n"
                                   "seq_exec_next\n"
                                   ":ifng :goto end\n"
                                   "load \"my file.his\" 3\n"
                                   ":goto top\n"
                                   "end\n");
    QVERIFY(!path.isEmpty());
    BatchThread bt;
    FakeWindow window;
    window.batch = bt.batch;
    window.seqResults = {true, true, false};
    // These connections cross threads and are therefore queued; batchExCmd comes back to window in
    // this thread.
    connect(&window, &FakeWindow::callBatchLoad, bt.batch, &Batch::batchLoad);
    connect(&window, &FakeWindow::callBatchExec, bt.batch, &Batch::batchExec);
    connect(&window, &FakeWindow::callBatchCheckEnd, bt.batch, &Batch::batchCheckEnd);
    connect(bt.batch, &Batch::batchExCmd, &window, &FakeWindow::batchExCmd);

    // Both signals are queued, so the load and exec requests run in the batch's thread in this
    // order.
    emit window.callBatchLoad(path);
    emit window.callBatchExec();
    const QStringList expected{"top",
                               "seq_exec_next",
                               ":ifng :goto end",
                               "load \"my file.his\" 3",
                               "top",
                               "seq_exec_next",
                               ":ifng :goto end",
                               "load \"my file.his\" 3",
                               "top",
                               "seq_exec_next",
                               "end"};
    // QTRY_ spins this thread's event loop, which runs FakeWindow's deferred completions.
    QTRY_COMPARE(texts(window.seen), expected);
    QTRY_VERIFY(!bt.batch->isRunning());
    // Compared again after the batch stopped, to show that no command arrived late.
    QCOMPARE(texts(window.seen), expected);
    QVERIFY(!window.overlap);
    // The quoted file name reaches the window as one argument.
    QCOMPARE(window.seen.at(3).args, (QStringList{"my file.his", "3"}));
}

void TestBatch::unknownWordsTold_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("told"); // the words, in order

    // Keywords are recognized in any case.
    QTest::newRow("keywords in any case") << QByteArray("ct_cor 1\nCT_COR 2\n") << QStringList{};
    QTest::newRow("a typo, told once")
        << QByteArray("ct_kor 1\nct_cor 2\nct_kor 3\n") << QStringList{"ct_kor"};
    // top and end are jump targets, so they count as labels, not typos.
    QTest::newRow("labels a jump goes to")
        << QByteArray("top\nct_cor 1\n:ifng :goto top\n:goto end\nend\n") << QStringList{};
    QTest::newRow("a label no jump goes to")
        << QByteArray("start\nct_cor 1\n") << QStringList{"start"};
    // :goto Done skips the line done and lands on Done, a jump target, so nothing is told; a word
    // is only told when its line is reached.
    QTest::newRow("a label is case-sensitive")
        << QByteArray(":goto Done\ndone\nDone\n") << QStringList{};
}

// A line that does nothing is a label or a typo: typos are told once, as
// information, and the batch goes on.
void TestBatch::unknownWordsTold()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, told);
    Batch batch;
    // Only these two words are commands; any other word reached is a label or a typo.
    batch.setKnownKeywords({"ct_cor", "calc_exec"});
    QVERIFY(loadText(batch, text));
    runBatch(batch, {});
    QStringList words;
    for (const QString &line : m_log->others()) {
        QVERIFY2(line.contains("is no command"), qPrintable(line));
        // The word is the text between the first pair of double quotes in the message.
        words << line.section('"', 1, 1);
    }
    m_log->clear();
    QVERIFY2(words == told, qPrintable(words.join(',')));
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
