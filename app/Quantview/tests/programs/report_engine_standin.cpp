// A stand-in for the report engine, served over the object bus under the engine's class:
// it prints nothing and writes each call it gets, one line each, to the file named by
// STANDIN_ENGINE_RECORD:
//   application                                  an application object was made
//   load <layout>|<application name>             LoadLayout
//   print <orientation> <device> <from> <to>     Print (the blocks as parsed)
//   preview <orientation> <device>               Preview
//   blocks-unreadable                            Print or Preview with blocks it cannot parse
// A layout whose path contains "unloadable" is refused by LoadLayout, one containing
// "failing" by Print and Preview (E_FAIL). Started with -Embedding it ends with its
// last object. Its process id goes to the file named by STANDIN_ENGINE_PID.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include "app/Quantview/tests/programs/StandinServer.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Dispatch.h"
#include "platform/combus/Bus.h"
#include "platform/gdi/PrinterSetup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace platform::com;

namespace {

constexpr CLSID kEngineClass = MakeGuid("1586E279-C145-11D4-A0F5-00E0292AF249");

void Record(const std::string& line) {
    const char* path = std::getenv("STANDIN_ENGINE_RECORD");
    if (!path)
        return;
    if (FILE* out = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), out);
        std::fclose(out);
    }
}

std::vector<uint8_t> BytesOf(const VARIANT& value) {
    const VARIANT& v =
        value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
    std::vector<uint8_t> bytes;
    if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray)
        return bytes;
    void* data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(v.parray, &data))) {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes.assign(begin, begin + SafeArrayCount(v.parray));
        SafeArrayUnaccessData(v.parray);
    }
    return bytes;
}

// The blocks as "<orientation> <device>", or empty when one cannot be read.
std::string Printer(const VARIANT& modeValue, const VARIANT& namesValue) {
    const std::vector<uint8_t> mode = BytesOf(modeValue), names = BytesOf(namesValue);
    platform::gdi::DEVMODE m;
    platform::gdi::DEVNAMES n;
    if (mode.empty() || names.empty() ||
        !platform::gdi::ParseDevMode(mode.data(), mode.size(), m) ||
        !platform::gdi::ParseDevNames(names.data(), names.size(), n))
        return {};
    return std::to_string(m.dmOrientation) + " " + n.device;
}

class Report final : public ComObject<DispatchImpl<Report>> {
public:
    explicit Report(std::string layout) : layout_(std::move(layout)) {}
    static const DispatchTable<Report>& Table() {
        static const DispatchTable<Report> t{
            {2,
             "Print",
             MemberKind::Method,
             {{"varAppData", VT_VARIANT},
              {"varDevMode", VT_VARIANT},
              {"varDevNames", VT_VARIANT},
              {"nFrom", VT_I2},
              {"nTo", VT_I2}},
             [](Report& self, DispArgs& a, Variant& r) {
                 const std::string printer = Printer(a[1], a[2]);
                 Record(printer.empty() ? "blocks-unreadable"
                                        : "print " + printer + " " + std::to_string(a.I2(3)) + " " +
                                              std::to_string(a.I2(4)));
                 r = Variant::Error(self.Failing() || printer.empty() ? E_FAIL : S_OK);
                 return S_OK;
             }},
            {3,
             "Preview",
             MemberKind::Method,
             {{"varAppData", VT_VARIANT}, {"varDevMode", VT_VARIANT}, {"varDevNames", VT_VARIANT}},
             [](Report& self, DispArgs& a, Variant& r) {
                 const std::string printer = Printer(a[1], a[2]);
                 Record(printer.empty() ? "blocks-unreadable" : "preview " + printer);
                 r = Variant::Error(self.Failing() || printer.empty() ? E_FAIL : S_OK);
                 return S_OK;
             }},
        };
        return t;
    }

private:
    bool Failing() const { return layout_.find("failing") != std::string::npos; }
    std::string layout_;
};

class Application final : public ComObject<DispatchImpl<Application>> {
public:
    Application() { Record("application"); }
    static const DispatchTable<Application>& Table() {
        static const DispatchTable<Application> t{
            {2,
             "LoadLayout",
             MemberKind::Method,
             {{"szFileName", VT_BSTR},
              {"szApplicationName", VT_BSTR},
              {"pDispatch", VT_BYREF | VT_DISPATCH}},
             [](Application&, DispArgs& a, Variant& r) {
                 const std::string layout = a.Utf8(0);
                 Record("load " + layout + "|" + a.Utf8(1));
                 if (layout.find("unloadable") != std::string::npos) {
                     r = Variant::Error(E_FAIL);
                     return S_OK;
                 }
                 auto report = MakeObject<Report>(layout);
                 IDispatch*& out = *a[2].ppdispVal;
                 if (out)
                     out->Release();
                 out = report.Detach();
                 r = Variant::Error(S_OK);
                 return S_OK;
             }},
        };
        return t;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Its process id for a test that ends it as a crash would.
    if (const char* pidFile = std::getenv("STANDIN_ENGINE_PID"))
        if (FILE* out = std::fopen(pidFile, "wb")) {
            std::fprintf(out, "%d", static_cast<int>(getpid()));
            std::fclose(out);
        }
    auto factory = MakeObject<ClassFactory<Application>>();
    return suite::standin::ServeClass(app, kEngineClass, factory.Get());
}
