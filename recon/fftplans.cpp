/*
 * Keeps one FFTW plan per precision, kind and length for the whole process. Double and Single map
 * the same calls onto FFTW's double and float interfaces, so PlanCache is written once as a
 * template. Each cached function holds a static cache and takes the shared planner lock before
 * asking it. A plan is built on scratch arrays that are freed right away, and is later run on the
 * callers' own arrays through FFTW's new-array execute functions. Plans live until the caches are
 * destroyed at exit.
 */
#include "recon/fftplans.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
// FFTW's double and single precision interfaces, named alike.
struct Double
{
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    using Real = double;
    static void *malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void free(void *p) { fftw_free(p); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static Plan r2c(int n, Real *in, Complex *out, unsigned f)
    {
        return fftw_plan_dft_r2c_1d(n, in, out, f);
    }
    static Plan c2r(int n, Complex *in, Real *out, unsigned f)
    {
        return fftw_plan_dft_c2r_1d(n, in, out, f);
    }
    static Plan dft(int n, Complex *in, Complex *out, int sign, unsigned f)
    {
        return fftw_plan_dft_1d(n, in, out, sign, f);
    }
};

struct Single
{
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    using Real = float;
    static void *malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void free(void *p) { fftwf_free(p); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static Plan r2c(int n, Real *in, Complex *out, unsigned f)
    {
        return fftwf_plan_dft_r2c_1d(n, in, out, f);
    }
    static Plan c2r(int n, Complex *in, Real *out, unsigned f)
    {
        return fftwf_plan_dft_c2r_1d(n, in, out, f);
    }
    static Plan dft(int n, Complex *in, Complex *out, int sign, unsigned f)
    {
        return fftwf_plan_dft_1d(n, in, out, sign, f);
    }
};

template <class F> class PlanCache
{
public:
    using Plan = typename F::Plan;

    ~PlanCache()
    {
        // Runs at static destruction and destroys each cached plan once.
        for (const auto &entry : m_plans)
            F::destroy(entry.second);
    }

    Plan get(PlanKind kind, int length)
    {
        // Zero or negative lengths return null without touching FFTW or the map.
        if (length < 1)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = std::make_pair(kind, length);
        const auto it = m_plans.find(key);
        // A hit returns the shared plan, which callers must not destroy, since the cache destroys
        // it.
        if (it != m_plans.end())
            return it->second;
        // Complex `length` values hold every layout below. FFTW_ESTIMATE
        // leaves the arrays untouched and looks only at their alignment.
        using Complex = typename F::Complex;
        const size_t bytes = sizeof(Complex) * size_t(length);
        auto *in = static_cast<Complex *>(F::malloc(bytes));
        auto *out = static_cast<Complex *>(F::malloc(bytes));
        Plan plan = nullptr;
        if (in && out) {
            switch (kind) {
            case PlanKind::R2c:
                // in[0] turns the first complex value into the real input pointer; length complex
                // values more than cover the length reals that r2c reads.
                plan = F::r2c(length, in[0], out, FFTW_ESTIMATE);
                break;
            case PlanKind::C2r:
                plan = F::c2r(length, in, out[0], FFTW_ESTIMATE);
                break;
            case PlanKind::DftForward:
                plan = F::dft(length, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
                break;
            case PlanKind::DftBackward:
                plan = F::dft(length, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
                break;
            }
        }
        F::free(in);
        F::free(out);
        // A failed plan is not stored, so the next request for the same key tries again.
        if (plan)
            m_plans.emplace(key, plan);
        return plan;
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<PlanKind, int>, Plan> m_plans;
};

// FFTW's planner is not thread-safe: one lock for both precisions.
std::mutex &plannerLock()
{
    // A function-local static, so the lock exists before either cache first uses it.
    static std::mutex lock;
    return lock;
}
} // namespace

fftw_plan cachedPlan(PlanKind kind, int length)
{
    static PlanCache<Double> cache;
    // Each PlanCache's own mutex covers only its precision; this lock serializes planning across
    // both caches.
    std::lock_guard<std::mutex> lock(plannerLock());
    return cache.get(kind, length);
}

fftwf_plan cachedPlanF(PlanKind kind, int length)
{
    static PlanCache<Single> cache;
    std::lock_guard<std::mutex> lock(plannerLock());
    return cache.get(kind, length);
}
