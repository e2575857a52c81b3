/*
 * Tests the line-parsing helpers used for setup, batch and configuration text: splitting off the
 * first item, cutting a trailing comment, reading quoted command items with backslash escapes,
 * quoting a text so it reads back whole, spotting blank and continued lines, and padding and
 * time-left formatting. Each helper is driven by a data table of input and expected output, and
 * quoteRoundTrip ties quoteItem, cutComment, endsWithBackslash and commandItemAt together on one
 * line. Several slots share a name with the function they test, so those calls go through the
 * global scope.
 */
#include "common/texthelpers.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void splitFirstItem_data();
    void splitFirstItem();
    void splitMessages_data();
    void splitMessages();
    void cutComment_data();
    void cutComment();
    void commandItem_data();
    void commandItem();
    void quoteRoundTrip_data();
    void quoteRoundTrip();
    void isBlankLine_data();
    void isBlankLine();
    void endsWithBackslash_data();
    void endsWithBackslash();
    void itemsAfterPrefix_data();
    void itemsAfterPrefix();
    void padRight_data();
    void padRight();
    void wordsAndPrefixes();
    void timeLeft_data();
    void timeLeft();
};

// The item is the first blank-separated word after any leading blanks, and the remainder starts
// right after it, its blank kept. Double quotes group blanks and are dropped; a closing quote ends
// the item even with no blank after it. Apostrophes are plain characters.
void TestTextHelpers::splitFirstItem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("remainder");

    // An empty or all-blank line gives an empty item and an empty remainder.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    QTest::newRow("only blanks") << "   \t "
                                 << ""
                                 << "";
    QTest::newRow("two words") << "key value"
                               << "key"
                               << " value";
    QTest::newRow("leading blanks") << "  key  value more"
                                    << "key"
                                    << "  value more";
    QTest::newRow("single word") << "key"
                                 << "key"
                                 << "";
    QTest::newRow("quoted with blanks") << "  \"a b  c\" rest"
                                        << "a b  c"
                                        << " rest";
    QTest::newRow("char right after quote") << "\"ab\"cd ef"
                                            << "ab"
                                            << "cd ef";
    QTest::newRow("empty quotes") << "\"\" next"
                                  << ""
                                  << " next";
    QTest::newRow("apostrophe is plain") << "'a b' c"
                                         << "'a"
                                         << " b' c";
    // With no closing quote, the item runs to the end of the line.
    QTest::newRow("unclosed quote") << "  \"abc def"
                                    << "abc def"
                                    << "";
    // A quote ending a word that did not start with one stays in the item.
    QTest::newRow("ends with quote mid") << "ab\" cd"
                                         << "ab\""
                                         << " cd";
    // The stray quote belongs to the second word, so splitting off the first item is unaffected.
    QTest::newRow("ends with quote last") << "x ab\""
                                          << "x"
                                          << " ab\"";
}

void TestTextHelpers::splitFirstItem()
{
    QFETCH(QString, line);
    QFETCH(QString, item);
    QFETCH(QString, remainder);
    // The slot of the same name hides the free function, hence the global scope.
    const SplitItem s = ::splitFirstItem(line);
    QCOMPARE(s.item, item);
    QCOMPARE(s.remainder, remainder);
}

// The badly quoted items of the splitter still come back, but each also gives a debug line naming
// the whole line.
void TestTextHelpers::splitMessages_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("message");

    QTest::newRow("unclosed quote") << "\"abc def"
                                    << "abc def"
                                    << "In a line [\"abc def] item is started from quote but not "
                                       "ended by quote";
    QTest::newRow("closing quote only, more items")
        << "ab\" cd"
        << "ab\""
        << "In a line [ab\" cd] item is started from not quote but ended by quote";
    QTest::newRow("closing quote only, last item")
        << "ab\""
        << "ab\""
        << "In a line [ab\"] item is started from not quote but ended by quote";
}

void TestTextHelpers::splitMessages()
{
    QFETCH(QString, line);
    QFETCH(QString, item);
    QFETCH(QString, message);
    // QTest fails the row if this exact debug line is not logged, and keeps it out of the test
    // output when it is.
    QTest::ignoreMessage(QtDebugMsg, message.toUtf8().constData());
    QCOMPARE(::splitFirstItem(line).item, item);
}

// A "#" starts the comment unless it sits inside quotes; text keeps everything before it and
// comment everything after, without the "#". Double quotes and apostrophes share one quote state,
// and a backslash escapes only inside quotes.
void TestTextHelpers::cutComment_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comment");

    QTest::newRow("no comment") << "a b c"
                                << "a b c"
                                << "";
    QTest::newRow("comment") << "key val # note"
                             << "key val "
                             << " note";
    QTest::newRow("only comment") << "# all"
                                  << ""
                                  << " all";
    QTest::newRow("hash in double quotes") << "key \"a#b\" # c"
                                           << "key \"a#b\" "
                                           << " c";
    QTest::newRow("hash in apostrophes") << "key 'a#b'#c"
                                         << "key 'a#b'"
                                         << "c";
    // The apostrophe opens a quote that is never closed, so the "#" after it is inside quotes and
    // nothing is cut.
    QTest::newRow("lone apostrophe protects") << "don't # keep"
                                              << "don't # keep"
                                              << "";
    // The apostrophe closes the quote opened by the double quote, so the "#" after it starts the
    // comment.
    QTest::newRow("mixed quotes share one state") << "\"a' # b"
                                                  << "\"a' "
                                                  << " b";
    // Inside quotes the escaped quote does not close them, so "# c" is still quoted; the quote
    // after c closes them and "# d" is the comment.
    QTest::newRow("escaped quote in quotes") << "k \"a\\\"b # c\" # d"
                                             << "k \"a\\\"b # c\" "
                                             << " d";
    QTest::newRow("escaped apostrophe in quotes") << "k \"it\\'s # x\"#y"
                                                  << "k \"it\\'s # x\""
                                                  << "y";
    // The doubled backslash is one escaped backslash, so the quote after it does close the quotes.
    QTest::newRow("escaped backslash before the closing quote") << "k \"a\\\\\" # c"
                                                                << "k \"a\\\\\" "
                                                                << " c";
    // Outside quotes the backslash does not escape, so the quote after it opens quotes that never
    // close, and nothing is cut.
    QTest::newRow("backslash outside quotes is plain") << "k a\\\"b # c"
                                                       << "k a\\\"b # c"
                                                       << "";
}

void TestTextHelpers::cutComment()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(QString, comment);
    const CutLine c = ::cutComment(line);
    QCOMPARE(c.text, text);
    QCOMPARE(c.comment, comment);
}

// Like the splitter, but inside quotes a backslash before a quote, an apostrophe or a backslash
// gives that character; any other backslash is kept. next is the index just past the item, closing
// quote included.
void TestTextHelpers::commandItem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rest");

    QTest::newRow("plain word") << "  key value"
                                << "key"
                                << " value";
    QTest::newRow("as the splitter without backslashes") << "\"a b\"c d"
                                                         << "a b"
                                                         << "c d";
    QTest::newRow("escaped quote") << "\"a\\\"b c\" x"
                                   << "a\"b c"
                                   << " x";
    // The quoted text holds an escaped apostrophe and an escaped backslash, which read back as an
    // apostrophe followed by one backslash.
    QTest::newRow("escaped apostrophe and backslash") << "\"\\'\\\\\""
                                                      << "'\\"
                                                      << "";
    QTest::newRow("other backslashes are plain") << "\"C:\\data dir\\x\" y"
                                                 << "C:\\data dir\\x"
                                                 << " y";
    QTest::newRow("unquoted backslashes are plain") << "a\\\"b\\ c"
                                                    << "a\\\"b\\"
                                                    << " c";
    QTest::newRow("empty quotes") << "\"\" x"
                                  << ""
                                  << " x";
}

void TestTextHelpers::commandItem()
{
    QFETCH(QString, line);
    QFETCH(QString, item);
    QFETCH(QString, rest);
    const ItemAt i = commandItemAt(line, 0);
    QVERIFY(i.found);
    QCOMPARE(i.item, item);
    QCOMPARE(line.mid(i.next), rest);
}

// A text with no blank, tab, quote, apostrophe, backslash or "#", and not empty, is written bare.
// Anything else is put in double quotes, with a backslash before each quote, apostrophe and
// backslash inside.
void TestTextHelpers::quoteRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << "slice"
                           << "slice";
    QTest::newRow("path") << "/data/run-2/E7100"
                          << "/data/run-2/E7100";
    QTest::newRow("blank") << "/data/run 2"
                           << "\"/data/run 2\"";
    QTest::newRow("quote and blank") << "a\"b c"
                                     << "\"a\\\"b c\"";
    QTest::newRow("quote only") << "a\"b"
                                << "\"a\\\"b\"";
    // Each of the two quotes in the text gets a backslash, and the whole is then wrapped in
    // quotes.
    QTest::newRow("in quotes") << "\"x\""
                               << "\"\\\"x\\\"\"";
    QTest::newRow("hash") << "run#2"
                          << "\"run#2\"";
    QTest::newRow("hash after a blank") << "a # b"
                                        << "\"a # b\"";
    QTest::newRow("apostrophe") << "it's"
                                << "\"it\\'s\"";
    QTest::newRow("apostrophe and hash") << "it's #1"
                                         << "\"it\\'s #1\"";
    QTest::newRow("backslash") << "a\\b"
                               << "\"a\\\\b\"";
    QTest::newRow("trailing backslash") << "dir\\"
                                        << "\"dir\\\\\"";
    QTest::newRow("backslash before a quote") << "\\\""
                                              << "\"\\\\\\\"\"";
    // Quoting keeps blanks that reading an unquoted item would skip.
    QTest::newRow("only blanks") << "   "
                                 << "\"   \"";
    QTest::newRow("blanks around") << "  a b  "
                                   << "\"  a b  \"";
    QTest::newRow("tab") << "a\tb"
                         << "\"a\tb\"";
    QTest::newRow("not ASCII") << QString::fromUtf8("r\xc3\xa9sultats \xe2\x9c\x93")
                               << QString::fromUtf8("\"r\xc3\xa9sultats \xe2\x9c\x93\"");
    // An empty text is written as two quotes, so it still takes a place as an item.
    QTest::newRow("empty") << ""
                           << "\"\"";
}

// Written as one item, a text reads back whole: straight (a setup being
// loaded) and after the comment is cut (a batch or configuration file),
// with more on the line after it.
void TestTextHelpers::quoteRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(quoteItem(text), written);
    // The second pass cuts the comment first, as a batch or configuration file would; the quoted
    // "#" and apostrophe must not be taken as a comment there.
    for (const bool cut : {false, true}) {
        QString line = QStringLiteral("key ") + written + QStringLiteral(" next # note");
        if (cut)
            line = ::cutComment(line).text;
        // A quoted trailing backslash must not make the line look continued.
        QVERIFY(!::endsWithBackslash(line));
        const ItemAt key = commandItemAt(line, 0);
        const ItemAt value = commandItemAt(line, key.next);
        QCOMPARE(value.item, text);
        QCOMPARE(commandItemAt(line, value.next).item, QString("next"));
        // Without cutting, commandItemAt knows nothing of comments, so the fourth item is "#";
        // after cutting there is none and the item comes back empty.
        QCOMPARE(commandItemAt(line, commandItemAt(line, value.next).next).item,
                 cut ? QString() : QString("#"));
    }
}

// A line is blank when it holds only blanks and tabs, with or without a comment; a quoted "#" is
// text, not a comment.
void TestTextHelpers::isBlankLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("blank");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("blanks and tab") << "  \t " << true;
    QTest::newRow("comment only") << "   # x" << true;
    QTest::newRow("word") << " a # x" << false;
    QTest::newRow("quoted hash") << "\"#\"" << false;
}

void TestTextHelpers::isBlankLine()
{
    QFETCH(QString, line);
    QFETCH(bool, blank);
    QCOMPARE(::isBlankLine(line), blank);
}

// The after column is the line once the call returns: a trailing backslash is removed along with
// any blanks after it, while blanks before it stay ("abc \\" becomes "abc "). A line not ending in
// a backslash is left as it was.
void TestTextHelpers::endsWithBackslash_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after");
    QTest::newRow("plain") << "abc" << false << "abc";
    QTest::newRow("backslash") << "abc \\" << true << "abc ";
    QTest::newRow("backslash then blanks") << "abc\\   " << true << "abc";
    QTest::newRow("inner backslash") << "a\\b " << false << "a\\b ";
    QTest::newRow("only backslash") << "\\" << true << "";
    QTest::newRow("empty") << "" << false << "";
}

void TestTextHelpers::endsWithBackslash()
{
    QFETCH(QString, line);
    QFETCH(bool, result);
    QFETCH(QString, after);
    // The line is passed so the function can change it, and the next check reads the changed line.
    QCOMPARE(::endsWithBackslash(line), result);
    QCOMPARE(line, after);
}

// The items after the prefix are split as by the splitter, so trailing blanks leave a last empty
// item and a closing quote ends an item. A text not starting with the prefix, or holding nothing
// after it, gives no items.
void TestTextHelpers::itemsAfterPrefix_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("simple") << "Energy= 7112 eV"
                            << "Energy=" << QStringList{"7112", "eV"};
    QTest::newRow("trailing blanks give empty item") << "P:a b  "
                                                     << "P:" << QStringList{"a", "b", ""};
    QTest::newRow("quoted") << "X=\"a b\",c"
                            << "X=" << QStringList{"a b", ",c"};
    QTest::newRow("nothing after prefix") << "X="
                                          << "X=" << QStringList{};
    QTest::newRow("prefix longer than text") << "ab"
                                             << "abcd" << QStringList{};
}

void TestTextHelpers::itemsAfterPrefix()
{
    QFETCH(QString, text);
    QFETCH(QString, prefix);
    QFETCH(QStringList, items);
    QCOMPARE(::itemsAfterPrefix(text, prefix), items);
}

// Blanks are added up to the width but the text is never cut. At most 101 blanks are added:
// "abcde" to width 200 gives 5 + 101 = 106 characters. A negative width leaves the text as it is.
void TestTextHelpers::padRight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::newRow("longer than width unchanged") << "abcde" << 3 << 5;
    QTest::newRow("equal") << "abc" << 3 << 3;
    QTest::newRow("padded") << "ab" << 10 << 10;
    QTest::newRow("at most 101 blanks") << "abcde" << 200 << 106;
    QTest::newRow("negative width") << "ab" << -4 << 2;
}

void TestTextHelpers::padRight()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, length);
    const QString r = ::padRight(text, width);
    QCOMPARE(r.size(), length);
    QVERIFY(r.startsWith(text));
    // Whatever was added after the text is blank space only.
    QVERIFY(r.mid(text.size()).trimmed().isEmpty());
}

void TestTextHelpers::wordsAndPrefixes()
{
    // The comparison ignores case but needs the whole word, so a shorter word never matches a
    // longer one.
    QVERIFY(sameWordNoCase("Calc_Exec", "CALC_exec"));
    QVERIFY(!sameWordNoCase("calc", "calc_exec"));
    // The prefix check keeps case, so a lower-case "comment=" does not match.
    QVERIFY(startsWithText("Comment=abc", "Comment="));
    QVERIFY(!startsWithText("comment=abc", "Comment="));
}

void TestTextHelpers::timeLeft_data()
{
    QTest::addColumn<qint64>("spentMs");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QString>("left");
    // Left = spent x (100 - p) / p, rounded to the second.
    QTest::newRow("a quarter in 10 s") << qint64(10000) << 25.0 << "0:00:30";
    QTest::newRow("half in 61 s") << qint64(61000) << 50.0 << "0:01:01";
    // 40 s × 99 / 1 = 3960 s, shown as 1:06:00.
    QTest::newRow("1 % in 40 s") << qint64(40000) << 1.0 << "1:06:00";
    // 1.5 s × 50 / 50 = 1.5 s, rounded to 2.
    QTest::newRow("rounded up") << qint64(1500) << 50.0 << "0:00:02";
    // 3600 s × 0.1 / 99.9 is about 3.6 s, rounded to 4.
    QTest::newRow("99.9 % in 1 h") << qint64(3600000) << 99.9 << "0:00:04";
    // The formula gives 0.999 s, under a second, so no text.
    QTest::newRow("under a second") << qint64(999) << 50.0 << "";
    // The formula would give 995 s, yet the text is empty: a percentage this small gives no
    // estimate.
    QTest::newRow("half a per cent") << qint64(5000) << 0.5 << "";
    // Nothing is left at 100 %, and a percentage that is not a number gives no text either.
    QTest::newRow("done") << qint64(5000) << 100.0 << "";
    QTest::newRow("no number") << qint64(5000) << std::nan("") << "";
}

void TestTextHelpers::timeLeft()
{
    QFETCH(qint64, spentMs);
    QFETCH(double, percent);
    QFETCH(QString, left);
    QCOMPARE(timeLeftText(spentMs, percent), left);
}

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
