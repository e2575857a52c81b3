#pragma once

#include <QString>

#include <atomic>

// What went wrong in a session, for the process's exit code and its last
// line: a task run without a window (on a cluster, say) must tell success
// from failure. Counted from any thread (the result saver reports from its
// own, also while the program ends), read once the threads have ended.
class SessionReport
{
public:
    // Each kind is one bit of the exit code, so that several add up.
    enum Failure {
        // A batch file refused, or a batch stopped at an error.
        BatchFailed = 1,
        // A calculation that could not start (no images to reconstruct).
        RunNotStarted = 2,
        // A result file that could not be written.
        ResultNotSaved = 4,
        // A data set of a sequential run that loaded no image.
        SetNotLoaded = 8,
    };

    void add(Failure kind);
    int count(Failure kind) const;
    bool hasFailures() const { return exitCode() != 0; }
    // 0 when nothing failed, else the bits of the kinds that did.
    int exitCode() const;
    // One line naming what failed and the exit code; empty when nothing did.
    QString summary() const;

private:
    std::atomic<int> m_batch{0};
    std::atomic<int> m_runs{0};
    std::atomic<int> m_results{0};
    std::atomic<int> m_sets{0};
};
