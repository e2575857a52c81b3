/*
 * Builds the list of per-energy data sets in SubDirs from one of three layouts chosen by radio
 * buttons, and announces the current set's files on set. Energy directories and standard file
 * names are listed by m_lister, which answers later through listed; the serial in m_wantedListing
 * lets only the answer to the last request through. The meta-file layout is read at once from the
 * file picked in its own dialog. A finished rebuild emits newSets with the entry count. set,
 * setFirstSet and setNextSet turn the current index into selected, selectedFileInfoList,
 * selectedHis or noMoreSets.
 */
#include "dataselect/selectdatadir.h"

#include "common/dataroot.h"
#include "dataselect/energyrules.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>

SelectDataDir::SelectDataDir(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    SelDir->setSelectButtonText(tr("Sel. Data Dir."));
    // Shown again by changedDataSetType only while the meta-file layout is checked.
    SelRX4MetaFileFrame->hide();

    connect(SelDir, &SelectDir::aDirSelected, this, &SelectDataDir::aDirSelected);
    connect(Set, &QPushButton::clicked, this, &SelectDataDir::set);
    connect(Next, &QPushButton::clicked, this, &SelectDataDir::next);
    // All three buttons feed one slot, which merges the two toggles of one switch.
    for (QRadioButton *b : {isEngDirs_, isKVEStd_, isRX4Std_})
        connect(b, &QRadioButton::toggled, this, &SelectDataDir::changedDataSetType);
    connect(SelRX4MetaFile, &QPushButton::clicked, this,
            [this] { showFileDialog(metaFileDialog(), this); });
    connect(&m_lister, &DataSetLister::listed, this, &SelectDataDir::listed);
}

SelectDataDir::~SelectDataDir()
{
    delete m_metaDialog;
}

QFileDialog *SelectDataDir::metaFileDialog()
{
    if (m_metaDialog)
        return m_metaDialog;
    m_metaDialog = newFileDialog(this, dataRoot());
    RecentFolders::follow(m_metaDialog, QStringLiteral("RX4MetaFile"));
    m_metaDialog->setFileMode(QFileDialog::ExistingFile);
    m_metaDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_metaDialog->setNameFilter(tr("Meta File (* *.*)"));
    connect(m_metaDialog, &QFileDialog::fileSelected, this, &SelectDataDir::rx4MetaFileSelected);
    return m_metaDialog;
}

SeriesLayout SelectDataDir::layout() const
{
    if (isEngDirs_->isChecked())
        return SeriesLayout::EnergyDirs;
    if (isRX4Std_->isChecked())
        return SeriesLayout::MetaFile;
    return SeriesLayout::KveFiles;
}

// Each layout's series survives a switch to another layout; the two unique_ptr series are null
// until first listed, while the meta series always exists and may be empty.
const DataSeries *SelectDataDir::series() const
{
    switch (layout()) {
    case SeriesLayout::EnergyDirs:
        return m_dirSeries.get();
    case SeriesLayout::KveFiles:
        return m_fileSeries.get();
    case SeriesLayout::MetaFile:
        return &m_metaSeries;
    }
    return nullptr;
}

void SelectDataDir::setIsEngDirs(bool f)
{
    isEngDirs_->setChecked(f);
}

void SelectDataDir::setIsKVEStd(bool f)
{
    isKVEStd_->setChecked(f);
}

void SelectDataDir::setIsRX4Std(bool f)
{
    isRX4Std_->setChecked(f);
}

void SelectDataDir::showSelRX4MetaFileFrame(bool f)
{
    SelRX4MetaFileFrame->setVisible(f);
}

void SelectDataDir::changedDataSetType()
{
    // Two buttons toggle on one switch; the list is rebuilt once, after
    // both, when the new kind is the only one checked.
    if (m_typeChangeQueued)
        return;
    m_typeChangeQueued = true;
    // Queued, so it runs after both toggled signals of one switch, when only the new button reads
    // checked and layout() already returns the new kind.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_typeChangeQueued = false;
            showSelRX4MetaFileFrame(isRX4Std_->isChecked());
            // Rebuilds the list for the directory already shown, in the new layout.
            aDirSelected(SelDir->dirName());
        },
        Qt::QueuedConnection);
}

void SelectDataDir::selectDir(const QString &dir)
{
    SelDir->showDir(dir);
    aDirSelected(dir);
}

void SelectDataDir::aDirSelected(QString dir)
{
    // A listing started here ends in listed, which emits newSets; without one, as for an empty
    // directory or the meta-file layout, the count is emitted at once below.
    switch (layout()) {
    case SeriesLayout::EnergyDirs:
        setSubDirs(dir);
        break;
    case SeriesLayout::KveFiles:
        setFileSets(dir);
        break;
    case SeriesLayout::MetaFile:
        setRx4Meta();
        break;
    }
    // A listing reports when it is done.
    if (!isListing())
        emit newSets(SubDirs->count());
}

void SelectDataDir::setSubDirs(QString dir)
{
    // No directory chosen yet is not the working directory.
    m_wantedListing = 0;
    if (dir.isEmpty())
        return;
    // The lister's serial for this request; any earlier request's answer is ignored from now on.
    m_wantedListing = m_lister.list(SeriesLayout::EnergyDirs, dir, Pattern->text());
}

void SelectDataDir::setFileSets(QString dir)
{
    m_wantedListing = 0;
    if (dir.isEmpty())
        return;
    m_wantedListing = m_lister.list(SeriesLayout::KveFiles, dir, Pattern->text());
}

void SelectDataDir::listed(DataSetListing listing)
{
    // A newer request, or a list built meanwhile by another kind, wins.
    if (listing.serial != m_wantedListing)
        return;
    // Cleared first so isListing is false when newSets goes out.
    m_wantedListing = 0;
    // An energy-directory answer replaces the series even when empty; a file answer with no groups
    // keeps the old series and entries, though newSets still reports the count shown.
    if (listing.layout == SeriesLayout::EnergyDirs) {
        m_dirSeries = std::make_unique<EnergyDirSeries>(listing.dir, listing.subDirs,
                                                        seriesPatterns(listing.pattern));
        showEntries(m_dirSeries->entryTexts());
    } else if (!listing.groups.isEmpty()) {
        m_fileSeries = std::make_unique<KveFileSeries>(listing.groups);
        showEntries(m_fileSeries->entryTexts());
    }
    emit newSets(SubDirs->count());
}

void SelectDataDir::rx4MetaFileSelected(QString filePath)
{
    RX4MetaFile->setText(filePath);
    setRx4Meta();
    emit newSets(SubDirs->count());
}

void SelectDataDir::setRx4Meta()
{
    m_wantedListing = 0;
    if (RX4MetaFile->text().isEmpty())
        return;
    m_metaSeries.read(RX4MetaFile->text(), SelDir->dirName());
    // A file that gives no points leaves the old entries in SubDirs.
    if (m_metaSeries.count() == 0)
        return;
    showEntries(m_metaSeries.entryTexts());
}

void SelectDataDir::showEntries(const QStringList &texts)
{
    SubDirs->clear();
    SubDirs->addItems(texts);
}

void SelectDataDir::set()
{
    const int i = SubDirs->currentIndex();
    const DataSeries *s = series();
    // An index past the series, as after the list has changed, ends a run just as having no series
    // does.
    if (!s || i < 0 || i >= s->count()) {
        emit noMoreSets();
        return;
    }
    // Each layout loads its set its own way.
    switch (s->layout()) {
    case SeriesLayout::EnergyDirs:
        // A blank entry text ends the run instead of naming the data directory itself.
        if (SubDirs->currentText().isEmpty())
            emit noMoreSets();
        else
            emit selected(SelDir->dirName() + QDir::separator() + m_dirSeries->subDirs().at(i),
                          seriesPatterns(Pattern->text()));
        break;
    case SeriesLayout::KveFiles:
        emit selectedFileInfoList(m_fileSeries->files(i));
        break;
    case SeriesLayout::MetaFile:
        emit selectedHis(m_metaSeries.entry(i));
        break;
    }
}

void SelectDataDir::next()
{
    toNextIndex();
}

bool SelectDataDir::toNextIndex()
{
    const int i = SubDirs->currentIndex();
    // No current entry (-1) or the last entry leaves the index as it is.
    if (i < 0 || i + 1 >= SubDirs->count())
        return false;
    SubDirs->setCurrentIndex(i + 1);
    return true;
}

void SelectDataDir::setFirstSet(int firstIdx)
{
    // An out-of-range index becomes -1, so set emits noMoreSets.
    SubDirs->setCurrentIndex(firstIdx >= 0 && firstIdx < SubDirs->count() ? firstIdx : -1);
    set();
}

void SelectDataDir::setNextSet(int lastIdx)
{
    const int i = SubDirs->currentIndex();
    // lastIdx is inclusive: e.g. with lastIdx 3 the run loads index 3, and the call made at index
    // 3 emits noMoreSets; the end of the list also stops it.
    if (i < lastIdx && i < SubDirs->count() - 1) {
        SubDirs->setCurrentIndex(i + 1);
        set();
    } else {
        emit noMoreSets();
    }
}

double SelectDataDir::currentEnergy() const
{
    const DataSeries *s = series();
    return s ? s->energyEv(SubDirs->currentIndex()) : 0;
}

QString SelectDataDir::currentTag() const
{
    // The tag names the set's results and, with "of Energy", their folder.
    const DataSeries *s = series();
    return s ? s->tag(SubDirs->currentIndex()) : QString();
}
