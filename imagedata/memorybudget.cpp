/*
 * Computes how many bytes of heap the images of one set may take, from physical memory and the
 * process limits, unless a test has fixed the value. mibText formats byte counts for messages.
 */
#include "imagedata/memorybudget.h"

#include <QFile>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

// Zero means no override, so the budget is computed on every call.
std::atomic<qint64> g_override{0};

// The address space this process holds now (first field of statm, pages).
qint64 addressSpaceInUse()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readLine(128).split(' ');
    // An unreadable file or field gives 0, which leaves the whole address-space limit available to
    // the formula below.
    return fields.isEmpty() ? 0 : fields.first().toLongLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

qint64 setMemoryBudget()
{
    if (const qint64 fixed = g_override.load())
        return fixed;
    const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * qint64(sysconf(_SC_PAGESIZE));
    // If physical memory cannot be read, 1 GiB is assumed. Example: 16 GiB physical gives 8 GiB;
    // an address-space limit of 6 GiB with 2 GiB in use then lowers it to (6 - 2) / 2 = 2 GiB.
    qint64 budget = physical > 0 ? physical / 2 : qint64(1) << 30;
    rlimit lim = {};
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        budget = std::min(budget, (qint64(lim.rlim_cur) - addressSpaceInUse()) / 2);
    if (getrlimit(RLIMIT_DATA, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        budget = std::min(budget, qint64(lim.rlim_cur) / 2);
    // The address-space term goes negative when more is in use than the limit allows; the result
    // is then 0, not negative.
    return std::max<qint64>(budget, 0);
}

qint64 overrideSetMemoryBudget(qint64 bytes)
{
    return g_override.exchange(std::max<qint64>(bytes, 0));
}

QString mibText(qint64 bytes)
{
    // Adding one MiB less one byte before the shift rounds up: 1 byte reads "1 MiB", 0 or a
    // negative count "0 MiB".
    return QStringLiteral("%1 MiB").arg((std::max<qint64>(bytes, 0) + (1 << 20) - 1) >> 20);
}
