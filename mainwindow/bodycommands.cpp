// The command language of the main window: every keyword and what it does
// to the window, as a user would do it by hand.
#include "mainwindow/body.h"

#include "automation/batch.h"
#include "automation/commandtable.h"
#include "automation/keywords.h"
#include "dataselect/selectaimgfile.h"
#include "dataselect/selectdatadir.h"
#include "dataselect/selectdatafiles.h"
#include "display/numberfield.h"
#include "display/seekctrl.h"
#include "imagedata/i0ofimage.h"
#include "recon/corpreviewwindow.h"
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
// Finds the line edit among all descendants of `parent` by object name and sets its text; if no
// child has that name, the command does nothing and reports nothing.
void setChildText(QWidget *parent, const char *name, const QString &text)
{
    if (auto *e = parent->findChild<QLineEdit *>(QString::fromLatin1(name)))
        e->setText(text);
}

// Sets the check state directly, without the click a user would make; an absent button is passed
// over silently.
void checkChild(QWidget *parent, const char *name, bool on)
{
    if (auto *b = parent->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        b->setChecked(on);
}

// Uses click() rather than setChecked() so that the button's clicked signal fires as for a user's
// click. For a radio button of an exclusive group, this checks it and unchecks its partner.
void clickChild(QWidget *parent, const char *name)
{
    if (auto *b = parent->findChild<QAbstractButton *>(QString::fromLatin1(name)))
        b->click();
}

// The arguments from index `first` onward; mid() returns an empty list when `first` is at or past
// the end, so a command with only a directory gets no patterns.
QStringList argsFrom(const QStringList &args, int first)
{
    return args.mid(first);
}
} // namespace

// Registers one handler per keyword in the command table. The save and I0 helpers below copy
// widget pointers into their handlers when they are registered, so those widgets must already
// exist when this runs. Each handler reads its arguments with argText/argReal/argInt/argFlag by
// position.
void Body::addWindowCommands()
{
    CommandTable &t = *m_commands;
    using A = const QStringList &;

    // Image files.
    t.add(kw(Kw::ImagesLoad), [this](A a) { CTFiles->selectDir(argText(a, 0), argsFrom(a, 1)); });
    // This keyword and the next are mirror images: "on" here clicks LoadNewFiles, while "on" for
    // images_add_on_load clicks AddFiles, and "off" picks the other button.
    t.add(kw(Kw::ImagesNewOnLoad),
          [this](A a) { clickChild(CTFiles, argFlag(a, 0) ? "LoadNewFiles" : "AddFiles"); });
    t.add(kw(Kw::ImagesAddOnLoad),
          [this](A a) { clickChild(CTFiles, argFlag(a, 0) ? "AddFiles" : "LoadNewFiles"); });
    t.add(kw(Kw::ImagesClear), [this](A) { CTFiles->clearFiles(); });
    t.add(kw(Kw::ImagesExpTime), [this](A a) { CTFiles->setExpTime(argReal(a, 0)); });
    t.add(kw(Kw::ImagesMulti),
          [this](A a) { CTFiles->setMultiTimes(argFlag(a, 0), argInt(a, 1)); });
    // The seek position is clamped into the slider's range; with a maximum of 179, an argument of
    // 500 gives 179 and -3 gives 0.
    t.add(kw(Kw::ImagesSeek), [this](A a) {
        seekCtrl->Seek->setValue(std::clamp(argInt(a, 0), 0, seekCtrl->Seek->maximum()));
    });
    t.add(kw(Kw::ImagesKeepSetup),
          [this](A a) { checkChild(CTFiles, "KeepConditions", argFlag(a, 0)); });
    // Several files: their mean is the reference.
    t.add(kw(Kw::I0Load),
          [this](A a) { I0ImgSel->filesSelected0(a.isEmpty() ? QStringList{QString()} : a); });
    // Clearing needs no arguments; any that are given are ignored.
    t.add(kw(Kw::I0Clear), [this](A) { I0ImgSel->clear0(); });
    t.add(kw(Kw::I0ExpTime), [this](A a) { I0ImgSel->setExpTime(argReal(a, 0)); });
    // The background reference loads like the I0 one: with no arguments it is handed a list
    // holding one empty string, not an empty list.
    t.add(kw(Kw::BgLoad),
          [this](A a) { BGImgSel->filesSelected0(a.isEmpty() ? QStringList{QString()} : a); });
    t.add(kw(Kw::BgClear), [this](A) { BGImgSel->clear0(); });
    t.add(kw(Kw::BgExpTime), [this](A a) { BGImgSel->setExpTime(argReal(a, 0)); });

    // Processing settings; a value set here survives the next load.
    t.add(kw(Kw::CtProcSlice), [this](A a) {
        // The slice is set first, and then the load is told not to reset it, so a slice chosen by
        // command survives the next load of images.
        procCtrl->setSliceNo(argInt(a, 0));
        m_resetSlice = false;
    });
    t.add(kw(Kw::CtAutoExec), [this](A a) { procCtrl->setAutoExec(argFlag(a, 0)); });
    t.add(kw(Kw::CtSliceFrom), [this](A a) { procCtrl->setSliceFrom(argInt(a, 0)); });
    // Only the end of the slice range is marked to survive a load; the start and the step below
    // set no such flag here.
    t.add(kw(Kw::CtSliceTo), [this](A a) {
        procCtrl->setSliceTo(argInt(a, 0));
        m_resetLastSlice = false;
    });
    t.add(kw(Kw::CtSliceStep), [this](A a) { procCtrl->setSliceStep(argInt(a, 0)); });
    t.add(kw(Kw::CtThreads), [this](A a) { procCtrl->setThreads(argInt(a, 0)); });
    // An unknown filter name changes nothing. The warning names every known filter and the one
    // still in use, e.g. a misspelt name leaves the current window in place.
    t.add(kw(Kw::CtFilter), [this](A a) {
        bool ok = false;
        const RampFilter w = rampFilterFromName(argText(a, 0), &ok);
        if (ok) {
            procCtrl->setFilterWindow(w);
            return;
        }
        QStringList names;
        for (const RampFilter known : kRampFilters)
            names << rampFilterName(known);
        qWarning().noquote() << QStringLiteral("ct_filter: unknown filter \"%1\" (one of %2); the "
                                               "filter stays %3")
                                    .arg(argText(a, 0), names.join(QStringLiteral(", ")),
                                         rampFilterName(procCtrl->rampFilter()));
    });
    // Parsed and reported like ct_filter, but for the reconstruction method of full runs; the
    // preview's method is kept apart below.
    t.add(kw(Kw::CtAlgorithm), [this](A a) {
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
    // The preview method is kept in the window. It is also passed to the preview window, but only
    // if that window already exists, which it does only after the first "Preview".
    t.add(kw(Kw::CtPreviewAlgorithm), [this](A a) {
        bool ok = false;
        const ReconAlgorithm r = reconAlgorithmFromName(argText(a, 0), &ok);
        if (ok) {
            m_previewAlgorithm = r;
            if (m_corPreview)
                m_corPreview->setAlgorithm(r);
            return;
        }
        // Unlike the other name commands, this warning does not list the known methods.
        qWarning().noquote() << QStringLiteral("ct_preview_algorithm: unknown algorithm \"%1\"; "
                                               "the preview stays with %2")
                                    .arg(argText(a, 0), reconAlgorithmName(m_previewAlgorithm));
    });
    // The method is the first argument; the strength, read as the second, goes with it to the
    // processing panel.
    t.add(kw(Kw::CtRingRemoval), [this](A a) {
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
    // Like the slice, a centre of rotation set by command is flagged so the next load keeps it.
    t.add(kw(Kw::CtCor), [this](A a) {
        procCtrl->setCor(argReal(a, 0));
        m_resetCor = false;
    });
    // Each recorded CoR takes an integer and a real number.
    t.add(kw(Kw::CtRecordedCor1),
          [this](A a) { procCtrl->setRecordedCoR1(argInt(a, 0), argReal(a, 1)); });
    t.add(kw(Kw::CtRecordedCor2),
          [this](A a) { procCtrl->setRecordedCoR2(argInt(a, 0), argReal(a, 1)); });
    // As with the image-loading pair, rot_ax_is_h and rot_ax_is_v are mirrors that click one of
    // the two axis buttons.
    t.add(kw(Kw::CtRotAxIsH),
          [this](A a) { clickChild(procCtrl, argFlag(a, 0) ? "RotAxH" : "RotAxV"); });
    t.add(kw(Kw::CtRotAxIsV),
          [this](A a) { clickChild(procCtrl, argFlag(a, 0) ? "RotAxV" : "RotAxH"); });
    // Two keywords are aliases for one setting, given in degrees.
    t.add({kw(Kw::CtAngleOffset), kw(Kw::CtAngleOrigin)},
          [this](A a) { procCtrl->setAngleOriginDeg(argReal(a, 0)); });
    t.add(kw(Kw::CtUsePartialDataSet),
          [this](A a) { procCtrl->setUsePartialDataSet(argFlag(a, 0)); });
    t.add(kw(Kw::CtDatasetRange), [this](A a) { procCtrl->setDataSetRangeDeg(argReal(a, 0)); });
    t.add(kw(Kw::CtDatasetUsingImages),
          [this](A a) { procCtrl->setDataSetUsingImages(argInt(a, 0)); });
    t.add(kw(Kw::CtDatasetStartImageNo),
          [this](A a) { procCtrl->setDataSetStartImageNo(argInt(a, 0)); });
    // A null sender means no panel is left out: every calculation panel gets the region.
    t.add(kw(Kw::CtSetDispRegion), [this](A a) {
        setRegionOnPanels(nullptr, PanelRegion::Shown, argReal(a, 0), argReal(a, 1), argReal(a, 2),
                          argReal(a, 3));
    });
    t.add(kw(Kw::CtSetCalcRegion), [this](A a) {
        setRegionOnPanels(nullptr, PanelRegion::Calculated, argReal(a, 0), argReal(a, 1),
                          argReal(a, 2), argReal(a, 3));
    });

    // Calculation, colour scale and saving. A radio button of an exclusive
    // group cannot be unchecked: off does nothing.
    t.add(kw(Kw::CalcCt1), [this](A a) {
        if (argFlag(a, 0))
            SelectCt1->click();
    });
    t.add(kw(Kw::CalcCt2), [this](A a) {
        if (argFlag(a, 0))
            SelectCt2->click();
    });
    t.add(kw(Kw::CalcShowRes), [this](A a) { ShowCalcRes->setChecked(argFlag(a, 0)); });
    t.add(kw(Kw::FixColorScale), [this](A a) { FixColorScale->setChecked(argFlag(a, 0)); });
    // The limits go through the window's own slots, not straight to a widget.
    t.add(kw(Kw::FixColorMin), [this](A a) { setColorMin(argReal(a, 0)); });
    t.add(kw(Kw::FixColorMax), [this](A a) { setColorMax(argReal(a, 0)); });
    // Makes the five commands of one save kind: on/off, folder, file name, tag, and clear. `t` is
    // captured by reference only while this helper runs. The box and selector pointers are copied
    // into each handler.
    const auto addSaveDir = [&t](Kw on, Kw path, Kw name, Kw tag, Kw clear, QCheckBox *box,
                                 SelectAFile *dir) {
        t.add(kw(on), [box](A a) { box->setChecked(argFlag(a, 0)); });
        t.add(kw(path), [dir](A a) { dir->setPath(argText(a, 0)); });
        t.add(kw(name), [dir](A a) { setChildText(dir, "Name", argText(a, 0)); });
        t.add(kw(tag), [dir](A a) { setChildText(dir, "AddTag", argText(a, 0)); });
        t.add(kw(clear), [dir](A) { dir->clear0(); });
    };
    // There are three save kinds, images, data and TIFF, each with its own check box and folder
    // selector.
    addSaveDir(Kw::AutoSaveImage, Kw::AutoSaveImagePath, Kw::AutoSaveImageName,
               Kw::AutoSaveImageTag, Kw::AutoSaveImageClear, AutoSaveImage, SelectImageSaveDir);
    addSaveDir(Kw::AutoSaveData, Kw::AutoSaveDataPath, Kw::AutoSaveDataName, Kw::AutoSaveDataTag,
               Kw::AutoSaveDataClear, AutoSaveData, SelectDataSaveDir);
    addSaveDir(Kw::AutoSaveTiff, Kw::AutoSaveTiffPath, Kw::AutoSaveTiffName, Kw::AutoSaveTiffTag,
               Kw::AutoSaveTiffClear, AutoSaveTiff, SelectTiffSaveDir);
    t.add(kw(Kw::AutoSaveInSubFolders),
          [this](A a) { SaveInSubFolders->setChecked(argFlag(a, 0)); });
    t.add(kw(Kw::AutoSaveInSubFoldersOfSlice),
          [this](A a) { SubOfSlice->setChecked(argFlag(a, 0)); });
    t.add(kw(Kw::AutoSaveInSubFoldersOfEnergy),
          [this](A a) { SubOfEnergy->setChecked(argFlag(a, 0)); });
    // Refused as the field refuses it when typed.
    const auto setNumber = [](QLineEdit *field, A a) {
        // The number is checked by the field's own rule; if it passes, the text as written goes
        // into the field, so "1e3" stays "1e3" rather than "1000".
        if (NumberField::of(field)->check(argReal(a, 0)))
            field->setText(argText(a, 0));
    };
    // [=] copies the capture-free setNumber and `this`, through which the field members are
    // reached.
    t.add(kw(Kw::AutoSaveDataUpperLimit), [=](A a) { setNumber(DataUpperLimit, a); });
    t.add(kw(Kw::AutoSaveDataLowerLimit), [=](A a) { setNumber(DataLowerLimit, a); });
    t.add(kw(Kw::AutoSaveDataOffset), [=](A a) { setNumber(DataOffset, a); });

    // CT-XAFS additions that exist in the window so far.
    t.add(kw(Kw::AddInfShow), [this](A a) { setShowAdditionalInfo(argFlag(a, 0)); });
    // Makes the five commands of one I0 panel: fixed value, compute from XAFS, XAFS file, clear
    // file, and energy pattern. It is used for the raw-image panel and the I0-image panel.
    const auto addI0Panel = [&t](Kw val, Kw fromXafs, Kw xafs, Kw xafsClear, Kw engPtn,
                                 I0ofImage *p) {
        t.add(kw(val), [p](A a) { p->setI0Val(argReal(a, 0)); });
        t.add(kw(fromXafs), [p](A a) { p->setCalcFromXafs(argFlag(a, 0)); });
        t.add(kw(xafs), [p](A a) { p->setXafsFile(argText(a, 0)); });
        t.add(kw(xafsClear), [p](A) { p->clearXafsFile(); });
        t.add(kw(engPtn), [p](A a) { p->setEngPattern(argText(a, 0)); });
    };
    addI0Panel(Kw::AddInfRawI0Val, Kw::AddInfRawI0FromXafs, Kw::AddInfRawI0Xafs,
               Kw::AddInfRawI0XafsClear, Kw::AddInfRawI0EngPtn, I0ofRawImage_);
    addI0Panel(Kw::AddInfI0I0Val, Kw::AddInfI0I0FromXafs, Kw::AddInfI0I0Xafs,
               Kw::AddInfI0I0XafsClear, Kw::AddInfI0I0EngPtn, I0ofI0Image_);

    // View: plain tab indices.
    t.add(kw(Kw::ShowTab), [this](A a) { ImgsTab->setCurrentIndex(argInt(a, 0)); });
    // Fixed indices 0..4 follow the order of the first five tabs. Inserting a tab before them
    // would change what these keywords show.
    t.add(kw(Kw::ShowOrig), [this](A) { ImgsTab->setCurrentIndex(0); });
    t.add(kw(Kw::ShowSinogram), [this](A) { ImgsTab->setCurrentIndex(1); });
    t.add(kw(Kw::ShowCt1), [this](A) { ImgsTab->setCurrentIndex(2); });
    t.add(kw(Kw::ShowI0), [this](A) { ImgsTab->setCurrentIndex(3); });
    t.add(kw(Kw::ShowBg), [this](A) { ImgsTab->setCurrentIndex(4); });
    // Past the last tab selects nothing, as QTabWidget does; in 64 bits so
    // that no index wraps into a valid one.
    t.add(kw(Kw::ShowCt2), [this](A a) {
        // The engine tabs start at index 5, so engine 0 is tab 5. With three engines and count()
        // 8, an argument of 2 gives 7, and an argument of 3 gives 8, which becomes -1. A negative
        // result also becomes -1.
        const qint64 index = qint64(argInt(a, 0)) + 5;
        ImgsTab->setCurrentIndex(index >= 0 && index < ImgsTab->count() ? int(index) : -1);
    });

    t.add(kw(Kw::SpeklaLinkSetSendMsg), [this](A a) { SendMsg2Spekla->setChecked(argFlag(a, 0)); });
    // These two reach the sinogram panel's own check boxes through its members.
    t.add(kw(Kw::SetSgmAlterStack),
          [this](A a) { m_sinogram->AlterStack->setChecked(argFlag(a, 0)); });
    t.add(kw(Kw::SetSgmMoveYWMouse),
          [this](A a) { m_sinogram->MoveYWMouse->setChecked(argFlag(a, 0)); });
    // This checks the box itself, while ad_inf_show above calls setShowAdditionalInfo directly.
    t.add(kw(Kw::SeqExecShow), [this](A a) { ShowAdditionalInfo->setChecked(argFlag(a, 0)); });
    t.add(kw(Kw::SeqExecSelectI0),
          [this](A a) { SelI0Files->selectInDir(argText(a, 0), argsFrom(a, 1)); });
    t.add(kw(Kw::SeqExecKeepRangeOnNewSet),
          [this](A a) { keepOnNewSet->setChecked(argFlag(a, 0)); });

    // The data sets of an energy series. The three kinds are one group of
    // radio buttons: off unchecks nothing.
    t.add(kw(Kw::AddInfEngDirs), [this](A a) {
        // Here, as in the two below, "off" does nothing, because the three kinds are one radio
        // group.
        if (argFlag(a, 0))
            SelDDir->setIsEngDirs(true);
    });
    t.add(kw(Kw::AddInfKveStandard), [this](A a) {
        if (argFlag(a, 0))
            SelDDir->setIsKVEStd(true);
    });
    t.add(kw(Kw::AddInfRx4Standard), [this](A a) {
        if (argFlag(a, 0))
            SelDDir->setIsRX4Std(true);
    });
    // Lists the data directory through the data-directory panel; the sets that follow come from
    // that listing.
    t.add(kw(Kw::SeqExecDir), [this](A a) { SelDDir->selectDir(argText(a, 0)); });
    // Several wildcards written without quotes are one pattern of blanks.
    t.add(kw(Kw::SeqExecFilePattern),
          [this](A a) { SelDDir->setPattern(a.join(QLatin1Char(' '))); });
    t.add(kw(Kw::SeqExecMetaFile), [this](A a) { SelDDir->rx4MetaFileSelected(argText(a, 0)); });
    t.add(kw(Kw::SeqExecSet), [this](A) { SelDDir->set(); });
    // The panel moves to the next set, and whether it could is stored as the batch's last outcome,
    // which the batch's conditional lines read.
    t.add(kw(Kw::SeqExecNext), [this](A) { m_batch->setLastOk(SelDDir->toNextIndex()); });
    // The runner of "Seq. Calc." over the sets FROM .. TO; complete when the
    // run ends.
    t.add(kw(Kw::SeqExecCalc), [this](A a) { startSeqRunByCommand(a); });

    // Ends the program as closing the window does: threads are joined and
    // pending results written.
    t.add(kw(Kw::Quit), [this](A) { quitWhenIdle(); });

    // Numbers that do not parse leave their setting as it was.
    for (const KeywordEntry &k : kKeywords)
        if (*k.numbers)
            t.requireNumbers(QLatin1String(k.name), QLatin1String(k.numbers));
}
