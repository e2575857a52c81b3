// CT-XAFS data sets: what the data-directory panel announces is loaded
// with the I0 image of its energy, and its results are named by its tag.
#include "mainwindow/body.h"

#include "dataselect/selectafile.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatadir.h"
#include "dataselect/selectdatafiles.h"

#include <QDebug>

void Body::connectDataSets()
{
    connect(SelDDir, &SelectDataDir::selected, this, &Body::selectedDir);
    connect(SelDDir, &SelectDataDir::selectedFileInfoList, this, &Body::selectedFileInfoList);
    connect(SelDDir, &SelectDataDir::selectedHis, this, &Body::selectedHis);
    connect(SelDDir, &SelectDataDir::newSets, this, [this] {
        if (m_checkEndAfterListing && !SelDDir->isListing()) {
            m_checkEndAfterListing = false;
            emit callBatchCheckEnd();
        }
    });
}

void Body::setSetTags(const QString &tag)
{
    SelectImageSaveDir->setTag(tag);
    SelectDataSaveDir->setTag(tag);
    SelectTiffSaveDir->setTag(tag);
}

void Body::selectedDir(QString dir, QStringList patterns)
{
    setI0FileFromList();
    setSetTags(SelDDir->currentTag());
    CTFiles->selectDir(dir, patterns);
}

void Body::selectedFileInfoList(QFileInfoList fileInfoList)
{
    setI0FileFromList();
    setSetTags(SelDDir->currentTag());
    CTFiles->selectFileInfos(fileInfoList);
}

void Body::selectedHis(Rx4MetaItem rx4MetaItem)
{
    I0ImgSel->fileSelected0(rx4MetaItem.i0Path);
    const QString tag = SelDDir->currentTag();
    setSetTags(tag);
    qDebug() << "setid" << tag;
    CTFiles->selectFile(rx4MetaItem.imagePath);
}

void Body::setI0FileFromList()
{
    // Without an I0 file list the I0 image chosen by hand stays.
    if (m_i0Energies.isEmpty())
        return;
    setI0FileForEnergy(SelDDir->currentEnergy());
}
