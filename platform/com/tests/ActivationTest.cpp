// Registration entries, ProgID look-ups, class objects of this process, in-process
// server libraries, and the registry-backed store.

#include <gtest/gtest.h>

#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/tests/MemoryClassStore.h"
#include "tests/support/TempDir.h"

using namespace platform::com;

namespace {

// The same GUID text is spelled out again as the AppID in AppRegistration and in the key paths the
// tests expect, so a change here has to be made in those literals too.
constexpr CLSID kApp = MakeGuid("E78B7538-5C91-4267-9593-4BDC559B0AA5");
constexpr CLSID kInproc = MakeGuid("5B0C3C11-7E2A-4C0D-9A51-1F00D0A10001");

// Sets both ProgIDs and a local server path but leaves inprocServer32 unset, which is why the
// first test can expect no InprocServer32 value. Each call builds an equal value, so the entries
// that are registered are also the ones unregistered.
ClassRegistration AppRegistration() {
    ClassRegistration r;
    r.clsid = kApp;
    r.description = "Korvane Peakora Application Class";
    r.progId = "Vexa.Peakora.Application.1";
    r.versionIndependentProgId = "Vexa.Peakora.Application";
    r.localServer32 = "C:\\Program Files\\Peakora\\Peakora";
    r.typeLib = "{AC8E69CA-D243-4120-A308-A7EE748F9B9B}";
    r.appId = "{E78B7538-5C91-4267-9593-4BDC559B0AA5}";
    r.programmable = true;
    return r;
}

// The smallest dispatch object that can be created: method 1 answers 1. It serves as the product
// of a class factory and as an object whose reference count can be watched.
class Thing final : public ComObject<DispatchImpl<Thing>> {
public:
    // The table is a function-local static, built on the first call and shared by all instances.
    // Handlers get their object as the first parameter, so nothing in the table belongs to one
    // instance.
    static const DispatchTable<Thing>& Table() {
        static const DispatchTable<Thing> t{
            {1, "Ping", MemberKind::Method, {}, [](Thing&, DispArgs&, Variant& r) {
                 r = Variant(1);
                 return S_OK;
             }}};
        return t;
    }
};

// Puts an in-memory class store in place of the process-wide one for the length of a test.
// GoogleTest makes a new fixture object for each test, so entries written by one test do not reach
// the next.
class ActivationTest : public ::testing::Test {
protected:
    // SetClassStore returns the store it replaces. Keeping that store lets TearDown put it back
    // for tests that do not use this fixture.
    void SetUp() override { previous_ = SetClassStore(store_); }
    void TearDown() override { SetClassStore(previous_); }
    std::shared_ptr<suite::test::MemoryClassStore> store_ =
        std::make_shared<suite::test::MemoryClassStore>();
    std::shared_ptr<IClassStore> previous_;
};

} // namespace

TEST_F(ActivationTest, RegistrationWritesTheClassAndProgIdKeys) {
    ASSERT_EQ(RegisterClassEntries(AppRegistration()), S_OK);
    const std::string cls = "CLSID\\{E78B7538-5C91-4267-9593-4BDC559B0AA5}";
    EXPECT_EQ(store_->ReadString(cls, ""), "Korvane Peakora Application Class");
    EXPECT_EQ(store_->ReadString(cls + "\\ProgID", ""), "Vexa.Peakora.Application.1");
    EXPECT_EQ(store_->ReadString(cls + "\\VersionIndependentProgID", ""),
              "Vexa.Peakora.Application");
    EXPECT_EQ(store_->ReadString(cls + "\\LocalServer32", ""),
              "C:\\Program Files\\Peakora\\Peakora");
    EXPECT_EQ(store_->ReadString(cls + "\\TypeLib", ""), "{AC8E69CA-D243-4120-A308-A7EE748F9B9B}");
    // AppID is a named value of the class key itself, unlike the ProgID or TypeLib entries, which
    // have subkeys of their own.
    EXPECT_EQ(store_->ReadString(cls, "AppID"), "{E78B7538-5C91-4267-9593-4BDC559B0AA5}");
    // Programmable is a marker: the presence of the key is what counts, so no value is read.
    EXPECT_TRUE(store_->HasKey(cls + "\\Programmable"));
    EXPECT_FALSE(store_->ReadString(cls + "\\InprocServer32", ""));
    EXPECT_EQ(store_->ReadString("Vexa.Peakora.Application\\CurVer", ""),
              "Vexa.Peakora.Application.1");

    CLSID c{};
    // The ProgID was registered in mixed case, so this look-up succeeds only if case is ignored.
    EXPECT_EQ(CLSIDFromProgID("vexa.peakora.application.1", &c), S_OK);
    EXPECT_EQ(c, kApp);
    // A class id written in braces is accepted where a ProgID is expected.
    EXPECT_EQ(CLSIDFromProgID("{E78B7538-5C91-4267-9593-4BDC559B0AA5}", &c), S_OK);
    std::string progId;
    EXPECT_EQ(ProgIDFromCLSID(kApp, &progId), S_OK);
    EXPECT_EQ(progId, "Vexa.Peakora.Application.1");
    EXPECT_EQ(CLSIDFromProgID("Vexa.Nothing", &c), CO_E_CLASSSTRING);
    // The last group of the GUID is missing. Malformed text gives the same code as an unknown
    // ProgID, so callers have one failure to handle.
    EXPECT_EQ(CLSIDFromProgID("{E78B7538-5C91-4267-9593}", &c), CO_E_CLASSSTRING);

    // A ProgID that has only CurVer leads to the class of the current version.
    store_->DeleteTree("Vexa.Peakora.Application\\CLSID");
    // CurVer still names Vexa.Peakora.Application.1, whose own CLSID key was not deleted, so the
    // look-up goes from the plain name to the versioned one and from there to kApp.
    EXPECT_EQ(CLSIDFromProgID("Vexa.Peakora.Application", &c), S_OK);
    EXPECT_EQ(c, kApp);

    // Re-registration replaces the class key whole (ForceRemove).
    store_->WriteString(cls + "\\Stale", "", "x");
    ASSERT_EQ(RegisterClassEntries(AppRegistration()), S_OK);
    EXPECT_FALSE(store_->HasKey(cls + "\\Stale"));

    // Unregistering takes away the class key and the ProgID keys together, so the reverse look-up
    // from kApp then finds no class at all.
    ASSERT_EQ(UnregisterClassEntries(AppRegistration()), S_OK);
    EXPECT_FALSE(store_->HasKey(cls));
    EXPECT_FALSE(store_->HasKey("Vexa.Peakora.Application.1"));
    EXPECT_EQ(ProgIDFromCLSID(kApp, &progId), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, ReportErrorTakesTheRegisteredProgIdAsSource) {
    // Registration has to come first: ReportError is given only the class id and finds the source
    // name through the class store.
    RegisterClassEntries(AppRegistration());
    // ReportError returns the code it was given, so a failing method can record its error and
    // return in one statement.
    EXPECT_EQ(ReportError(kApp, "The object was deleted.", IID_IDispatch, E_FAIL), E_FAIL);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
    Bstr source, description;
    info->GetSource(source.Put());
    info->GetDescription(description.Put());
    EXPECT_EQ(source.Utf8(), "Vexa.Peakora.Application.1");
    EXPECT_EQ(description.Utf8(), "The object was deleted.");
}

TEST_F(ActivationTest, ClassObjectsOfThisProcess) {
    constexpr CLSID kThing = MakeGuid("11111111-2222-3333-4444-555555555555");
    ComPtr<IDispatch> d;
    // At this point kThing has neither a class object nor entries in the store, so creation has
    // nowhere to look.
    EXPECT_EQ(CoCreateInstance(kThing, CLSCTX_INPROC_SERVER, d), REGDB_E_CLASSNOTREG);
    auto factory = MakeObject<ClassFactory<Thing>>();
    uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kThing, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    uint32_t second = 0;
    // One class cannot be registered twice for the same context while the first entry stands. The
    // refused attempt leaves only the first cookie to revoke.
    EXPECT_EQ(CoRegisterClassObject(kThing, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &second),
              CO_E_OBJISREG);
    // Taken after the class object is registered, so the comparison below measures the created
    // object alone, whatever the factory and its registration add to the count.
    const long before = ModuleLockCount();
    ASSERT_EQ(CoCreateInstance(kThing, CLSCTX_ALL, d), S_OK);
    EXPECT_EQ(ModuleLockCount(), before + 1) << "a live object locks the module";
    Variant r;
    EXPECT_EQ(DispCall(d.Get(), 1, {}, &r), S_OK);
    // This is the only reference to the Thing, so the object goes away here and its module lock
    // with it.
    d.Reset();
    EXPECT_EQ(ModuleLockCount(), before);
    // The factory's own unknown is used just as a convenient non-null outer object. Any request
    // for aggregation is to be refused, whatever the outer is.
    IUnknown* outer = factory->GetUnknown();
    void* p = nullptr;
    EXPECT_EQ(CoCreateInstance(kThing, outer, CLSCTX_ALL, IID_IDispatch, &p),
              CLASS_E_NOAGGREGATION);
    // A cookie is good for one revocation. Afterwards CoCreateInstance is back where it was at the
    // start of the test, with no class object and no store entry.
    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    EXPECT_EQ(CoCreateInstance(kThing, CLSCTX_ALL, d), REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, InprocServerLibraryIsLoadedFromItsRegisteredPath) {
    ClassRegistration r;
    r.clsid = kInproc;
    r.progId = "Test.Counter.1";
    // COM_TEST_INPROC supplies the library path. It goes into the store as InprocServer32, and
    // CoCreateInstance loads the library from there.
    r.inprocServer32 = COM_TEST_INPROC;
    r.threadingModel = "Apartment";
    ASSERT_EQ(RegisterClassEntries(r), S_OK);
    CLSID c{};
    ASSERT_EQ(CLSIDFromProgID("Test.Counter.1", &c), S_OK);
    ComPtr<IDispatch> counter;
    ASSERT_EQ(CoCreateInstance(c, CLSCTX_INPROC_SERVER, counter), S_OK);
    Variant r1;
    ASSERT_EQ(DispCall(counter.Get(), 1, {Variant(5)}, &r1), S_OK);
    ASSERT_EQ(DispCall(counter.Get(), 1, {Variant(6)}, &r1), S_OK);
    // The counter keeps a running total, 5 and then 5 + 6 = 11, which shows that both calls
    // reached the same object.
    EXPECT_EQ(r1.lVal, 11);
    // The library's error information reaches the host: one object layer in the process.
    EXCEPINFO ei{};
    // On DISP_E_EXCEPTION the details are in ei. Its strings belong to the caller, hence the
    // ClearExcepInfo once they have been compared.
    EXPECT_EQ(DispCall(counter.Get(), 2, {}, nullptr, &ei), DISP_E_EXCEPTION);
    EXPECT_EQ(BstrToUtf8(ei.bstrDescription), "counter refused");
    EXPECT_EQ(BstrToUtf8(ei.bstrSource), "TestInproc.Counter");
    ClearExcepInfo(&ei);
    // The object is released before unused libraries are freed, because its code lies in the
    // library and must still be loaded for the release to run.
    counter.Reset();
    CoFreeUnusedLibraries();

    ComPtr<IDispatch> none;
    EXPECT_EQ(CoCreateInstance(c, CLSCTX_LOCAL_SERVER, none), REGDB_E_CLASSNOTREG)
        << "no LocalServer32";
    // Once a LocalServer32 value exists the class counts as registered for that context, so the
    // failure changes from a missing class to a server that cannot be started.
    store_->WriteString(ClassKey(kInproc) + "\\LocalServer32", "", "/bin/false");
    EXPECT_EQ(CoCreateInstance(c, CLSCTX_LOCAL_SERVER, none), CO_E_SERVER_EXEC_FAILURE)
        << "no local server transport in this process";
    // Overwrites the good path. A registered path that cannot be loaded is reported as a missing
    // library and not as an unregistered class.
    store_->WriteString(ClassKey(kInproc) + "\\InprocServer32", "", "/no/such/library.so");
    EXPECT_EQ(CoCreateInstance(c, CLSCTX_INPROC_SERVER, none), CO_E_DLLNOTFOUND);
}

TEST(RegistryClassStore, RegistrationLandsInTheMachineHive) {
    suite::test::TempDir dir;
    // Points the registry at the temporary directory. It is declared after dir and so destroyed
    // before it, which ends the redirection while the directory still exists.
    suite::test::ScopedEnv env("KORVANE_REGISTRY_DIR", dir.path());
    auto previous = SetClassStore(nullptr); // the registry-backed default
    ASSERT_EQ(RegisterClassEntries(AppRegistration()), S_OK);
    std::string progId;
    EXPECT_EQ(ProgIDFromCLSID(kApp, &progId), S_OK);
    EXPECT_EQ(progId, "Vexa.Peakora.Application.1");
    CLSID c{};
    EXPECT_EQ(CLSIDFromProgID("VEXA.PEAKORA.APPLICATION", &c), S_OK);
    EXPECT_EQ(c, kApp);
    auto store = GetClassStore();
    // The class key was written with upper-case digits and is read here with lower-case ones, so
    // key names must match without regard to case.
    EXPECT_EQ(store->ReadString("CLSID\\{e78b7538-5c91-4267-9593-4bdc559b0aa5}\\LocalServer32", ""),
              "C:\\Program Files\\Peakora\\Peakora");
    ASSERT_EQ(UnregisterClassEntries(AppRegistration()), S_OK);
    EXPECT_FALSE(store->ReadString(ClassKey(kApp), ""));
    EXPECT_FALSE(store->ReadString("Vexa.Peakora.Application", ""));
    // The store is process-wide and this test has no fixture to restore it, so later tests depend
    // on this line.
    SetClassStore(previous);
}

// Two objects are registered for one class, which is allowed. The entry made first is the one
// handed out, and revoking it brings the next one forward.
TEST(ActiveObjects, RegisteredObjectsAreFoundByClassUntilRevoked) {
    constexpr CLSID kRunning = MakeGuid("5B0C3C11-7E2A-4C0D-9A51-1F00D0A100A1");
    ComPtr<Thing> strong(new Thing());
    ComPtr<Thing> weak(new Thing());
    ComPtr<IDispatch> found;
    EXPECT_EQ(GetActiveObject(kRunning, found), MK_E_UNAVAILABLE);

    uint32_t strongCookie = 0, weakCookie = 0;
    ASSERT_EQ(
        RegisterActiveObject(strong->GetUnknown(), kRunning, ACTIVEOBJECT_STRONG, &strongCookie),
        S_OK);
    EXPECT_EQ(strong->RefCount(), 2u) << "a strong entry holds a reference";
    ASSERT_EQ(RegisterActiveObject(weak->GetUnknown(), kRunning, ACTIVEOBJECT_WEAK, &weakCookie),
              S_OK);
    // A weak entry adds no reference and so does not keep its object alive. Whoever owns the
    // object revokes the entry before letting go of it.
    EXPECT_EQ(weak->RefCount(), 1u);
    EXPECT_NE(strongCookie, weakCookie);

    ASSERT_EQ(GetActiveObject(kRunning, found), S_OK);
    // Both sides are compared as the object's IDispatch pointer, so equality means the object
    // itself was returned.
    EXPECT_EQ(static_cast<void*>(found.Get()),
              static_cast<void*>(static_cast<IDispatch*>(strong.Get())))
        << "the first";
    ComPtr<IClassFactory> wrongFace;
    // An entry exists but its object lacks the interface asked for, which is told apart from
    // having no entry at all.
    EXPECT_EQ(GetActiveObject(kRunning, wrongFace), E_NOINTERFACE);

    // found still holds a reference to the strong object. Without this reset the count after the
    // revocation would be 2 and not 1.
    found.Reset();
    ASSERT_EQ(RevokeActiveObject(strongCookie), S_OK);
    EXPECT_EQ(strong->RefCount(), 1u);
    EXPECT_EQ(RevokeActiveObject(strongCookie), E_INVALIDARG);
    ASSERT_EQ(GetActiveObject(kRunning, found), S_OK);
    EXPECT_EQ(static_cast<void*>(found.Get()),
              static_cast<void*>(static_cast<IDispatch*>(weak.Get())));
    found.Reset();
    ASSERT_EQ(RevokeActiveObject(weakCookie), S_OK);
    EXPECT_EQ(GetActiveObject(kRunning, found), MK_E_UNAVAILABLE);
    EXPECT_EQ(RegisterActiveObject(nullptr, kRunning, ACTIVEOBJECT_STRONG, &strongCookie),
              E_INVALIDARG);
}
