#include "toolbox/numerics/FFTPlanCache.h"

#include <fftw3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/fs/FileSystem.h"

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
    size_t peak = 0;           // the most plans held at once since the last reset
    bool wisdomLoaded = false; // the first Get imports the wisdom file
    bool saveAtExit = false;   // a plan was searched, so the process merges its wisdom when it ends
};

// Plans the planner had to search for (no wisdom held them); atomic because plans may also
// be made outside the cache's lock.
std::atomic<long> g_searchedPlans{0};
std::atomic<long> g_madePlans{0};

// Never destroyed: transform objects with static lifetime may release their plans after
// any ordinary static object has gone.
PlanCache& Cache() {
    static PlanCache* cache = new PlanCache();
    return *cache;
}

// Called with the lock held. Under the lock nobody can take a new reference from the
// cache, so a count of 1 means no transform object holds the plan; held plans stay.
void Evict(PlanCache& cache, std::vector<std::shared_ptr<const CFFTPlan>>& dropped,
           bool all = false) {
    auto it = cache.recency.end();
    while (it != cache.recency.begin() &&
           (all || cache.plans.size() > kCacheLimit || cache.totalLength > kLengthBudget)) {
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

constexpr size_t kWisdomLimit = size_t{4} << 20;

// What the planner's choices depend on besides the problem: FFTW's version and build
// (its SIMD kinds) and the kinds of SIMD this processor has.
std::string WisdomSignature() {
    std::string signature = fftw_version;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const std::pair<const char*, bool> features[] = {
        {"sse2", __builtin_cpu_supports("sse2")},       {"avx", __builtin_cpu_supports("avx")},
        {"avx2", __builtin_cpu_supports("avx2")},       {"fma", __builtin_cpu_supports("fma")},
        {"avx512f", __builtin_cpu_supports("avx512f")},
    };
    signature += "-cpu";
    for (const auto& [name, present] : features)
        if (present)
            (signature += '-') += name;
#endif
    for (char& c : signature)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            c = '_';
    return signature;
}

// Called with the lock held.
bool ImportWisdomFile(const std::string& path) {
    std::string text;
    if (path.empty() || !platform::fs::ReadFile(path, text) || text.empty() ||
        text.size() > kWisdomLimit)
        return false;
    return fftw_import_wisdom_from_string(text.c_str()) != 0;
}

void SaveWisdomAtExit() {
    CFFTPlan::SaveWisdom();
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
    const fftw_r2r_kind kind = direction == FORWARD ? FFTW_R2HC : FFTW_HC2R;
    // From wisdom first: the same plan the search would give, and it tells whether this
    // process learns anything the wisdom file lacks (only then is the file written again).
    m_plan = fftw_plan_r2r_1d(length, in, out, kind, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
    if (!m_plan) {
        m_plan = fftw_plan_r2r_1d(length, in, out, kind, FFTW_ESTIMATE);
        m_searched = m_plan != nullptr;
        if (m_searched)
            ++g_searchedPlans;
    }
    FreeBuffer(in);
    FreeBuffer(out);
    if (!m_plan)
        throw std::bad_alloc();
    ++g_madePlans;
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
    if (!cache.wisdomLoaded) {
        cache.wisdomLoaded = true;
        ImportWisdomFile(WisdomPath());
    }
    const PlanKey key{direction, length};
    auto found = cache.plans.find(key);
    if (found != cache.plans.end()) {
        cache.recency.splice(cache.recency.begin(), cache.recency, found->second.use);
        return found->second.plan;
    }
    auto plan = std::make_shared<const CFFTPlan>(direction, length);
    if (!cache.saveAtExit && plan->Searched()) {
        cache.saveAtExit = true;
        std::atexit(SaveWisdomAtExit);
    }
    cache.recency.push_front(key);
    try {
        cache.plans.emplace(key, PlanEntry{plan, cache.recency.begin()});
    } catch (...) {
        cache.recency.pop_front();
        throw;
    }
    cache.totalLength += length;
    cache.peak = std::max(cache.peak, cache.plans.size());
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

long CFFTPlan::SearchedPlanCount() {
    return g_searchedPlans;
}

long CFFTPlan::MadePlanCount() {
    return g_madePlans;
}

int CFFTPlan::CachedPlanPeak() {
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    return static_cast<int>(cache.peak);
}

void CFFTPlan::ResetCachedPlanPeak() {
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    cache.peak = cache.plans.size();
}

int CFFTPlan::CachedPlanCount() {
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    return static_cast<int>(cache.plans.size());
}

std::string CFFTPlan::WisdomPath() {
    if (const char* path = std::getenv("KORVANE_FFTW_WISDOM"))
        return path;
    std::string folder;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        folder = cache;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.cache";
    else
        return {};
    return folder + "/korvane-lumetrik/fftw-wisdom-" + WisdomSignature();
}

bool CFFTPlan::LoadWisdom() {
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    cache.wisdomLoaded = true;
    return ImportWisdomFile(WisdomPath());
}

bool CFFTPlan::SaveWisdom() {
    const std::string path = WisdomPath();
    if (path.empty())
        return false;
    PlanCache& cache = Cache();
    std::string text;
    {
        const auto exportText = [](std::string& into) {
            char* exported = fftw_export_wisdom_to_string();
            if (!exported)
                return false;
            into = exported;
            std::free(exported);
            return true;
        };
        std::lock_guard<std::mutex> lock(cache.planner);
        if (!exportText(text))
            return false;
        // What processes that ended meanwhile added, unless the whole grows past the bound.
        std::string merged;
        if (ImportWisdomFile(path) && exportText(merged) && merged.size() <= kWisdomLimit)
            text.swap(merged);
    }
    if (text.size() > kWisdomLimit) {
        // Even this process's own has grown past the bound: the next process starts afresh.
        platform::fs::RemoveFile(path);
        return false;
    }
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 &&
        !platform::fs::CreateDirectories(path.substr(0, slash)))
        return false;
    const std::string part = path + "." + std::to_string(static_cast<long>(getpid())) + ".part";
    if (!platform::fs::WriteFile(part, text) || !platform::fs::MoveFile(part, path, true)) {
        platform::fs::RemoveFile(part);
        return false;
    }
    return true;
}

void CFFTPlan::DropUnheldPlans() {
    PlanCache& cache = Cache();
    std::vector<std::shared_ptr<const CFFTPlan>> dropped; // destroyed after unlocking
    std::lock_guard<std::mutex> lock(cache.planner);
    Evict(cache, dropped, true);
}

void CFFTPlan::Release(std::shared_ptr<const CFFTPlan>& plan) {
    // Both references are destroyed after unlocking: the last one destroys the plan,
    // which takes the lock itself.
    const std::shared_ptr<const CFFTPlan> given = std::move(plan);
    if (!given)
        return;
    PlanCache& cache = Cache();
    std::shared_ptr<const CFFTPlan> dropped;
    std::lock_guard<std::mutex> lock(cache.planner);
    // Under the lock nobody takes a new reference: the cache's and the caller's are the
    // only ones when the count is 2.
    auto found = cache.plans.find(PlanKey{given->Direction(), given->Length()});
    if (found == cache.plans.end() || found->second.plan != given || given.use_count() != 2)
        return;
    cache.totalLength -= found->first.second;
    cache.recency.erase(found->second.use);
    dropped = std::move(found->second.plan);
    cache.plans.erase(found);
}

void CFFTPlan::ForgetWisdom() {
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    fftw_forget_wisdom();
}

} // namespace VEXA::QUOR
