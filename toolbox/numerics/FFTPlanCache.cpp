#include "toolbox/numerics/FFTPlanCache.h"

#include <fftw3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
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
    size_t peak = 0; // the most plans held at once since the last reset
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

const std::string& Signature() {
    static const std::string signature = WisdomSignature();
    return signature;
}

// One record per plan: a header naming the problem and the machine, a checksum of the
// wisdom, and the wisdom FFTW exported right after planning just this problem on an empty
// planner (so exactly the entries of this plan's tree). A record is used only when every
// line of its header matches, so a cut, damaged or misplaced file is searched again and
// replaced, never imported.
constexpr const char* kRecordMagic = "korvane-fftw-plan 1";
constexpr size_t kRecordLimit = size_t{64} << 10;

const char* DirectionName(CFFTPlan::E_Direction direction) {
    return direction == CFFTPlan::FORWARD ? "r2hc" : "hc2r";
}

uint64_t Checksum(std::string_view text) { // FNV-1a, 64 bits
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string RecordHeader(CFFTPlan::E_Direction direction, int length, std::string_view wisdom) {
    char sum[17];
    std::snprintf(sum, sizeof sum, "%016llx", static_cast<unsigned long long>(Checksum(wisdom)));
    return std::string(kRecordMagic) + "\n" + DirectionName(direction) + " " +
           std::to_string(length) + " " + Signature() + "\n" + sum + "\n";
}

std::string RecordPath(const std::string& store, CFFTPlan::E_Direction direction, int length) {
    return store + "/" + DirectionName(direction) + "-" + std::to_string(length);
}

// The record's wisdom when the record is whole and names this problem on this machine.
bool ReadRecord(const std::string& store, CFFTPlan::E_Direction direction, int length,
                std::string& wisdom) {
    std::string text;
    if (!platform::fs::ReadFile(RecordPath(store, direction, length), text) ||
        text.size() > kRecordLimit)
        return false;
    // The header's third line is the 16-digit checksum.
    size_t end = 0;
    for (int line = 0; line < 3; ++line) {
        end = text.find('\n', end);
        if (end == std::string::npos)
            return false;
        ++end;
    }
    const std::string_view body = std::string_view(text).substr(end);
    if (body.empty() ||
        std::string_view(text).substr(0, end) != RecordHeader(direction, length, body))
        return false;
    wisdom.assign(body);
    return true;
}

// Written whole under a name of this process's own and then renamed into place, so that a
// process reading at the same time, or another one writing the same record, never sees a
// cut record. False when it could not be written (the plan is simply searched next time).
bool WriteRecord(const std::string& store, CFFTPlan::E_Direction direction, int length,
                 const std::string& wisdom) {
    static std::atomic<unsigned> sequence{0};
    const std::string path = RecordPath(store, direction, length);
    const std::string part = path + "." + std::to_string(static_cast<long>(getpid())) + "." +
                             std::to_string(++sequence) + ".part";
    const std::string text = RecordHeader(direction, length, wisdom) + wisdom;
    bool written = platform::fs::WriteFile(part, text);
    if (!written && platform::fs::CreateDirectories(store))
        written = platform::fs::WriteFile(part, text);
    if (!written || !platform::fs::MoveFile(part, path, true)) {
        platform::fs::RemoveFile(part);
        return false;
    }
    return true;
}

std::string ExportWisdom() {
    char* exported = fftw_export_wisdom_to_string();
    if (!exported)
        return {};
    std::string text = exported;
    std::free(exported);
    return text;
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
    const auto fromWisdom = [&] {
        return fftw_plan_r2r_1d(length, in, out, kind, FFTW_ESTIMATE | FFTW_WISDOM_ONLY);
    };
    // From the wisdom the planner holds, then from this problem's record in the store: the
    // same plan the search would give, without the search.
    const std::string store = WisdomStore();
    std::string wisdom;
    m_plan = fromWisdom();
    if (!m_plan && !store.empty() && ReadRecord(store, direction, length, wisdom) &&
        fftw_import_wisdom_from_string(wisdom.c_str()) != 0)
        m_plan = fromWisdom();
    if (!m_plan) {
        // Searched on an empty planner, so that the wisdom exported afterwards is this
        // plan's alone; plans already made stay valid, and the lengths whose wisdom is
        // dropped here are read from their records again when they are planned.
        if (!store.empty())
            fftw_forget_wisdom();
        m_plan = fftw_plan_r2r_1d(length, in, out, kind, FFTW_ESTIMATE);
        m_searched = m_plan != nullptr;
        if (m_searched) {
            ++g_searchedPlans;
            if (!store.empty())
                if (const std::string learned = ExportWisdom(); !learned.empty())
                    WriteRecord(store, direction, length, learned);
        }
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
    cache.peak = std::max(cache.peak, cache.plans.size());
    Evict(cache, dropped);
    return plan;
}

void CFFTPlan::Prepare(E_Direction direction, std::vector<int> lengths) {
    const std::string store = WisdomStore();
    if (store.empty())
        return;
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    // The records' entries under one header: each record is FFTW's "(header\n entries )".
    std::string header, entries, wisdom;
    for (int length : lengths) {
        if (length < 1 || cache.plans.count(PlanKey{direction, length}) ||
            !ReadRecord(store, direction, length, wisdom))
            continue;
        const size_t open = wisdom.find('\n') + 1, close = wisdom.rfind(')');
        if (open == 0 || close == std::string::npos || close < open)
            continue;
        if (header.empty())
            header.assign(wisdom, 0, open);
        if (wisdom.compare(0, open, header) == 0)
            entries.append(wisdom, open, close - open);
    }
    // FFTW takes all of it or nothing; with nothing, Get imports record by record.
    if (!entries.empty())
        fftw_import_wisdom_from_string((header + entries + ")\n").c_str());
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

std::string CFFTPlan::WisdomStore() {
    if (const char* path = std::getenv("KORVANE_FFTW_WISDOM"))
        return path;
    std::string folder;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        folder = cache;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.cache";
    else
        return {};
    return folder + "/korvane-lumetrik/fftw-plans-" + Signature();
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
