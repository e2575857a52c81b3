/*
 * Wraps a file dialog in a frame whose path field and Name field show the choice. In mode 0 the
 * choice is one or several image files to open; in mode 1 it is a save folder plus a name prefix.
 * The dialog is built on the first press of Select and gets its accept mode, file mode and filters
 * from applyMode, which setMode and setMultipleFiles rerun only once the dialog exists. A choice
 * goes from the dialog's signals through fileSelected0 or filesSelected0 into setPath and Name,
 * then out as fileSelected or filesSelected; Clear empties both fields and emits clear.
 */
#include "dataselect/selectafile.h"

#include "common/dataroot.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"
#include "imagedata/imageformat.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

SelectAFile::SelectAFile(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    Name->hide();
    AddTag->hide();
    // Only stores the mode here: m_dialog is still null, so applyMode waits until dialog() builds
    // the dialog.
    setMode(0);
    connect(Select, &QPushButton::clicked, this, [this] {
        QFileDialog *d = dialog();
        // Saving: the folder chosen is where the files go, the name typed
        // is the first part of their names; both are offered as they are.
        if (m_mode == 1) {
            if (!FilePath->text().isEmpty())
                d->setDirectory(FilePath->text());
            d->selectFile(Name->text());
        }
        showFileDialog(d, this);
    });
    connect(Clear, &QPushButton::clicked, this, &SelectAFile::clear0);
}

QFileDialog *SelectAFile::dialog()
{
    if (m_dialog)
        return m_dialog;
    m_dialog = newFileDialog(this, dataRoot());
    RecentFolders::follow(m_dialog, RecentFolders::kindOf(this));
    // The dialog tells one chosen file both ways: one way is listened to.
    connect(m_dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        if (!m_multiple)
            fileSelected0(file);
    });
    connect(m_dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        if (m_multiple)
            filesSelected0(files);
    });
    // Applies the mode and multiple setting current at creation; later changes arrive through
    // setMode and setMultipleFiles.
    applyMode();
    return m_dialog;
}

SelectAFile::~SelectAFile()
{
    delete m_dialog;
}

void SelectAFile::setMode(int mode)
{
    m_mode = mode;
    if (m_dialog)
        applyMode();
}

// Needs a non-null m_dialog, which both callers check; a mode other than 0 or 1 leaves the
// dialog's settings as they were.
void SelectAFile::applyMode()
{
    if (m_mode == 1) {
        m_dialog->setAcceptMode(QFileDialog::AcceptSave);
        m_dialog->setFileMode(QFileDialog::AnyFile);
        m_dialog->setNameFilter(tr("Any file (* *.*)"));
        m_dialog->setWindowTitle(tr("Folder of the saved files, and the name they begin with"));
        m_dialog->setLabelText(QFileDialog::FileName, tr("Name begins with"));
        m_dialog->setLabelText(QFileDialog::Accept, tr("Choose"));
    } else if (m_mode == 0) {
        m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Depends on m_multiple, which is why setMultipleFiles reruns applyMode.
        m_dialog->setFileMode(m_multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        m_dialog->setNameFilters(imageFileFilters());
    }
}

void SelectAFile::setMultipleFiles(bool on)
{
    m_multiple = on;
    if (m_dialog)
        applyMode();
}

void SelectAFile::filesSelected0(QStringList files)
{
    // One file goes the single-file way through fileSelected0; an empty list changes nothing and
    // emits nothing.
    if (files.size() <= 1) {
        if (!files.isEmpty())
            fileSelected0(files.first());
        return;
    }
    // tr fills %n with the count, so a.tif, b.tif and c.tif show "a.tif (3 files)" and Name
    // becomes "a".
    setPath(tr("%1 (%n files)", nullptr, int(files.size())).arg(files.first()));
    Name->setText(QFileInfo(files.first()).baseName());
    emit filesSelected(files);
}

void SelectAFile::setPath(const QString &text)
{
    FilePath->setText(text);
    // A save location is usable only once its directory exists.
    if (m_mode == 1 && !text.isEmpty())
        QDir().mkpath(text);
}

void SelectAFile::setNameAndTagVisible(bool visible)
{
    Name->setVisible(visible);
    AddTag->setVisible(visible);
}

void SelectAFile::setStat(bool f)
{
    // True gives a green tint and false a red one; SelectAImgFile sets true after a successful
    // load.
    FilePath->setStyleSheet(f ? QStringLiteral("background-color: rgb(211, 255, 241);")
                              : QStringLiteral("background-color: rgb(255, 192, 192);"));
}

void SelectAFile::fileSelected0(QString fname)
{
    const QFileInfo info(fname);
    // In mode 1 the field holds the folder of the typed name, e.g. /data/run/scan gives /data/run
    // with Name "scan"; in mode 0 it holds the whole file path.
    if (m_mode == 1)
        setPath(info.absolutePath());
    else if (m_mode == 0)
        setPath(fname);
    // QFileInfo::baseName stops at the first ".", so "a.b.tif" gives "a".
    Name->setText(info.baseName());
    emit fileSelected(fname);
}

void SelectAFile::clear0()
{
    // An empty text creates no directory, even in mode 1.
    setPath(QString());
    Name->setText(QString());
    emit clear();
}
