#pragma once

#include <QString>
#include <QtGlobal>

// Heap the images of one set may take together: half of the physical
// memory, and no more than half of the address space a process limit
// (ulimit -v) still leaves. Pixels mapped from files live in the page cache
// and do not count; decoded ones do. A file whose claim alone passes it is
// refused before its first frame is read.
qint64 setMemoryBudget();

// Test hook: a fixed budget in bytes (0: computed again); gives the budget
// it replaces.
qint64 overrideSetMemoryBudget(qint64 bytes);

// What one listed image costs beside its pixels: the object, its row
// buffer and its entry in the file list.
inline qint64 imageOverheadBytes(int width)
{
    return 1024 + qint64(width) * 8;
}

// Bytes as whole MiB, rounded up, for messages.
QString mibText(qint64 bytes);
