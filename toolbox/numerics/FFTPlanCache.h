#pragma once
// The process-wide cache of real-to-real half-complex FFTW plans, one per direction and
// length. Transform objects are created often (every isotope distribution makes one), so
// a plan is made once per length for the whole process and shared. FFTW's planner is not
// thread-safe, so planning and destroying go through one lock; executing a plan on
// arrays of one's own is thread-safe and needs none.
//
// Plans are made with FFTW_ESTIMATE for out-of-place transforms on arrays allocated by
// AllocateBuffer (FFTW's own allocator, so the alignment matches the planning arrays).
// A plan is not used in place.
//
// Planning, not transforming, is what a process pays for first: the chemical-noise
// filter needs a plan for each of hundreds of segment lengths, and FFTW's planner tries
// every algorithm it has for each. The planner's choices (its wisdom) are therefore kept
// per machine in a store with one record per plan (direction and length): a plan the
// planner's own wisdom lacks is made from its record, and only a plan without a usable
// record is searched, its wisdom then written as a new record. A process imports only the
// records of the lengths it plans, not the wisdom of every length the machine has seen
// (importing costs about 3.5 us a wisdom line). Lengths of the factors 2, 3, 5 and 7 alone
// are planned at once and never stored: the planner's estimate for them is quicker than
// reading a record. A plan made from wisdom is the plan the
// planner chooses itself, so transforms give the same numbers bit for bit; only the search
// is skipped. Each record carries its problem, FFTW's version and the processor's
// features, and a checksum: one that does not match in every respect is not imported but
// searched again and replaced. Records are written under a temporary name and renamed,
// so processes planning at once never leave a cut record. The records of each band of 64
// neighbouring lengths are also copied into a pack (pack-<first length of the band>), so
// that a process planning hundreds of lengths reads a few files; each record in a pack is
// checked as its own file is, and a pack that lacks a record or holds a damaged one is
// written again from the records. The store is the folder
// $KORVANE_FFTW_WISDOM when that is set (empty: no store; plans are searched and nothing
// is written), else fftw-plans-<FFTW version and processor features> in
// ${XDG_CACHE_HOME:-$HOME/.cache}/korvane-lumetrik/. (Builds before the store kept one
// whole-wisdom file, fftw-wisdom-<...>, which this one neither reads nor writes.)

#include <memory>
#include <string>
#include <vector>

struct fftw_plan_s;

namespace VEXA::QUOR {

class CFFTPlan {
public:
    enum E_Direction : int { FORWARD = 0, BACKWARD = 1 };

    CFFTPlan(E_Direction direction, int length);
    CFFTPlan(const CFFTPlan&) = delete;
    CFFTPlan& operator=(const CFFTPlan&) = delete;
    ~CFFTPlan();

    // FORWARD: in holds length real values, out receives the half-complex spectrum
    // (r0, r1, ..., r_{n/2}, i_{(n+1)/2-1}, ..., i1), unnormalised.
    // BACKWARD: the inverse, also unnormalised; in is overwritten.
    void Execute(double* in, double* out) const;

    E_Direction Direction() const { return m_direction; }
    int Length() const { return m_length; }
    // True when neither the planner's wisdom nor the store held this plan and the planner
    // searched for it (never for a length of the factors 2, 3, 5 and 7 alone, which the
    // store does not hold).
    bool Searched() const { return m_searched; }

    // The shared plan of this direction and length; throws std::bad_alloc when FFTW
    // cannot make one. Length must be at least 1.
    static std::shared_ptr<const CFFTPlan> Get(E_Direction direction, int length);
    // Imports the store's records of both directions of those lengths that the cache lacks,
    // in one go, so that a caller about to Get many lengths pays FFTW's check of each import
    // (a digest of all its algorithms, about as dear as planning from wisdom) once, not per
    // length, and reads the records from a few packs of neighbouring lengths, not a file
    // per record. A record that cannot be used is left to Get, which searches that length.
    static void Prepare(std::vector<int> lengths);
    // Buffers for Execute: FFTW's aligned allocator; throws std::bad_alloc.
    static double* AllocateBuffer(int length);
    static void FreeBuffer(double* buffer);
    // Number of plans the cache holds (for the tests of the cache).
    static int CachedPlanCount();
    // Plans of this process the planner searched for, cached or not (for the tests).
    static long SearchedPlanCount();
    // Plans this process made, from wisdom or searched (for the tests: a cached plan is
    // not made again).
    static long MadePlanCount();
    // The most plans the cache held at once since the last reset (for the tests of
    // callers that give plans back as they go).
    static int CachedPlanPeak();
    static void ResetCachedPlanPeak();

    // The wisdom store of this process ("" when there is none).
    static std::string WisdomStore();
    // Drops the planner's wisdom (plans already made stay valid), so that the next plans
    // come from the store or are searched, as in a new process: for the tests comparing
    // searched and remembered plans.
    static void ForgetWisdom();
    // Drops every plan no transform object holds, so that the next transforms plan again.
    static void DropUnheldPlans();
    // Gives back the caller's reference to a plan of the cache and drops the plan from the
    // cache when no one else holds it: for a caller that knows it will not need the length
    // again (a process that annotates once). plan is empty afterwards.
    static void Release(std::shared_ptr<const CFFTPlan>& plan);

private:
    E_Direction m_direction;
    int m_length;
    bool m_searched = false;
    fftw_plan_s* m_plan = nullptr;
};

} // namespace VEXA::QUOR
