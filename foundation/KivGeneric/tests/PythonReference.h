#pragma once
// Reference values from python3's standard library (zlib, datetime, calendar): the tests
// run a fixed script with python3 and compare with its output. Tests skip when python3
// is not installed.

#include <optional>
#include <string>
#include <vector>

namespace kivtest {

// True when the program is found on the PATH.
bool HaveProgram(const std::string& name);
// Runs the program with the arguments (started directly, no shell); its standard output,
// or nothing when it cannot be started or does not end with status 0.
std::optional<std::string> RunProgram(const std::string& program,
                                      const std::vector<std::string>& args);

// True when a python3 program is found on the PATH.
bool HavePython3();
// Runs python3 -c script with the arguments (started directly, no shell); its standard
// output, or nothing when it cannot be started or does not end with status 0.
std::optional<std::string> RunPython3(const std::string& script,
                                      const std::vector<std::string>& args);

} // namespace kivtest

#define SKIP_WITHOUT_PYTHON3()                                                                     \
    do {                                                                                           \
        if (!::kivtest::HavePython3())                                                             \
            GTEST_SKIP() << "python3 is not installed: no reference";                              \
    } while (0)
