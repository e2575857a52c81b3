#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class SpeklaLink;

// The window's settings the driver reads when it acts.
struct PeerSettings
{
    int slice = 0; // the processing panel's slice
    int sliceFrom = 0;
    int sliceTo = 0;
    int sliceStep = 1;
    bool with2DA = false;          // "w 2DA"
    QString dataSaveDir;           // where the data files are saved
    bool saveInSubFolders = false; // "Save in Sub Folders"
    bool ofSlice = false;          // "of Slice"
};

// Tells the 2D-XAFS viewer which saved data files of a slice to load and
// when to analyse them, for one slice or slice after slice over a range
// ("Cont. 2DA"). A request goes out, the viewer reports busy and then idle
// with the request it finished, and that report moves the driver on.
//
// GUI thread only; the window owns it, gives it the settings and shows its
// states.
class PeerDriver : public QObject
{
    Q_OBJECT

public:
    explicit PeerDriver(QObject *parent = nullptr);

    // The settings as they are when the driver acts: a source is asked each
    // time; without one the last settings given are used.
    void setSettingsSource(std::function<PeerSettings()> source);
    void setSettings(const PeerSettings &settings);

    // Connects the link both ways and reads its lastDone; resets the state.
    void setLink(SpeklaLink *link);

    int sklStage() const { return m_sklStage; }
    bool contMode() const { return m_contMode; }
    bool peerBusy() const { return m_peerBusy; }
    int sklSlice() const { return m_sklSlice; }

    // Where the viewer finds a slice's data files as the settings lay them
    // out: the slice's sub-folder ("of Slice"), or else the files, absolute
    // and sorted by name: those of the save directory without sub-folders,
    // those of its sub-folders (one per energy) with them.
    struct SliceFiles
    {
        QString folder; // with a closing separator; empty when files are listed
        QStringList files;
    };
    static SliceFiles findSliceFiles(const PeerSettings &settings, int slice);
    // sliceNumberText, as the result files are numbered.
    static QString sliceText(int slice);

signals:
    void sklLoadFilesOfPattern(QString path);
    void sklLoadFiles(QStringList fileList);
    void exec2dA(QString sliceNo);
    void sklStatChanged();
    // The processing panel is to show this slice.
    void askSetSlice(int slice);
    // For SKLIsBusy (peerBusyStyle) and Cont2DA (contModeStyle).
    void peerBusyUpdated(bool busy);
    void contModeUpdated(bool on);

public slots:
    void sklInitFlags();
    void sklChangedIsBusy(bool f);
    void sklStageCtrl();
    // "Exec 2DA": the processing panel's slice.
    void exec2dA0();
    // "Cont. 2DA": toggles the continuous mode over the processing range.
    void sklStartCont2dA();
    // A click on a slice with "Send Msg." checked.
    void sklRequestSlice(int slice);

private:
    PeerSettings settings() const;
    void setContMode(bool on);
    void setPeerBusy(bool f);

    std::function<PeerSettings()> m_source;
    PeerSettings m_settings;
    QPointer<SpeklaLink> m_link;

    bool m_peerBusy = false;
    int m_sklStage = 0; // 0 idle, 1 files requested, 2 analysis requested
    bool m_contMode = false;
    int m_contFirst = 0;
    int m_contLast = 0;
    int m_contStep = 0;
    int m_sklSlice = 0;
};

// Style sheets of SKLIsBusy and of Cont2DA.
QString peerBusyStyle(bool busy);
QString contModeStyle(bool on);
