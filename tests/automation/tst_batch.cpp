#include "automation/batchcmd.h"

#include <QTest>

class TestBatch : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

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
    QTest::newRow("stops at empty quotes") << "cmd a \"\" b"
                                           << "cmd" << QStringList{"a"};
    QTest::newRow("empty quotes as keyword") << "\"\" a b"
                                             << "" << QStringList{"a", "b"};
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
    QCOMPARE(cmd.lineText, line);
    QCOMPARE(cmd.keyword, keyword);
    QCOMPARE(cmd.args, args);
}

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
