// Setup files: the window's settings written as lines of the command
// language, and read back by running them.
#include "mainwindow/body.h"

#include "automation/setuptext.h"
#include "common/atomicfile.h"
#include "dataselect/filedialogs.h"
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
    const QString shortest = *std::min_element(
        names.cbegin(), names.cend(), [](const QString &a, const QString &b) { return a.size() < b.size(); });
    if (head.size() + tail.size() > shortest.size())
        tail = tail.right(shortest.size() - head.size());
    for (const QString &wildcard :
         {QLatin1String("*.") + first.suffix(), exactWildcard(head) + QLatin1Char('*') + exactWildcard(tail)}) {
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
        line(QStringLiteral("#images_load"), dirAndPattern(CTFiles->fileName(0)));
    line("images_new_on_load", setupFlag(CTFiles->loadNewFiles()));
    line("images_keep_setup", setupFlag(CTFiles->keepConditions()));
    line("images_multi", setupFlag(childChecked(CTFiles, "LoadMultiTimes")) + QLatin1Char(' ')
                             + QString::number(childText(CTFiles, "MultiTimes").toInt()));
    line("images_seek", QString::number(seekCtrl->index()));
    const auto references = [](const SelectAImgFile *sel) {
        // The averaged files one by one; the field only summarises them.
        if (sel->files().size() < 2)
            return setupText(sel->path());
        QStringList items;
        for (const QString &f : sel->files())
            items << setupText(f);
        return items.join(QLatin1Char(' '));
    };
    line("i0_load", references(I0ImgSel));
    line("bg_load", references(BGImgSel));

    out << QString() << QStringLiteral("## CT Reconstruction setting") << QString();
    line("ct_proc_slice", QString::number(procCtrl->sliceNo()));
    line("ct_angle_origin", setupReal(procCtrl->angleOriginDeg()));
    line("ct_dataset_range", setupReal(procCtrl->dataSetRangeDeg()));
    line("ct_use_partial_data_set", procCtrl->usePartialDataSet() ? "1" : " 0");
    line("ct_dataset_using_images", QString::number(procCtrl->dataSetUsingImages()));
    line("ct_dataset_start_image_no", QString::number(procCtrl->dataSetStartImageNo()));
    line("ct_auto_exec", setupFlag(procCtrl->autoExec()));
    line("ct_slice_from", QString::number(procCtrl->sliceFrom()));
    line("ct_slice_to", QString::number(procCtrl->sliceTo()));
    line("ct_slice_step", QString::number(procCtrl->sliceStep()));
    line("ct_threads", QString::number(procCtrl->threads()));
    line("ct_filter", filterWindowName(procCtrl->filterWindow()));
    line("ct_algorithm", reconAlgorithmName(procCtrl->algorithm()));
    {
        const RingRemoval r = procCtrl->ringRemoval();
        line("ct_ring_removal", r.method == RingMethod::None
                                    ? ringMethodName(r.method)
                                    : ringMethodName(r.method) + QLatin1Char(' ')
                                          + setupReal(r.strength));
    }
    line("ct_cor", setupReal(procCtrl->cor()));
    line("ct_rot_ax_is_h", setupFlag(!procCtrl->rotAxIsV()));
    line("ct_recorded_cor_1",
         QString::number(procCtrl->recSlice1()) + QLatin1Char(' ') + setupReal(procCtrl->recCor1()));
    line("ct_recorded_cor_2",
         QString::number(procCtrl->recSlice2()) + QLatin1Char(' ') + setupReal(procCtrl->recCor2()));

    out << QString() << QStringLiteral("## CT Reconstruction calculation") << QString();
    line("calc_ct1", setupFlag(SelectCt1->isChecked()));
    line("calc_show_res", setupFlag(ShowCalcRes->isChecked()));
    line("fix_color_scale", setupFlag(FixColorScale->isChecked()));
    line("fix_color_min", setupReal(colorMin()));
    line("fix_color_max", setupReal(colorMax()));
    line("auto_save_image", setupFlag(AutoSaveImage->isChecked()));
    line("auto_save_image_path", setupText(SelectImageSaveDir->path()));
    line("auto_save_image_name", setupText(SelectImageSaveDir->name()));
    line("auto_save_image_tag", setupText(SelectImageSaveDir->tag()));
    line("auto_save_data", setupFlag(AutoSaveData->isChecked()));
    line("auto_save_data_path", setupText(SelectDataSaveDir->path()));
    line("auto_save_data_name", setupText(SelectDataSaveDir->name()));
    line("auto_save_data_tag", setupText(SelectDataSaveDir->tag()));
    line("auto_save_tiff", setupFlag(AutoSaveTiff->isChecked()));
    line("auto_save_tiff_path", setupText(SelectTiffSaveDir->path()));
    line("auto_save_tiff_name", setupText(SelectTiffSaveDir->name()));
    line("auto_save_tiff_tag", setupText(SelectTiffSaveDir->tag()));
    line("auto_save_data_upper_limit", setupReal(DataUpperLimit->text().toDouble()));
    line("auto_save_data_lower_limit", setupReal(DataLowerLimit->text().toDouble()));
    line("auto_save_data_offset", setupReal(DataOffset->text().toDouble()));
    line("auto_save_in_sub_folders", setupFlag(SaveInSubFolders->isChecked()));
    line("auto_save_in_sub_folders_of_energy", setupFlag(SubOfEnergy->isChecked()));

    out << QString() << QStringLiteral("## Additional Settings for CT-XAFS") << QString();
    line("add_inf_show", setupFlag(ShowAdditionalInfo->isChecked()));
    line("add_inf_Eng_Dirs", setupFlag(SelDDir->kind() == SelectDataDir::EngDirs));
    line("add_inf_KVE_standard", setupFlag(SelDDir->kind() == SelectDataDir::KveStd));
    line("add_inf_RX4_standard", setupFlag(SelDDir->kind() == SelectDataDir::Rx4Std));
    // The directory last: it lists the sets with the pattern and meta file
    // read before it.
    line("seq_exec_file_pattern", setupText(SelDDir->pattern()));
    line("seq_exec_meta_file", setupText(SelDDir->metaFile()));
    line("seq_exec_dir", setupText(SelDDir->dirName()));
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
        line("seq_exec_select_i0", value);
    }
    line("seq_exec_keep_range_on_new_set", setupFlag(keepOnNewSet->isChecked()));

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
