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

#include <memory>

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

    // The shared plan of this direction and length; throws std::bad_alloc when FFTW
    // cannot make one. Length must be at least 1.
    static std::shared_ptr<const CFFTPlan> Get(E_Direction direction, int length);
    // Buffers for Execute: FFTW's aligned allocator; throws std::bad_alloc.
    static double* AllocateBuffer(int length);
    static void FreeBuffer(double* buffer);
    // Number of plans the cache holds (for the tests of the cache).
    static int CachedPlanCount();

private:
    E_Direction m_direction;
    int m_length;
    fftw_plan_s* m_plan = nullptr;
};

} // namespace VEXA::QUOR
