#include "toolbox/numerics/FFTPlanCache.h"

#include <fftw3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_set>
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

// Where a record's header ends: after its three lines, the third the 16-digit checksum
// (npos when the text has fewer lines).
size_t HeaderEnd(std::string_view text) {
    size_t end = 0;
    for (int line = 0; line < 3; ++line) {
        end = text.find('\n', end);
        if (end == std::string_view::npos)
            return end;
        ++end;
    }
    return end;
}

// The wisdom of a record's text when the record is whole and names this problem on this
// machine.
bool CheckRecord(std::string_view text, CFFTPlan::E_Direction direction, int length,
                 std::string_view& wisdom) {
    if (text.size() > kRecordLimit)
        return false;
    const size_t end = HeaderEnd(text);
    if (end == std::string_view::npos)
        return false;
    const std::string_view body = text.substr(end);
    if (body.empty() || text.substr(0, end) != RecordHeader(direction, length, body))
        return false;
    wisdom = body;
    return true;
}

// The wisdom of a record that checked: what follows its header.
std::string_view RecordWisdom(std::string_view text) {
    const size_t end = HeaderEnd(text);
    return end == std::string_view::npos ? std::string_view() : text.substr(end);
}

// The record's whole text in text and its wisdom in wisdom, when the record checks.
bool ReadRecord(const std::string& store, CFFTPlan::E_Direction direction, int length,
                std::string& text, std::string_view& wisdom) {
    return platform::fs::ReadFile(RecordPath(store, direction, length), text) &&
           CheckRecord(text, direction, length, wisdom);
}

bool ReadRecord(const std::string& store, CFFTPlan::E_Direction direction, int length,
                std::string& wisdom) {
    std::string text;
    std::string_view body;
    if (!ReadRecord(store, direction, length, text, body))
        return false;
    wisdom.assign(body);
    return true;
}

// Written whole under a name of this process's own and then renamed into place, so that a
// process reading at the same time, or another one writing the same file, never sees a cut
// one. False when it could not be written (the plan is simply searched next time).
bool WriteWhole(const std::string& store, const std::string& path, const std::string& text) {
    static std::atomic<unsigned> sequence{0};
    const std::string part = path + "." + std::to_string(static_cast<long>(getpid())) + "." +
                             std::to_string(++sequence) + ".part";
    bool written = platform::fs::WriteFile(part, text);
    if (!written && platform::fs::CreateDirectories(store))
        written = platform::fs::WriteFile(part, text);
    if (!written || !platform::fs::MoveFile(part, path, true)) {
        platform::fs::RemoveFile(part);
        return false;
    }
    return true;
}

bool WriteRecord(const std::string& store, CFFTPlan::E_Direction direction, int length,
                 const std::string& wisdom) {
    return WriteWhole(store, RecordPath(store, direction, length),
                      RecordHeader(direction, length, wisdom) + wisdom);
}

// The records of a band of neighbouring lengths, both directions, are also kept together
// in one pack, so that a process planning hundreds of lengths reads a few files, not one
// per record. A pack only copies records: each of its records is checked as a record file
// is and never imported otherwise, a length it lacks or holds damaged is read from its own
// record, and a pack found wanting is written again from the records that checked. A pack
// is "korvane-fftw-pack 1" and then, per record, "<direction> <length> <bytes>" and the
// record's text.
constexpr int kPackBand = 64;
constexpr const char* kPackMagic = "korvane-fftw-pack 1\n";
constexpr size_t kPackLimit = 2 * kPackBand * kRecordLimit;

using PackRecords = std::map<PlanKey, std::string>; // (direction, length) -> record text

std::string PackPath(const std::string& store, int band) {
    return store + "/pack-" + std::to_string(band * kPackBand);
}

// The records of the band's pack that check; false when the pack is missing, damaged or
// holds a record that does not check (it is then written again).
bool ReadPack(const std::string& store, int band, PackRecords& records) {
    std::string text;
    if (!platform::fs::ReadFile(PackPath(store, band), text) || text.size() > kPackLimit)
        return false;
    const std::string_view magic = kPackMagic;
    if (!std::string_view(text).starts_with(magic))
        return false;
    bool whole = true;
    size_t at = magic.size();
    while (at < text.size()) {
        const size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            return false;
        // "<direction> <length> <bytes>"
        const std::string_view line = std::string_view(text).substr(at, eol - at);
        const std::string_view name = line.substr(0, 4);
        int length = 0;
        size_t bytes = 0;
        const char* last = line.data() + line.size();
        const auto l = line.size() > 5 && line[4] == ' '
                           ? std::from_chars(line.data() + 5, last, length)
                           : std::from_chars_result{line.data(), std::errc::invalid_argument};
        if (l.ec != std::errc() || l.ptr == last || *l.ptr != ' ')
            return false;
        const auto c = std::from_chars(l.ptr + 1, last, bytes);
        if (c.ec != std::errc() || c.ptr != last || bytes > text.size() - eol - 1)
            return false;
        const std::string_view record = std::string_view(text).substr(eol + 1, bytes);
        at = eol + 1 + bytes;
        std::string_view wisdom;
        const auto d = name == "r2hc"   ? CFFTPlan::FORWARD
                       : name == "hc2r" ? CFFTPlan::BACKWARD
                                        : static_cast<CFFTPlan::E_Direction>(-1);
        if (d < 0 || length < 1 || length / kPackBand != band ||
            !CheckRecord(record, d, length, wisdom)) {
            whole = false;
            continue;
        }
        records[PlanKey{d, length}] = record;
    }
    return whole;
}

bool WritePack(const std::string& store, int band, const PackRecords& records) {
    std::string text = kPackMagic;
    for (const auto& [key, record] : records) {
        const auto direction = static_cast<CFFTPlan::E_Direction>(key.first);
        text += std::string(DirectionName(direction)) + " " + std::to_string(key.second) + " " +
                std::to_string(record.size()) + "\n" + record;
    }
    return WriteWhole(store, PackPath(store, band), text);
}

// Lengths whose only prime factors are 2, 3, 5 and 7 are planned from FFTW's estimate in
// well under a millisecond (a quarter of one at the annotation's powers of two, 2.5 ms at
// a million points), less than reading and checking their records costs; a large prime
// factor takes milliseconds to hundreds of them. Only those lengths go through the store.
bool QuickToPlan(int length) {
    if (length < 1)
        return false;
    for (const int factor : {2, 3, 5, 7})
        while (length % factor == 0)
            length /= factor;
    return length == 1;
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
    // A length of small factors is planned at once: not searched, and kept out of the store.
    if (QuickToPlan(length)) {
        m_plan = fftw_plan_r2r_1d(length, in, out, kind, FFTW_ESTIMATE);
        FreeBuffer(in);
        FreeBuffer(out);
        if (!m_plan)
            throw std::bad_alloc();
        ++g_madePlans;
        return;
    }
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

void CFFTPlan::Execute(double* in, double* out) const {
    fftw_execute_r2r(m_plan, in, out);
}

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

void CFFTPlan::Prepare(std::vector<int> lengths) {
    const std::string store = WisdomStore();
    if (store.empty())
        return;
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    lengths.erase(lengths.begin(), std::upper_bound(lengths.begin(), lengths.end(), 0));
    lengths.erase(std::remove_if(lengths.begin(), lengths.end(), QuickToPlan), lengths.end());
    PlanCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.planner);
    // The records' entries under one header: each record is FFTW's "(header\n entries )".
    // Records share the entries of their common sub-problems (a third of the lines at a
    // million points), and each line is imported once: an entry imported again only
    // replaces itself.
    std::string header, entries;
    std::unordered_set<std::string_view> lines; // into the records of packs, kept below
    lines.reserve(4096);
    const auto take = [&](std::string_view wisdom) {
        const size_t open = wisdom.find('\n') + 1, close = wisdom.rfind(')');
        if (open == 0 || close == std::string_view::npos || close < open)
            return;
        if (header.empty())
            header.assign(wisdom.substr(0, open));
        if (wisdom.substr(0, open) != header)
            return;
        for (size_t at = open; at < close;) {
            const size_t eol = wisdom.find('\n', at);
            const size_t end = eol == std::string_view::npos || eol >= close ? close : eol + 1;
            const std::string_view line = wisdom.substr(at, end - at);
            if (lines.insert(line).second)
                entries.append(line);
            at = end;
        }
    };
    std::vector<int> bands; // the packs this import draws on
    std::map<int, PackRecords> packs;
    for (size_t b0 = 0; b0 < lengths.size();) {
        const int band = lengths[b0] / kPackBand;
        size_t b1 = b0;
        while (b1 < lengths.size() && lengths[b1] / kPackBand == band)
            ++b1;
        PackRecords& records = packs[band];
        bool whole = ReadPack(store, band, records);
        for (size_t i = b0; i < b1; ++i)
            for (E_Direction direction : {FORWARD, BACKWARD}) {
                const PlanKey key{direction, lengths[i]};
                if (cache.plans.count(key))
                    continue;
                auto found = records.find(key);
                if (found == records.end()) {
                    std::string text;
                    std::string_view wisdom;
                    if (!ReadRecord(store, direction, lengths[i], text, wisdom))
                        continue;
                    found = records.emplace(key, std::move(text)).first;
                    whole = false;
                }
                take(RecordWisdom(found->second)); // checked when read
            }
        if (!whole && !records.empty())
            WritePack(store, band, records);
        if (!records.empty())
            bands.push_back(band);
        b0 = b1;
    }
    // FFTW takes all of it or nothing; with nothing, Get imports record by record, and the
    // packs read are dropped so that the next process makes them again from the records.
    if (!entries.empty() && fftw_import_wisdom_from_string((header + entries + ")\n").c_str()) == 0)
        for (int band : bands)
            platform::fs::RemoveFile(PackPath(store, band));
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
