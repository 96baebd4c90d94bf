#include "toolbox/numerics/FFTPlanCache.h"

#include <fftw3.h>

#include <list>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace VEXA::QUOR {

namespace {

// Plans nobody holds are kept, most recently used first, so a process that returns to
// lengths it used before (the chemical-noise filter walks hundreds of segment lengths
// along a time-of-flight axis on every spectrum) plans each of them once. Beyond these
// bounds the least recently used plans that no transform object holds are dropped: a
// plan's tables grow with its length, so the summed length bounds their memory.
constexpr size_t kCacheLimit = 2048;
constexpr long long kLengthBudget = 1LL << 22;

using PlanKey = std::pair<int, int>;

struct PlanEntry {
    std::shared_ptr<const CFFTPlan> plan;
    std::list<PlanKey>::iterator use; // position in the recency list
};

struct PlanCache {
    std::mutex planner; // guards FFTW's planner, the map and the recency list
    std::map<PlanKey, PlanEntry> plans;
    std::list<PlanKey> recency; // most recently used first
    long long totalLength = 0;
};

// Never destroyed: transform objects with static lifetime may release their plans after
// any ordinary static object has gone.
PlanCache& Cache() {
    static PlanCache* cache = new PlanCache();
    return *cache;
}

// Called with the lock held. Under the lock nobody can take a new reference from the
// cache, so a count of 1 means no transform object holds the plan; held plans stay.
void Evict(PlanCache& cache, std::vector<std::shared_ptr<const CFFTPlan>>& dropped) {
    auto it = cache.recency.end();
    while (it != cache.recency.begin() &&
           (cache.plans.size() > kCacheLimit || cache.totalLength > kLengthBudget)) {
        --it;
        auto found = cache.plans.find(*it);
        if (found->second.plan.use_count() != 1)
            continue;
        cache.totalLength -= found->first.second;
        dropped.push_back(std::move(found->second.plan));
        cache.plans.erase(found);
        it = cache.recency.erase(it);
    }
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
    std::lock_guard<std::mutex> lock(cache.planner);
    const PlanKey key{direction, length};
    auto found = cache.plans.find(key);
    if (found != cache.plans.end()) {
        cache.recency.splice(cache.recency.begin(), cache.recency, found->second.use);
        return found->second.plan;
    }
    auto plan = std::make_shared<const CFFTPlan>(direction, length);
    cache.recency.push_front(key);
    try {
        cache.plans.emplace(key, PlanEntry{plan, cache.recency.begin()});
    } catch (...) {
        cache.recency.pop_front();
        throw;
    }
    cache.totalLength += length;
    Evict(cache, dropped);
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
