#pragma once

#include "recon/calcconds.h"

#include <QList>
#include <QObject>

class CtCalc2;
class ImgDatas;
class QThread;

// Owns the reconstruction engines, each in a thread of its own, and the
// conditions of the run they read. Lives in the GUI thread; the main window
// wires its panels to it. The dispatch of slice ranges joins it.
class CalcController : public QObject
{
    Q_OBJECT

public:
    // engines: how many, 0 for one per hardware thread. The set must outlive
    // the controller.
    explicit CalcController(const ImgDatas *set, int engines = 0, QObject *parent = nullptr);
    // Engines finish the slice they are on, then their threads end.
    ~CalcController() override;

    int engineCount() const { return int(m_engines.size()); }
    QList<CtCalc2 *> engines() const { return m_engines; }
    QList<QThread *> threads() const { return m_threads; }

    // Filled at the start of a run, in the GUI thread; engines read it
    // during the run, while it does not change.
    CalcConds &conds() { return m_conds; }
    const CalcConds &conds() const { return m_conds; }

private:
    CalcConds m_conds;
    QList<CtCalc2 *> m_engines;
    QList<QThread *> m_threads;
};
