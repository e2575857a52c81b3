#pragma once

#include "recon/calcconds.h"

#include <QList>
#include <QString>
#include <QObject>

class CtCalc2;
class DataSaver;
class ImgDatas;
class QThread;

// Where and how results are saved automatically.
struct SaveConds
{
    bool saveImage = false;
    QString imagePath, imageName, imageTag;
    bool saveData = false;
    QString dataPath, dataName, dataTag;
    bool subDirs = false;
    bool ofEnergy = false;
    bool ofSlice = false;
};

// Owns the reconstruction engines, each in a thread of its own, the result
// saver in its thread, and the conditions of the run the engines read.
// Lives in the GUI thread; the main window wires its panels to it. The
// dispatch of slice ranges joins it.
class CalcController : public QObject
{
    Q_OBJECT

public:
    // engines: how many, 0 for one per hardware thread. The set must outlive
    // the controller.
    explicit CalcController(const ImgDatas *set, int engines = 0, QObject *parent = nullptr);
    // Engines finish the slice they are on, the saver writes every request
    // they made, then all threads end.
    ~CalcController() override;

    int engineCount() const { return int(m_engines.size()); }
    QList<CtCalc2 *> engines() const { return m_engines; }
    // The engines' threads, then the saver's.
    QList<QThread *> threads() const;
    DataSaver *saver() const { return m_saver; }

    // Hands the auto-save settings to every engine and the sub-folder rules
    // to the saver; call while no slice runs.
    void setSaveConds(const SaveConds &s);

    // Filled at the start of a run, in the GUI thread; engines read it
    // during the run, while it does not change.
    CalcConds &conds() { return m_conds; }
    const CalcConds &conds() const { return m_conds; }

signals:
    void saveImageSettings(bool f, QString path, QString name, QString tag);
    void saveDataSettings(bool f, QString path, QString name, QString tag);

private:
    CalcConds m_conds;
    DataSaver *m_saver = nullptr;
    QThread *m_saverThread = nullptr;
    QList<CtCalc2 *> m_engines;
    QList<QThread *> m_threads;
};
