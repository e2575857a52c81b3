#include "recon/fftplans.h"

#include <map>
#include <mutex>
#include <utility>

namespace {
class PlanCache
{
public:
    ~PlanCache()
    {
        for (const auto &entry : m_plans)
            fftw_destroy_plan(entry.second);
    }

    fftw_plan get(PlanKind kind, int length)
    {
        if (length < 1)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto key = std::make_pair(kind, length);
        const auto it = m_plans.find(key);
        if (it != m_plans.end())
            return it->second;
        // Complex `length` values hold every layout below. FFTW_ESTIMATE
        // leaves the arrays untouched and looks only at their alignment.
        const size_t bytes = sizeof(fftw_complex) * size_t(length);
        auto *in = static_cast<fftw_complex *>(fftw_malloc(bytes));
        auto *out = static_cast<fftw_complex *>(fftw_malloc(bytes));
        fftw_plan plan = nullptr;
        if (in && out) {
            switch (kind) {
            case PlanKind::R2c:
                plan = fftw_plan_dft_r2c_1d(length, in[0], out, FFTW_ESTIMATE);
                break;
            case PlanKind::C2r:
                plan = fftw_plan_dft_c2r_1d(length, in, out[0], FFTW_ESTIMATE);
                break;
            case PlanKind::DftForward:
                plan = fftw_plan_dft_1d(length, in, out, FFTW_FORWARD, FFTW_ESTIMATE);
                break;
            case PlanKind::DftBackward:
                plan = fftw_plan_dft_1d(length, in, out, FFTW_BACKWARD, FFTW_ESTIMATE);
                break;
            }
        }
        fftw_free(in);
        fftw_free(out);
        if (plan)
            m_plans.emplace(key, plan);
        return plan;
    }

private:
    std::mutex m_mutex;
    std::map<std::pair<PlanKind, int>, fftw_plan> m_plans;
};

PlanCache &planCache()
{
    static PlanCache cache;
    return cache;
}
} // namespace

fftw_plan cachedPlan(PlanKind kind, int length)
{
    return planCache().get(kind, length);
}
