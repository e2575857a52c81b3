// The Japanese catalogue: complete, kept in step with the sources, and
// really used by the program's texts.
#include "app/startup.h"
#include "automation/xafsbatch.h"
#include "dataselect/ctfileset.h"
#include "recon/procctrl.h"
#include "tests/widgettest.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include <algorithm>
#include <memory>

namespace {

// One message entry of a Qt .ts catalogue, together with the context it was found in.
struct Message
{
    QString context;
    QString source;
    QString disambiguation;
    QString type;             // "unfinished", "obsolete", "vanished" or empty
    QStringList translations; // the plural forms of a %n text
    // Taken from the message's numerus attribute; when true, translations holds one entry per
    // numerusform.
    bool numerus = false;

    // Identifies a message across catalogues: context Body and source Calc give "Body: Calc", and
    // a comment x makes it "Body: Calc [x]", so texts told apart only by their comment stay
    // distinct.
    QString key() const
    {
        return disambiguation.isEmpty() ? context + QStringLiteral(": ") + source
                                        : context + QStringLiteral(": ") + source
                                              + QStringLiteral(" [") + disambiguation + ']';
    }
};

// Streams the .ts XML and appends each message when its end tag is seen. If the file cannot be
// opened or the XML is malformed, *error is set (so error must not be null) and whatever was read
// so far is returned.
QList<Message> readCatalogue(const QString &path, QString *error)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message m;
    bool inMessage = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            // A name element outside a message is a context name; it is copied into every
            // following message until the next context.
            if (name == QLatin1String("name") && !inMessage) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // Resetting here keeps fields of the previous message out of this one.
                m = Message();
                m.context = context;
                m.numerus =
                    xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
                inMessage = true;
            } else if (inMessage && name == QLatin1String("source")) {
                m.source = xml.readElementText();
            } else if (inMessage && name == QLatin1String("comment")) {
                m.disambiguation = xml.readElementText();
            } else if (inMessage && name == QLatin1String("translation")) {
                m.type = xml.attributes().value(QLatin1String("type")).toString();
                // A numerus translation holds numerusform child elements, which readElementText
                // does not accept, so its text is skipped and the forms are gathered by the next
                // branch.
                if (!m.numerus)
                    m.translations << xml.readElementText();
            } else if (inMessage && name == QLatin1String("numerusform")) {
                m.translations << xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            messages << m;
            inMessage = false;
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return messages;
}

// %1 .. %99 and %n, with or without the L of localized numbers, in order of
// appearance and without repeats.
QStringList placeMarkers(const QString &text)
{
    // Captures the digits or n after %, ignoring L; at most two digits belong to the marker, so
    // %123 yields 12.
    static const QRegularExpression marker(QStringLiteral("%L?(\\d{1,2}|n)"));
    QStringList found;
    for (auto it = marker.globalMatch(text); it.hasNext();) {
        const QString m = it.next().captured(1);
        if (!found.contains(m))
            found << m;
    }
    // Sorting makes the result independent of order, so a translation may move markers: "%1 at %2"
    // and a text with %2 before %1 both give {1, 2}. The sort is textual, so 10 comes before 2.
    std::sort(found.begin(), found.end());
    return found;
}

bool hasLetter(const QString &text)
{
    // isLetter is true for letters of any script, not only Latin ones.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    QList<Message> m_messages;
    std::unique_ptr<QTranslator> m_translator;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contextHoldsItsTexts_data();
    void contextHoldsItsTexts();
    void everyMessageTranslated();
    void placeMarkersKept();
    void textsWithoutWordsStayAsTheyAre();
    void installedCatalogueTranslates_data();
    void installedCatalogueTranslates();
    void pluralsTranslate();
    void panelsShowJapanese();
    void sequentialRunStagesInJapanese();
    void dataSetListInJapanese();
    void everySourceTextHasItsTranslation();
};

void TestTranslations::initTestCase()
{
    QString error;
    m_messages = readCatalogue(QStringLiteral(QORM2_TS_FILE), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!m_messages.isEmpty());

    // Installed as the program does at start-up.
    m_translator = std::make_unique<QTranslator>();
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    // Every later test uses this translator; cleanupTestCase removes it.
    QVERIFY(installTranslation(*app, *m_translator));
}

void TestTranslations::cleanupTestCase()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

void TestTranslations::contextHoldsItsTexts_data()
{
    // The least number of messages each context of the interface holds.
    QTest::addColumn<QString>("context");
    QTest::addColumn<int>("least");
    const std::pair<const char *, int> contexts[] = {
        {"Body", 65},        {"ProcCtrl", 33},      {"SelectDataFiles", 13}, {"CtCalc", 12},
        {"Sinogram", 9},     {"SelectDataDir", 7},  {"CBarUI", 6},           {"ImgDispWPV", 6},
        {"I0ofImage", 5},    {"SelectAImgFile", 5}, {"XafsBatch", 4},        {"CtView", 3},
        {"QObject", 3},      {"SelectAFile", 3},    {"SlicesCtrl", 3},       {"PopDockBase", 2},
        {"SeekCtrl", 2},     {"SelectDir", 2},      {"CtDisp", 1},           {"DispAWLayout", 1},
        {"ImgDispWCBar", 1},
    };
    for (const auto &[context, least] : contexts)
        QTest::newRow(context) << QString::fromLatin1(context) << least;
}

void TestTranslations::contextHoldsItsTexts()
{
    QFETCH(QString, context);
    QFETCH(int, least);
    // A context falling below its count means texts were lost from it or moved to another context.
    const auto held = std::count_if(m_messages.begin(), m_messages.end(),
                                    [&](const Message &m) { return m.context == context; });
    QVERIFY2(held >= least, qPrintable(QStringLiteral("%1 holds %2 messages, fewer than %3")
                                           .arg(context)
                                           .arg(held)
                                           .arg(least)));
}

void TestTranslations::everyMessageTranslated()
{
    QStringList problems;
    for (const Message &m : std::as_const(m_messages)) {
        // Any type marks a problem, so unfinished, obsolete and vanished entries are all reported.
        // Otherwise a message with no translation, or with any form empty after trimming, is
        // reported as empty.
        if (!m.type.isEmpty())
            problems << m.type + QStringLiteral(": ") + m.key();
        else if (m.translations.isEmpty()
                 || std::any_of(m.translations.begin(), m.translations.end(),
                                [](const QString &t) { return t.trimmed().isEmpty(); }))
            problems << QStringLiteral("empty: ") + m.key();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void TestTranslations::placeMarkersKept()
{
    QStringList problems;
    for (const Message &m : std::as_const(m_messages)) {
        const QStringList wanted = placeMarkers(m.source);
        for (const QString &t : m.translations) {
            // Each form of a plural message must carry the same markers as the source, so a
            // dropped %n or argument is caught.
            if (placeMarkers(t) != wanted)
                problems << m.key() + QStringLiteral(" -> ") + t;
        }
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void TestTranslations::textsWithoutWordsStayAsTheyAre()
{
    // Initial numbers of fields, patterns and separators are values, not
    // language: a translation must not change what a field starts with.
    // Formats with place markers may gain words.
    QStringList problems;
    int seen = 0;
    for (const Message &m : std::as_const(m_messages)) {
        // Only texts with no letter and no marker are checked, such as 2047 or ####_####.
        if (hasLetter(m.source) || !placeMarkers(m.source).isEmpty())
            continue;
        ++seen;
        for (const QString &t : m.translations) {
            if (t != m.source)
                problems << m.key() + QStringLiteral(" -> ") + t;
        }
    }
    // Guards against the check passing vacuously when no such text exists.
    QVERIFY(seen > 0);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
}

void TestTranslations::installedCatalogueTranslates_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("japanese");
    const char *rows[][3] = {
        {"Body", "Calc", "計算"},
        {"Body", "Loading first Data Set", "最初のデータセットを読込中"},
        {"ProcCtrl", "Auto Exec", "自動実行"},
        {"ProcCtrl", "%1 at %2", "%1 (スライス %2)"},
        {"ProcCtrl", "2047", "2047"},
        {"XafsBatch", "Finished Calc.", "計算終了"},
        {"QObject", "%1 : %2 (%3[%4], %5)", "%1 : %2 (%3[%4], %5 ファイル)"},
        {"SelectDataDir", "Meta File (* *.*)", "メタファイル (* *.*)"},
        {"I0ofImage", "####_####", "####_####"},
        {"CtView", "Add Slice Set", "スライスセット追加"},
        {"SlicesCtrl", "Select Section Color", "断面の色を選択"},
    };
    // Rows are named by their source text; the literals go through fromUtf8 because the Japanese
    // text is stored in the source file as UTF-8.
    for (const auto &row : rows)
        QTest::newRow(row[1]) << QString::fromUtf8(row[0]) << QString::fromUtf8(row[1])
                              << QString::fromUtf8(row[2]);
}

void TestTranslations::installedCatalogueTranslates()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, japanese);
    // The pair is looked up in the translator that initTestCase installed.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()),
             japanese);
}

void TestTranslations::pluralsTranslate()
{
    // The count 3 replaces %n in the plural form chosen for it, and 12 does the same below.
    const QString done =
        QCoreApplication::translate("Body", "Done: %n image(s) in the set", nullptr, 3);
    QCOMPARE(done, QString::fromUtf8("完了: データセットの画像 3 枚"));
    QCOMPARE(
        QCoreApplication::translate("MessageWindow", "%n message(s) in this session", nullptr, 12),
        QString::fromUtf8("このセッションのメッセージ 12 件"));
}

void TestTranslations::panelsShowJapanese()
{
    ProcCtrl panel;
    QCOMPARE(child<QCheckBox>(panel, "AutoExecCtCalc")->text(), QString::fromUtf8("自動実行"));
    QCOMPARE(child<QLineEdit>(panel, "SliceTo")->text(), QString("2047"));
    // 1023.5 and 600 fill the ProcCtrl text "%1 at %2"; its translation keeps %1 first and puts %2
    // in parentheses, giving the expected field text.
    panel.setRecordedCoR1(600, 1023.5);
    QCOMPARE(child<QLineEdit>(panel, "RecordedCoR1")->text(),
             QString::fromUtf8("1023.5 (スライス 600)"));
}

void TestTranslations::sequentialRunStagesInJapanese()
{
    XafsBatch runner;
    QSignalSpy stages(&runner, &XafsBatch::stage);
    // The four calls drive the runner through one sequence, and each is expected to emit one stage
    // text; the spy collects them in order.
    runner.start();
    runner.loadedDataSet();
    runner.calcFinished();
    runner.noMoreSets();
    QStringList texts;
    for (const QList<QVariant> &args : std::as_const(stages))
        texts << args.at(0).toString();
    QCOMPARE(texts, (QStringList{QString::fromUtf8("データ読込中"), QString::fromUtf8("計算中"),
                                 QString::fromUtf8("計算終了"), QString::fromUtf8("終了")}));
}

void TestTranslations::dataSetListInJapanese()
{
    // Two files of one set fill the QObject text "%1 : %2 (%3[%4], %5)" with index 1, A, 7.112,
    // keV and the file count 2, with the Japanese word for files added after the count.
    CtFileSet set({QFileInfo(QStringLiteral("A-7_112keV-001.img"))});
    set.files << QFileInfo(QStringLiteral("A-7_112keV-002.img"));
    QCOMPARE(fileSetEntryTexts({&set}),
             QStringList{QString::fromUtf8("1 : A (7.112[keV], 2 ファイル)")});
}

// lupdate on a copy of the catalogue finds every text of the sources; one
// it does not hold comes in unfinished, one the sources lost disappears.
void TestTranslations::everySourceTextHasItsTranslation()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("catalogue_ja_JP.ts"));
    // A copy is updated so the test never rewrites the real catalogue; it is made owner-writable
    // so lupdate can write it back.
    QVERIFY(QFile::copy(QStringLiteral(QORM2_TS_FILE), copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);

    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    // -no-obsolete drops entries the sources no longer use, so an original key missing from the
    // copy is a text that is gone. The @ argument hands lupdate a file listing the sources.
    lupdate.start(QStringLiteral(QORM2_LUPDATE),
                  {QStringLiteral("-no-obsolete"), QStringLiteral("@" QORM2_TR_SOURCES_LIST),
                   QStringLiteral("-ts"), copy});
    QVERIFY2(lupdate.waitForFinished(120000), "lupdate did not finish");
    const QString output = QString::fromLocal8Bit(lupdate.readAll());
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             qPrintable(output));
    // A warning about a source line means a text may sit in a wrong context.
    static const QRegularExpression sourceWarning(QStringLiteral("^\\S+:\\d+: .*$"),
                                                  QRegularExpression::MultilineOption);
    const auto warning = sourceWarning.match(output);
    QVERIFY2(!warning.hasMatch(), qPrintable(warning.captured(0)));

    QString error;
    const QList<Message> updated = readCatalogue(copy, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList missing;
    QStringList kept;
    // Entries of the copy that carry any type, such as unfinished new texts, lack a translation;
    // every key is kept to find what disappeared.
    for (const Message &m : updated) {
        kept << m.key();
        if (!m.type.isEmpty())
            missing << m.key();
    }
    QStringList gone;
    for (const Message &m : std::as_const(m_messages)) {
        if (!kept.contains(m.key()))
            gone << m.key();
    }
    QString report;
    if (!missing.isEmpty())
        report += QStringLiteral("Texts without a finished Japanese translation:\n")
                  + missing.join('\n') + '\n';
    if (!gone.isEmpty())
        report +=
            QStringLiteral("Catalogue entries no source uses any more:\n") + gone.join('\n') + '\n';
    if (!report.isEmpty())
        report += QStringLiteral("Build the target update_translations, then translate what is "
                                 "unfinished.");
    QVERIFY2(report.isEmpty(), qPrintable(report));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
