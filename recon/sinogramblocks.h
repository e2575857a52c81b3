#pragma once

#include "recon/hsgm.h"
#include "recon/ringremoval.h"
#include "recon/sinogramgen.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class ImgDatas;

// The sinograms of a slice range with a horizontal rotation axis, made a
// block of neighbouring slices at a time (generateSinogramBlock) and handed
// to the engines one slice each: a column of every projection costs about
// as much as the whole block's stretch of columns, so each image is read
// once per block instead of once per slice.
//
// Memory: a block holds as many slices as fit the budget (at least one),
// only one block is built at a time, and a slice leaves the store when an
// engine takes it; the pass releases the images' mapped pages as it goes.
// So a run holds about the budget plus the sinograms the engines are on.
//
// The owner plans and clears in its thread while no engine is inside take;
// engines call take from their threads, and the first one to need a block
// builds it while the others that need it wait.
class SinogramBlocks
{
public:
    static constexpr qint64 kDefaultBudget = qint64(256) << 20;

    // Owner, while no run is active.
    void setBudget(qint64 bytes) { m_budget = bytes; }
    qint64 budget() const { return m_budget; }

    // Owner, at the start of a range: `slices` in the order they are handed
    // out, all with the CoR `cor` and the ring removal `ring`. A CoR that
    // gives no rows plans nothing. The set must stay unchanged until clear.
    void plan(const ImgDatas *set, double cor, const PartialDataSet &partial,
              std::vector<int> slices, const RingRemoval &ring = {});
    // Owner: forgets the plan and frees the sinograms not taken.
    void clear();

    // Slices per block of the current plan, 0 without one.
    int blockSlices() const;
    // Blocks of the last plan built whole (a cancelled one does not count);
    // kept after clear, for a look at a finished run.
    int blocksBuilt() const;

    // Engine threads: moves the sinogram of `slice` into h, building its
    // block first when needed with up to `threads` threads. False, h
    // unchanged, when the slice is not planned with this CoR and ring
    // removal, was already taken, lies outside the images, or its block was
    // cancelled: the caller then makes the sinogram itself.
    bool take(int slice, double cor, HSgm &h, int threads, const std::atomic<bool> *cancel,
              const RingRemoval &ring = {});

private:
    qint64 m_budget = kDefaultBudget;

    mutable std::mutex m_mutex;
    std::condition_variable m_built;
    // Guarded by m_mutex.
    const ImgDatas *m_set = nullptr;
    double m_cor = 0;
    PartialDataSet m_partial;
    RingRemoval m_ring;
    std::vector<int> m_slices;
    std::map<int, size_t> m_place; // slice -> index in m_slices
    int m_perBlock = 0;
    std::set<int> m_blocksDone; // built or given up, of this plan
    int m_blocksBuilt = 0;
    std::map<int, HSgm> m_ready; // built and not yet taken
    bool m_building = false;
    quint64 m_generation = 0; // a build of an older plan is dropped
};
