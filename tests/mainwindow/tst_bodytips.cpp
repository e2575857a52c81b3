// Every control of every window says what it does when the pointer rests on
// it, in English and with the Japanese catalogue in Japanese.
#include "mainwindow/body.h"

#include "app/startup.h"
#include "common/messagelog.h"
#include "mainwindow/messagewindow.h"
#include "recon/corpreviewwindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

// Parts of a compound widget that the compound's own tip covers: a spin
// box's or combo box's edit, a tab bar's scroll buttons, a scroll area's
// bars, the menu bar's overflow button.
bool isInnerPart(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p)
            || qobject_cast<const QTabBar *>(p) || qobject_cast<const QMenuBar *>(p)
            || qobject_cast<const QAbstractScrollArea *>(p))
            return true;
    }
    return false;
}

bool isControl(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QLineEdit *>(w)
           || qobject_cast<const QAbstractSlider *>(w);
}

// Where a control sits: the object names from its window down, with the
// class of an unnamed one; the same in both languages.
QString pathOf(const QWidget *w)
{
    QStringList names;
    for (const QObject *o = w; o; o = o->parent()) {
        names.prepend(o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                                                : o->objectName());
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
            break;
    }
    return names.join(QLatin1Char('/'));
}

// A tip that holds words, not only names and numbers ("CoR", "k", "0 to 5").
bool hasWords(const QString &tip)
{
    static const QRegularExpression word(QStringLiteral("[a-z]{3,}"));
    return word.match(tip).hasMatch();
}

// The tips of the controls of the main window, the image window and the 3D
// view in it, the CoR preview and the message window, by path; a control
// without one is listed in `missing`.
QMap<QString, QString> tipsOfAllWindows(QStringList *missing)
{
    MessageLog log;
    auto body = std::make_unique<Body>(nullptr, 1);
    body->show();
    CorPreviewWindow preview;
    MessageWindow messages(&log);
    QMap<QString, QString> tips;
    const QWidgetList all = QApplication::allWidgets();
    for (QWidget *w : all) {
        if (!isControl(w) || isInnerPart(w))
            continue;
        const QString path = pathOf(w);
        if (w->toolTip().trimmed().isEmpty())
            *missing << path;
        else
            tips.insert(path, w->toolTip());
    }
    return tips;
}

} // namespace

class TestBodyTips : public QObject
{
    Q_OBJECT

private slots:
    void everyControlHasATip();
};

void TestBodyTips::everyControlHasATip()
{
    QStringList missing;
    const QMap<QString, QString> english = tipsOfAllWindows(&missing);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("without a tip: ") + missing.join(", ")));
    // The windows really were walked: a control of each is there.
    QStringList names;
    for (const QString &path : english.keys())
        names << path.section(QLatin1Char('/'), -1);
    for (const char *control :
         {"CalcCT", "SliceNo", "ResetScale", "alpha_", "saveImage_", "PreviewAlgorithm", "Level"})
        QVERIFY2(names.contains(QLatin1String(control)), control);

    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QTranslator translator;
    QVERIFY(installTranslation(*app, translator));
    const QMap<QString, QString> japanese = tipsOfAllWindows(&missing);
    QApplication::removeTranslator(&translator);
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("without a tip in Japanese: ") + missing.join(", ")));
    QCOMPARE(japanese.keys(), english.keys());
    QStringList untranslated;
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (hasWords(it.value()) && japanese.value(it.key()) == it.value())
            untranslated << it.key() + QStringLiteral(": ") + it.value();
    }
    QVERIFY2(untranslated.isEmpty(),
             qPrintable(QStringLiteral("not translated:\n") + untranslated.join('\n')));
}

QTEST_MAIN(TestBodyTips)
#include "tst_bodytips.moc"
