// A stand-in for the spectrum-interpretation program's automation object, served over
// the object bus under its class: it loads nothing and writes each call it gets, one
// line each, to the file named by MOLBENCH_STANDIN_RECORD:
//   3                        the call before the loads
//   Load1r <path> <state>    Load1r, state "present" or "missing" for the file then
//   2                        the call after the loads
// Started with -Embedding it ends with its last object, or when its bus goes away.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include "app/Quantview/tests/programs/StandinServer.h"
#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Dispatch.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

using namespace platform::com;

namespace {

constexpr CLSID kMolgaugeClass = MakeGuid("31BC9284-4B5D-11D5-A41C-00E0293CC5A7");

void Record(const std::string& line) {
    const char* path = std::getenv("MOLBENCH_STANDIN_RECORD");
    if (!path)
        return;
    if (FILE* out = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), out);
        std::fclose(out);
    }
}

class Molgauge final : public ComObject<DispatchImpl<Molgauge>> {
public:
    static const DispatchTable<Molgauge>& Table() {
        static const DispatchTable<Molgauge> t{
            {1,
             "Load1r",
             MemberKind::Method,
             {{"bstrPath", VT_BSTR}},
             [](Molgauge&, DispArgs& a, Variant& r) {
                 const std::string path = a.Utf8(0);
                 Record("Load1r " + path + (platform::fs::IsFile(path) ? " present" : " missing"));
                 r = Variant(true);
                 return S_OK;
             }},
            {2,
             "EndLoad",
             MemberKind::Method,
             {},
             [](Molgauge&, DispArgs&, Variant& r) {
                 Record("2");
                 r = Variant(true);
                 return S_OK;
             }},
            {3,
             "BeginLoad",
             MemberKind::Method,
             {},
             [](Molgauge&, DispArgs&, Variant& r) {
                 Record("3");
                 r = Variant(true);
                 return S_OK;
             }},
        };
        return t;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto factory = MakeObject<ClassFactory<Molgauge>>();
    return suite::standin::ServeClass(app, kMolgaugeClass, factory.Get());
}
