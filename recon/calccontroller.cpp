#include "recon/calccontroller.h"

#include "recon/ctcalc2.h"
#include "recon/datasaver.h"
#include "recon/parallelfor.h"

#include <QThread>

CalcController::CalcController(const ImgDatas *set, int engines, QObject *parent)
    : QObject(parent)
{
    m_conds.dataSetRange = 180.0;
    m_conds.usingImages = 180;
    m_saver = new DataSaver;
    m_saverThread = new QThread;
    m_saver->moveToThread(m_saverThread);
    m_saverThread->start(QThread::InheritPriority);

    const int count = engines > 0 ? engines : hardwareThreads();
    for (int k = 0; k < count; ++k) {
        auto *engine = new CtCalc2;
        engine->setSources(set, &m_conds);
        connect(engine, &CtCalc2::saveDataWDiscard, m_saver, &DataSaver::saveDataWDiscard);
        connect(engine, &CtCalc2::saveImgWDiscard, m_saver, &DataSaver::saveImgWDiscard);
        connect(this, &CalcController::saveImageSettings, engine, &CtCalc2::setSaveImage);
        connect(this, &CalcController::saveDataSettings, engine, &CtCalc2::setSaveData);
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
    // Requests are handled in order: once this empty call has run, every
    // record the engines sent has been written and deleted.
    QMetaObject::invokeMethod(m_saver, [] {}, Qt::BlockingQueuedConnection);
    m_saverThread->quit();
    m_saverThread->wait();
    delete m_saver;
    delete m_saverThread;
}

QList<QThread *> CalcController::threads() const
{
    return m_threads + QList<QThread *>{m_saverThread};
}

void CalcController::setSaveConds(const SaveConds &s)
{
    m_saver->subDirs = s.subDirs;
    m_saver->ofEnergy = s.ofEnergy;
    m_saver->ofSlice = s.ofSlice;
    emit saveImageSettings(s.saveImage, s.imagePath, s.imageName, s.imageTag);
    emit saveDataSettings(s.saveData, s.dataPath, s.dataName, s.dataTag);
}
