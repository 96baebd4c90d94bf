#pragma once
// The report framework's tests: a temporary registry with the test component server's
// classes registered, the components and the servers; the server's record of what its
// components were sent.

#include "platform/com/Activation.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace report_test {

// The test server's class identifiers: components 1-5, servers from 0x10.
constexpr platform::com::CLSID Id(int n) {
    platform::com::CLSID c = platform::com::MakeGuid("7E57C0DE-0000-4000-8000-000000000000");
    c.Data4[7] = static_cast<uint8_t>(n);
    return c;
}

inline void Register(int n, const std::string& progId) {
    platform::com::ClassRegistration r;
    r.clsid = Id(n);
    r.progId = progId;
    r.description = progId.empty() ? "report test class" : progId;
    r.inprocServer32 = REPORT_TEST_COMPONENTS;
    r.threadingModel = "Apartment";
    ASSERT_EQ(platform::com::RegisterClassEntries(r), platform::com::S_OK);
}

// What the test server's components recorded since the last call, one call a line.
inline std::string TakeServerLog() {
    void* module = dlopen(REPORT_TEST_COMPONENTS, RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return "(server not loaded)";
    auto log = reinterpret_cast<const char* (*)()>(dlsym(module, "ReportTestLog"));
    auto clear = reinterpret_cast<void (*)()>(dlsym(module, "ReportTestClearLog"));
    std::string text = log ? log() : "";
    if (clear)
        clear();
    dlclose(module);
    return text;
}

// How many toolbar strips the test server handed out that are not deleted yet; -1 when
// the server is not loaded.
inline int LiveToolbarBitmaps() {
    void* module = dlopen(REPORT_TEST_COMPONENTS, RTLD_NOW | RTLD_NOLOAD);
    if (!module)
        return -1;
    auto live = reinterpret_cast<int (*)()>(dlsym(module, "ReportTestLiveBitmaps"));
    const int count = live ? live() : -1;
    dlclose(module);
    return count;
}

// The colour (COLORREF) of the square in the test server's toolbar image i; the server
// is loaded for it if need be and stays loaded.
inline uint32_t ToolbarImageColour(int i) {
    void* module = dlopen(REPORT_TEST_COMPONENTS, RTLD_NOW);
    if (!module)
        return 0xFFFFFFFF;
    auto colour = reinterpret_cast<uint32_t (*)(int)>(dlsym(module, "ReportTestImageColour"));
    return colour ? colour(i) : 0xFFFFFFFF;
}

// Reshapes what the test server's components deliver (keys at the top of its source);
// Reset returns to the defaults. The server is loaded for it if need be and stays loaded.
inline void Shape(const char* key, int value) {
    void* module = dlopen(REPORT_TEST_COMPONENTS, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    auto set = reinterpret_cast<void (*)(const char*, int)>(dlsym(module, "ReportTestSet"));
    ASSERT_NE(set, nullptr);
    set(key, value);
}
inline void ResetShapes() {
    void* module = dlopen(REPORT_TEST_COMPONENTS, RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    auto reset = reinterpret_cast<void (*)()>(dlsym(module, "ReportTestReset"));
    ASSERT_NE(reset, nullptr);
    reset();
}

} // namespace report_test

class ReportTestRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        using report_test::Register;
        Register(1, "ReportTest.Graphic");
        Register(2, "ReportTest.Table");
        Register(3, "ReportTest.MultiLine");
        Register(4, "ReportTest.Single");
        Register(5, "ReportTest.Iterator");
        Register(0x10, "ReportTest.Nine");
        Register(0x11, ""); // named by its CLSID only
        Register(0x12, "ReportTest.Twin");
        Register(0x13, "ReportTest.BadThird");
        Register(0x14, "ReportTest.FailCount");
        Register(0x15, "ReportTest.FailComponent");
        Register(0x16, "ReportTest.FailToolbar");
        Register(0x17, "ReportTest.FailMenuCount");
        Register(0x18, "ReportTest.FailMenuEntry");
        platform::ui::Headless::Clear();
        report_test::TakeServerLog();
    }
    void TearDown() override { platform::ui::Headless::Clear(); }

    suite::test::TempDir dir_;
    suite::test::ScopedEnv env_{"KORVANE_REGISTRY_DIR", dir_.path()};
};
