#pragma once

#include <QString>
#include <QtGlobal>

#include <list>

// Frames memory-mapped at once over the whole process. Every map is one
// entry of the kernel's per-process table (vm.max_map_count, 65 530 by
// default), which malloc, thread stacks and libraries draw on as well:
// once it is full every allocation fails. A quarter of the table leaves
// them room and still keeps a series of 16 384 images mapped for good; a
// larger one is mapped on demand, the least recently read frames giving
// way.
constexpr int kMaxMappedFrames = 16384;

// A frame's pixels in a file, mapped while in use or recently used: the
// first read after it gave way maps it again. Made and destroyed in the
// thread that owns the image, while no other thread reads it; pinned from
// any thread.
class FrameMap
{
public:
    FrameMap(const QString &path, qint64 offset, qint64 bytes);
    ~FrameMap();
    FrameMap(const FrameMap &) = delete;
    FrameMap &operator=(const FrameMap &) = delete;

    qint64 bytes() const { return m_bytes; }
    // Gives back this process's hold on the mapped pages; they stay in the
    // page cache.
    void releasePages() const;

    // Test hooks: the bound in force (kMaxMappedFrames unless changed) and
    // the frames mapped now.
    static int setBound(int frames);
    static int mappedCount();

private:
    friend class FramePin;
    friend class MapCache;

    const QString m_path;
    const qint64 m_offset;
    const qint64 m_bytes;
    // Guarded by the cache's mutex; readers of a const image pin it.
    mutable uchar *m_base = nullptr;
    mutable size_t m_length = 0;
    mutable int m_pins = 0;
    mutable bool m_failureTold = false;
    mutable std::list<const FrameMap *>::iterator m_lru;
};

// Keeps a frame mapped for as long as it lives, so no other thread unmaps
// it mid-read. data() is null when the frame cannot be mapped: the reason
// goes to `why` when given, else to a warning, once per frame.
class FramePin
{
public:
    explicit FramePin(const FrameMap &map, QString *why = nullptr);
    ~FramePin();
    FramePin(const FramePin &) = delete;
    FramePin &operator=(const FramePin &) = delete;

    const uchar *data() const { return m_data; }

private:
    const FrameMap &m_map;
    const uchar *m_data = nullptr;
};
