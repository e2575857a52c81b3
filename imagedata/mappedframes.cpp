/*
 * Keeps frames of image files memory-mapped under one process-wide bound shared by every FrameMap.
 * A FramePin asks the single MapCache to pin its frame. The cache maps the frame on first use or
 * after it gave way, moves it to the recent end of its list and counts the pin; the pin's
 * destructor lowers the count. Eviction unmaps the least recently pinned frames whose count is
 * zero, so pinned frames can hold the number of maps above the bound. Every FrameMap's mapping
 * fields change only under the cache's one mutex, and a FrameMap's destructor unmaps it and drops
 * it from the list.
 */
#include "imagedata/mappedframes.h"

#include <QDebug>
#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

class MapCache
{
public:
    static MapCache &instance()
    {
        // A function-local static is built once, on first call, and C++ makes that first
        // construction thread-safe, so pins from any thread share this one cache.
        static MapCache cache;
        return cache;
    }

    // Returns the first pixel of the frame, not the start of the map, because the map begins at
    // the page boundary below the frame's offset. With 4096-byte pages and offset 10000, the map
    // starts at 8192 and the result is base + 1808. On failure it returns null without counting a
    // pin, which is why FramePin unpins only when it got data.
    const uchar *pin(const FrameMap &m, QString *why)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m.m_base && !mapFrame(m, why))
            return nullptr;
        // splice relinks the existing node at the end without invalidating the iterator stored in
        // the frame, so m.m_lru stays usable for later erase.
        m_lru.splice(m_lru.end(), m_lru, m.m_lru);
        ++m.m_pins;
        return m.m_base + (m.m_offset - alignedOffset(m.m_offset));
    }

    void unpin(const FrameMap &m)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m.m_pins;
    }

    void forget(const FrameMap &m)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m.m_base)
            unmap(m);
    }

    void releasePages(const FrameMap &m)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Drops this process's page-table hold on the mapping. The map itself stays, and the next
        // read faults the pages back in from the page cache.
        if (m.m_base && madvise(m.m_base, m.m_length, MADV_DONTNEED) != 0)
            qDebug() << "Mapped image pages not released:" << errno;
    }

    int setBound(int frames)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int old = m_bound;
        // A bound below 1 would leave no room for even the frame being read. The old value is
        // returned so a test can restore it.
        m_bound = std::max(1, frames);
        evictDownTo(m_bound);
        return old;
    }

    int mappedCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_lru.size());
    }

private:
    static qint64 alignedOffset(qint64 offset)
    {
        // mmap accepts only page-aligned file offsets. Rounding down, e.g. 10000 to 8192 with
        // 4096-byte pages, gives the offset the map must start at.
        static const qint64 page = std::max(1L, sysconf(_SC_PAGESIZE));
        return offset / page * page;
    }

    void unmap(const FrameMap &m)
    {
        // Erasing the list node here keeps the list free of frames that are no longer mapped; the
        // caller must hold the mutex.
        munmap(m.m_base, m.m_length);
        m.m_base = nullptr;
        m.m_length = 0;
        m_lru.erase(m.m_lru);
    }

    // Least recently pinned first; a frame being read stays.
    void evictDownTo(int frames)
    {
        // The iterator is advanced before unmap erases the current node, so the loop never touches
        // an erased node. Pinned frames are skipped, so the loop can end with more than `frames`
        // entries.
        for (auto it = m_lru.begin(); it != m_lru.end() && int(m_lru.size()) > frames;) {
            const FrameMap *m = *it++;
            if (m->m_pins == 0)
                unmap(*m);
        }
    }

    bool mapFrame(const FrameMap &m, QString *whyOut)
    {
        // Makes room for the map about to be added, so that after it the count is at most the
        // bound when nothing is pinned.
        evictDownTo(m_bound - 1);
        QString why;
        const int fd = ::open(QFile::encodeName(m.m_path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            struct stat st = {};
            const qint64 start = alignedOffset(m.m_offset);
            // Covers the bytes from the aligned start to the frame's end, e.g. 1808 + m_bytes for
            // offset 10000.
            const size_t length = size_t(m.m_offset - start + m.m_bytes);
            void *p = MAP_FAILED;
            // Touching a mapped page past the end of the file kills the
            // process, so a file cut since it was opened is not mapped.
            if (fstat(fd, &st) != 0 || qint64(st.st_size) < m.m_offset + m.m_bytes) {
                why = QStringLiteral("the file is shorter than when it was opened");
            } else {
                p = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, off_t(start));
                // The map table may be full of maps that are not ours.
                if (p == MAP_FAILED && errno == ENOMEM) {
                    // Halving the cache's own maps frees table entries for the retry, whichever
                    // holders filled it.
                    evictDownTo(int(m_lru.size()) / 2);
                    p = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, off_t(start));
                }
                if (p == MAP_FAILED)
                    why = QString::fromLocal8Bit(std::strerror(errno));
            }
            ::close(fd);
            // Reads run in engine threads, where an exception would end the
            // program: a list node that cannot be had fails this map alone.
            if (p != MAP_FAILED) {
                try {
                    // The node is inserted before m_base is set, so a failed insert leaves the
                    // frame marked unmapped, and the map is undone below.
                    m.m_lru = m_lru.insert(m_lru.end(), &m);
                    m.m_base = static_cast<uchar *>(p);
                    m.m_length = length;
                    return true;
                } catch (const std::bad_alloc &) {
                    munmap(p, length);
                    why = QStringLiteral("out of memory");
                }
            }
        }
        // A caller that asks for the reason gets it every time; otherwise the warning is printed
        // only on the first failure of this frame, and later pins fail silently.
        if (whyOut) {
            *whyOut = why;
        } else if (!m.m_failureTold) {
            m.m_failureTold = true;
            qWarning().noquote() << QStringLiteral("Image pixels cannot be mapped (%1); they read "
                                                   "as 0 :")
                                        .arg(why)
                                 << m.m_path;
        }
        return false;
    }

    std::mutex m_mutex;
    std::list<const FrameMap *> m_lru; // the mapped frames, most recently pinned last
    int m_bound = kMaxMappedFrames;
};

FrameMap::FrameMap(const QString &path, qint64 offset, qint64 bytes)
    : m_path(path), m_offset(offset), m_bytes(bytes)
{
}

FrameMap::~FrameMap()
{
    // Unmapping here removes this frame's pointer from the cache list before the object is gone,
    // so eviction never reaches a destroyed frame.
    MapCache::instance().forget(*this);
}

void FrameMap::releasePages() const
{
    MapCache::instance().releasePages(*this);
}

int FrameMap::setBound(int frames)
{
    return MapCache::instance().setBound(frames);
}

int FrameMap::mappedCount()
{
    return MapCache::instance().mappedCount();
}

FramePin::FramePin(const FrameMap &map, QString *why)
    : m_map(map), m_data(MapCache::instance().pin(m_map, why))
{
}

FramePin::~FramePin()
{
    if (m_data)
        MapCache::instance().unpin(m_map);
}
