/*
 * Shows one chosen directory in a text field, and builds the directory dialog only the first time
 * Select is pressed or dialog() is called. When a directory is picked in the dialog, the field is
 * updated before aDirSelected is emitted.
 */
#include "dataselect/selectdir.h"

#include "common/dataroot.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"

#include <QFileDialog>

SelectDir::SelectDir(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    connect(Select, &QPushButton::clicked, this, [this] { showFileDialog(dialog(), this); });
}

QFileDialog *SelectDir::dialog()
{
    if (m_dialog)
        return m_dialog;
    m_dialog = newFileDialog(this, dataRoot());
    RecentFolders::follow(m_dialog, RecentFolders::kindOf(this));
    // A dialog built after showDir starts in the field's directory; an empty field keeps the start
    // directory the dialog already has.
    if (!dirName().isEmpty())
        m_dialog->setDirectory(dirName());
    m_dialog->setFileMode(QFileDialog::Directory);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setNameFilter(QStringLiteral("(*)"));
    // The field shows the new directory before anyone hears of it.
    connect(m_dialog, &QFileDialog::fileSelected, this, &SelectDir::setDirName);
    connect(m_dialog, &QFileDialog::fileSelected, this, &SelectDir::aDirSelected);
    return m_dialog;
}

SelectDir::~SelectDir()
{
    delete m_dialog;
}

void SelectDir::showDir(const QString &dir)
{
    setDirName(dir);
    // m_dialog is a QPointer, so it reads null both before the dialog is made and after it has
    // been deleted.
    if (m_dialog)
        m_dialog->setDirectory(dir);
}

void SelectDir::setDirName(QString dir)
{
    SelectedDir->setText(dir);
}
