#include "dataselect/selectdatadir.h"

#include "common/dataroot.h"
#include "dataselect/energyrules.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

SelectDataDir::SelectDataDir(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
    SelDir->setSelectButtonText(tr("Sel. Data Dir."));
    SelRX4MetaFileFrame->hide();

    connect(SelDir, &SelectDir::aDirSelected, this, &SelectDataDir::aDirSelected);
    connect(Set, &QPushButton::clicked, this, &SelectDataDir::set);
    connect(Next, &QPushButton::clicked, this, &SelectDataDir::next);
    for (QRadioButton *b : {isEngDirs_, isKVEStd_, isRX4Std_})
        connect(b, &QRadioButton::toggled, this, &SelectDataDir::changedDataSetType);
    connect(SelRX4MetaFile, &QPushButton::clicked, this,
            [this] { showFileDialog(metaFileDialog(), this); });
    connect(&m_lister, &DataSetLister::listed, this, &SelectDataDir::listed);
}

SelectDataDir::~SelectDataDir()
{
    clearFileSets();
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

SelectDataDir::Kind SelectDataDir::kind() const
{
    if (isEngDirs_->isChecked())
        return EngDirs;
    if (isRX4Std_->isChecked())
        return Rx4Std;
    return KveStd;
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
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_typeChangeQueued = false;
            showSelRX4MetaFileFrame(isRX4Std_->isChecked());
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
    switch (kind()) {
    case EngDirs:
        setSubDirs(dir);
        break;
    case KveStd:
        setFileSets(dir);
        break;
    case Rx4Std:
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
    m_wantedListing = m_lister.list(DataSetListing::EngDirs, dir, Pattern->text());
}

void SelectDataDir::setFileSets(QString dir)
{
    m_wantedListing = 0;
    if (dir.isEmpty())
        return;
    m_wantedListing = m_lister.list(DataSetListing::KveStd, dir, Pattern->text());
}

void SelectDataDir::listed(DataSetListing listing)
{
    // A newer request, or a list built meanwhile by another kind, wins.
    if (listing.serial != m_wantedListing)
        return;
    m_wantedListing = 0;
    if (listing.kind == DataSetListing::EngDirs) {
        subDirs = listing.subDirs;
        showEntries(subDirEntryTexts(subDirs));
    } else if (!listing.groups.isEmpty()) {
        clearFileSets();
        for (const QFileInfoList &group : std::as_const(listing.groups))
            fileSets << new CtFileSet(group);
        showEntries(fileSetEntryTexts(fileSets));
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
    m_meta.read(RX4MetaFile->text(), SelDir->dirName());
    if (m_meta.count() == 0)
        return;
    QStringList texts;
    for (int i = 0; i < m_meta.count(); ++i) {
        const double eV = m_meta.entry(i).energy.toDouble() * 1000;
        //: Entry of the data-set list: number, image file, energy, I0 file
        texts << QObject::tr("%1 : %2 (%3eV), %4")
                     .arg(i + 1)
                     .arg(m_meta.hisName(i), QString::number(eV, 'g', 6), m_meta.i0Name(i));
    }
    showEntries(texts);
}

void SelectDataDir::showEntries(const QStringList &texts)
{
    SubDirs->clear();
    SubDirs->addItems(texts);
}

void SelectDataDir::clearFileSets()
{
    qDeleteAll(fileSets);
    fileSets.clear();
}

void SelectDataDir::set()
{
    const int i = SubDirs->currentIndex();
    switch (kind()) {
    case EngDirs:
        if (SubDirs->currentText().isEmpty() || i < 0 || i >= subDirs.size())
            emit noMoreSets();
        else
            emit selected(SelDir->dirName() + QDir::separator() + subDirs.at(i),
                          Pattern->text().split(QRegularExpression(QStringLiteral("\\s+")),
                                                Qt::SkipEmptyParts));
        break;
    case KveStd:
        if (i >= 0 && i < fileSets.size())
            emit selectedFileInfoList(fileSets.at(i)->files);
        else
            emit noMoreSets();
        break;
    case Rx4Std:
        if (i >= 0 && i < m_meta.count())
            emit selectedHis(m_meta.entry(i));
        else
            emit noMoreSets();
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
    if (i < 0 || i + 1 >= SubDirs->count())
        return false;
    SubDirs->setCurrentIndex(i + 1);
    return true;
}

void SelectDataDir::setFirstSet(int firstIdx)
{
    SubDirs->setCurrentIndex(firstIdx >= 0 && firstIdx < SubDirs->count() ? firstIdx : -1);
    set();
}

void SelectDataDir::setNextSet(int lastIdx)
{
    const int i = SubDirs->currentIndex();
    if (i < lastIdx && i < SubDirs->count() - 1) {
        SubDirs->setCurrentIndex(i + 1);
        set();
    } else {
        emit noMoreSets();
    }
}

double SelectDataDir::currentEnergy() const
{
    const int i = SubDirs->currentIndex();
    switch (kind()) {
    case EngDirs:
        // A folder named like the files' energy field ("7_112keV") is in
        // the unit it names; one of plain eV numbers ("7112") in eV.
        return i >= 0 && i < subDirs.size() ? energyOfField(subDirs.at(i)) : 0;
    case KveStd:
        return i >= 0 && i < fileSets.size() ? fileSets.at(i)->energyEv() : 0;
    case Rx4Std:
        return i >= 0 && i < m_meta.count() ? m_meta.entry(i).energy.toDouble() * 1000 : 0;
    }
    return 0;
}

QString SelectDataDir::currentTag() const
{
    const int i = SubDirs->currentIndex();
    switch (kind()) {
    // The tag names the set's results and, with "of Energy", their folder.
    case EngDirs:
        return i >= 0 && i < subDirs.size() ? cleanTag(subDirs.at(i)) : QString();
    case KveStd:
        return i >= 0 && i < fileSets.size() ? cleanTag(fileSets.at(i)->energyText) : QString();
    case Rx4Std:
        if (i < 0 || i >= m_meta.count())
            return {};
        return Rx4MetaFile::tagOf(m_meta.entry(i));
    }
    return {};
}
