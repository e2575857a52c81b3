/*
 * Keeps one plan of horizontal-axis slices and hands their sinograms to engine threads, building
 * them a block of neighbouring slices at a time. plan and clear reset the shared state under the
 * mutex and raise a generation counter. take, under the same mutex, moves out a ready sinogram,
 * waits while another thread builds, or builds its slice's block with the lock released. It stores
 * the results only if no plan or clear came in between.
 */
#include "recon/sinogramblocks.h"

#include "imagedata/imgdatas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

void SinogramBlocks::plan(const ImgDatas *set, double cor, const PartialDataSet &partial,
                          std::vector<int> slices, const RingRemoval &ring)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Raising the generation makes a build still running for the old plan drop its results when it
    // relocks in take.
    ++m_generation;
    m_ready.clear();
    m_blocksDone.clear();
    m_blocksBuilt = 0;
    m_place.clear();
    m_slices.clear();
    m_perBlock = 0;
    m_set = set;
    // With no set or no slices m_perBlock stays 0, so every take returns false.
    if (!set || slices.empty())
        return;
    const SinogramGeometry g = sinogramGeometry(cor, lineLength(*set, false));
    if (!g.valid)
        return;
    const SinogramRows rows = sinogramRows(partial, set->count());
    // Absorbance and raw samples, doubles.
    const double perSlice = 16.0 * g.width * std::max(1, rows.count);
    // Each slice costs 16 bytes per sample; a 256 MiB budget with width 1023 and 1800 rows gives
    // 29,462,400 bytes per slice, so 9 slices per block. The clamp keeps at least one slice per
    // block, even when one slice exceeds the budget.
    const double fit = std::floor(double(m_budget) / perSlice);
    m_perBlock = int(std::clamp(fit, 1.0, double(slices.size())));
    m_cor = cor;
    m_partial = partial;
    m_ring = ring;
    m_slices = std::move(slices);
    // emplace keeps the first index of a slice listed twice, so that slice belongs to its first
    // occurrence's block.
    for (size_t i = 0; i < m_slices.size(); ++i)
        m_place.emplace(m_slices[i], i);
}

void SinogramBlocks::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_generation;
    m_ready.clear();
    m_blocksDone.clear();
    m_place.clear();
    m_slices.clear();
    m_perBlock = 0;
    m_set = nullptr;
}

int SinogramBlocks::blockSlices() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_perBlock;
}

int SinogramBlocks::blocksBuilt() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocksBuilt;
}

bool SinogramBlocks::take(int slice, double cor, HSgm &h, int threads,
                          const std::atomic<bool> *cancel, const RingRemoval &ring)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The CoR and strength must match the plan exactly; the negated comparison also refuses a
        // NaN strength.
        if (m_perBlock <= 0 || !m_set || cor != m_cor || ring.method != m_ring.method
            || !(ring.strength == m_ring.strength))
            return false;
        const auto place = m_place.find(slice);
        if (place == m_place.end())
            return false;
        // A taken sinogram is erased, so taking the same slice again finds its block done and
        // returns false.
        if (const auto it = m_ready.find(slice); it != m_ready.end()) {
            h = std::move(it->second);
            m_ready.erase(it);
            return true;
        }
        const int block = int(place->second / size_t(m_perBlock));
        if (m_blocksDone.count(block))
            return false;
        if (m_building) {
            // One block at a time keeps the memory bound; when the one being
            // built is this slice's, it is ready after the wait.
            m_built.wait(lock);
            continue;
        }

        m_building = true;
        const quint64 generation = m_generation;
        const ImgDatas *set = m_set;
        const PartialDataSet partial = m_partial;
        const RingRemoval planned = m_ring;
        const size_t first = size_t(block) * size_t(m_perBlock);
        const size_t last = std::min(m_slices.size(), first + size_t(m_perBlock));
        const std::vector<int> slices(m_slices.begin() + std::ptrdiff_t(first),
                                      m_slices.begin() + std::ptrdiff_t(last));
        lock.unlock();
        std::vector<HSgm> made;
        const bool ok =
            generateSinogramBlock(made, *set, cor, slices, partial, threads, cancel, &planned);
        lock.lock();
        m_building = false;
        // A plan or clear during the build changed the generation, so the results are dropped and
        // nothing is marked done.
        if (generation == m_generation) {
            // A failed or cancelled build still marks its block done, so waiting threads return
            // false instead of building it again.
            m_blocksDone.insert(block);
            m_blocksBuilt += ok ? 1 : 0;
            for (size_t i = 0; ok && i < made.size(); ++i)
                if (made[i].width > 0) // not a slice outside the images
                    m_ready[slices[i]] = std::move(made[i]);
        }
        // Waiters re-run the checks from the top of the loop; so does this thread, which then
        // finds its slice in m_ready.
        m_built.notify_all();
    }
}
