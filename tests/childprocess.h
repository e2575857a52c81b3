#pragma once

// Runs a program as a child and reports how it ended, what it wrote to
// stderr and its peak resident memory, which QProcess does not tell.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

struct ChildResult
{
    bool started = false;
    bool timedOut = false;
    bool exited = false; // normal exit; otherwise killed by `signal`
    int exitCode = -1;
    int signal = 0;
    // Peak resident memory of the program, sampled while it runs (the
    // kernel's own figure for a child also counts its parent's before exec).
    long maxRssKiB = 0;
    QByteArray output; // stdout and stderr together
};

// The resident-memory high-water mark of a running process, 0 when gone.
inline long peakRssKiB(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Sends `signalAfter` (when not 0) once `signalAfterMs` have passed; kills
// the child when it runs longer than timeoutMs.
inline ChildResult runChild(const QString &program, const QStringList &args,
                            const QProcessEnvironment &env, const QString &workDir, int timeoutMs,
                            int signalAfter = 0, int signalAfterMs = 0)
{
    ChildResult r;
    QTemporaryFile out;
    if (!out.open())
        return r;
    std::vector<QByteArray> argBytes{program.toLocal8Bit()};
    for (const QString &a : args)
        argBytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envBytes;
    for (const QString &e : env.toStringList())
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const QByteArray dir = QFile::encodeName(workDir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's own directory: the test's is left alone.
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 1);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), 2);
    pid_t pid = 0;
    r.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!r.started)
        return r;

    QElapsedTimer clock;
    clock.start();
    bool signalled = false;
    int status = 0;
    rusage usage{};
    while (true) {
        r.maxRssKiB = std::max(r.maxRssKiB, peakRssKiB(pid));
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return r;
        if (signalAfter && !signalled && clock.elapsed() >= signalAfterMs) {
            ::kill(pid, signalAfter);
            signalled = true;
        }
        if (clock.elapsed() > timeoutMs) {
            r.timedOut = true;
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            break;
        }
        QThread::msleep(5);
    }
    r.exited = WIFEXITED(status);
    r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    out.seek(0);
    r.output = out.readAll();
    return r;
}

// Sanitizers change the memory a program takes beyond comparison.
constexpr bool kMemoryComparable =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    false;
#else
    true;
#endif
