#pragma once

// Generated phantom data sets and an engine in its own thread with no
// panel, shared by the engine and panel tests.
#include "ctfixture.h"
#include "recon/calcconds.h"
#include "recon/ctcalc2.h"
#include "recon/reconstruct.h"
#include "tests/truthslice.h"
#include "tools/ctdatagen.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

inline constexpr double kPi = 3.141592653589793;

// Generated phantom data loaded into an image set, axis vertical: the slice
// is an image row; nu across the axis. The sample sits inside the field of
// view with air around it, as on a beamline.
struct Phantom
{
    Phantom(int nu, int projections, int range, double corOffset, int badColumns = 0,
            double gainError = 0.03, bool noise = false)
    {
        o.noise = noise;
        o.badColumns = badColumns;
        o.gainError = gainError;
        o.outDir = dir.path();
        o.width = nu;
        o.height = 4;
        o.projections = projections;
        o.rangeDegrees = range;
        o.corOffset = corOffset;
        o.pixelType = 4;
        o.threads = 2;
        const double r = nu / 2.0;
        const double mu = 0.5 / r;
        // Centres, semi-axes and attenuation in units of the half width.
        o.parts = {
            Ellipsoid{0.05 * r, 0, 0.02 * r, 0.40 * r, 10, 0.30 * r, 0.3, mu, 0},
            Ellipsoid{0.15 * r, 0, 0.05 * r, 0.10 * r, 10, 0.08 * r, 0, 1.5 * mu, 0},
            Ellipsoid{-0.20 * r, 0, -0.10 * r, 0.07 * r, 10, 0.07 * r, 0, -0.8 * mu, 0},
            Ellipsoid{-0.05 * r, 0, 0.20 * r, 0.12 * r, 10, 0.05 * r, -0.4, 0.7 * mu, 0},
        };
        QString error;
        ok = generateCtData(o, &error);
        i0 = openImage(dir.filePath(QStringLiteral("I0-%1-0001.img").arg(energyFieldText(7.112))));
        bg = openImage(dir.filePath("BG-0001.img"));
        i0Slot = i0.get();
        bgSlot = bg.get();
        set.setRefSlots(&i0Slot, &bgSlot);
        for (int k = 0; k < projections && ok; ++k)
            ok = set.add(dir.filePath(projectionFileName(o, 7.112, k)), 0);
        phantom.parts = o.parts;
    }
    double axis() const { return axisPosition(o); }
    // Result / 2 against the true slice (errorAgainstTruth): the relative
    // RMSE, the mean offset, and the relative RMSE once that offset is taken
    // away.
    SliceError error(const std::vector<double> &result, int n, double cor,
                     TruthPixels pixels = TruthPixels::Uniform) const
    {
        QList<double> truth;
        if (phantom.trueSlice(slice, o.width, o.height, cor, 7112.0, truth) != n)
            return {};
        return errorAgainstTruth(result, truth, n, 2, pixels);
    }
    double muMax() const { return 1.5 * 0.5 / (o.width / 2.0) + 0.5 / (o.width / 2.0); }
    QTemporaryDir dir;
    CtGenOptions o;
    bool ok = false;
    std::unique_ptr<ImgData> i0, bg;
    ImgData *i0Slot = nullptr, *bgSlot = nullptr;
    ImgDatas set;
    CtPhantom phantom;
    int slice = 2;
};

// One engine in its own thread, with no panel: it reads the set and the
// conditions of the run.
struct Bench
{
    Bench(ImgDatas *set, int images, double range)
    {
        conds.rotAxIsV = true;
        conds.dataSetRange = range;
        conds.dataSetImages = images;
        conds.usingImages = images;
        engine = new CtCalc2;
        engine->setSources(set, &conds);
        engine->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, engine, &QObject::deleteLater);
        thread.start();
    }
    ~Bench()
    {
        thread.quit();
        thread.wait();
    }
    // Queues a request to the engine and waits for its calcFinished.
    bool run(double cor, int slice, CtCalc2 *target = nullptr)
    {
        // Counted in this thread: the spy's direct count could see the
        // signal before its wait starts.
        int finished = 0;
        QObject context;
        QObject::connect(
            engine, &CtCalc2::calcFinished, &context, [&finished] { ++finished; },
            Qt::QueuedConnection);
        request(target ? target : engine, cor, slice);
        return QTest::qWaitFor([&finished] { return finished > 0; }, 60000) && finished == 1;
    }
    void request(CtCalc2 *target, double cor, int slice)
    {
        CtCalc2 *e = engine;
        QMetaObject::invokeMethod(
            e, [e, target, cor, slice] { e->startCt(target, true, cor, slice, true); },
            Qt::QueuedConnection);
    }
    // Runs f in the engine's thread and waits for it.
    template <class F> void inEngine(F f)
    {
        QMetaObject::invokeMethod(engine, f, Qt::BlockingQueuedConnection);
    }
    CalcConds conds;
    CtCalc2 *engine = nullptr;
    QThread thread;
};

// The plain reconstruction of a whole slice, axis vertical.
inline std::vector<double> reconstruct(const ImgDatas &set, double cor, int slice, double range,
                                       int n0, RampFilter window = RampFilter::Ramp)
{
    CalcConds conds;
    conds.rampFilter = window;
    conds.dataSetRange = range;
    conds.dataSetImages = n0;
    HSgm h;
    SliceKernel kernel;
    CalcRegion region;
    if (!reconstructSlice(set, conds, SliceRequest{true, cor, slice}, h, kernel, region, 2))
        return {};
    return kernel.method().result();
}
