// File dialogs start in the folder last used for their kind of file, also
// in the next session; a folder gone since gives the data root.
#include "dataselect/recentfolders.h"

#include "common/dataroot.h"
#include "dataselect/selectafile.h"
#include "dataselect/selectdatafiles.h"
#include "tests/widgettest.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Each function runs with QSettings redirected into m_settings and the data root set inside
// m_tree, so every folder a case remembers or expects is a real path the test can create and
// delete.
class TestRecentFolders : public QObject
{
    Q_OBJECT

private:
    // Receives the user-scope settings files of the whole run, for both the native and the INI
    // format.
    QTemporaryDir m_settings;
    // Parent of every folder the cases create, the data root among them.
    QTemporaryDir m_tree;
    QString folder(const QString &name) const;

private slots:
    void initTestCase();
    void init();
    void startFolder_data();
    void startFolder();
    void dialogsOfTheNextSession();
};

// Creates name and any missing parents under the tree, then returns the absolute path, so it
// compares textually with QDir::absolutePath() and QFileDialog::directory().
QString TestRecentFolders::folder(const QString &name) const
{
    const QString path = m_tree.filePath(name);
    QDir().mkpath(path);
    return QDir(path).absolutePath();
}

void TestRecentFolders::initTestCase()
{
    // Without both temporary folders the redirects below would point nowhere, so the run stops
    // here.
    QVERIFY(m_settings.isValid() && m_tree.isValid());
    // The user's own settings stay untouched.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settings.path());
    // Set once for the run: each "root" expectation compares against this folder through
    // dataRoot().
    setDataRoot(folder(QStringLiteral("root")));
}

void TestRecentFolders::init()
{
    // init runs before each test function and each data row, so a folder remembered in one row
    // does not reach the next.
    QSettings(QStringLiteral("qoRm2"), QStringLiteral("qoRm2")).clear();
}

void TestRecentFolders::startFolder_data()
{
    QTest::addColumn<QString>("stored"); // folder remembered for "CTFiles", "" for none
    QTest::addColumn<bool>("removed");   // that folder is gone since
    QTest::addColumn<QString>("kind");   // the kind asked for
    // Folder name created under the tree and passed to startFolder, "" for none.
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("start"); // "stored", "root" or "fallback"

    QTest::newRow("nothing yet") << "" << false << "CTFiles"
                                 << ""
                                 << "root";
    QTest::newRow("nothing yet, with a fallback") << "" << false << "CTFiles"
                                                  << "f"
                                                  << "fallback";
    QTest::newRow("last used") << "a" << false << "CTFiles"
                               << ""
                               << "stored";
    QTest::newRow("last used beats the fallback") << "a" << false << "CTFiles"
                                                  << "f"
                                                  << "stored";
    // Folder b is deleted after it was remembered; with no fallback given, the root is the answer.
    QTest::newRow("gone since") << "b" << true << "CTFiles"
                                << ""
                                << "root";
    // Only CTFiles has a folder stored, so asking for BGImgSel finds nothing of its own.
    QTest::newRow("another kind") << "a" << false << "BGImgSel"
                                  << ""
                                  << "root";
}

void TestRecentFolders::startFolder()
{
    QFETCH(QString, stored);
    QFETCH(bool, removed);
    QFETCH(QString, kind);
    QFETCH(QString, fallback);
    QFETCH(QString, start);
    const QString used = stored.isEmpty() ? QString() : folder(stored);
    // Remembered under CTFiles whatever kind the row asks for; an empty stored value remembers an
    // empty path.
    RecentFolders::remember(QStringLiteral("CTFiles"), used);
    if (removed)
        QVERIFY(QDir(used).removeRecursively());
    const QString fallbackDir = fallback.isEmpty() ? QString() : folder(fallback);
    // Maps the row's start word to a path: for "last used beats the fallback", tree/a is stored,
    // tree/f is passed, and tree/a is expected.
    const QString expected = start == QLatin1String("stored") ? used
                             : start == QLatin1String("root") ? dataRoot()
                                                              : fallbackDir;
    QCOMPARE(RecentFolders::startFolder(kind, fallbackDir), expected);
}

// What a user meets: a folder chosen in one session's dialog of a kind is
// where that kind's dialog opens in the next, and only that kind's.
void TestRecentFolders::dialogsOfTheNextSession()
{
    const QString data = folder(QStringLiteral("beamtime/sample"));
    const QString saved = folder(QStringLiteral("results"));
    // Clicks the selector's Select button and finds the QFileDialog among the window's children
    // rather than the selector's; it is hidden before the checks, and null comes back if none
    // exists.
    const auto dialogOf = [](QWidget &window, QWidget &selector, const char *button) {
        QTest::mouseClick(child<QPushButton>(selector, button), Qt::LeftButton);
        auto *d = window.findChild<QFileDialog *>();
        if (d)
            d->hide();
        return d;
    };
    {
        QWidget window;
        auto *files = new SelectDataFiles(&window);
        files->setObjectName(QStringLiteral("CTFiles"));
        auto *save = new SelectAFile(&window);
        save->setObjectName(QStringLiteral("SelectDataSaveDir"));
        // Mode 1 turns SelectAFile into a save dialog, as tst_selectors checks.
        save->setMode(1);
        window.show();
        QFileDialog *d = dialogOf(window, *files, "Select");
        QVERIFY(d);
        QCOMPARE(d->directory().absolutePath(), dataRoot());
        // A path typed in full: the dialog's own folder stays the root.
        const QString file = data + QStringLiteral("/sample-0001.img");
        // The file must exist, since this dialog accepts only existing files.
        QFile(file).open(QIODevice::WriteOnly);
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(file);
        // QFileDialog::accept is protected, so the call goes through QDialog; virtual dispatch
        // still runs the file dialog's own accept.
        static_cast<QDialog *>(d)->accept();
        QVERIFY(!d->isVisible());
        // Deleted so that the next findChild in dialogOf returns the save selector's dialog rather
        // than this one.
        delete d;
        d = dialogOf(window, *save, "Select");
        QVERIFY(d);
        QCOMPARE(d->directory().absolutePath(), dataRoot());
        // Unlike the typed path above, here the dialog's own folder is changed before accepting.
        d->setDirectory(saved);
        d->selectFile(QStringLiteral("slice"));
        static_cast<QDialog *>(d)->accept();
    }
    // The next session: new widgets, the settings read afresh.
    QWidget window;
    auto *files = new SelectDataFiles(&window);
    files->setObjectName(QStringLiteral("CTFiles"));
    // A second SelectDataFiles under another object name: another kind, with nothing stored.
    auto *i0 = new SelectDataFiles(&window);
    i0->setObjectName(QStringLiteral("SelI0Files"));
    auto *save = new SelectAFile(&window);
    save->setObjectName(QStringLiteral("SelectDataSaveDir"));
    save->setMode(1);
    window.show();
    QFileDialog *d = dialogOf(window, *files, "Select");
    QVERIFY(d);
    // The folder of the typed file is what was remembered, not the root the dialog showed when it
    // was accepted.
    QCOMPARE(d->directory().absolutePath(), data);
    delete d;
    d = dialogOf(window, *i0, "Select");
    QVERIFY(d);
    QCOMPARE(d->directory().absolutePath(), dataRoot());
    delete d;
    d = dialogOf(window, *save, "Select");
    QVERIFY(d);
    QCOMPARE(d->directory().absolutePath(), saved);
}

QTEST_MAIN(TestRecentFolders)
#include "tst_recentfolders.moc"
