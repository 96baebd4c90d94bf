#pragma once
// Acquisition folders made by code for the tests: a parameter definition file, and
// experiment folders with their intensity files, parameter files and peak lists.

#include "analysis/objects/PELTException.h"
#include "dataaccess/SORVGeneric/AttribMap.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace peltsorv::test {

using Records = std::vector<std::pair<std::string, std::string>>;

// A definition with the parameters the tests use, in the common and MS collections.
extern const char* const kDefinition;

std::string Win(const std::string& native);
std::string Ints(const std::vector<int32_t>& values);
// "##$NAME= value" records of a parameter file.
std::string ParameterFile(const Records& records);

// The TOF constants every experiment carries unless a test says otherwise.
inline constexpr double kDelay = 5000.0, kTimeBase = 0.5, kML2 = 12.5, kML1 = 1108033.24,
                        kML3 = 0.3;

class Folder {
public:
    Folder();
    std::string Root() const { return Win(dir.path()); }
    std::string Definition() const { return Root() + "\\definition.xml"; }
    void Write(const std::string& relative, const std::string& bytes) const;
    // relative\fid, acqus, sptype "tof", pdata\1\1r and procs. Empty processed
    // intensities mean the raw ones.
    void Experiment(const std::string& relative, const std::vector<int32_t>& raw,
                    std::vector<int32_t> processed = {}, const Records& acqu = {},
                    const Records& proc = {}) const;
    // pdata\1\PEAKLIST.XML of the experiment folder.
    void PeakList(const std::string& relative,
                  const std::vector<VEXA::SORV::CAttribMap<double>>& peaks,
                  const std::string& creator = "finder", int summed = 3) const;

    suite::test::TempDir dir;
};

// Runs the call and answers the code of the object model's exception it throws (0 for
// none); the exception is deleted.
template <class Call> uint32_t CodeOf(Call&& call, std::string* firstInsert = nullptr) {
    try {
        call();
    } catch (VEXA::PELT::CPELTException* e) {
        const uint32_t code = static_cast<uint32_t>(e->GetCode());
        if (firstInsert)
            *firstInsert = e->GetInserts()[0];
        e->Delete();
        return code;
    }
    return 0;
}

} // namespace peltsorv::test
