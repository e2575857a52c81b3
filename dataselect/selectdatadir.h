#pragma once

#include "dataselect/dataseries.h"
#include "dataselect/datasetlister.h"
#include "ui_selectdatadir.h"

#include <QFileInfoList>
#include <QFrame>
#include <QPointer>

#include <memory>

class QFileDialog;

// The data sets of a CT-XAFS measurement, one per X-ray energy: by the
// standard naming rule, by energy sub-directories or by a facility meta
// file. The list is built here; the window loads what `set` announces.
class SelectDataDir : public QFrame, private Ui_SelectDataDir
{
    Q_OBJECT

public:
    explicit SelectDataDir(QWidget *parent = nullptr);
    ~SelectDataDir() override;

    SeriesLayout layout() const;
    // The listed series of the chosen layout; null before one is listed.
    const DataSeries *series() const;
    // Energy of the current set in eV; 0 without one.
    double currentEnergy() const;
    // The text that names the current set's results; empty without one.
    QString currentTag() const;
    // Makes the next entry current without announcing it; false on the last.
    bool toNextIndex();
    int count() const { return SubDirs->count(); }
    int currentIndex() const { return SubDirs->currentIndex(); }
    // A directory is being listed; `newSets` follows when it is done.
    bool isListing() const { return m_wantedListing != 0; }

    QString dirName() const { return SelDir->dirName(); }
    QString pattern() const { return Pattern->text(); }
    void setPattern(const QString &pattern) { Pattern->setText(pattern); }
    QString metaFile() const { return RX4MetaFile->text(); }
    // The directory shown and listed, as if chosen in the dialog.
    void selectDir(const QString &dir);
    // Made when first shown: it reads its whole directory.
    QFileDialog *metaFileDialog();

signals:
    void newSets(int items);
    void selected(QString dir, QStringList patterns);
    void selectedHis(Rx4MetaItem rx4MetaItem);
    void selectedFileInfoList(QFileInfoList fileInofs);
    void noMoreSets();

public slots:
    void setIsEngDirs(bool f);
    void setIsKVEStd(bool f);
    void setIsRX4Std(bool f);
    void set();
    void next();
    void setFirstSet(int firstIdx);
    void setNextSet(int lastIdx);
    void rx4MetaFileSelected(QString filePath);

private slots:
    void showSelRX4MetaFileFrame(bool f);
    void changedDataSetType();
    void aDirSelected(QString dir);
    void setSubDirs(QString dir);
    void setFileSets(QString dir);
    void setRx4Meta();
    void listed(DataSetListing listing);

private:
    void showEntries(const QStringList &texts);

    // The series last listed in each layout; the chosen layout's is used.
    std::unique_ptr<EnergyDirSeries> m_dirSeries;
    std::unique_ptr<KveFileSeries> m_fileSeries;
    MetaFileSeries m_metaSeries;
    DataSetLister m_lister;
    // Serial of the listing whose result is still wanted; 0 for none.
    quint64 m_wantedListing = 0;
    bool m_typeChangeQueued = false;
    QPointer<QFileDialog> m_metaDialog;
};
