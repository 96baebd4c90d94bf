/*
 * Tests processing methods from creation through storage: by kind, from XML text, to and from
 * method files, and through an in-memory file as used for the clipboard. The file tests run on a
 * fixture that points the registry and the data folder into a temporary directory, so stored paths
 * and settings stay inside it. Expected files are built line by line from the shared method text
 * helpers and compared byte for byte, while round trips compare parameters, script, name and path.
 * A listener counts events to pin down when a method is marked as modified, and an error helper
 * checks the code and text of refused input.
 */
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/tests/ExpectedMethodText.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include "platform/framework/Archive.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace VEXA::PEAKORA;
using VEXA::PELT::_ESpectrumType;
using VEXA::PELT::CEventHandler;
using VEXA::PELT::IEvent;
using VEXA::PELT::IEventHandler;
using VEXA::PELT::IModified;
using VEXA::PELT::IModifiedEventHandler;

namespace {

// The literal lies above the int32_t range, so the cast turns it into the negative number that the
// signed message ID is compared with.
constexpr int32_t kElementNotFound = static_cast<int32_t>(0xC82000AD);

// Listens like a window: not counted, removes itself before it goes.
class Listener : public CEventHandler, public IModifiedEventHandler {
public:
    // Registers for the events of the method at once, so counts include whatever happens from the
    // next statement on.
    explicit Listener(const CPELTPtr<IMethod>& method) : m_Source(method) {
        m_Source->AddEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(this)));
    }
    ~Listener() override {
        // The body runs before m_Source is destroyed, so the source can still be reached to take
        // this object off its list. Without the removal the method would keep a pointer to a dead
        // stack object.
        m_Source->RemoveEventHandler(CPELTPtr<IEventHandler>(static_cast<IEventHandler*>(this)));
    }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    // No count is kept here or in Release, so handler pointers to this object cannot delete it;
    // the enclosing scope alone ends its life.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnModified(const CPELTPtr<IObject>& object) override {
        ++modified;
        // A plain pointer kept for comparing identity; it owns nothing and must not be followed
        // after the sender is gone.
        last = object.Get();
    }
    void OnModifiedChanged(const CPELTPtr<IObject>&) override { ++changed; }

    // Counts every marking, while changed counts the switches of the modified state. Two setters
    // on a clean method therefore give 2 here and 1 there.
    int modified = 0;
    int changed = 0;
    IObject* last = nullptr;

private:
    CPELTPtr<IEvent> m_Source;
};

// Asks through the IModified interface for the state of the method as a whole, which is separate
// from the script and parameter flags that IMethod reports itself.
bool IsModified(const CPELTPtr<IMethod>& method) {
    return CPELTPtr<IModified>(method)->IsModified();
}
// Also clears the script and parameter flags, as ModifiedStateAndEvents checks, so a test that
// needs one of them set must set it afterwards.
void Reset(const CPELTPtr<IMethod>& method) {
    CPELTPtr<IModified>(method)->ResetModified();
}

// The whole file of a method whose parameters are new, by the tables of the method file.
std::string ExpectedDefaultFile(int type, const char* typeText,
                                const std::string& cdata = "<![CDATA[]]>") {
    // The type number picks the parameter block and the type text goes into the root attribute;
    // the two are passed separately because a general method has number 0 but the text "Unknown".
    method_test::ExpectedText t;
    t.Line(0, method_test::kDeclaration);
    t.Line(0,
           std::string("<method type=\"") + typeText + "\" version=\"1.0\" creator=\"Peakora\">");
    method_test::DefaultMethodParameter(t, 1, type);
    // An empty script still has its CDATA section, hence the default argument rather than an empty
    // element.
    t.Line(1, "<script language=\"SaxBasic\">" + cdata + "</script>");
    t.Line(0, "</method>");
    return t.Text();
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is recorded
    // with its path and the caller goes on to compare whatever was read.
    EXPECT_TRUE(platform::fs::ReadFile(path, bytes)) << path;
    return bytes;
}

// Runs the call and expects a CPKException with this code and first insert; category 3 is demanded
// for every refusal tested here. An exception of another type passes through and fails the test in
// the framework.
template <class F> void ExpectPKError(int32_t code, const std::string& insert1, F&& f) {
    try {
        f();
        ADD_FAILURE() << "no exception";
    } catch (const CPKException& e) {
        EXPECT_EQ(code, e.GetMessageId());
        EXPECT_EQ(3, e.GetCategory());
        EXPECT_EQ(insert1, e.GetMessage1());
    }
}

// Sets fields across several records to unusual values, so that a round trip which loses one and
// falls back to defaults is noticed by the later comparison.
void Scribble(IPKTOFMethodParams& p) {
    p.GetDisplayParams().m_iMassPrecision = 3;
    // 0.125 is a power of two and so has an exact binary form, which keeps rounding in the text
    // form out of the test.
    p.GetProcParams().m_dBaselineFlatness = 0.125;
    p.GetMassListFindParams().m_iPeakFinderAlgorithm = 4;
    // UTF-8 text whose characters all exist in Latin-1, so it survives a method file; the pair C3
    // A9 is stored there as the single byte E9.
    p.GetMassListFindParams().m_Quil.m_BuildingBlocks.m_sName = "P\xC3\xA9ptides \xC3\xBC";
    p.GetMassListFindParams().m_Quil.m_BuildingBlocks.m_vBuildingBlocks = {"C6H5NO", "\xC3\x86sc"};
    p.GetMassListLayoutParams().m_aColumnIDs = {2, 9};
    p.GetMassListLayoutParams().m_aColumnWidths = {80, 90};
    p.SetUseSpecificEditParameters(true);
    p.GetMassListEditParams().m_Centroid.m_dCentroidPercent = 66.0;
}

class MethodFileTest : public ::testing::Test {
protected:
    // Must stay the first member: the two settings below are built from it, and members are
    // destroyed in reverse order, so the directory outlives them.
    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
};

} // namespace

// Takes each kind through the whole path: registry settings name the default file, the factory
// creates the method, saving writes it, and reading gives an equal one back.
TEST_F(MethodFileTest, DefaultMethodsOfEachKindAreWrittenExactly) {
    using H = VEXA::KIV::WINGENERIC::CRegistryHelper;
    const std::string folder = dir / "methods";
    ASSERT_TRUE(platform::fs::CreateDirectories(folder));
    // The folder has to be in the registry before the default path is asked for below.
    H::SetStringValue(H::eLocalMachine, SUBKEY_HKLMPKLOCATIONS, "PeakoraDefaultMethods", folder);
    struct Kind {
        _ESpectrumType spectrum;
        EMethodType method;
        const char* typeText;
        const char* extension;
        const char* setting;
    };
    const Kind kinds[] = {
        {VEXA::PELT::eMSSpectrum, eMethodTypeMS, "MS", "PKMSMethod", "PeakoraDefaultMethodNameMS"},
        {VEXA::PELT::eZoltSegmentSpectrum, eMethodTypeZOLTSegment, "ZOLTSegment", "PKZOLTSegMethod",
         "PeakoraDefaultMethodNameZOLTSeg"},
        {VEXA::PELT::eZoltSpectrum, eMethodTypeZOLT, "ZOLT", "PKZOLTMethod",
         "PeakoraDefaultMethodNameZOLT"},
        {VEXA::PELT::eVrekSpectrum, eMethodTypeVrek, "VREK", "PKVREKMethod",
         "PeakoraDefaultMethodNameVrek"},
    };
    EXPECT_EQ(folder, CReadMethod::GetDefaultMethodPath());
    // A spectrum of no particular kind gets the extension of the MS methods.
    EXPECT_EQ("PKMSMethod", CReadMethod::GetDefaultMethodExtension(VEXA::PELT::eSpectrum));
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.typeText);
        EXPECT_EQ(kind.extension, CReadMethod::GetDefaultMethodExtension(kind.spectrum));
        const std::string file = std::string("Standard.") + kind.extension;
        // The file name is a setting per kind, so it is written anew in each round before the full
        // name is looked up.
        H::SetStringValue(H::eLocalMachine, SUBKEY_CURRENTSETTINGS, kind.setting, file);
        const std::string path = CReadMethod::GetDefaultMethodFullName(kind.spectrum);
        // Folder and file are joined with a backslash, and this same string is then used to save,
        // to read and to compare the stored path.
        ASSERT_EQ(folder + "\\" + file, path);

        const CPELTPtr<IMethod> method = CPKMethodFactory::Create()->CreateMethod(kind.spectrum);
        ASSERT_EQ(kind.method, method->GetMethodType());
        // The placeholder name lasts until a path is set; from then on the name is the file name
        // without extension, so "Standard.PKMSMethod" gives "Standard".
        EXPECT_EQ("<Default Values>", method->GetName());
        method->SetFilePath(path);
        EXPECT_EQ("Standard", method->GetName());
        EXPECT_TRUE(IsModified(method));
        CWriteMethod::ToFileAsXML(method);
        // A successful save clears the modified state and the script flag together.
        EXPECT_FALSE(IsModified(method));
        EXPECT_FALSE(method->IsMethodScriptModified());

        // The text the method gives, and the file as stored (the save goes through a
        // new document, which writes an empty element in its short form).
        std::string expected = ExpectedDefaultFile(kind.method, kind.typeText);
        EXPECT_EQ(expected, method->GetXML());
        const std::string emptyList = "<CalibrationListName></CalibrationListName>";
        // Not every kind has to contain the list name, so the replacement is made only when the
        // long form is found; otherwise both comparisons use the same text.
        if (const size_t at = expected.find(emptyList); at != std::string::npos)
            expected.replace(at, emptyList.size(), "<CalibrationListName/>");
        EXPECT_EQ(expected, FileBytes(path));

        // Starts out null, so FromFile has to create a method of the kind the file states.
        CPELTPtr<IMethod> read;
        ASSERT_TRUE(CReadMethod::FromFile(path, read));
        EXPECT_EQ(kind.method, read->GetMethodType());
        EXPECT_EQ("Standard", read->GetName());
        EXPECT_EQ(path, read->GetFilePath());
        EXPECT_EQ("", read->GetScript());
        EXPECT_TRUE(read->GetParams()->IsEqual(method->GetParams()));
        // A method read from a file starts unmodified, in contrast to one created by kind or from
        // text.
        EXPECT_FALSE(IsModified(read));
        EXPECT_FALSE(read->IsMethodScriptModified());
    }
}

// A number that is no known kind is kept as the type, yet the method gets general parameters and
// writes the type text "Unknown".
TEST(ProcessingMethod, GeneralMethodText) {
    const CPELTPtr<IMethod> method = CProcessingMethod::Create(static_cast<EMethodType>(9));
    EXPECT_EQ(9, method->GetMethodType());
    EXPECT_EQ(IPKTOFMethodParams::eGeneral, method->GetParams()->GetMethodParamsType());
    EXPECT_EQ(ExpectedDefaultFile(0, "Unknown"), method->GetXML());
    EXPECT_EQ(eMethodTypeUnspecified,
              CPKMethodFactory::Create()->CreateMethod(VEXA::PELT::eSpectrum)->GetMethodType());
    // A spectrum type without a method kind of its own leads to an unspecified method instead of
    // an error.
    EXPECT_EQ(
        eMethodTypeUnspecified,
        CPKMethodFactory::Create()->CreateMethod(static_cast<_ESpectrumType>(7))->GetMethodType());
    const CPELTPtr<IMethodFactory> factory = CPKMethodFactory::Create();
    EXPECT_TRUE(CPELTPtr<IMethodFactory>(factory.Clone()));
}

TEST_F(MethodFileTest, NonLatinNamesAndScriptSectionsRoundTripExactly) {
    // Holds the difficult cases for CDATA: the end mark inside a line, four brackets before it,
    // brackets and ">" that are not adjacent, and the end mark as the very last characters.
    const std::string script =
        "Sub Main\r\n\tx = \"]]>\" ' \xC3\xBC\xC3\x9F\r\n\ty = a(b(1)]]]]>>\r\n"
        "\tz = \"]]\" & \">\"\r\nEnd Sub ]]>";
    const std::string path = dir / "M\xC3\xA9thode \xC3\xBC.PKMSMethod";
    const CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeMS);
    Scribble(*method->GetParams());
    void* facet = nullptr;
    ASSERT_TRUE(method->GetParams()->QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eMS));
    // The literal is split because a hex escape takes in every hex digit that follows: "\xA9f"
    // would be read as one escape, not as a byte and the letter f.
    static_cast<IPKMSMethodParams*>(facet)->GetMSRecalibrationParams().SetListName(
        "R\xC3\xA9"
        "f\xC3\xA9rence <1>");
    method->SetScript(script);
    method->SetFilePath(path);
    CWriteMethod::ToFileAsXML(method);

    // Latin-1 bytes in the file; the script in consecutive CDATA sections.
    const std::string bytes = FileBytes(path);
    // The two-byte sequence C3 A9 has become E9, and the angle brackets are escaped because this
    // text stands outside a CDATA section.
    EXPECT_NE(std::string::npos, bytes.find("<CalibrationListName>R\xE9"
                                            "f\xE9rence &lt;1&gt;</CalibrationListName>"));
    EXPECT_NE(std::string::npos,
              bytes.find("<BuildingBlockName>P\xE9ptides \xFC</BuildingBlockName>"));
    // C3 leads every non-ASCII character used in this test, so finding none shows that no text
    // went out as UTF-8.
    EXPECT_EQ(std::string::npos, bytes.find("\xC3"));
    // Each "]]>" is cut after its brackets: "]]" stays, "]]>" closes the section and a new one
    // opens with ">". Four brackets before the mark thus become six. CRLF is stored as LF.
    EXPECT_NE(std::string::npos, bytes.find("<script language=\"SaxBasic\"><![CDATA[Sub Main\n\tx "
                                            "= \"]]]]><![CDATA[>\" ' \xFC\xDF\n"
                                            "\ty = a(b(1)]]]]]]><![CDATA[>>\n\tz = \"]]\" & "
                                            "\">\"\nEnd Sub ]]]]><![CDATA[>]]></script>"));

    CPELTPtr<IMethod> read;
    ASSERT_TRUE(CReadMethod::FromFile(path, read));
    // Equality with the original covers both steps backwards: the sections are joined again and
    // the line ends are CRLF once more.
    EXPECT_EQ(script, read->GetScript());
    EXPECT_EQ("M\xC3\xA9thode \xC3\xBC", read->GetName());
    EXPECT_EQ(eMethodTypeMS, read->GetMethodType());
    EXPECT_TRUE(read->GetParams()->IsEqual(method->GetParams()));
    EXPECT_EQ(std::vector<std::string>({"C6H5NO", "\xC3\x86sc"}),
              read->GetParams()->GetMassListFindParams().m_Quil.m_BuildingBlocks.m_vBuildingBlocks);
    // Reading it again into the same method changes nothing.
    ASSERT_TRUE(CReadMethod::FromFile(path, read));
    EXPECT_EQ(script, read->GetScript());

    // A character outside Latin-1 cannot be stored: it becomes "?".
    method->SetScript("x = \"\xE2\x82\xAC\"");
    CWriteMethod::ToFileAsXML(method);
    ASSERT_TRUE(CReadMethod::FromFile(path, read));
    EXPECT_EQ("x = \"?\"", read->GetScript());
}

// Each case is tried on two ways in, by the text the method writes itself and by a raw section,
// and both must end with the same script.
TEST(ProcessingMethod, ScriptLineEndsBecomeCRLF) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\r\rb", "a\r\n\r\nb"},
        {"", ""},
    };
    for (const auto& [stored, read] : cases) {
        const CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeZOLT);
        method->SetScript(stored);
        EXPECT_EQ(read, CProcessingMethod::Create(method->GetXML())->GetScript());
        // A script written by another program with LF line ends inside one section.
        EXPECT_EQ(read, CProcessingMethod::Create("<method><script><![CDATA[" + stored +
                                                  "]]></script></method>")
                            ->GetScript());
    }
}

// The second text has its method element below another root and the type in lower case: the
// element is found all the same, but "ms" does not count as "MS".
TEST(ProcessingMethod, CreateFromText) {
    // No type, or one not known: the general kind; values the text lacks are defaults.
    for (const char* text :
         {"<method><MethodParameter><DisplayParameter><MassPrecision>5</MassPrecision>"
          "</DisplayParameter></MethodParameter></method>",
          "<x><method type=\"ms\"><MethodParameter><DisplayParameter><MassPrecision>5"
          "</MassPrecision></DisplayParameter></MethodParameter></method></x>"}) {
        const CPELTPtr<IMethod> method = CProcessingMethod::Create(std::string(text));
        EXPECT_EQ(eMethodTypeUnspecified, method->GetMethodType());
        EXPECT_EQ(IPKTOFMethodParams::eGeneral, method->GetParams()->GetMethodParamsType());
        // The 5 shows that the parameters were read from the text although its type was not
        // recognised.
        EXPECT_EQ(5, method->GetParams()->GetDisplayParams().m_iMassPrecision);
        EXPECT_TRUE(IsModified(method));
    }
    // An element without any parameters is accepted here and keeps its kind, while SetXML refuses
    // a text that lacks them.
    EXPECT_EQ(eMethodTypeVrek,
              CProcessingMethod::Create(std::string("<method type=\"VREK\"/>"))->GetMethodType());

    // A text that is no method file is refused, not taken for a default method.
    ExpectPKError(kElementNotFound, "method",
                  [] { CProcessingMethod::Create(std::string("<methods/>")); });
    // A text cut off after the opening tag gives the same error as one with the wrong root.
    ExpectPKError(kElementNotFound, "method",
                  [] { CProcessingMethod::Create(std::string("<method>")); });
}

// Feeds the text of an MS method to a segment method: the common values and the script are taken
// over, the receiving kind stays.
TEST(ProcessingMethod, SetXMLReadsIntoTheExistingKind) {
    const CPELTPtr<IMethod> ms = CProcessingMethod::Create(eMethodTypeMS);
    Scribble(*ms->GetParams());
    void* facet = nullptr;
    ms->GetParams()->QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eMS);
    static_cast<IPKMSMethodParams*>(facet)->GetMSRecalibrationParams().SetTolerancePPM(7.0);
    ms->SetScript("Beep");

    const CPELTPtr<IMethod> segment = CProcessingMethod::Create(eMethodTypeZOLTSegment);
    // A new method counts as modified, so it is reset first; otherwise the check for an unmarked
    // method below could not hold.
    Reset(segment);
    Listener listener(segment);
    segment->SetXML(ms->GetXML());
    EXPECT_EQ(eMethodTypeZOLTSegment, segment->GetMethodType());
    EXPECT_EQ(IPKTOFMethodParams::eZOLTSegment, segment->GetParams()->GetMethodParamsType());
    // The two parameter sets are of different kinds, so the comparison is limited to the general
    // part.
    EXPECT_TRUE(CPKTOFMethodParams::CompareGeneral(*segment->GetParams(), *ms->GetParams()));
    EXPECT_EQ("Beep", segment->GetScript());
    // The script is taken without marking the method.
    EXPECT_FALSE(IsModified(segment));
    EXPECT_EQ(0, listener.modified);

    ExpectPKError(kElementNotFound, "method", [&] { segment->SetXML("<methods/>"); });
    ExpectPKError(kElementNotFound, "method", [&] { segment->SetXML("not xml"); });
    ExpectPKError(kElementNotFound, "MethodParameter",
                  [&] { segment->SetXML("<method><script/></method>"); });
    // The last refused text had an empty script of its own, so this shows that a refusal leaves
    // the held script in place.
    EXPECT_EQ("Beep", segment->GetScript());
}

TEST(ProcessingMethod, ModifiedStateAndEvents) {
    const CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeMS);
    EXPECT_TRUE(IsModified(method));
    EXPECT_TRUE(method->IsMethodScriptModified());
    method->SetMethodParamsModified();
    EXPECT_TRUE(method->AreMethodParamsModified());
    // One reset clears the overall state, the script flag and the parameter flag.
    Reset(method);
    EXPECT_FALSE(IsModified(method));
    EXPECT_FALSE(method->IsMethodScriptModified());
    EXPECT_FALSE(method->AreMethodParamsModified());
    {
        Listener listener(method);
        method->SetName(method->GetName()); // marks also when unchanged
        EXPECT_EQ(1, listener.modified);
        // The change event comes once, on the step from clean to modified; later setters leave it
        // at 1.
        EXPECT_EQ(1, listener.changed);
        // Both sides are brought to IObject before comparing, as pointers to different interfaces
        // of one object may differ.
        EXPECT_EQ(CPELTPtr<IObject>(CPELTPtr<IModified>(method)).Get(), listener.last);
        // Setting a script does not raise the script flag; that takes the explicit call below.
        method->SetScript("x");
        EXPECT_FALSE(method->IsMethodScriptModified());
        method->SetMethodScriptModified();
        EXPECT_TRUE(method->IsMethodScriptModified());
        const auto params = IPKTOFMethodParams::Create(IPKTOFMethodParams::eMS);
        method->SetParams(params);
        // The method takes the given parameter object itself, not a copy of it.
        EXPECT_EQ(params.get(), method->GetParams().get());
        method->SetFilePath("C:\\Methods\\Peptides.v2.PKMSMethod");
        // Just the last extension is cut off, so the dot inside the name survives.
        EXPECT_EQ("Peptides.v2", method->GetName());
        // Five setter calls since the listener was added: name, script, script flag, parameters
        // and path.
        EXPECT_EQ(5, listener.modified);
        EXPECT_EQ(1, listener.changed);
        // Null parameters are refused with an error that carries the source file name as its
        // insert, and the object set before stays in use.
        ExpectPKError(static_cast<int32_t>(0xC82000A6), "ProcessingMethod.cpp",
                      [&] { method->SetParams(boost::shared_ptr<IPKTOFMethodParams>()); });
        EXPECT_EQ(params.get(), method->GetParams().get());
    }
}

// The clone must match in type, name, path, script and flags, but share neither the parameter
// object nor the listeners.
TEST(ProcessingMethod, CloneIsDeepAndHasItsOwnHandlers) {
    const CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeZOLTSegment);
    method->SetFilePath("D:\\m\\Seg.PKZOLTSegMethod");
    method->SetScript("Sub Main\r\nEnd Sub\r\n");
    Scribble(*method->GetParams());
    // The order matters: reset clears the flags, then the script flag alone is set so that its
    // copying can be seen, and the listener joins last so that its count starts at 0.
    Reset(method);
    method->SetMethodScriptModified();
    Listener onSource(method);
    const CPELTPtr<IMethod> clone = method.Clone();
    ASSERT_TRUE(clone);
    EXPECT_NE(method.Get(), clone.Get());
    EXPECT_EQ(eMethodTypeZOLTSegment, clone->GetMethodType());
    EXPECT_EQ("Seg", clone->GetName());
    EXPECT_EQ("D:\\m\\Seg.PKZOLTSegMethod", clone->GetFilePath());
    EXPECT_EQ(method->GetScript(), clone->GetScript());
    EXPECT_TRUE(clone->IsMethodScriptModified());
    EXPECT_NE(method->GetParams().get(), clone->GetParams().get());
    EXPECT_TRUE(clone->GetParams()->IsEqual(method->GetParams()));
    {
        Listener onClone(clone);
        clone->SetName("Other");
        EXPECT_EQ(1, onClone.modified);
    }
    // The renaming of the clone reached its own listener but not this one, so handlers are not
    // carried over.
    EXPECT_EQ(0, onSource.modified);
    EXPECT_EQ("Seg", method->GetName());
}

TEST_F(MethodFileTest, FilesThatCannotBeReadAreReported) {
    const std::string bad = dir / "bad.PKMSMethod";
    ASSERT_TRUE(platform::fs::WriteFile(bad, "<method type=\"MS\"><MethodParameter>"));
    const std::string other = dir / "other.xml";
    ASSERT_TRUE(platform::fs::WriteFile(other, "<?xml version=\"1.0\"?><pklist/>"));

    const CPELTPtr<IMethod> held = CProcessingMethod::Create(eMethodTypeMS);
    // A directory, a missing file and text that is not well-formed make FromFile return false
    // instead of throwing.
    for (const std::string& path : {dir.path(), dir / "missing.PKMSMethod", bad}) {
        CPELTPtr<IMethod> none;
        EXPECT_FALSE(CReadMethod::FromFile(path, none)) << path;
        EXPECT_FALSE(none);
        // A second pointer to the same method, so the check below can tell whether a failed read
        // swapped the object.
        CPELTPtr<IMethod> method = held;
        EXPECT_FALSE(CReadMethod::FromFile(path, method)) << path;
        EXPECT_EQ(held.Get(), method.Get());
        // The path is not taken over from a file that could not be read.
        EXPECT_EQ("", method->GetFilePath());
    }
    // Well-formed, but no method: refused, and no default method is handed out for it.
    CPELTPtr<IMethod> none;
    ExpectPKError(kElementNotFound, "method", [&] { CReadMethod::FromFile(other, none); });
    EXPECT_FALSE(none);
    CPELTPtr<IMethod> method = held;
    ExpectPKError(kElementNotFound, "method", [&] { CReadMethod::FromFile(other, method); });
    EXPECT_EQ("", method->GetFilePath());
}

TEST_F(MethodFileTest, NothingIsWrittenWithoutAPath) {
    const CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeMS);
    // Without a path the save does nothing, and a null method is accepted just as quietly.
    CWriteMethod::ToFileAsXML(method);
    CWriteMethod::ToFileAsXML(CPELTPtr<IMethod>());
    // The method stays modified, since nothing was saved.
    EXPECT_TRUE(IsModified(method));
    std::vector<platform::fs::DirEntry> entries;
    // Every method extension used here contains "Method", so a stray file in the fixture's
    // directory would show up by its name.
    platform::fs::FindFiles(dir / "*", entries);
    for (const auto& entry : entries)
        EXPECT_EQ(std::string::npos, entry.name.find("Method")) << entry.name;
}

TEST(MethodClipboard, RoundTripAndArchiveStrings) {
    const CPELTPtr<IMethod> method = CProcessingMethod::Create(eMethodTypeVrek);
    method->SetFilePath("C:\\m\\Vrek.PKVREKMethod");
    method->SetScript("' ]]> \xC3\xA4\r\n");
    Scribble(*method->GetParams());
    platform::framework::CMemFile clip;
    ASSERT_TRUE(CWriteMethod::ToCFileAsXML(method, &clip));
    // Copied now because the bytes are used again below, whole for a second paste and shortened
    // for the cut-off case.
    const std::vector<uint8_t> data = clip.Bytes();
    const std::string text = method->GetXML();
    // The length must fit the two-byte form of the archive string, which the header checks below
    // rely on.
    ASSERT_LT(text.size(), 0xFFFFu);
    // The header is the mark 0xFF and a 16-bit length, low byte first: a text of 1000 bytes has E8
    // 03, which is 232 + 256 * 3.
    ASSERT_EQ(3 + text.size(), data.size());
    EXPECT_EQ(0xFF, data[0]);
    EXPECT_EQ(text.size(), data[1] + 256u * data[2]);

    CPELTPtr<IMethod> pasted;
    // Writing left the position at the end, so reading has to start from the beginning again.
    clip.SeekToBegin();
    ASSERT_TRUE(CReadMethod::FromCFileAsXML(&clip, pasted));
    EXPECT_EQ(eMethodTypeVrek, pasted->GetMethodType());
    EXPECT_EQ(method->GetScript(), pasted->GetScript());
    EXPECT_TRUE(pasted->GetParams()->IsEqual(method->GetParams()));
    // The pasted method has no file behind it and starts unmodified.
    EXPECT_EQ("", pasted->GetFilePath());
    EXPECT_FALSE(IsModified(pasted));

    // Into a held method: its file path stays.
    CPELTPtr<IMethod> held = CProcessingMethod::Create(eMethodTypeVrek);
    held->SetFilePath("C:\\keep.PKVREKMethod");
    platform::framework::CMemFile again(data);
    ASSERT_TRUE(CReadMethod::FromCFileAsXML(&again, held));
    EXPECT_EQ("C:\\keep.PKVREKMethod", held->GetFilePath());
    EXPECT_EQ(method->GetScript(), held->GetScript());

    // Cut-off data and a text that is no method are reported.
    platform::framework::CMemFile cut(std::vector<uint8_t>(data.begin(), data.end() - 1));
    EXPECT_FALSE(CReadMethod::FromCFileAsXML(&cut, pasted));
    EXPECT_FALSE(CReadMethod::FromCFileAsXML(nullptr, pasted));
    EXPECT_FALSE(CWriteMethod::ToCFileAsXML(method, nullptr));
    platform::framework::CMemFile junk;
    {
        // The archive lives in its own scope so that it is finished before the file is rewound and
        // read.
        platform::framework::CArchive ar(&junk, platform::framework::CArchive::store);
        ar << std::string("<pklist/>");
    }
    junk.SeekToBegin();
    CPELTPtr<IMethod> none;
    // The string itself reads well, so this is not the false result of damaged data but the error
    // for a text without a method element.
    ExpectPKError(kElementNotFound, "method", [&] { CReadMethod::FromCFileAsXML(&junk, none); });
    EXPECT_FALSE(none);
}

TEST(MSRecalibrationInfo, Defaults) {
    CMSRecalibrationInfo info;
    EXPECT_EQ("", info.m_sFragmentName);
    EXPECT_EQ(0.0, info.m_dReferenceMass);
    EXPECT_EQ(-1.0, info.m_dPeakMass);
    EXPECT_EQ(-1.0, info.m_dPeakRaw);
    EXPECT_EQ(-1000.0, info.m_dErrorPPM);
    EXPECT_EQ(CMSRecalibrationInfo::eNew, info.m_eState);
    // A new entry does not take part in the calibration until its state changes; the automatically
    // assigned state does, and a copy keeps it.
    EXPECT_FALSE(info.TakesPart());
    info.m_eState = CMSRecalibrationInfo::eAssignedAutomatically;
    CMSRecalibrationInfo copy = info;
    EXPECT_TRUE(copy.TakesPart());
}
