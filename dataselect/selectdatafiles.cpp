/*
 * Lets the user pick data files in a multi-selection dialog, or collects every match of patterns
 * in a directory. The resulting list is passed on through filesSelected along with the state of
 * the New button. The Selected combo box shows only what the owner adds with addFileName. The
 * dialog is built when first needed, and a directory given before then waits in m_dialogDir. With
 * Multi. checked, the first chosen file is repeated the Multi. count of times, at most
 * kMaxMultiTimes. setListOnly hides the loading options and forces New.
 */
#include "dataselect/selectdatafiles.h"

#include "common/dataroot.h"
#include "dataselect/ctfileset.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"
#include "imagedata/imageformat.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDir>
#include <QFileDialog>

#include <algorithm>

SelectDataFiles::SelectDataFiles(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    // Exclusive, so exactly one of New and Add is checked once either has been.
    m_newOrAdd = new QButtonGroup(this);
    m_newOrAdd->setExclusive(true);
    m_newOrAdd->addButton(LoadNewFiles);
    m_newOrAdd->addButton(AddFiles);

    // Re-emitted as this widget's own currentIndexChanged.
    connect(Selected, &QComboBox::currentIndexChanged, this, &SelectDataFiles::currentIndexChanged);
    connect(Select, &QPushButton::clicked, this, [this] { showFileDialog(dialog(), this); });
    connect(Clear, &QPushButton::clicked, this, &SelectDataFiles::clearFiles);
}

SelectDataFiles::~SelectDataFiles()
{
    delete m_dialog;
}

QFileDialog *SelectDataFiles::dialog()
{
    if (m_dialog)
        return m_dialog;
    m_dialog = newFileDialog(this, dataRoot());
    // A folder the data-set panel chose wins over the one last used.
    RecentFolders::follow(m_dialog, RecentFolders::kindOf(this));
    // Set after follow, so a directory from selectDir overrides the remembered one.
    if (!m_dialogDir.isEmpty())
        m_dialog->setDirectory(m_dialogDir);
    m_dialog->setFileMode(QFileDialog::ExistingFiles);
    m_dialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_dialog->setNameFilters(imageFileFilters());
    connect(m_dialog, &QFileDialog::filesSelected, this, &SelectDataFiles::selectFiles);
    return m_dialog;
}

void SelectDataFiles::showCount()
{
    Count->setText(QString::number(Selected->count()));
}

void SelectDataFiles::clearFiles()
{
    clearList();
    emit filesCleared();
}

void SelectDataFiles::clearList()
{
    Selected->clear();
    showCount();
}

void SelectDataFiles::prev()
{
    // At the first entry, or with none, the index stays.
    if (Selected->currentIndex() > 0)
        Selected->setCurrentIndex(Selected->currentIndex() - 1);
}

void SelectDataFiles::next()
{
    // At the last entry the index stays; with an empty list, -1 + 1 < 0 fails.
    if (Selected->currentIndex() + 1 < Selected->count())
        Selected->setCurrentIndex(Selected->currentIndex() + 1);
}

void SelectDataFiles::select(int idx)
{
    // An out-of-range index is ignored rather than clearing the choice.
    if (idx >= 0 && idx < Selected->count())
        Selected->setCurrentIndex(idx);
}

void SelectDataFiles::setExpTime(double time)
{
    ExpTime->setText(QString::number(time, 'g', 6));
}

double SelectDataFiles::expTime() const
{
    return ExpTime->text().toDouble();
}

void SelectDataFiles::selectFiles(const QStringList &files)
{
    // With "New" the owner empties the list once the new files arrive, so
    // a selection that loads nothing leaves the loaded list as it was.
    const bool newFiles = LoadNewFiles->isChecked();
    // Without Multi., or with nothing chosen, the files go out as they are, an empty list
    // included.
    if (!LoadMultiTimes->isChecked() || files.isEmpty()) {
        emit filesSelected(files, newFiles);
        return;
    }
    QStringList repeated;
    // A Multi. text that is not a number reads as 0; e.g. 3 with files a and b gives a, a, a.
    int times = multiTimes();
    if (times > kMaxMultiTimes) {
        qWarning().noquote() << QStringLiteral("Multi. %1 is more than the %2 repeats a set may "
                                               "have; %2 are loaded")
                                    .arg(times)
                                    .arg(kMaxMultiTimes);
        times = kMaxMultiTimes;
    }
    // reserve gets no negative count; zero or negative times emit an empty list.
    repeated.reserve(std::max(times, 0));
    for (int i = 0; i < times; ++i)
        repeated << files.first();
    emit filesSelected(repeated, newFiles);
}

void SelectDataFiles::selectFile(const QString &file)
{
    selectFiles({file});
}

void SelectDataFiles::selectFileInfos(const QFileInfoList &infos)
{
    QStringList files;
    for (const QFileInfo &info : infos)
        files << info.filePath();
    selectFiles(files);
}

void SelectDataFiles::selectDir(const QString &dir, const QStringList &patterns)
{
    // An existing dialog moves at once; otherwise the directory is applied when dialog() builds
    // it.
    if (m_dialog)
        m_dialog->setDirectory(dir);
    else
        m_dialogDir = dir;
    selectInDir(dir, patterns);
}

void SelectDataFiles::selectInDir(const QString &dir, const QStringList &patterns)
{
    // Absolute paths, in the directory's default sort order.
    QStringList files;
    const QDir d(dir);
    // "." and ".." are never data files, even when a pattern matches them.
    for (const QFileInfo &info :
         d.entryInfoList(patterns, QDir::AllEntries | QDir::NoDotAndDotDot, d.sorting()))
        files << info.absoluteFilePath();
    warnNamesNotUtf8(dir);
    if (files.isEmpty())
        qWarning().noquote() << QStringLiteral("No file of %1 matches %2")
                                    .arg(QDir::toNativeSeparators(dir),
                                         patterns.isEmpty() ? QStringLiteral("*")
                                                            : patterns.join(QLatin1Char(' ')));
    // Runs even with no match, so the owner receives an empty selection.
    selectFiles(files);
}

void SelectDataFiles::addFileName(const QString &text)
{
    // The count label follows every added entry.
    Selected->addItem(text);
    showCount();
}

void SelectDataFiles::setMultiTimes(bool on, int n)
{
    // Passing false leaves the checkbox as it was; only the count is set.
    if (on)
        LoadMultiTimes->setChecked(true);
    MultiTimes->setText(QString::number(n));
}

int SelectDataFiles::multiTimes() const
{
    return MultiTimes->text().toInt();
}

void SelectDataFiles::setListOnly(bool f)
{
    m_listOnly = f;
    for (QWidget *w : std::initializer_list<QWidget *>{LoadNewFiles, AddFiles, KeepConditions,
                                                       LoadMultiTimes, MultiTimes, SepLine})
        w->setVisible(!f);
    // With the New/Add buttons hidden, New is forced so every selection reports new files.
    if (f)
        LoadNewFiles->setChecked(true);
}
