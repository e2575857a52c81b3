/*
 * Tests ConfigStore, which keeps the words of a command line and the lines of config files as
 * key/value entries, with lookups either case-sensitive or not. Each test writes fixture files
 * into a temporary directory that init() makes current, reads them through the store and checks
 * the kept lines, the looked-up values, where included files land and what is logged. The cases
 * cover option parsing and the choice of file, quoting and comments, the order in which
 * definitions override, include cycles and depth, and files the store must refuse. Expected
 * warnings are declared with ignoreMessage before the read.
 */
#include "common/configstore.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestConfigStore : public QObject
{
    Q_OBJECT

private:
    // Writes text as UTF-8 into the shared directory and returns the full path; an unwritable
    // fixture aborts the whole run.
    QString write(const QString &name, const QString &text);
    // One directory for the object, so fixtures from earlier tests stay; write() truncates any
    // file it reuses.
    QTemporaryDir m_dir;

private slots:
    void init();
    void commandLine_data();
    void commandLine();
    void fileNameFromOptions_data();
    void fileNameFromOptions();
    void threeLineFile();
    void quotedValues();
    void laterDefinitionWins();
    void includeInPlace();
    void includeCycles_data();
    void includeCycles();
    void unopenableFile();
    void appendWritesLine();
    void defaultsOnlyWhenAbsent();
    void hostileFiles_data();
    void hostileFiles();
};

QString TestConfigStore::write(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write fixture %s", qPrintable(path));
    f.write(text.toUtf8());
    return path;
}

void TestConfigStore::init()
{
    QVERIFY(m_dir.isValid());
    // Relative names such as "inner.cfg" in include lines, and in the options, resolve against
    // this directory.
    QDir::setCurrent(m_dir.path());
}

void TestConfigStore::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("rest");

    // "-5" and "-.5" start with a dash but count as values, because a digit or a dot follows it.
    const QStringList a{"prog", "-c", "my.cfg", "extra", "-x", "-nw", "-d", "-5", "-q", "-.5"};
    // rest joins the words after the key: "my.cfg extra".
    QTest::newRow("value and rest") << a << "-c" << true << "my.cfg"
                                    << "my.cfg extra";
    // "-x" is followed by the option "-nw", so it has an empty value.
    QTest::newRow("option before option") << a << "-x" << true << ""
                                          << "";
    QTest::newRow("last option word") << QStringList{"prog", "-nw"} << "-nw" << true << ""
                                      << "";
    QTest::newRow("negative number is a value") << a << "-d" << true << "-5"
                                                << "";
    QTest::newRow("dot number is a value") << a << "-q" << true << "-.5"
                                           << "";
    QTest::newRow("plain words are no keys") << a << "extra" << false << ""
                                             << "";
    QTest::newRow("case-sensitive keys") << a << "-C" << false << ""
                                         << "";
    // For a repeated option the later value, "b.bat", is the one looked up.
    QTest::newRow("repeated option wins")
        << QStringList{"prog", "-b", "a.bat", "-b", "b.bat"} << "-b" << true << "b.bat"
        << "b.bat";
}

void TestConfigStore::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, value);
    QFETCH(QString, rest);

    ConfigStore store;
    // With false, no config file is read; allWords must return the arguments unchanged.
    store.initFromArgs(args, false, "config.cfg", {"-c", "-config"});
    QCOMPARE(store.allWords(), args);
    QCOMPARE(store.hasKey(key), present);
    QCOMPARE(store.valueOf(key, "absent"), present ? value : QString("absent"));
    if (present)
        QCOMPARE(store.restOfNoCase(key), rest);
}

void TestConfigStore::fileNameFromOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("readFile");

    QTest::newRow("default") << QStringList{"prog"} << "config.cfg";
    QTest::newRow("-c") << QStringList{"prog", "-c", "a.cfg"} << "a.cfg";
    // With both options given, the file named after -config is the one read.
    QTest::newRow("-config wins over -c")
        << QStringList{"prog", "-config", "b.cfg", "-c", "a.cfg"} << "b.cfg";
    // The file option matches "-C" here, although hasKey is case-sensitive.
    QTest::newRow("case-insensitive inside init") << QStringList{"prog", "-C", "a.cfg"} << "a.cfg";
}

void TestConfigStore::fileNameFromOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, readFile);
    // Each file defines "which" as its own name, so the value read shows which file was loaded.
    for (const QString name : {"config.cfg", "a.cfg", "b.cfg"})
        write(name, "which " + name + "\n");

    ConfigStore store;
    store.initFromArgs(args, true, "config.cfg", {"-c", "-config"});
    QCOMPARE(store.valueOf("which"), readFile);
    QCOMPARE(store.fileName(), readFile);
}

void TestConfigStore::threeLineFile()
{
    // Comment and blank lines are dropped. The kept line keeps its inner spacing: valueOf gives
    // the first word, and restOfNoCase gives everything after the key, leading spaces included.
    const QString f = write("three.cfg", "# only a comment\n      \nkey   value   and more\n");
    ConfigStore store;
    QVERIFY(store.readConfigFile(f));
    QCOMPARE(store.keptLines(), QStringList{"key   value   and more"});
    QCOMPARE(store.valueOf("key"), QString("value"));
    QCOMPARE(store.restOfNoCase("KEY"), QString("   value   and more"));
    QVERIFY(!store.hasKey("KEY"));
    QCOMPARE(store.valueOf("KEY", "none"), QString("none"));
    QCOMPARE(store.valueOfNoCase("KEY"), QString("value"));
}

void TestConfigStore::quotedValues()
{
    // Quotes keep spaces and a '#' inside the value; a '#' outside quotes begins a comment.
    const QString f = write("q.cfg", "DataRoot \"/data/my beam time\" # where\n"
                                     "mark \"a#b\"\n");
    ConfigStore store;
    QVERIFY(store.readConfigFile(f));
    QCOMPARE(store.valueOf("DataRoot"), QString("/data/my beam time"));
    QCOMPARE(store.valueOf("mark"), QString("a#b"));
}

void TestConfigStore::laterDefinitionWins()
{
    // "key" and "Key" are separate for the case-sensitive lookups, while the case-insensitive ones
    // find the last of them, "third".
    const QString f = write("twice.cfg", "key first\nkey second\nKey third\n");
    ConfigStore store;
    QVERIFY(store.readConfigFile(f));
    QCOMPARE(store.valueOf("key"), QString("second"));
    QCOMPARE(store.valueOf("Key"), QString("third"));
    QCOMPARE(store.valueOfNoCase("key"), QString("third"));
    QCOMPARE(store.valueOfNoCase("KEY"), QString("third"));
    QCOMPARE(store.keptLines().size(), 3);

    // The command line comes first, the file after it, settings made later last.
    ConfigStore mixed;
    // The command line is read first, then the file, then setEntry; each later source wins for the
    // lookups that can see it.
    mixed.initFromArgs({"prog", "-key", "cmd", "-only", "cmd"}, false, "", {});
    QVERIFY(mixed.readConfigFile(write("mixed.cfg", "-KEY file\n")));
    QCOMPARE(mixed.valueOf("-key"), QString("cmd"));
    QCOMPARE(mixed.valueOfNoCase("-key"), QString("file"));
    QCOMPARE(mixed.valueOf("-only"), QString("cmd"));
    mixed.setEntry("-Key", "set", "");
    QCOMPARE(mixed.valueOfNoCase("-KEY"), QString("set"));
    // setEntry used "-Key", so the exact "-KEY" still finds the file's value.
    QCOMPARE(mixed.valueOf("-KEY"), QString("file"));
    QVERIFY(!mixed.hasKey("-kEY"));
}

void TestConfigStore::includeInPlace()
{
    write("inner.cfg", "inner 1\ncommon inner\n");
    // The include line is kept, followed in place by the included file's lines. "include" is not a
    // key, and fileName() stays the outer file.
    const QString outer = write("outer.cfg", "before 1\ninclude inner.cfg\nafter 1\n");
    ConfigStore store;
    QVERIFY(store.readConfigFile(outer));
    QCOMPARE(store.keptLines(),
             (QStringList{"before 1", "include inner.cfg", "inner 1", "common inner", "after 1"}));
    QCOMPARE(store.valueOf("inner"), QString("1"));
    QVERIFY(!store.hasKey("include"));
    QCOMPARE(store.fileName(), outer);
}

void TestConfigStore::includeCycles_data()
{
    // The files are flattened as name, content, name, content; the first name is the one read.
    QTest::addColumn<QStringList>("files"); // name=content pairs, first is read
    QTest::addColumn<QStringList>("lines");

    // The include keyword matches whatever its case. The cyclic include is skipped, but the lines
    // after it ("b 2", "y 2") are still read.
    QTest::newRow("self include") << QStringList{"self.cfg", "a 1\nINCLUDE self.cfg\nb 2\n"}
                                  << QStringList{"a 1", "INCLUDE self.cfg", "b 2"};
    QTest::newRow("cycle through another")
        << QStringList{"x.cfg", "x 1\nInclude y.cfg\n", "y.cfg", "y 1\ninclude x.cfg\ny 2\n"}
        << QStringList{"x 1", "Include y.cfg", "y 1", "include x.cfg", "y 2"};
    // Including the same file twice in a row expands it both times; only a file that reappears
    // within its own include chain counts as a cycle.
    QTest::newRow("same file twice is no cycle")
        << QStringList{"m.cfg", "include n.cfg\ninclude n.cfg\n", "n.cfg", "n 1\n"}
        << QStringList{"include n.cfg", "n 1", "include n.cfg", "n 1"};
}

void TestConfigStore::includeCycles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, lines);
    for (int i = 0; i + 1 < files.size(); i += 2)
        write(files[i], files[i + 1]);
    // The warning is expected for the cycle rows only; an expected message that never comes fails
    // the test.
    if (QByteArray(QTest::currentDataTag()) != "same file twice is no cycle")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("includes itself, include skipped"));
    ConfigStore store;
    QVERIFY(store.readConfigFile(files[0]));
    QCOMPARE(store.keptLines(), lines);
}

void TestConfigStore::unopenableFile()
{
    const QString f = write("host.cfg", "a 1\ninclude missing.cfg\nb 2\n");
    ConfigStore store;
    // An include that cannot be opened is logged at debug level; the host file is still read in
    // full and the read succeeds.
    QTest::ignoreMessage(QtDebugMsg, "Can't open config file :  \"missing.cfg\"");
    QVERIFY(store.readConfigFile(f));
    QCOMPARE(store.valueOf("b"), QString("2"));

    ConfigStore other;
    QTest::ignoreMessage(QtDebugMsg, "Can't open config file :  \"\"");
    // An empty name fails, and fileName() stays empty.
    QVERIFY(!other.readConfigFile(""));
    QVERIFY(other.fileName().isEmpty());
}

void TestConfigStore::appendWritesLine()
{
    const QString f = write("app.cfg", "a 1\n");
    ConfigStore store;
    QVERIFY(store.readConfigFile(f));
    // The line appended holds the key, a tab, the value and the rest joined by a space, then a tab
    // and the comment after "# ".
    store.setEntryAndAppend("ct_slice", "5", "5 more", "note");
    QCOMPARE(store.valueOf("ct_slice"), QString("5"));
    QFile file(f);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a 1\nct_slice\t5 5 more\t # note\n"));

    // Nothing was read, so the append has no file; the entry is still set in memory.
    ConfigStore noFile; // nothing read: nothing written anywhere
    noFile.setEntryAndAppend("k", "v", "v");
    QCOMPARE(noFile.valueOf("k"), QString("v"));
}

void TestConfigStore::defaultsOnlyWhenAbsent()
{
    // A key with no value is present: its lookups return "" and not the default, which is used
    // only for absent keys.
    const QString f = write("empty.cfg", "emptyval\n");
    ConfigStore store;
    QVERIFY(store.readConfigFile(f));
    QVERIFY(store.hasKey("emptyval"));
    QCOMPARE(store.valueOf("emptyval", "def"), QString(""));
    QCOMPARE(store.valueOfNoCase("EMPTYVAL", "def"), QString(""));
    QCOMPARE(store.valueOf("nokey", "def"), QString("def"));
    QCOMPARE(store.restOfNoCase("nokey", "localhost 6078"), QString("localhost 6078"));
}

void TestConfigStore::hostileFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("keyRead");
    // An empty keyRead means no key has to be present after the read.
    QTest::newRow("fifo") << "fifo"
                          << "Config file is not a regular file"
                          << "";
    QTest::newRow("directory") << "directory"
                               << "Config file is not a regular file"
                               << "";
    QTest::newRow("too large") << "large"
                               << "Config file too large"
                               << "";
    // The lines before the long one are read, the rest is not.
    QTest::newRow("line too long") << "long line"
                                   << "Config file line too long"
                                   << "before";
    // The chain is cut at the depth bound; the files above it are read.
    QTest::newRow("includes 40 deep") << "deep"
                                      << "Config files included too deeply"
                                      << "depth1";
    // Told once for the file, however many lines hold such bytes.
    QTest::newRow("not UTF-8") << "latin1"
                               << "Config file holds bytes that are not UTF-8"
                               << "DataRoot";
}

void TestConfigStore::hostileFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, keyRead);
    QTemporaryDir dir;
    QString name = dir.filePath("c.cfg");
    if (kind == "fifo") {
        // A FIFO is not a regular file and must be refused by its type, as the message shows.
        QVERIFY(::mkfifo(name.toLocal8Bit().constData(), 0600) == 0);
    } else if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir("c.cfg"));
    } else if (kind == "large") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte past 64 MiB, made by resizing, so the size is reached without writing the
        // bytes.
        QVERIFY(f.resize((qint64(64) << 20) + 1)); // sparse, nothing written
    } else if (kind == "long line") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("before 1\nx ");
        // A line of more than 1 MiB, between a line that must be read and one that must not.
        f.write(QByteArray((1 << 20) + 10, 'a'));
        f.write("\nafter 1\n");
    } else if (kind == "latin1") {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two lines, each holding a byte that is not valid UTF-8; one warning is expected for the
        // file.
        f.write("DataRoot /data/r\xe9sultats\n2dSpekla h\xf4te 6078\n");
    } else if (kind == "deep") {
        // d0 to d39 form a chain, each including the next one by absolute path; the last names a
        // d40 that is never written.
        for (int i = 0; i < 40; ++i) {
            QFile f(dir.filePath(QStringLiteral("d%1.cfg").arg(i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("depth%1 1\nINCLUDE %2\n")
                        .arg(i)
                        .arg(dir.filePath(QStringLiteral("d%1.cfg").arg(i + 1)))
                        .toUtf8());
        }
        name = dir.filePath("d0.cfg");
    }
    ConfigStore store;
    // The message is escaped and anchored at the start, so it matches as a literal prefix of the
    // warning.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^" + QRegularExpression::escape(message)));
    // The result is not checked, since the rows differ in whether anything was read.
    store.readConfigFile(name);
    if (!keyRead.isEmpty())
        QVERIFY(store.hasKey(keyRead));
    // The check holds for every row: "after" follows the long line, and depth39 lies below the
    // depth bound.
    QVERIFY(!store.hasKey("after"));
    QVERIFY(!store.hasKey("depth39"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestConfigStore)
#include "tst_configstore.moc"
