// The command language of the main window: every keyword and what it does
// to the window, as a user would do it by hand.
#include "mainwindow/body.h"

#include "automation/batch.h"
#include "automation/commandtable.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatadir.h"
#include "dataselect/selectdatafiles.h"
#include "display/numberfield.h"
#include "display/seekctrl.h"
#include "imagedata/i0ofimage.h"
#include "recon/procctrl.h"
#include "recon/rampfilter.h"
#include "recon/ringremoval.h"
#include "recon/sinogram.h"

#include <QCheckBox>
#include <QDebug>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>

namespace {
void setChildText(QWidget *parent, const char *name, const QString &text)
{
    if (auto *e = parent->findChild<QLineEdit *>(QString::fromLatin1(name)))
        e->setText(text);
}

void checkChild(QWidget *parent, const char *name, bool on)
{
    if (auto *b = parent->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        b->setChecked(on);
}

void clickChild(QWidget *parent, const char *name)
{
    if (auto *b = parent->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        b->click();
}

QStringList argsFrom(const QStringList &args, int first)
{
    return args.mid(first);
}
} // namespace

void Body::addWindowCommands()
{
    CommandTable &t = *m_commands;
    using A = const QStringList &;

    // Image files.
    t.add("images_load", [this](A a) { CTFiles->selectDir(argText(a, 0), argsFrom(a, 1)); });
    t.add("images_new_on_load",
          [this](A a) { clickChild(CTFiles, argFlag(a, 0) ? "LoadNewFiles" : "AddFiles"); });
    t.add("images_add_on_load",
          [this](A a) { clickChild(CTFiles, argFlag(a, 0) ? "AddFiles" : "LoadNewFiles"); });
    t.add("images_clear", [this](A) { CTFiles->clearFiles(); });
    t.add("images_exp_time", [this](A a) { CTFiles->setExpTime(argReal(a, 0)); });
    t.add("images_multi", [this](A a) { CTFiles->setMultiTimes(argFlag(a, 0), argInt(a, 1)); });
    t.add("images_seek", [this](A a) {
        seekCtrl->Seek->setValue(std::clamp(argInt(a, 0), 0, seekCtrl->Seek->maximum()));
    });
    t.add("images_keep_setup", [this](A a) { checkChild(CTFiles, "KeepConditions", argFlag(a, 0)); });
    // Several files: their mean is the reference.
    t.add("i0_load", [this](A a) { I0ImgSel->filesSelected0(a.isEmpty() ? QStringList{QString()} : a); });
    t.add("i0_clear", [this](A) { I0ImgSel->clear0(); });
    t.add("i0_exp_time", [this](A a) { I0ImgSel->setExpTime(argReal(a, 0)); });
    t.add("bg_load", [this](A a) { BGImgSel->filesSelected0(a.isEmpty() ? QStringList{QString()} : a); });
    t.add("bg_clear", [this](A) { BGImgSel->clear0(); });
    t.add("bg_exp_time", [this](A a) { BGImgSel->setExpTime(argReal(a, 0)); });

    // Processing settings; a value set here survives the next load.
    t.add("ct_proc_slice", [this](A a) {
        procCtrl->setSliceNo(argInt(a, 0));
        m_resetSlice = false;
    });
    t.add("ct_auto_exec", [this](A a) { procCtrl->setAutoExec(argFlag(a, 0)); });
    t.add("ct_slice_from", [this](A a) { procCtrl->setSliceFrom(argInt(a, 0)); });
    t.add("ct_slice_to", [this](A a) {
        procCtrl->setSliceTo(argInt(a, 0));
        m_resetLastSlice = false;
    });
    t.add("ct_slice_step", [this](A a) { procCtrl->setSliceStep(argInt(a, 0)); });
    t.add("ct_threads", [this](A a) { procCtrl->setThreads(argInt(a, 0)); });
    t.add("ct_filter", [this](A a) {
        bool ok = false;
        const FilterWindow w = filterWindowFromName(argText(a, 0), &ok);
        if (ok) {
            procCtrl->setFilterWindow(w);
            return;
        }
        QStringList names;
        for (const FilterWindow known : kFilterWindows)
            names << filterWindowName(known);
        qWarning().noquote() << QStringLiteral("ct_filter: unknown filter \"%1\" (one of %2); the "
                                             "filter stays %3")
                                  .arg(argText(a, 0), names.join(QStringLiteral(", ")),
                                       filterWindowName(procCtrl->filterWindow()));
    });
    t.add("ct_algorithm", [this](A a) {
        bool ok = false;
        const ReconAlgorithm r = reconAlgorithmFromName(argText(a, 0), &ok);
        if (ok) {
            procCtrl->setAlgorithm(r);
            return;
        }
        QStringList names;
        for (const ReconAlgorithm known : kReconAlgorithms)
            names << reconAlgorithmName(known);
        qWarning().noquote() << QStringLiteral("ct_algorithm: unknown algorithm \"%1\" (one of "
                                             "%2); the algorithm stays %3")
                                  .arg(argText(a, 0), names.join(QStringLiteral(", ")),
                                       reconAlgorithmName(procCtrl->algorithm()));
    });
    t.add("ct_preview_algorithm", [this](A a) {
        bool ok = false;
        const ReconAlgorithm r = reconAlgorithmFromName(argText(a, 0), &ok);
        if (ok) {
            m_previewAlgorithm = r;
            return;
        }
        qWarning().noquote() << QStringLiteral("ct_preview_algorithm: unknown algorithm \"%1\"; "
                                             "the preview stays with %2")
                                  .arg(argText(a, 0), reconAlgorithmName(m_previewAlgorithm));
    });
    t.add("ct_ring_removal", [this](A a) {
        bool ok = false;
        const RingMethod m = ringMethodFromName(argText(a, 0), &ok);
        if (ok) {
            // No strength, or one that is no positive number: the default.
            procCtrl->setRingRemoval({m, argReal(a, 1)});
            return;
        }
        QStringList names;
        for (const RingMethod known : kRingMethods)
            names << ringMethodName(known);
        qWarning().noquote() << QStringLiteral("ct_ring_removal: unknown method \"%1\" (one of "
                                             "%2); ring removal stays %3")
                                  .arg(argText(a, 0), names.join(QStringLiteral(", ")),
                                       ringMethodName(procCtrl->ringRemoval().method));
    });
    t.add("ct_cor", [this](A a) {
        procCtrl->setCor(argReal(a, 0));
        m_resetCor = false;
    });
    t.add("ct_recorded_cor_1",
          [this](A a) { procCtrl->setRecordedCoR1(argInt(a, 0), argReal(a, 1)); });
    t.add("ct_recorded_cor_2",
          [this](A a) { procCtrl->setRecordedCoR2(argInt(a, 0), argReal(a, 1)); });
    t.add("ct_rot_ax_is_h",
          [this](A a) { clickChild(procCtrl, argFlag(a, 0) ? "RotAxH" : "RotAxV"); });
    t.add("ct_rot_ax_is_v",
          [this](A a) { clickChild(procCtrl, argFlag(a, 0) ? "RotAxV" : "RotAxH"); });
    t.add({"ct_angle_offset", "ct_angle_origin"},
          [this](A a) { procCtrl->setAngleOriginDeg(argReal(a, 0)); });
    t.add("ct_use_partial_data_set",
          [this](A a) { procCtrl->setUsePartialDataSet(argFlag(a, 0)); });
    t.add("ct_dataset_range", [this](A a) { procCtrl->setDataSetRangeDeg(argReal(a, 0)); });
    t.add("ct_dataset_using_images",
          [this](A a) { procCtrl->setDataSetUsingImages(argInt(a, 0)); });
    t.add("ct_dataset_start_image_no",
          [this](A a) { procCtrl->setDataSetStartImageNo(argInt(a, 0)); });
    t.add("ct_set_disp_region", [this](A a) {
        setRegionOnPanels(nullptr, true, argReal(a, 0), argReal(a, 1), argReal(a, 2),
                          argReal(a, 3));
    });
    t.add("ct_set_calc_region", [this](A a) {
        setRegionOnPanels(nullptr, false, argReal(a, 0), argReal(a, 1), argReal(a, 2),
                          argReal(a, 3));
    });

    // Calculation, colour scale and saving. A radio button of an exclusive
    // group cannot be unchecked: off does nothing.
    t.add("calc_ct1", [this](A a) {
        if (argFlag(a, 0))
            SelectCt1->click();
    });
    t.add("calc_ct2", [this](A a) {
        if (argFlag(a, 0))
            SelectCt2->click();
    });
    t.add("calc_show_res", [this](A a) { ShowCalcRes->setChecked(argFlag(a, 0)); });
    t.add("fix_color_scale", [this](A a) { FixColorScale->setChecked(argFlag(a, 0)); });
    t.add("fix_color_min", [this](A a) { setColorMin(argReal(a, 0)); });
    t.add("fix_color_max", [this](A a) { setColorMax(argReal(a, 0)); });
    const auto addSaveDir = [&t](const QString &prefix, QCheckBox *box, SelectAFile *dir) {
        t.add(prefix, [box](A a) { box->setChecked(argFlag(a, 0)); });
        t.add(prefix + "_path", [dir](A a) { dir->setPath(argText(a, 0)); });
        t.add(prefix + "_name", [dir](A a) { setChildText(dir, "Name", argText(a, 0)); });
        t.add(prefix + "_tag", [dir](A a) { setChildText(dir, "AddTag", argText(a, 0)); });
        t.add(prefix + "_clear", [dir](A) { dir->clear0(); });
    };
    addSaveDir("auto_save_image", AutoSaveImage, SelectImageSaveDir);
    addSaveDir("auto_save_data", AutoSaveData, SelectDataSaveDir);
    addSaveDir("auto_save_tiff", AutoSaveTiff, SelectTiffSaveDir);
    t.add("auto_save_in_sub_folders", [this](A a) { SaveInSubFolders->setChecked(argFlag(a, 0)); });
    t.add("auto_save_in_sub_folders_of_slice",
          [this](A a) { SubOfSlice->setChecked(argFlag(a, 0)); });
    t.add("auto_save_in_sub_folders_of_energy",
          [this](A a) { SubOfEnergy->setChecked(argFlag(a, 0)); });
    // Refused as the field refuses it when typed.
    const auto setNumber = [](QLineEdit *field, A a) {
        if (NumberField::of(field)->check(argReal(a, 0)))
            field->setText(argText(a, 0));
    };
    t.add("auto_save_data_upper_limit", [=](A a) { setNumber(DataUpperLimit, a); });
    t.add("auto_save_data_lower_limit", [=](A a) { setNumber(DataLowerLimit, a); });
    t.add("auto_save_data_offset", [=](A a) { setNumber(DataOffset, a); });

    // CT-XAFS additions that exist in the window so far.
    t.add("add_inf_show", [this](A a) { setShowAdditionalInfo(argFlag(a, 0)); });
    const auto addI0Panel = [&t](const QString &prefix, I0ofImage *p) {
        t.add(prefix + "_val", [p](A a) { p->setI0Val(argReal(a, 0)); });
        t.requireNumbers(prefix + "_val", QStringLiteral("r"));
        t.add(prefix + "_from_xafs", [p](A a) { p->setCalcFromXafs(argFlag(a, 0)); });
        t.add(prefix + "_xafs", [p](A a) { p->setXafsFile(argText(a, 0)); });
        t.add(prefix + "_xafs_clear", [p](A) { p->clearXafsFile(); });
        t.add(prefix + "_eng_ptn", [p](A a) { p->setEngPattern(argText(a, 0)); });
    };
    addI0Panel("add_inf_raw_i0", I0ofRawImage_);
    addI0Panel("add_inf_i0_i0", I0ofI0Image_);

    // View: plain tab indices.
    t.add("show_tab", [this](A a) { ImgsTab->setCurrentIndex(argInt(a, 0)); });
    t.add("show_orig", [this](A) { ImgsTab->setCurrentIndex(0); });
    t.add("show_sinogram", [this](A) { ImgsTab->setCurrentIndex(1); });
    t.add("show_ct1", [this](A) { ImgsTab->setCurrentIndex(2); });
    t.add("show_i0", [this](A) { ImgsTab->setCurrentIndex(3); });
    t.add("show_bg", [this](A) { ImgsTab->setCurrentIndex(4); });
    // Past the last tab selects nothing, as QTabWidget does; in 64 bits so
    // that no index wraps into a valid one.
    t.add("show_ct2", [this](A a) {
        const qint64 index = qint64(argInt(a, 0)) + 5;
        ImgsTab->setCurrentIndex(index >= 0 && index < ImgsTab->count() ? int(index) : -1);
    });

    t.add("speklaLink_set_send_msg", [this](A a) { SendMsg2Spekla->setChecked(argFlag(a, 0)); });
    t.add("set_sgm_alter_stack", [this](A a) { m_sinogram->AlterStack->setChecked(argFlag(a, 0)); });
    t.add("set_sgm_move_y_w_mouse",
          [this](A a) { m_sinogram->MoveYWMouse->setChecked(argFlag(a, 0)); });
    t.add("seq_exec_show", [this](A a) { ShowAdditionalInfo->setChecked(argFlag(a, 0)); });
    t.add("seq_exec_select_i0",
          [this](A a) { SelI0Files->selectInDir(argText(a, 0), argsFrom(a, 1)); });
    t.add("seq_exec_keep_range_on_new_set",
          [this](A a) { keepOnNewSet->setChecked(argFlag(a, 0)); });

    // The data sets of an energy series. The three kinds are one group of
    // radio buttons: off unchecks nothing.
    t.add("add_inf_Eng_Dirs", [this](A a) {
        if (argFlag(a, 0))
            SelDDir->setIsEngDirs(true);
    });
    t.add("add_inf_KVE_standard", [this](A a) {
        if (argFlag(a, 0))
            SelDDir->setIsKVEStd(true);
    });
    t.add("add_inf_RX4_standard", [this](A a) {
        if (argFlag(a, 0))
            SelDDir->setIsRX4Std(true);
    });
    t.add("seq_exec_dir", [this](A a) { SelDDir->selectDir(argText(a, 0)); });
    // Several wildcards written without quotes are one pattern of blanks.
    t.add("seq_exec_file_pattern",
          [this](A a) { SelDDir->setPattern(a.join(QLatin1Char(' '))); });
    t.add("seq_exec_meta_file", [this](A a) { SelDDir->rx4MetaFileSelected(argText(a, 0)); });
    t.add("seq_exec_set", [this](A) { SelDDir->set(); });
    t.add("seq_exec_next", [this](A) { m_batch->setLastOk(SelDDir->toNextIndex()); });
    // The runner of "Seq. Calc." over the sets FROM .. TO; complete when the
    // run ends.
    t.add("seq_exec_calc", [this](A a) { startSeqRunByCommand(a); });

    // Ends the program as closing the window does: threads are joined and
    // pending results written.
    t.add("quit", [this](A) { quitWhenIdle(); });

    // Numbers that do not parse leave their setting as it was.
    const std::pair<const char *, const char *> numbers[] = {
        {"images_exp_time", "r"},    {"images_multi", "-i"},
        {"images_seek", "i"},        {"i0_exp_time", "r"},
        {"bg_exp_time", "r"},        {"ct_proc_slice", "i"},
        {"ct_slice_from", "i"},      {"ct_slice_to", "i"},
        {"ct_slice_step", "i"},      {"ct_threads", "i"},
        {"ct_cor", "r"},             {"ct_recorded_cor_1", "ir"},
        {"ct_recorded_cor_2", "ir"}, {"ct_angle_offset", "r"},
        {"ct_angle_origin", "r"},    {"ct_dataset_range", "r"},
        {"ct_dataset_using_images", "i"}, {"ct_dataset_start_image_no", "i"},
        {"ct_set_disp_region", "rrrr"},   {"ct_set_calc_region", "rrrr"},
        {"fix_color_min", "r"},      {"fix_color_max", "r"},
        {"auto_save_data_upper_limit", "r"}, {"auto_save_data_lower_limit", "r"},
        {"auto_save_data_offset", "r"},
        {"show_tab", "i"},           {"show_ct2", "i"},
    };
    for (const auto &[keyword, pattern] : numbers)
        t.requireNumbers(QLatin1String(keyword), QLatin1String(pattern));
}
