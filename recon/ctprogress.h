#pragma once

#include <QObject>

// Paces the one-projection-at-a-time mode of the single-engine panel: it
// lives in a thread of its own and only turns one request into the next, so
// the GUI thread repaints between projections.
class CtProgress : public QObject
{
    Q_OBJECT

public:
    explicit CtProgress(QObject *parent = nullptr);

    // Written by the panel before it asks for a run, while no request to
    // this object is pending; then only this object's thread touches them.
    int total = 0;
    int index = 0;

signals:
    void calcAll();
    void calcOne(int pc);
    void finishedCalcOneByOne();

public slots:
    void startCalcAll();
    void startCalcOneByOne();
    void calcNext();
};
