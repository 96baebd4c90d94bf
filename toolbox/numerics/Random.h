#pragma once
// The toolbox's uniform random generator: the classic linear congruential sequence
// state <- (1103515245*state + 12345) mod 2^31, so a given seed always gives the same
// numbers on every machine (tests and synthetic spectra rely on that).

#include <cstdint>

namespace VEXA::QUOR {

class CRandom {
public:
    CRandom() = default;
    explicit CRandom(unsigned seed) : m_state(static_cast<uint32_t>(seed)) {}

    void Seed(unsigned seed) { m_state = static_cast<uint32_t>(seed); }
    // Uniform in [0, 1).
    double Rand() {
        m_state = (12345u - 1043968403u * m_state) & 0x7fffffffu;
        return m_state * 4.656612873077393e-10;
    }

private:
    uint32_t m_state = 0;
};

} // namespace VEXA::QUOR
