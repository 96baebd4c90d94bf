// A client of the report engine for the tests: creates its classes by ProgID over the
// object bus and calls them by DISPID. Commands, run in order:
//   app                          creates "Vexa.Renderwell.Application"; "app=<hr>"
//   newdoc                       creates "Vexa.Renderwell.Document"; "newdoc=<hr> doc=<k>"
//   load <file> <application>    LoadLayout; "load=<scode> doc=<k>" (k: the index of the
//                                document among those held, the same index for the same
//                                object; -1 for none)
//   lasterror                    the application's text: "lasterror=<text>"
//   doclasterror <k>             the document's text: "doclasterror=<text>"
//   test <k>                     "test=<scode>"
//   preview <k> <printer>        "preview=<scode>"; printer: none, a4, landscape, short,
//                                names-short, two-dim, text
//   print <k> <pdf file>         prints to a PDF file; "print=<scode>"
//   release <k>                  lets the document go
//   releaseapp                   lets the application object go
//   server                       "server=<process id of the engine>"
//   waitfile <path>              waits (bounded) until the file exists
//   say <word>                   prints the word
// Texts are shown with CR and LF as \r and \n.

#include "platform/com/Activation.h"
#include "platform/com/Apartment.h"
#include "platform/com/Dispatch.h"
#include "platform/combus/Bus.h"
#include "platform/gdi/PrinterSetup.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <QDBusReply>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform::com;

namespace {

const CLSID kApplication = MakeGuid("1586E279-C145-11D4-A0F5-00E0292AF249");

std::string Visible(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Hex(HRESULT hr) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", static_cast<uint32_t>(hr));
    return b;
}

// An SCODE result as the engine answers it (VT_ERROR), or the call's own failure.
std::string ScodeOf(HRESULT call, const Variant& result) {
    if (FAILED(call))
        return "call-failed-" + Hex(call);
    return Hex(result.vt == VT_ERROR || result.vt == VT_I4 ? result.scode : E_UNEXPECTED);
}

Variant Bytes(const std::vector<uint8_t>& bytes) {
    Variant v;
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<uint32_t>(bytes.size()));
    void* data = nullptr;
    SafeArrayAccessData(v.parray, &data);
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(v.parray);
    return v;
}

// The printer blocks of a kind, DEVMODE first.
std::pair<Variant, Variant> Printer(const std::string& kind, const std::string& pdf = {}) {
    using namespace platform::gdi;
    DEVMODE mode;
    mode.dmDeviceName = "PDF";
    DEVNAMES names;
    names.driver = "PDF";
    names.device = "PDF";
    names.output = pdf;
    if (kind == "none")
        return {Variant(), Variant()};
    if (kind == "landscape")
        mode.dmOrientation = DMORIENT_LANDSCAPE;
    std::vector<uint8_t> m = EncodeDevMode(mode), n = EncodeDevNames(names);
    if (kind == "short")
        m.resize(40);
    if (kind == "names-short")
        n.resize(6);
    if (kind == "text")
        return {Variant("not a printer"), Bytes(n)};
    if (kind == "two-dim") {
        Variant v;
        v.vt = VT_ARRAY | VT_UI1;
        SAFEARRAYBOUND b[2] = {{2, 0}, {static_cast<uint32_t>(m.size() / 2), 0}};
        v.parray = SafeArrayCreate(VT_UI1, 2, b);
        return {std::move(v), Bytes(n)};
    }
    return {Bytes(m), Bytes(n)};
}

std::string TextOut(IDispatch* object, DISPID id) {
    BSTR text = nullptr;
    Variant ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &text;
    Variant result;
    const HRESULT hr = DispInvoke(object, id, DISPATCH_METHOD, {&ref, 1}, &result);
    std::string s = FAILED(hr) ? "call-failed-" + Hex(hr) : BstrToUtf8(text);
    SysFreeString(text);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    CoInitialize();
    if (FAILED(platform::combus::Initialize())) {
        std::puts("no-bus");
        return 2;
    }
    ComPtr<IDispatch> application;
    std::vector<ComPtr<IDispatch>> documents;
    auto hold = [&](IDispatch* d) -> int {
        if (!d)
            return -1;
        ComPtr<IUnknown> identity;
        d->QueryInterface(IID_IUnknown, identity.PutVoid());
        for (size_t i = 0; i < documents.size(); ++i) {
            ComPtr<IUnknown> other;
            if (documents[i])
                documents[i]->QueryInterface(IID_IUnknown, other.PutVoid());
            if (other && other.Get() == identity.Get())
                return static_cast<int>(i);
        }
        documents.emplace_back(d);
        return static_cast<int>(documents.size() - 1);
    };
    auto doc = [&](const char* index) -> IDispatch* {
        const size_t k = static_cast<size_t>(std::atoi(index));
        return k < documents.size() ? documents[k].Get() : nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string c = argv[i];
        auto arg = [&](int n) { return i + n < argc ? argv[i + n] : ""; };
        if (c == "app") {
            CLSID clsid{};
            HRESULT hr = CLSIDFromProgID("Vexa.Renderwell.Application", &clsid);
            if (SUCCEEDED(hr))
                hr = CoCreateInstance(clsid, CLSCTX_LOCAL_SERVER, application);
            std::printf("app=%s\n", Hex(hr).c_str());
        } else if (c == "newdoc") {
            CLSID clsid{};
            ComPtr<IDispatch> d;
            HRESULT hr = CLSIDFromProgID("Vexa.Renderwell.Document", &clsid);
            if (SUCCEEDED(hr))
                hr = CoCreateInstance(clsid, CLSCTX_LOCAL_SERVER, d);
            std::printf("newdoc=%s doc=%d\n", Hex(hr).c_str(), hold(d.Get()));
        } else if (c == "load") {
            IDispatch* out = nullptr;
            Variant ref;
            ref.vt = VT_BYREF | VT_DISPATCH;
            ref.ppdispVal = &out;
            const Variant args[] = {Variant(arg(1)), Variant(arg(2)), ref};
            Variant result;
            const HRESULT hr =
                DispInvoke(application.Get(), 2, DISPATCH_METHOD, {args, 3}, &result);
            const int k = hold(out);
            if (out)
                out->Release();
            std::printf("load=%s doc=%d\n", ScodeOf(hr, result).c_str(), k);
            i += 2;
        } else if (c == "lasterror") {
            std::printf("lasterror=%s\n", Visible(TextOut(application.Get(), 1)).c_str());
        } else if (c == "doclasterror") {
            std::printf("doclasterror=%s\n", Visible(TextOut(doc(arg(1)), 4)).c_str());
            ++i;
        } else if (c == "test") {
            Variant result;
            const HRESULT hr = DispCall(doc(arg(1)), 1, {}, &result);
            std::printf("test=%s\n", ScodeOf(hr, result).c_str());
            ++i;
        } else if (c == "preview") {
            auto [mode, names] = Printer(arg(2));
            Variant result;
            const HRESULT hr = DispCall(doc(arg(1)), 3, {Variant(), mode, names}, &result);
            std::printf("preview=%s\n", ScodeOf(hr, result).c_str());
            i += 2;
        } else if (c == "print") {
            auto [mode, names] = Printer("a4", arg(2));
            Variant result;
            const HRESULT hr = DispCall(
                doc(arg(1)), 2, {Variant(), mode, names, Variant(int16_t{1}), Variant(int16_t{1})},
                &result);
            std::printf("print=%s\n", ScodeOf(hr, result).c_str());
            i += 2;
        } else if (c == "release") {
            const size_t k = static_cast<size_t>(std::atoi(arg(1)));
            if (k < documents.size())
                documents[k].Reset();
            ++i;
        } else if (c == "releaseapp") {
            application.Reset();
        } else if (c == "server") {
            QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(
                QString::fromStdString(platform::combus::ClassBusName(kApplication)));
            std::printf("server=%u\n", pid.isValid() ? pid.value() : 0u);
        } else if (c == "waitfile") {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (access(arg(1), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++i;
        } else if (c == "clock") {
            // Milliseconds since the client started, to time the calls between two clocks.
            static const auto start = std::chrono::steady_clock::now();
            std::printf("clock=%lld\n", static_cast<long long>(
                                            std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count()));
        } else if (c == "say") {
            std::printf("%s\n", arg(1));
            ++i;
        }
        std::fflush(stdout);
    }
    documents.clear();
    application.Reset();
    platform::combus::Shutdown();
    CoUninitialize();
    return 0;
}
