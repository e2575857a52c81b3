#pragma once

#include "automation/batchcmd.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// Runs a batch file: steps through its lines, handles the control words
// (":ifok", ":ifng", ":goto", ":end", ":stop", ":echo") itself and hands every
// other line to the window's dispatcher through batchExCmd, one at a time: the
// next line is taken only when batchCheckEnd reports the command complete.
//
// Created without parent and moved to a thread of its own; the window reaches
// its slots through queued signals only.
class Batch : public QObject
{
    Q_OBJECT

public:
    explicit Batch(QObject *parent = nullptr);

    // Any thread. The dispatcher writes lastOk before it reports completion,
    // the batch thread reads it after batchCheckEnd arrives.
    bool isRunning() const { return m_running.load(); }
    bool lastOk() const { return m_lastOk.load(); }
    void setLastOk(bool ok) { m_lastOk.store(ok); }
    int lineCount() const { return m_lineCount.load(); }

    // Batch thread, or any thread while no request to this object is pending.
    QStringList lines() const { return m_lines; }

    // Batch thread. Replaces the lines and returns true, or writes why the
    // file was refused on the debug output and keeps the lines held so far.
    bool loadFile(const QString &fname);

signals:
    void batchExecNext();
    void batchFinishALine();
    void batchExCmd(const BatchCmd &cmd);

private slots:
    void batchStart();
    void batchStop();
    void batchNext();

public slots:
    void batchLoad(const QString &fname);
    void batchExec();
    void batchCheckEnd();

private:
    void start();
    int findLabel(const QString &label);

    // Batch thread only, but for the atomics.
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_lastOk{true};
    std::atomic<int> m_lineCount{0};
    int m_lineIndex = 0;
    QStringList m_lines;
    // A command has been handed out and batchCheckEnd has not come back yet.
    bool m_inFlight = false;
    // First line of each keyword, built at the first ":goto" after a load.
    QHash<QString, int> m_labels;
    bool m_labelsBuilt = false;
};
