// Setup files: the window's settings written as lines of the command
// language, and read back by running them.
#include "mainwindow/body.h"

#include "automation/keywords.h"
#include "automation/setuptext.h"
#include "common/atomicfile.h"
#include "dataselect/filedialogs.h"
#include "dataselect/recentfolders.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatadir.h"
#include "dataselect/selectdatafiles.h"
#include "display/seekctrl.h"
#include "recon/procctrl.h"
#include "recon/rampfilter.h"

#include <QCheckBox>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace {
bool childChecked(QWidget *parent, const char *name)
{
    const auto *b = parent->findChild<QAbstractButton *>(QString::fromLatin1(name));
    return b && b->isChecked();
}

QString childText(QWidget *parent, const char *name)
{
    const auto *e = parent->findChild<QLineEdit *>(QString::fromLatin1(name));
    return e ? e->text() : QString();
}

// "dir *.suffix" of the first file of a list, for a line that selects the
// same kind of files again.
QString dirAndPattern(QString file)
{
    // A frame of a multi-frame file is listed as "path(frame)".
    file.remove(QRegularExpression(QStringLiteral("\\(\\d+\\)$")));
    const QFileInfo fi(file);
    return setupText(fi.absolutePath()) + QLatin1Char(' ')
           + setupText(QLatin1String("*.") + fi.suffix());
}
// A file name as a wildcard that matches that name alone.
QString exactWildcard(const QString &name)
{
    QString w;
    for (const QChar c : name) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            w += QLatin1Char('[') + c + QLatin1Char(']');
        else
            w += c;
    }
    return w;
}

// The files of `dir` that "seq_exec_select_i0" selects with `patterns`, as
// the selector lists them.
QStringList selectedBy(const QString &dir, const QStringList &patterns)
{
    QStringList files;
    const QDir d(dir);
    for (const QFileInfo &info :
         d.entryInfoList(patterns, QDir::AllEntries | QDir::NoDotAndDotDot, d.sorting()))
        files << info.absoluteFilePath();
    return files;
}

// "dir pattern..." that selects exactly `files` again: one wildcard when
// one does (*.suffix, or the names' common beginning and end around a *),
// else the names themselves. Empty when the files are not of one folder.
QString i0SelectionValue(const QStringList &files)
{
    const QFileInfo first(files.first());
    const QString dir = first.absolutePath();
    QStringList names;
    for (const QString &f : files) {
        const QFileInfo fi(f);
        if (fi.absolutePath() != dir)
            return {};
        names << fi.fileName();
    }
    QStringList absolute;
    for (const QString &n : names)
        absolute << QDir(dir).filePath(n);
    QString head = names.first(), tail = names.first();
    for (const QString &n : names) {
        while (!n.startsWith(head))
            head.chop(1);
        while (!n.endsWith(tail))
            tail.remove(0, 1);
    }
    const QString shortest =
        *std::min_element(names.cbegin(), names.cend(),
                          [](const QString &a, const QString &b) { return a.size() < b.size(); });
    if (head.size() + tail.size() > shortest.size())
        tail = tail.right(shortest.size() - head.size());
    for (const QString &wildcard : {QLatin1String("*.") + first.suffix(),
                                    exactWildcard(head) + QLatin1Char('*') + exactWildcard(tail)}) {
        if (selectedBy(dir, {wildcard}) == absolute)
            return setupText(dir) + QLatin1Char(' ') + setupText(wildcard);
    }
    QStringList words{setupText(dir)};
    for (const QString &n : names)
        words << setupText(exactWildcard(n));
    return words.join(QLatin1Char(' '));
}
} // namespace

QFileDialog *Body::setupDialog()
{
    // Made when first needed: a dialog reads its whole directory, which at a
    // beamline holds thousands of files.
    if (m_setupDialog)
        return m_setupDialog.get();
    // A child of the main window: it stays in front of it. The member goes
    // before the window deletes its children.
    m_setupDialog = std::make_unique<QFileDialog>(this);
    m_setupDialog->setNameFilters({QStringLiteral("*.cfg"), QStringLiteral("*.*")});
    RecentFolders::follow(m_setupDialog.get(), QStringLiteral("Setup"));
    connect(m_setupDialog.get(), &QFileDialog::fileSelected, this, &Body::saveLoadFileSelected);
    return m_setupDialog.get();
}

void Body::showSaveSetupD()
{
    m_setupDialogForSaving = true;
    setupDialog()->setAcceptMode(QFileDialog::AcceptSave);
    setupDialog()->setFileMode(QFileDialog::AnyFile);
    showFileDialog(setupDialog(), this);
}

void Body::showLoadSetupD()
{
    m_setupDialogForSaving = false;
    setupDialog()->setAcceptMode(QFileDialog::AcceptOpen);
    setupDialog()->setFileMode(QFileDialog::ExistingFile);
    showFileDialog(setupDialog(), this);
}

void Body::saveLoadFileSelected(QString fname)
{
    if (m_setupDialogForSaving)
        saveSetup(fname);
    else
        loadSetup(fname);
}

void Body::saveSetup(QString fname)
{
    QStringList out{QStringLiteral("### qoRm2 setup saving setup file"), QString(),
                    QStringLiteral("## Original Images"), QString()};
    const auto line = [&out](const QString &key, const QString &value) {
        out << setupLine(key, value);
    };
    if (CTFiles->count() > 0)
        line(QLatin1Char('#') + kw(Kw::ImagesLoad), dirAndPattern(CTFiles->fileName(0)));
    line(kw(Kw::ImagesNewOnLoad), setupFlag(CTFiles->loadNewFiles()));
    line(kw(Kw::ImagesKeepSetup), setupFlag(CTFiles->keepConditions()));
    line(kw(Kw::ImagesMulti), setupFlag(childChecked(CTFiles, "LoadMultiTimes")) + QLatin1Char(' ')
                                  + QString::number(childText(CTFiles, "MultiTimes").toInt()));
    line(kw(Kw::ImagesSeek), QString::number(seekCtrl->index()));
    const auto references = [](const SelectAImgFile *sel) {
        // The averaged files one by one; the field only summarises them.
        if (sel->files().size() < 2)
            return setupText(sel->path());
        QStringList items;
        for (const QString &f : sel->files())
            items << setupText(f);
        return items.join(QLatin1Char(' '));
    };
    line(kw(Kw::I0Load), references(I0ImgSel));
    line(kw(Kw::BgLoad), references(BGImgSel));

    out << QString() << QStringLiteral("## CT Reconstruction setting") << QString();
    line(kw(Kw::CtProcSlice), QString::number(procCtrl->sliceNo()));
    line(kw(Kw::CtAngleOrigin), setupReal(procCtrl->angleOriginDeg()));
    line(kw(Kw::CtDatasetRange), setupReal(procCtrl->dataSetRangeDeg()));
    line(kw(Kw::CtUsePartialDataSet), procCtrl->usePartialDataSet() ? "1" : " 0");
    line(kw(Kw::CtDatasetUsingImages), QString::number(procCtrl->dataSetUsingImages()));
    line(kw(Kw::CtDatasetStartImageNo), QString::number(procCtrl->dataSetStartImageNo()));
    line(kw(Kw::CtAutoExec), setupFlag(procCtrl->autoExec()));
    line(kw(Kw::CtSliceFrom), QString::number(procCtrl->sliceFrom()));
    line(kw(Kw::CtSliceTo), QString::number(procCtrl->sliceTo()));
    line(kw(Kw::CtSliceStep), QString::number(procCtrl->sliceStep()));
    line(kw(Kw::CtThreads), QString::number(procCtrl->threads()));
    line(kw(Kw::CtFilter), rampFilterName(procCtrl->rampFilter()));
    line(kw(Kw::CtAlgorithm), reconAlgorithmName(procCtrl->algorithm()));
    {
        const RingRemoval r = procCtrl->ringRemoval();
        line(kw(Kw::CtRingRemoval),
             r.method == RingMethod::None
                 ? ringMethodName(r.method)
                 : ringMethodName(r.method) + QLatin1Char(' ') + setupReal(r.strength));
    }
    line(kw(Kw::CtCor), setupReal(procCtrl->cor()));
    line(kw(Kw::CtRotAxIsH), setupFlag(!procCtrl->rotAxIsV()));
    line(kw(Kw::CtRecordedCor1), QString::number(procCtrl->recSlice1()) + QLatin1Char(' ')
                                     + setupReal(procCtrl->recCor1()));
    line(kw(Kw::CtRecordedCor2), QString::number(procCtrl->recSlice2()) + QLatin1Char(' ')
                                     + setupReal(procCtrl->recCor2()));

    out << QString() << QStringLiteral("## CT Reconstruction calculation") << QString();
    line(kw(Kw::CalcCt1), setupFlag(SelectCt1->isChecked()));
    line(kw(Kw::CalcShowRes), setupFlag(ShowCalcRes->isChecked()));
    line(kw(Kw::FixColorScale), setupFlag(FixColorScale->isChecked()));
    line(kw(Kw::FixColorMin), setupReal(colorMin()));
    line(kw(Kw::FixColorMax), setupReal(colorMax()));
    line(kw(Kw::AutoSaveImage), setupFlag(AutoSaveImage->isChecked()));
    line(kw(Kw::AutoSaveImagePath), setupText(SelectImageSaveDir->path()));
    line(kw(Kw::AutoSaveImageName), setupText(SelectImageSaveDir->name()));
    line(kw(Kw::AutoSaveImageTag), setupText(SelectImageSaveDir->tag()));
    line(kw(Kw::AutoSaveData), setupFlag(AutoSaveData->isChecked()));
    line(kw(Kw::AutoSaveDataPath), setupText(SelectDataSaveDir->path()));
    line(kw(Kw::AutoSaveDataName), setupText(SelectDataSaveDir->name()));
    line(kw(Kw::AutoSaveDataTag), setupText(SelectDataSaveDir->tag()));
    line(kw(Kw::AutoSaveTiff), setupFlag(AutoSaveTiff->isChecked()));
    line(kw(Kw::AutoSaveTiffPath), setupText(SelectTiffSaveDir->path()));
    line(kw(Kw::AutoSaveTiffName), setupText(SelectTiffSaveDir->name()));
    line(kw(Kw::AutoSaveTiffTag), setupText(SelectTiffSaveDir->tag()));
    line(kw(Kw::AutoSaveDataUpperLimit), setupReal(DataUpperLimit->text().toDouble()));
    line(kw(Kw::AutoSaveDataLowerLimit), setupReal(DataLowerLimit->text().toDouble()));
    line(kw(Kw::AutoSaveDataOffset), setupReal(DataOffset->text().toDouble()));
    line(kw(Kw::AutoSaveInSubFolders), setupFlag(SaveInSubFolders->isChecked()));
    line(kw(Kw::AutoSaveInSubFoldersOfEnergy), setupFlag(SubOfEnergy->isChecked()));

    out << QString() << QStringLiteral("## Additional Settings for CT-XAFS") << QString();
    line(kw(Kw::AddInfShow), setupFlag(ShowAdditionalInfo->isChecked()));
    line(kw(Kw::AddInfEngDirs), setupFlag(SelDDir->layout() == SeriesLayout::EnergyDirs));
    line(kw(Kw::AddInfKveStandard), setupFlag(SelDDir->layout() == SeriesLayout::KveFiles));
    line(kw(Kw::AddInfRx4Standard), setupFlag(SelDDir->layout() == SeriesLayout::MetaFile));
    // The directory last: it lists the sets with the pattern and meta file
    // read before it.
    line(kw(Kw::SeqExecFilePattern), setupText(SelDDir->pattern()));
    line(kw(Kw::SeqExecMetaFile), setupText(SelDDir->metaFile()));
    line(kw(Kw::SeqExecDir), setupText(SelDDir->dirName()));
    // The I0 files chosen, so that loading the setup lists the same ones.
    if (SelI0Files->count() > 0) {
        QStringList i0Files;
        for (int i = 0; i < SelI0Files->count(); ++i)
            i0Files << SelI0Files->fileName(i);
        QString value = i0SelectionValue(i0Files);
        if (value.isEmpty()) {
            qWarning().noquote() << QStringLiteral("The I0 files are not of one folder: the setup "
                                                   "selects those of the first file's folder");
            value = dirAndPattern(i0Files.first());
        }
        line(kw(Kw::SeqExecSelectI0), value);
    }
    line(kw(Kw::SeqExecKeepRangeOnNewSet), setupFlag(keepOnNewSet->isChecked()));

    // Whole or not at all, like the result files: a full disk never leaves a
    // cut setup in place of the one saved before.
    QString error;
    bool notOpened = false;
    if (writeFileAtomically(fname, (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                            &error, &notOpened))
        return;
    if (notOpened)
        qWarning().noquote() << "can't open save setup file : " + fname;
    else
        qWarning().noquote() << tr("Setup not saved: %1").arg(error);
}

void Body::loadSetup(QString fname)
{
    QFile file(fname);
    if (!QFileInfo(fname).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << "can't open save setup file : " + fname;
        return;
    }
    // Setup files are small; a larger file is not one.
    constexpr qint64 kMaxSetupBytes = qint64(1) << 20;
    if (file.size() > kMaxSetupBytes) {
        qWarning().noquote() << "Setup file too large, not loaded : " + fname;
        return;
    }
    QTextStream in(&file);
    // Lines after "quit" are not run, as in a batch.
    while (!in.atEnd() && !m_quitAsked)
        runCommand(BatchCmd::parse(in.readLine()), false);
}
