#pragma once
// Status codes of the numerical toolbox. Every operation returns (or writes into an int
// passed by reference) one of these integers; 1 is success, never 0. The blocks belong
// to the components that return them (calibration 100-109, filters 1900-1920, FFT
// 2000-2003, ...); each component documents its own codes beside its operations.

namespace VEXA::QUOR {

class CQUORError {
public:
    typedef int ERRORCODES;
    static constexpr ERRORCODES OK = 1;

    // The toolbox's diagnostic trace. It records nothing in this system; callers still
    // pass their texts so that a trace sink can be put in without touching them.
    static void Log(int level, const char* format, ...);
};

} // namespace VEXA::QUOR
