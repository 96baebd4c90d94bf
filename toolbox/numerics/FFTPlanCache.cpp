#include "toolbox/numerics/FFTPlanCache.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace VEXA::QUOR {

namespace {

// Beyond this many plans, plans that no transform object holds any more are dropped, so
// a process that transforms many different lengths does not keep every plan forever.
constexpr size_t kCacheLimit = 64;

struct PlanCache {
    std::mutex planner; // guards FFTW's planner and the map
    std::map<std::pair<int, int>, std::shared_ptr<const CFFTPlan>> plans;
};

// Never destroyed: transform objects with static lifetime may release their plans after
// any ordinary static object has gone.
PlanCache& Cache() {
    static PlanCache* cache = new PlanCache();
    return *cache;
}

} // namespace

CFFTPlan::CFFTPlan(E_Direction direction, int length) : m_direction(direction), m_length(length) {
    // Called with the planner lock held. ESTIMATE does not touch the arrays' contents.
    double* in = AllocateBuffer(length);
    double* out = nullptr;
    try {
        out = AllocateBuffer(length);
    } catch (...) {
        FreeBuffer(in);
        throw;
    }
    m_plan = fftw_plan_r2r_1d(length, in, out, direction == FORWARD ? FFTW_R2HC : FFTW_HC2R,
                              FFTW_ESTIMATE);
    FreeBuffer(in);
    FreeBuffer(out);
    if (!m_plan)
        throw std::bad_alloc();
}

CFFTPlan::~CFFTPlan() {
    std::lock_guard<std::mutex> lock(Cache().planner);
    fftw_destroy_plan(m_plan);
}

void CFFTPlan::Execute(double* in, double* out) const { fftw_execute_r2r(m_plan, in, out); }

std::shared_ptr<const CFFTPlan> CFFTPlan::Get(E_Direction direction, int length) {
    if (length < 1)
        throw std::bad_alloc();
    PlanCache& cache = Cache();
    std::vector<std::shared_ptr<const CFFTPlan>> dropped; // destroyed after unlocking
    std::shared_ptr<const CFFTPlan> plan;
    {
        std::lock_guard<std::mutex> lock(cache.planner);
        auto& slot = cache.plans[{direction, length}];
        if (slot)
            return slot;
        if (cache.plans.size() > kCacheLimit) {
            // Under the lock nobody can take a new reference from the cache, so a count
            // of 1 means no transform object holds the plan.
            for (auto it = cache.plans.begin(); it != cache.plans.end();) {
                if (it->second && it->second.use_count() == 1) {
                    dropped.push_back(std::move(it->second));
                    it = cache.plans.erase(it);
                } else {
                    ++it;
                }
            }
        }
        try {
            plan = std::make_shared<const CFFTPlan>(direction, length);
        } catch (...) {
            cache.plans.erase({direction, length});
            throw;
        }
        cache.plans[{direction, length}] = plan;
    }
    return plan;
}

double* CFFTPlan::AllocateBuffer(int length) {
    void* memory = fftw_malloc(sizeof(double) * static_cast<size_t>(length > 0 ? length : 1));
    if (!memory)
        throw std::bad_alloc();
    return static_cast<double*>(memory);
}

void CFFTPlan::FreeBuffer(double* buffer) {
    if (buffer)
        fftw_free(buffer);
}

int CFFTPlan::CachedPlanCount() {
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    return static_cast<int>(cache.plans.size());
}

} // namespace VEXA::QUOR
