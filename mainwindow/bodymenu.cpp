// The window as a desktop program: its menu bar and shortcuts, the undo of
// the slice and the CoR, and the places of its windows.
#include "mainwindow/body.h"

#include "display/imgdisp.h"
#include "display/popdockbase.h"
#include "mainwindow/messagewindow.h"
#include "mainwindow/windowplaces.h"
#include "recon/calccontroller.h"
#include "recon/procctrl.h"
#include "recon/sinogram.h"

#include <QAction>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Looks the button up by object name anywhere below `parent` and clicks it, so a menu item runs
// exactly what the panel's own button runs; when no child has that name, nothing happens.
void clickButton(QWidget *parent, const char *name)
{
    if (auto *b = parent->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        b->click();
}
} // namespace

// Gives the action an object name so it can be found by name, and returns it so the caller
// connects it. Only an action with a key sequence is also added to the images' window, because a
// shortcut fires only in a window that holds the action.
QAction *Body::addMenuAction(QMenu *menu, const QString &text, const char *name,
                             const QKeySequence &key)
{
    auto *a = menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // The images' window too: the shortcuts work over the pictures.
        ImgsPopDocBase->popBase.addAction(a);
    }
    return a;
}

// Most items click the panels' own buttons by name rather than calling their slots, so menu and
// panel cannot drift apart.
void Body::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    BodyLayout->setMenuBar(m_menuBar);

    QMenu *file = m_menuBar->addMenu(tr("&File"));
    connect(addMenuAction(file, tr("Data Select..."), "actionDataSelect"), &QAction::triggered,
            this, [this] { clickButton(CTFiles, "Select"); });
    connect(addMenuAction(file, tr("I0..."), "actionI0"), &QAction::triggered, this,
            [this] { clickButton(I0ImgSel, "Select"); });
    connect(addMenuAction(file, tr("BG..."), "actionBG"), &QAction::triggered, this,
            [this] { clickButton(BGImgSel, "Select"); });
    file->addSeparator();
    connect(addMenuAction(file, tr("Load Setup..."), "actionLoadSetup"), &QAction::triggered, this,
            &Body::showLoadSetupD);
    connect(addMenuAction(file, tr("Save Setup..."), "actionSaveSetup"), &QAction::triggered, this,
            &Body::showSaveSetupD);
    file->addSeparator();
    connect(addMenuAction(file, tr("Quit"), "actionQuit", QKeySequence(Qt::CTRL | Qt::Key_Q)),
            &QAction::triggered, this, &QWidget::close);

    QMenu *run = m_menuBar->addMenu(tr("&Run"));
    // As "Calc" starts it; a run already going goes on ("Stop" ends it).
    connect(addMenuAction(run, tr("Calc"), "actionCalc", QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, [this] {
                if (!m_calc->isCalculating())
                    toggleCalcCt();
            });
    connect(addMenuAction(run, tr("Stop"), "actionStop", QKeySequence(Qt::Key_Escape)),
            &QAction::triggered, this, &Body::stopCalcCt);
    run->addSeparator();
    connect(addMenuAction(run, tr("Guess CoR"), "actionGuessCor"), &QAction::triggered, this,
            [this] { clickButton(m_sinogram, "GuessCor"); });
    connect(addMenuAction(run, tr("Preview"), "actionPreview"), &QAction::triggered, this,
            [this] { clickButton(m_sinogram, "Preview"); });
    connect(addMenuAction(run, tr("Seq. Calc."), "actionSeqCalc"), &QAction::triggered, this,
            [this] { SeqCalc->click(); });
    run->addSeparator();
    connect(
        addMenuAction(run, tr("Undo Slice/CoR"), "actionUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)),
        &QAction::triggered, this, &Body::undoSliceCor);

    QMenu *view = m_menuBar->addMenu(tr("&View"));
    // One View entry per tab that exists at this moment, titled with its tab text; `i` is captured
    // by value so each entry opens its own tab, and tabs added later get no entry.
    for (int i = 0; i < ImgsTab->count(); ++i) {
        QAction *a = view->addAction(ImgsTab->tabText(i));
        a->setObjectName(QStringLiteral("actionTab%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { showImageTab(i); });
    }
    view->addSeparator();
    connect(addMenuAction(view, tr("Message Window"), "actionMessages"), &QAction::triggered, this,
            &Body::showMessages);
    connect(addMenuAction(view, tr("Scale Reset"), "actionScaleReset"), &QAction::triggered, this,
            &Body::resetScaleOfShownTab);

    QMenu *help = m_menuBar->addMenu(tr("&Help"));
    connect(addMenuAction(help, tr("User Guide"), "actionUserGuide",
                          QKeySequence(QKeySequence::HelpContents)),
            &QAction::triggered, this, &Body::showUserGuide);
    connect(addMenuAction(help, tr("About qoRm2"), "actionAbout"), &QAction::triggered, this,
            [this] {
                QMessageBox::about(this, tr("About qoRm2"),
                                   tr("qoRm2 %1\nX-ray CT reconstruction for the beamline.")
                                       .arg(QStringLiteral(QORM2_VERSION)));
            });
}

// The tab widget may live in a separate window, so selecting the tab alone could leave it hidden
// or behind; that window is shown, raised and activated too.
void Body::showImageTab(int index)
{
    ImgsTab->setCurrentIndex(index);
    QWidget *w = ImgsTab->window();
    w->show();
    w->raise();
    w->activateWindow();
}

// Acts only when the shown page is a PopDockBase with content. The content itself may be an
// ImgDisp, put first in the list, and every ImgDisp nested inside it is reset as well.
void Body::resetScaleOfShownTab()
{
    auto *frame = qobject_cast<PopDockBase *>(ImgsTab->currentWidget());
    QWidget *content = frame ? frame->content : nullptr;
    if (!content)
        return;
    QList<ImgDisp *> displays = content->findChildren<ImgDisp *>();
    if (auto *d = qobject_cast<ImgDisp *>(content))
        displays.prepend(d);
    for (ImgDisp *d : displays)
        d->resetScale();
}

// Built on the first call and kept, so later calls only show and raise it and keep its size and
// place. The text is the README from the resources; if it cannot be opened the window stays blank.
// It is placed over the main window only when built.
void Body::showUserGuide()
{
    if (!m_userGuide) {
        m_userGuide = new QWidget(this, Qt::Window);
        m_userGuide->setWindowTitle(tr("qoRm2 User Guide"));
        auto *text = new QTextBrowser(m_userGuide);
        text->setOpenExternalLinks(true);
        QFile readme(QStringLiteral(":/README.md"));
        if (readme.open(QIODevice::ReadOnly))
            text->setMarkdown(QString::fromUtf8(readme.readAll()));
        auto *layout = new QVBoxLayout(m_userGuide);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
        m_userGuide->resize(800, 700);
        placeOver(m_userGuide, this);
    }
    m_userGuide->show();
    m_userGuide->raise();
    m_userGuide->activateWindow();
}

// The current pair is stored before connecting, so the first change pushes the real earlier state
// rather than an empty one.
void Body::connectUndo()
{
    m_sliceCor = {procCtrl->sliceNo(), procCtrl->cor()};
    connect(procCtrl, &ProcCtrl::sliceNoUpdated, this, &Body::sliceCorChanged);
    connect(procCtrl, &ProcCtrl::corUpdated, this, &Body::sliceCorChanged);
}

// `m_sliceCor` always holds the last pair seen; on a change the pair from before it is pushed,
// unless the previous change was under 300 ms ago. Because the clock restarts on every change,
// updates at 0, 250 and 500 ms form one entry (the pair from before 0 ms), while a change at 900
// ms pushes again.
void Body::sliceCorChanged()
{
    const SliceCor now{procCtrl->sliceNo(), procCtrl->cor()};
    // While an undo sets the values, nothing is pushed and the clock is left alone, but the
    // baseline below still follows.
    if (!m_undoing) {
        // The steps of a drag, or a load setting both, are one change.
        const bool oneChange =
            m_sliceCorClock.isValid() && m_sliceCorClock.elapsed() < 300 && !m_undo.isEmpty();
        if (!oneChange) {
            m_undo << m_sliceCor;
            // At most 100 steps are kept; the oldest is dropped first.
            if (m_undo.size() > 100)
                m_undo.removeFirst();
        }
        m_sliceCorClock.start();
    }
    m_sliceCor = now;
}

// Restores the last pair with `m_undoing` set, so the two setters' signals do not push new
// entries. The clock is invalidated so the next change is always a step of its own, and the
// baseline is read back from procCtrl after the setters.
void Body::undoSliceCor()
{
    if (m_undo.isEmpty()) {
        qDebug().noquote() << tr("Nothing to undo: the slice and the CoR are as they were");
        return;
    }
    const SliceCor back = m_undo.takeLast();
    m_undoing = true;
    procCtrl->setSliceNo(back.slice);
    procCtrl->setCor(back.cor);
    m_undoing = false;
    m_sliceCorClock.invalidate();
    m_sliceCor = {procCtrl->sliceNo(), procCtrl->cor()};
}

// Any earlier store is replaced. The main window's stored place is used only if its frame, with
// the frame margins added, lies on the screens. A stored tab is used only when it is a valid
// index; the default of -1 skips it. The images' window is placed only while it is visible.
void Body::placeWindows(const QString &placesFile)
{
    delete m_places;
    m_places = openPlaces(placesFile, this);
    QWidget &images = ImgsPopDocBase->popBase;
    const QList<QRect> screens = availableScreens();
    const QMargins m = frameMargins(this);
    const QRect mainPlace = m_places->value(QStringLiteral("main/geometry")).toRect();
    if (isOnScreens(mainPlace.marginsAdded(m), screens))
        setGeometry(mainPlace);
    const int tab = m_places->value(QStringLiteral("images/tab"), -1).toInt();
    if (tab >= 0 && tab < ImgsTab->count())
        ImgsTab->setCurrentIndex(tab);
    if (!images.isVisible())
        return;
    const QRect imagesPlace = m_places->value(QStringLiteral("images/geometry")).toRect();
    if (isOnScreens(imagesPlace.marginsAdded(frameMargins(&images)), screens)) {
        images.setGeometry(imagesPlace);
        // Windows kept apart may meet when they come back larger (a wider
        // language, other fonts): then they are put apart again. Windows the
        // user laid over each other stay so.
        // The stored frames are not known: the windows themselves count.
        if (!mainPlace.intersects(imagesPlace))
            for (const int ms : {300, 1000})
                QTimer::singleShot(ms, this, [this] { placeImagesBeside(true); });
        return;
    }
    placeImagesBeside(false);
    // The window manager frames and places the windows later: once it has,
    // the real frames are put apart.
    for (const int ms : {300, 1000})
        QTimer::singleShot(ms, this, [this] { placeImagesBeside(true); });
}

// Works on frames, meaning geometry plus margins. It first tries room beside the main window on
// that window's screen. If there is none and the main window is not at the left edge, the main
// window is moved there and the search is repeated. As a last resort the images stay where they
// are, kept inside the screen. Margins are removed again for setGeometry.
void Body::placeImagesBeside(bool onlyIfOverlapping)
{
    QWidget &images = ImgsPopDocBase->popBase;
    if (!images.isVisible())
        return;
    const QMargins mm = frameMargins(this), im = frameMargins(&images);
    QRect mainFrame = geometry().marginsAdded(mm);
    const QRect imagesFrame = images.geometry().marginsAdded(im);
    if (onlyIfOverlapping && !mainFrame.intersects(imagesFrame))
        return;
    // The main window's screen, else the primary one; with neither, nothing is moved.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    // Narrowed no further than its panels let it: a narrower place would
    // be widened again past the screen's edge.
    const int least = std::max(400, images.minimumWidth() + im.left() + im.right());
    QRect r = placeBeside(mainFrame, imagesFrame.size(), avail, least);
    if (r.isNull() && mainFrame.left() > avail.left()) {
        // To the left edge, so that the room there is lies beside it.
        mainFrame.moveLeft(avail.left());
        move(mainFrame.topLeft());
        r = placeBeside(mainFrame, imagesFrame.size(), avail, least);
    }
    if (r.isNull())
        r = keepInside(imagesFrame, avail);
    images.setGeometry(r.marginsRemoved(im));
}

// Acts only when both windows are shown and their frames are apart, so windows already laid over
// each other stay so.
void Body::keepImagesApart()
{
    const QWidget &images = ImgsPopDocBase->popBase;
    if (!isVisible() || !images.isVisible())
        return;
    const QRect mainFrame = geometry().marginsAdded(frameMargins(this));
    if (mainFrame.intersects(images.geometry().marginsAdded(frameMargins(&images))))
        return;
    // The panels shown next widen this window once the layout has run, and
    // the window manager frames it later still.
    for (const int ms : {0, 300})
        QTimer::singleShot(ms, this, [this] { placeImagesBeside(true); });
}

// Does nothing before placeWindows has opened a store. The images' place is written only while
// that window is visible, so a hidden window keeps its earlier place. sync writes the store at
// once.
void Body::keepPlaces()
{
    if (!m_places)
        return;
    m_places->setValue(QStringLiteral("main/geometry"), geometry());
    m_places->setValue(QStringLiteral("images/tab"), ImgsTab->currentIndex());
    const QWidget &images = ImgsPopDocBase->popBase;
    if (images.isVisible())
        m_places->setValue(QStringLiteral("images/geometry"), images.geometry());
    m_places->sync();
}
