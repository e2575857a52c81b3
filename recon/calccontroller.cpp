#include "recon/calccontroller.h"

#include "recon/ctcalc2.h"
#include "recon/parallelfor.h"

#include <QThread>

CalcController::CalcController(const ImgDatas *set, int engines, QObject *parent)
    : QObject(parent)
{
    m_conds.dataSetRange = 180.0;
    m_conds.usingImages = 180;
    const int count = engines > 0 ? engines : hardwareThreads();
    for (int k = 0; k < count; ++k) {
        auto *engine = new CtCalc2;
        engine->setSources(set, &m_conds);
        auto *thread = new QThread;
        engine->moveToThread(thread);
        thread->start(QThread::InheritPriority);
        m_engines << engine;
        m_threads << thread;
    }
}

CalcController::~CalcController()
{
    for (QThread *t : std::as_const(m_threads)) {
        t->quit();
        t->wait();
    }
    qDeleteAll(m_engines);
    qDeleteAll(m_threads);
}
