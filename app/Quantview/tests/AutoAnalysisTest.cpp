// The automation object of one open analysis, called through its dispatch interface
// inside the program as a script would: its names and title, enabled and selected state
// through the document and the analysis list, the modified flag, the parent mass of
// fragment spectra, its three spectra collections, and what a held object answers once
// its analysis is closed.
#include "app/Quantview/automation/AutoAnalysis.h"
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "app/Quantview/tests/AutomationCalls.h"
#include "app/Quantview/tests/AutomationFixture.h"
#include "app/Quantview/tests/FrameTestSupport.h"
#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/objects/SpectrumKinds.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "interfaces/PeakoraApplication.h"
#include "interfaces/PeakoraSpectra.h"
#include "interfaces/PeakoraSpectrum.h"
#include "platform/com/Activation.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <filesystem>

namespace {

using namespace suite::automation;

using namespace VEXA::PEAKORA;
using namespace platform::com;
using namespace Peakora;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

// A result that is not VT_DISPATCH gives an empty pointer, so a failed call surfaces at the
// caller's null check instead of reading the wrong member of the variant.
ComPtr<IDispatch> Object(const Call& c) {
    return c.value.vt == VT_DISPATCH ? ComPtr<IDispatch>(c.value.pdispVal) : nullptr;
}

// Each test runs against a started program with no analysis opened by this fixture. The tests
// change state through dispatch calls and then compare it with the document, the domain analysis
// and the list bar, which the helpers below look up afresh.
class AutoAnalysisTest : public RunningProgram {
protected:
    void SetUp() override {
        RunningProgram::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the code below would go on to use a frame that may not be there.
        if (HasFatalFailure())
            return;
        list = dynamic_cast<CAnalysisListBar*>(frame->GetAnalysisListBar());
        ASSERT_TRUE(list);
        analyses = Object(Get(application->GetDispatch(), DISPID_Application_Analyses));
        ASSERT_TRUE(analyses);
    }
    void TearDown() override {
        // The collection belongs to the running program, so the reference to it is given up before
        // the base class takes the program down.
        analyses = nullptr;
        RunningProgram::TearDown();
    }

    // The sample analysis in a folder of its own, opened through the collection.
    ComPtr<IDispatch> Open(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 3;
        std::string error;
        // EXPECT is used because this function returns a value: the ASSERT macros contain a bare
        // return and compile only in void functions.
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        // The spectrum data lies two levels below the analysis folder. For the name "names" the
        // path opened ends in names/1/fid, while the analysis reports a path ending in "names".
        const std::string fid = platform::fs::ToSystem(dir / (name + "/1/fid"));
        // The analysis is read from the fid and written once by CWriteAnalysis before the
        // collection opens the same fid path.
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid));
        Call c = Method(analyses.Get(), DISPID_Analyses_Open, {Variant(fid)});
        // A failed open is recorded here with its error text, and the test goes on with whatever
        // Object makes of the result. Tests that cannot continue without the analysis assert on
        // the returned pointer.
        EXPECT_EQ(c.hr, S_OK) << c.error;
        return Object(c);
    }
    // The index is the analysis's current place in the document, looked up at each call. It shifts
    // when an earlier analysis closes: after the first of two is closed, Domain() gives the former
    // second one.
    CPELTPtr<IPKAnalysis> Domain(uint32_t index = 0) {
        return CPELTPtr<IPKAnalysis>(doc->GetAnalyses()->GetItem(index));
    }
    // Turns an index into the position by which the document and the list's descriptors know the
    // analysis. The two are different numbers, so a descriptor must be built from this value and
    // not from the index.
    uint32_t Position(uint32_t index = 0) {
        return doc->GetAnalysisPosition(doc->GetAnalyses()->GetItem(index));
    }
    // A fragment spectrum of the raw spectrum's data whose parameters carry a parent mass.
    void AddFragmentSpectrum(const CPELTPtr<IPKAnalysis>& analysis, double parentMass) {
        auto factory = VEXA::PELT::CVarTabFactory::Create(dir / "definition.xml");
        auto table = factory->CreateVarTab(VEXA::PELT::eZoltSpectrum);
        const auto& definition =
            dynamic_cast<VEXA::PELT::CVarTabFactory*>(factory.Get())->GetDefinition();
        // The "Parent" entry goes into the table first, then the mass is written through the
        // table's IMSMSParameter interface. The tests read it back through the same interface of
        // the finished spectrum.
        table->SetItem("Parent",
                       VEXA::PELT::CSORVFactory::CreateVarTabEntryByName("Parent", definition));
        CPELTPtr<VEXA::PELT::IMSMSParameter>(table)->SetParentMass(parentMass);
        auto spectrum = VEXA::PELT::CZOLTSpectrum::Create();
        spectrum->SetVarTab(table);
        // Takes the data of item 0, so the analysis must already hold at least one spectrum.
        spectrum->SetData(analysis->GetItem(0)->GetData());
        analysis->Add(spectrum);
    }
    std::vector<ui::HTREEITEM> Selection() { return list->GetTree().GetSelectedItems(); }

    CAnalysisListBar* list = nullptr;
    ComPtr<IDispatch> analyses;
};

// Both sides of the title limit are tried, 492 accepted and 493 refused, and then the limit is
// tried again with characters that take more than one byte.
TEST_F(AutoAnalysisTest, NamesPathAndATitleOfAtMost492Characters) {
    ComPtr<IDispatch> analysis = Open("names");
    ASSERT_TRUE(analysis);
    Call nameCall = Get(analysis.Get(), DISPID_Analysis_Name);
    ASSERT_EQ(nameCall.hr, S_OK) << nameCall.error << " vt " << nameCall.value.vt;
    const std::string name = nameCall.value.ToUtf8();
    EXPECT_TRUE(name.ends_with("names")) << name;
    const std::string path = Get(analysis.Get(), DISPID_Analysis_Path).value.ToUtf8();
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_FullName).value.ToUtf8(), path);
    EXPECT_TRUE(path.ends_with("names")) << "the analysis folder, above the fid: " << path;

    const std::string longest(492, 'T');
    Call taken = Put(analysis.Get(), DISPID_Analysis_Title, Variant(longest));
    ASSERT_EQ(taken.hr, S_OK) << taken.error;
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Title).value.ToUtf8(), longest);
    // Only the first 492 characters are compared, which leaves room for the document to put
    // something of its own after the analysis title.
    EXPECT_EQ(doc->GetTitle().substr(0, 492), longest) << "the document's title follows";

    Call tooLong = Put(analysis.Get(), DISPID_Analysis_Title, Variant(std::string(493, 'x')));
    // Invoke itself reports only that an exception was raised. The member's own code and text
    // travel in the exception information, which is why scode and error are checked separately.
    EXPECT_EQ(tooLong.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(tooLong.scode, E_FAIL);
    EXPECT_EQ(tooLong.error,
              "Invalid title length. The title must not be longer than 492 characters");
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Title).value.ToUtf8(), longest) << "unchanged";

    // Characters, not bytes of their encoding.
    std::string accented;
    // Each of these characters takes two bytes in UTF-8, so the string has 492 characters but 984
    // bytes. A limit counted in bytes would refuse it.
    for (int i = 0; i < 492; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(Put(analysis.Get(), DISPID_Analysis_Title, Variant(accented)).hr, S_OK);
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Title).value.ToUtf8(), accented);
}

TEST_F(AutoAnalysisTest, EnabledGoesThroughTheDocumentAndTheAnalysisList) {
    ComPtr<IDispatch> analysis = Open("enabled");
    // A descriptor made from the analysis position alone names the analysis node and none of its
    // spectra.
    const CDataDescriptor key(Position());
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Enabled).value.boolVal, VARIANT_TRUE);
    // The node has to start out enabled, or finding it disabled after the put would prove nothing.
    ASSERT_TRUE(list->IsEnabled(key));

    EXPECT_EQ(Put(analysis.Get(), DISPID_Analysis_Enabled, Variant(false)).hr, S_OK);
    EXPECT_FALSE(Domain()->IsEnabled());
    EXPECT_FALSE(list->IsEnabled(key)) << "the node follows";
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Enabled).value.boolVal, VARIANT_FALSE);
    // Writing the same value again succeeds and leaves the analysis disabled, so the property sets
    // a state and does not toggle it.
    EXPECT_EQ(Put(analysis.Get(), DISPID_Analysis_Enabled, Variant(false)).hr, S_OK);
    EXPECT_FALSE(Domain()->IsEnabled());

    // The argument is an integer variant holding 7, which equals neither 1 nor VARIANT_TRUE (-1).
    // A setter that compared with either value instead of testing for non-zero would leave the
    // analysis disabled.
    Call seven = Invoke(analysis.Get(), DISPID_Analysis_Enabled, DISPATCH_PROPERTYPUT,
                        {Variant(int32_t{7})});
    EXPECT_EQ(seven.hr, S_OK) << "any non-zero value is true";
    EXPECT_TRUE(Domain()->IsEnabled());
    EXPECT_TRUE(list->IsEnabled(key));
}

TEST_F(AutoAnalysisTest, SelectedFollowsTheAnalysisListAndAPresentValueChangesNothing) {
    ComPtr<IDispatch> first = Open("first");
    ComPtr<IDispatch> second = Open("second");
    // Both positions are taken while both analyses are open and serve as their keys for the rest
    // of the test.
    const uint32_t a = Position(0), b = Position(1);
    // Opening selects the newest analysis's spectra, not its node.
    ASSERT_FALSE(Selection().empty());
    EXPECT_EQ(Get(second.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_TRUE)
        << "one of its spectra is selected";
    EXPECT_EQ(Get(first.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_FALSE);

    // The whole list of selected items is kept, so the comparison after the put notices an added
    // node as well as a lost one.
    const std::vector<ui::HTREEITEM> before = Selection();
    EXPECT_EQ(Put(second.Get(), DISPID_Analysis_Selected, Variant(true)).hr, S_OK);
    EXPECT_EQ(Selection(), before) << "already selected: the analysis node is not added";

    EXPECT_EQ(Put(first.Get(), DISPID_Analysis_Selected, Variant(true)).hr, S_OK);
    EXPECT_TRUE(list->IsSelected(CDataDescriptor(a))) << "added with control-click semantics";
    EXPECT_EQ(Get(second.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_TRUE)
        << "the earlier selection stays";

    EXPECT_EQ(Put(first.Get(), DISPID_Analysis_Selected, Variant(false)).hr, S_OK);
    EXPECT_EQ(Get(first.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_FALSE);
    EXPECT_FALSE(list->IsSelected(CDataDescriptor(a)));
    // This loop would also pass on an empty selection, so the check after it is needed to show
    // that the second analysis is still selected.
    for (ui::HTREEITEM item : Selection())
        EXPECT_EQ(list->GetItemDescriptor(item).m_nAnalysisPosition, b)
            << "nothing of the first is left selected, the second's stays";
    EXPECT_EQ(Get(second.Get(), DISPID_Analysis_Selected).value.boolVal, VARIANT_TRUE);
}

TEST_F(AutoAnalysisTest, ModifiedAndResetModified) {
    ComPtr<IDispatch> analysis = Open("modified");
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Modified).value.boolVal, VARIANT_FALSE);
    CPELTPtr<IPKAnalysis> domain = Domain();
    // The count before smoothing is kept because smoothing adds a spectrum. ResetModified must
    // clear the flag and leave that spectrum in place, hence the count of one more at the end.
    const uint32_t spectra = domain->GetSize();
    ASSERT_TRUE(domain->SmoothSpectrum(domain->GetItem(0)));
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Modified).value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(Method(analysis.Get(), DISPID_Analysis_ResetModified).hr, S_OK);
    EXPECT_EQ(Get(analysis.Get(), DISPID_Analysis_Modified).value.boolVal, VARIANT_FALSE);
    EXPECT_EQ(domain->GetSize(), spectra + 1) << "only marked as saved";
}

TEST_F(AutoAnalysisTest, ParentMassOfTheFragmentSpectra) {
    ComPtr<IDispatch> analysis = Open("fragments");
    struct Case {
        double value;
        const char* error;
        HRESULT scode;
    };
    // An MS analysis has no fragment spectra; a value below 1 is refused before that.
    for (const Case& c : {Case{0.5, "The 1th parameter is invalid.", E_INVALIDARG},
                          Case{std::nan(""), "The 1th parameter is invalid.", E_INVALIDARG},
                          Case{1.0, "Invalid Analysis for this operation.", E_FAIL}}) {
        Call put = Put(analysis.Get(), DISPID_Analysis_ParentMass, Variant(c.value));
        EXPECT_EQ(put.error, c.error) << c.value;
        EXPECT_EQ(put.scode, c.scode) << c.value;
    }
    Call get = Get(analysis.Get(), DISPID_Analysis_ParentMass);
    EXPECT_EQ(get.error, "Invalid Analysis for this operation.");
    EXPECT_EQ(get.scode, E_FAIL);

    CPELTPtr<IPKAnalysis> domain = Domain();
    // The size before the additions is the index of the first added spectrum, so parentOf(0) reads
    // the one made with 2000 and parentOf(1) the one made with 3000.
    const uint32_t first = domain->GetSize();
    AddFragmentSpectrum(domain, 2000.0);
    AddFragmentSpectrum(domain, 3000.0);
    // Fetches the spectrum from the analysis at each call, so the value read is the one stored
    // there after the put.
    auto parentOf = [&](uint32_t i) {
        return CPELTPtr<VEXA::PELT::IMSMSParameter>(domain->GetItem(first + i))->GetParentMass();
    };
    EXPECT_DOUBLE_EQ(Get(analysis.Get(), DISPID_Analysis_ParentMass).value.dblVal, 2000.0)
        << "the first fragment spectrum in the analysis's order";
    Call low = Put(analysis.Get(), DISPID_Analysis_ParentMass, Variant(0.5));
    EXPECT_EQ(low.scode, E_INVALIDARG);
    // The second spectrum is looked at because the property's getter answers with the first one
    // only and would not show a change here.
    EXPECT_DOUBLE_EQ(parentOf(1), 3000.0) << "unchanged";

    // 1.0 is the lowest value accepted. The put overwrites both masses, 2000 and 3000, whereas the
    // getter reads just the first.
    Call one = Put(analysis.Get(), DISPID_Analysis_ParentMass, Variant(1.0));
    ASSERT_EQ(one.hr, S_OK) << one.error;
    EXPECT_DOUBLE_EQ(parentOf(0), 1.0);
    EXPECT_DOUBLE_EQ(parentOf(1), 1.0) << "every fragment spectrum";
    EXPECT_DOUBLE_EQ(Get(analysis.Get(), DISPID_Analysis_ParentMass).value.dblVal, 1.0);
}

// Every member of the table, with an argument where it takes one.
std::vector<Variant> ArgumentsOf(const MemberDescription& m) {
    std::vector<Variant> args;
    // Required parameters are filled in the order of the description and optional ones are left
    // out, which gives the shortest argument list a call may have.
    for (const auto& p : m.params) {
        if (p.optional)
            continue;
        // The values are picked to pass the members' own argument checks, so that the answer comes
        // from the closed analysis. The real number 2.0, for instance, is above the parent mass
        // minimum of 1, where 0.5 would be answered with an invalid parameter.
        switch (p.type) {
        case VT_BSTR:
            args.emplace_back("x");
            break;
        case VT_R8:
            args.emplace_back(2.0);
            break;
        case VT_BOOL:
            args.emplace_back(true);
            break;
        // A null object is enough for members that check the link first; ApplyCalibration does
        // not, and the test passes it a real object instead.
        case VT_DISPATCH:
            args.emplace_back(static_cast<IDispatch*>(nullptr));
            break;
        default:
            args.emplace_back(int32_t{1});
            break;
        }
    }
    return args;
}
// The getter and the putter of a property share one DISPID, as the title does in the calls above,
// so these flags are what tells Invoke which of the two is meant.
uint16_t FlagsOf(const MemberDescription& m) {
    switch (m.kind) {
    case MemberKind::PropertyGet:
        return DISPATCH_PROPERTYGET;
    case MemberKind::PropertyPut:
        return DISPATCH_PROPERTYPUT;
    default:
        return DISPATCH_METHOD;
    }
}

TEST_F(AutoAnalysisTest, EveryMemberOfAClosedAnalysisAnswersThatItWasDeleted) {
    ComPtr<IDispatch> analysis = Open("closed");
    // A second analysis is opened so that closing the first has a successor that moves up.
    ComPtr<IDispatch> other = Open("other");

    doc->CloseAnalysis(Position(0), CQuantviewDoc::ANSWER_NO, false); // as the list does
    // The loop runs over the description table itself, so a member added to the table is covered
    // without a change here, provided ArgumentsOf can supply arguments it accepts.
    for (const MemberDescription& m : AnalysisDescription().members) {
        // A null calibration is refused before the link is looked at: give it an object.
        Call c = Invoke(analysis.Get(), m.dispid, FlagsOf(m),
                        m.dispid == DISPID_Analysis_ApplyCalibration
                            ? std::vector<Variant>{Variant(analyses.Get())}
                            : ArgumentsOf(m));
        EXPECT_EQ(c.hr, DISP_E_EXCEPTION) << m.name;
        EXPECT_EQ(c.error, "The object was deleted.") << m.name;
        EXPECT_EQ(c.scode, E_FAIL) << m.name;
    }
    // The one after it moved up: its held object is replaced as well.
    EXPECT_EQ(Get(other.Get(), DISPID_Analysis_Name).error, "The object was deleted.");
    // Collection items count from 1, so the remaining analysis is now item 1. Fetching it again
    // gives a live object for the analysis whose earlier object has just answered as deleted.
    ComPtr<IDispatch> now = Object(Invoke(analyses.Get(), DISPID_Collection_Item,
                                          DISPATCH_PROPERTYGET, {Variant(int32_t{1})}));
    ASSERT_TRUE(now);
    EXPECT_TRUE(Get(now.Get(), DISPID_Analysis_Name).value.ToUtf8().ends_with("other"));
}

// Items are numbered from 1 up to this count, so the count is also the index of the last item.
int32_t CountOf(IDispatch* collection) {
    return Get(collection, DISPID_Collection_Count).value.lVal;
}
// An index the collection refuses gives an empty pointer, because the failed call carries no
// object.
ComPtr<IDispatch> ItemOf(IDispatch* collection, int32_t i) {
    return Object(Invoke(collection, DISPID_Collection_Item, DISPATCH_PROPERTYGET, {Variant(i)}));
}

TEST_F(AutoAnalysisTest, ThreeSpectraCollectionsEachMadeOnceAndFoundByKey) {
    ComPtr<IDispatch> analysis = Open("spectra");
    // The C++ object behind the dispatch pointer is needed here, because GetSpectrumObject is
    // called on it directly.
    CSIAnalysis* object = application->GetAnalysisObject(Domain());
    ASSERT_TRUE(object);
    const uint32_t position = Position();
    // The spectrum's position in the document, not its index in the analysis, forms the second
    // half of the key.
    const uint32_t raw = doc->GetSpectrumPosition(Domain()->GetItem(0));
    // Another analysis's key, or none of a spectrum, is refused before anything is made.
    EXPECT_EQ(object->GetSpectrumObject(CDataDescriptor(position + 100, raw)), nullptr);
    EXPECT_EQ(object->GetSpectrumObject(CDataDescriptor(position, 0)), nullptr);
    EXPECT_EQ(object->GetSpectrumObject(static_cast<IUnknown*>(nullptr)), nullptr);

    ComPtr<IDispatch> all = Object(Get(analysis.Get(), DISPID_Analysis_Spectra));
    ComPtr<IDispatch> raws = Object(Get(analysis.Get(), DISPID_Analysis_RawSpectra));
    ComPtr<IDispatch> results = Object(Get(analysis.Get(), DISPID_Analysis_ResultSpectra));
    ASSERT_TRUE(all && raws && results);
    // The property is read a second time and the two objects are compared by identity, since equal
    // contents would not show that the collection was made only once.
    EXPECT_TRUE(SameObject(Object(Get(analysis.Get(), DISPID_Analysis_Spectra)).Get(), all.Get()))
        << "the same collection at every call";
    EXPECT_FALSE(SameObject(all.Get(), raws.Get()));
    EXPECT_FALSE(SameObject(raws.Get(), results.Get()));
    EXPECT_EQ(CountOf(all.Get()), static_cast<int32_t>(Domain()->GetSize()));

    // The key of the raw spectrum finds the object the collection of all spectra holds,
    // and so does the client's pointer to it.
    ComPtr<IDispatch> first = ItemOf(all.Get(), 1);
    ASSERT_TRUE(first);
    CSISpectrum* found = object->GetSpectrumObject(CDataDescriptor(position, raw));
    ASSERT_TRUE(found);
    EXPECT_TRUE(SameObject(found->GetUnknown(), first.Get()));
    // The overload for a client's pointer must lead to the same C++ object as the key did.
    EXPECT_EQ(object->GetSpectrumObject(first.Get()), found);

    // After smoothing through the document the smoothed spectrum's parent is that object.
    CPELTPtr<ISpectrum> smoothed = Domain()->SmoothSpectrum(Domain()->GetItem(0));
    ASSERT_TRUE(smoothed);
    doc->UpdateDisplay(doc->GetAnalysis(position));
    const int32_t count = CountOf(all.Get());
    ASSERT_EQ(count, static_cast<int32_t>(Domain()->GetSize())) << "the update pass reached it";
    // The smoothed spectrum was added last, so the count is its index.
    ComPtr<IDispatch> newest = ItemOf(all.Get(), count);
    ASSERT_TRUE(newest);
    Call parent = Get(newest.Get(), DISPID_Spectrum_ParentSpectrum);
    ASSERT_EQ(parent.hr, S_OK) << parent.error;
    EXPECT_TRUE(SameObject(Object(parent).Get(), first.Get()));
    EXPECT_TRUE(SameObject(ItemOf(all.Get(), 1).Get(), first.Get())) << "kept its identity";
}

TEST_F(AutoAnalysisTest, CollectionsOfAReplacedAnalysisObjectAreUnlinkedWithIt) {
    ComPtr<IDispatch> closed = Open("closed");
    ComPtr<IDispatch> moved = Open("moved");
    // The collections are fetched before the close because they are made on request. The closed
    // analysis has one as well, so that both ways of losing the link are covered: closing and
    // being replaced.
    ComPtr<IDispatch> all = Object(Get(moved.Get(), DISPID_Analysis_Spectra));
    ComPtr<IDispatch> raws = Object(Get(moved.Get(), DISPID_Analysis_RawSpectra));
    ComPtr<IDispatch> closedAll = Object(Get(closed.Get(), DISPID_Analysis_Spectra));
    ASSERT_TRUE(all && raws && closedAll);
    ComPtr<IDispatch> spectrum = ItemOf(all.Get(), 1);
    ASSERT_TRUE(spectrum);
    // The collection must hold something now, or the count of 0 after the close would say nothing.
    ASSERT_GT(CountOf(all.Get()), 0);

    // The first closes: the object held for the second is replaced, although its
    // analysis is still open.
    doc->CloseAnalysis(Position(0), CQuantviewDoc::ANSWER_NO, false);
    ASSERT_EQ(doc->GetAnalyses()->GetSize(), 1u);
    // An unlinked collection still answers Count, with 0, and therefore refuses index 1 as
    // invalid. Only the calls that would change the analysis report the deleted object.
    for (IDispatch* collection : {all.Get(), raws.Get(), closedAll.Get()}) {
        EXPECT_EQ(CountOf(collection), 0);
        Call item =
            Invoke(collection, DISPID_Collection_Item, DISPATCH_PROPERTYGET, {Variant(int32_t{1})});
        EXPECT_EQ(item.error, "Invalid index.");
        for (DISPID id : {DISPID_Spectra_Remove, DISPID_Spectra_RemoveAll}) {
            // Remove takes the index of a spectrum and RemoveAll takes no argument, so the two
            // calls are built differently.
            Call c = id == DISPID_Spectra_Remove ? Method(collection, id, {Variant(int32_t{1})})
                                                 : Method(collection, id);
            EXPECT_EQ(c.error, "The object was deleted.") << id;
            EXPECT_EQ(c.scode, E_FAIL) << id;
        }
    }
    Call name = Get(spectrum.Get(), DISPID_Spectrum_Name);
    EXPECT_EQ(name.error, "The object was deleted.") << "and the spectra they held";
    // Domain() now means the analysis that moved up to index 0. It is still open, so a Remove or
    // RemoveAll that got through the old collections would have taken its spectra.
    EXPECT_GT(Domain()->GetSize(), 0u) << "nothing of the open analysis was removed";

    // The new object of the moved analysis makes collections of its own.
    ComPtr<IDispatch> now = ItemOf(analyses.Get(), 1);
    ASSERT_TRUE(now);
    ComPtr<IDispatch> fresh = Object(Get(now.Get(), DISPID_Analysis_Spectra));
    ASSERT_TRUE(fresh);
    // The old collection is still held here, so the new one cannot have been given its address and
    // the comparison is a true one.
    EXPECT_FALSE(SameObject(fresh.Get(), all.Get()));
    EXPECT_EQ(CountOf(fresh.Get()), static_cast<int32_t>(Domain()->GetSize()));
}

} // namespace
