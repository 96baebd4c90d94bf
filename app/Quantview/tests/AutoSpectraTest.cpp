// The spectra collections of an open analysis and their spectrum objects, called through
// their dispatch interfaces inside the program as a script would: counts, names and
// kinds, the parent of a processed spectrum, the result designation, colours, enabling
// and selection through the document, removing spectra, and the objects left behind
// once spectra or the analysis are gone.
#include "app/Quantview/automation/AutoSpectra.h"
#include "app/Quantview/tests/AutomationFixture.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/Value.h"
#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/automation/AutoParameters.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewStartup.h"
#include "interfaces/PeakoraAnalysis.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/com/Activation.h"
#include "platform/com/EnumVariant.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

namespace {

using namespace suite::automation;

using namespace VEXA::PEAKORA;
using namespace platform::com;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;

// A VARIANT_BOOL as it stands, 1 included (a conversion would make it -1).
Variant Bool(VARIANT_BOOL value) {
    // The fields are filled by hand so that Bool(1) reaches a property as 1. VARIANT_TRUE is -1,
    // and the result designation test depends on the two staying distinct.
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value;
    return v;
}

using namespace Peakora;

// Adds nothing to its base. It names the suite and gives AutoProcessTest a class to build on, so
// that the second group of tests starts with the same open sample analysis.
class AutoSpectraTest : public SampleAnalysisObjects {};

// Compares what a script reads with what the analysis and the document say about the same spectra,
// so the expected values come from the program and not from constants. Only the count of two is
// fixed, and the positions used below depend on it.
TEST_F(AutoSpectraTest, TheSpectraOfTheSampleAnalysis) {
    // The sample holds its raw spectrum and one processed from it.
    ASSERT_EQ(analysis->GetSize(), 2u);
    ASSERT_EQ(Count(all.Get()), 2);
    EXPECT_EQ(Count(raw.Get()), 1);
    EXPECT_EQ(Count(result.Get()), 1);
    ComPtr<IDispatch> rawObject = Item(all.Get(), 1), processed = Item(all.Get(), 2);
    ASSERT_TRUE(rawObject && processed);
    // The analysis counts from 0 and the collection from 1, so GetItem(0) is the spectrum behind
    // Item 1 and GetItem(1) the one behind Item 2.
    for (int32_t i : {0, 1}) {
        Call name = Get(Item(all.Get(), i + 1).Get(), DISPID_Spectrum_Name);
        ASSERT_EQ(name.hr, S_OK);
        EXPECT_EQ(BstrToUtf8(name.value.bstrVal), doc->GetSpectrumText(analysis->GetItem(i)));
    }
    const CPELTPtr<ISpectrum>& data = analysis->GetItem(0);
    EXPECT_TRUE(Flag(rawObject.Get(), DISPID_Spectrum_IsRawSpectrum));
    EXPECT_FALSE(Flag(processed.Get(), DISPID_Spectrum_IsRawSpectrum));
    // A raw spectrum has no parent, yet the answer still has the type VT_DISPATCH, with a null
    // pointer in it. A caller therefore has to test the pointer and not only the type.
    Call parent = Get(rawObject.Get(), DISPID_Spectrum_ParentSpectrum);
    EXPECT_EQ(parent.hr, S_FALSE) << "Nothing, not an error";
    EXPECT_EQ(parent.value.vt, VT_DISPATCH);
    EXPECT_EQ(parent.value.pdispVal, nullptr);
    parent = Get(processed.Get(), DISPID_Spectrum_ParentSpectrum);
    ASSERT_EQ(parent.hr, S_OK) << parent.error;
    EXPECT_TRUE(SameObject(parent.value.pdispVal, rawObject.Get()));
    // Two separate fetches of one position must give one object. The identity checks in the other
    // tests mean something only because the collection keeps its objects instead of making one for
    // each call.
    EXPECT_TRUE(SameObject(Item(raw.Get(), 1).Get(), Item(raw.Get(), 1).Get()));
    EXPECT_EQ(Get(rawObject.Get(), DISPID_Spectrum_SpectrumType).value.lVal, pkMSSpectrum);
    const auto range = data->GetMinMaxX();
    // Rules out an empty range, for which the two comparisons below could pass with equal values
    // on both sides.
    EXPECT_LT(range.first, range.second);
    EXPECT_DOUBLE_EQ(Get(rawObject.Get(), DISPID_Spectrum_MinimumX).value.dblVal, range.first);
    EXPECT_DOUBLE_EQ(Get(rawObject.Get(), DISPID_Spectrum_MaximumX).value.dblVal, range.second);

    // With two items the valid positions are 1 and 2, so 0 and 3 are the nearest wrong values on
    // either side.
    for (int32_t bad : {0, 3})
        ExpectInvalidIndex(Get(all.Get(), kItem, {Variant(bad)}), "Item");

    // The enumerator walks the same objects in the same order.
    Call enumerator = Get(all.Get(), DISPID_Collection_NewEnum);
    ASSERT_EQ(enumerator.hr, S_OK);
    ComPtr<IEnumVARIANT> walk;
    ASSERT_EQ(enumerator.value.punkVal->QueryInterface(IEnumVARIANT::kIid, walk.PutVoid()), S_OK);
    VARIANT items[3]{};
    ULONG fetched = 0;
    // Three items are asked for and two exist, so Next hands over the two, reports them in fetched
    // and answers S_FALSE. The third element keeps its zeroed state, VT_EMPTY, and can be cleared
    // like the others.
    EXPECT_EQ(walk->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_TRUE(SameObject(items[0].pdispVal, rawObject.Get()));
    EXPECT_TRUE(SameObject(items[1].pdispVal, processed.Get()));
    // The caller owns the references that Next puts into the array, and a plain VARIANT does not
    // release them by itself.
    for (VARIANT& v : items)
        VariantClear(&v);
}

// Adding a spectrum must not replace objects a script already holds. The raw spectrum's objects
// are fetched before smoothing and compared by identity afterwards.
TEST_F(AutoSpectraTest, SmoothingKeepsTheEarlierObjectsAndTheParentIsTheHeldObject) {
    // Takes the sample back to its raw spectrum alone, so that the smoothed one added below stands
    // at position 2.
    UndoAll();
    ComPtr<IDispatch> rawObject = Item(all.Get(), 1);
    // The object from the raw collection is held separately from the one in all, because each
    // collection has to keep its own object through the change.
    ComPtr<IDispatch> rawFromRaw = Item(raw.Get(), 1);
    const CPELTPtr<ISpectrum> smoothed = Smooth(analysis->GetItem(0));
    ASSERT_TRUE(smoothed);

    ASSERT_EQ(Count(all.Get()), 2);
    EXPECT_EQ(Count(raw.Get()), 1);
    EXPECT_TRUE(SameObject(Item(all.Get(), 1).Get(), rawObject.Get())) << "before the new one";
    EXPECT_TRUE(SameObject(Item(raw.Get(), 1).Get(), rawFromRaw.Get()));
    ComPtr<IDispatch> smoothObject = Item(all.Get(), 2);
    EXPECT_FALSE(Flag(smoothObject.Get(), DISPID_Spectrum_IsRawSpectrum));
    EXPECT_EQ(BstrToUtf8(Get(smoothObject.Get(), DISPID_Spectrum_Name).value.bstrVal),
              doc->GetSpectrumText(smoothed));
    Call parent = Get(smoothObject.Get(), DISPID_Spectrum_ParentSpectrum);
    ASSERT_EQ(parent.hr, S_OK) << parent.error;
    EXPECT_TRUE(SameObject(parent.value.pdispVal, rawObject.Get()))
        << "the object Spectra holds, not a new one";
    // The result collection now lists the smoothed spectrum for the raw one.
    EXPECT_TRUE(SameObject(Item(result.Get(), 1).Get(), smoothObject.Get()) == false);
    // The result collection has an object of its own for the smoothed spectrum, different from the
    // one in all. Identity cannot show that both mean the same spectrum, so the names are
    // compared.
    Call resultName = Get(Item(result.Get(), 1).Get(), DISPID_Spectrum_Name);
    EXPECT_EQ(BstrToUtf8(resultName.value.bstrVal), doc->GetSpectrumText(smoothed));
}

// While nothing is designated, the result is the spectrum without children. Putting VARIANT_TRUE
// on the raw spectrum overrides that, and any other value takes the override back.
TEST_F(AutoSpectraTest, ResultDesignationTakesOnlyMinusOneAndWithdrawsWithAnyOther) {
    UndoAll();
    ComPtr<IDispatch> rawObject = Item(all.Get(), 1);
    EXPECT_TRUE(Flag(rawObject.Get(), DISPID_Spectrum_IsResultSpectrum)) << "no children yet";
    Smooth(analysis->GetItem(0));
    ComPtr<IDispatch> smoothObject = Item(all.Get(), 2);
    // Reads both flags anew at each call, raw first and smoothed second, in the order used by the
    // table of steps.
    auto state = [&] {
        return std::pair(Flag(rawObject.Get(), DISPID_Spectrum_IsResultSpectrum),
                         Flag(smoothObject.Get(), DISPID_Spectrum_IsResultSpectrum));
    };
    // Smoothing alone moves the result from the raw spectrum to its child, without any put.
    EXPECT_EQ(state(), std::pair(false, true));

    // The steps build on each other: each starts from the state the one before it left. Putting 1
    // changes nothing in the first step but withdraws the designation in the third, so the order
    // must be kept.
    struct Step {
        VARIANT_BOOL put;
        std::pair<bool, bool> after; // raw, smoothed
    } steps[] = {
        {1, {false, true}},             // 1 is not VARIANT_TRUE: nothing designated
        {VARIANT_TRUE, {true, false}},  // the raw spectrum becomes the result
        {1, {false, true}},             // any other value withdraws it
        {VARIANT_TRUE, {true, false}},  //
        {VARIANT_FALSE, {false, true}}, //
        {VARIANT_FALSE, {false, true}}, // not the result: nothing changes
    };
    for (const Step& step : steps) {
        // The put answers S_OK even where it designates nothing, so the success code does not tell
        // a script whether the flag changed. Only reading the state does.
        ASSERT_EQ(Put(rawObject.Get(), DISPID_Spectrum_IsResultSpectrum, Bool(step.put)).hr, S_OK);
        EXPECT_EQ(state(), step.after) << "put " << step.put;
    }
}

TEST_F(AutoSpectraTest, ColoursComeFromTheTableOfForty) {
    // The processed spectrum: the list shows it, so it holds a colour.
    ComPtr<IDispatch> spectrum = Item(all.Get(), 2);
    // Another interface of the same spectrum object, used to see the stored colour directly and
    // not only through the property under test.
    const CPELTPtr<IColorObject> colour(analysis->GetItem(1));
    ASSERT_TRUE(colour);
    const CPELTPtr<IColorManager> manager = CColorManager::Create();
    ASSERT_EQ(manager->GetNumColors(), 40u);

    ASSERT_EQ(Put(spectrum.Get(), DISPID_Spectrum_ColorIndex, Variant(int32_t{pkRed})).hr, S_OK);
    EXPECT_EQ(Get(spectrum.Get(), DISPID_Spectrum_ColorIndex).value.lVal, pkRed);
    // ColorIndex counts from 1 and the colour manager from 0, hence the subtraction. The cast is
    // needed because the property carries the colour as a signed 32-bit number.
    EXPECT_EQ(static_cast<COLORREF>(Get(spectrum.Get(), DISPID_Spectrum_Color).value.lVal),
              manager->GetColor(pkRed - 1));
    // The valid indexes are 1 to 40, so 0 and 41 lie just outside. A refused put must leave the
    // earlier colour in place, which is read back after each attempt.
    for (int32_t bad : {0, 41}) {
        ExpectInvalidIndex(Put(spectrum.Get(), DISPID_Spectrum_ColorIndex, Variant(bad)),
                           "ColorIndex");
        EXPECT_EQ(Get(spectrum.Get(), DISPID_Spectrum_ColorIndex).value.lVal, pkRed)
            << "unchanged after " << bad;
    }
    // The last entry of the table. The spectrum stores 39 for it, so the property's value is 40,
    // and the upper limit itself is accepted.
    ASSERT_EQ(Put(spectrum.Get(), DISPID_Spectrum_ColorIndex, Variant(int32_t{pkGray80})).hr, S_OK);
    EXPECT_EQ(colour->GetColorIndex(), 39u);

    const COLORREF offTable = RGB(250, 3, 7);
    // The colour must not be in the table, or the put would find it exactly and the search for the
    // nearest entry would go untested.
    ASSERT_FALSE(manager->IsPredefinedColor(offTable));
    ASSERT_EQ(Put(spectrum.Get(), DISPID_Spectrum_Color, Variant(int32_t(offTable))).hr, S_OK);
    const auto readBack =
        static_cast<COLORREF>(Get(spectrum.Get(), DISPID_Spectrum_Color).value.lVal);
    EXPECT_NE(readBack, offTable);
    EXPECT_TRUE(manager->IsPredefinedColor(readBack));
    // Color is not stored as given: it snaps to the nearest of the forty entries, so a script may
    // read back a different value from the one it put.
    EXPECT_EQ(readBack, manager->GetNearestColorItem(offTable)->GetColor());

    ASSERT_EQ(Method(spectrum.Get(), DISPID_Spectrum_ResetColor).hr, S_OK);
    EXPECT_TRUE(colour->GetColorItem()) << "an automatic colour again";
}

TEST_F(AutoSpectraTest, EnablingAndSelectionGoThroughTheDocumentAndTheList) {
    // Two spectra processed from the raw one, both shown in the list.
    UndoAll();
    // Both calls smooth the raw spectrum, so the two results are siblings and not a chain. They
    // stand at positions 2 and 3 of the collection and at 1 and 2 of the analysis.
    Smooth(analysis->GetItem(0));
    Smooth(analysis->GetItem(0));
    ComPtr<IDispatch> first = Item(all.Get(), 2), second = Item(all.Get(), 3);
    // The list bar and the document identify spectra by descriptor. With these keys the effect of
    // a put can be checked in both places, independently of the property that made it.
    const CDataDescriptor firstKey = KeyOf(analysis->GetItem(1)),
                          secondKey = KeyOf(analysis->GetItem(2));
    CAnalysisListBar& list = frame->GetAnalysisListBarWnd();
    // Fetches the document's profile descriptors at each call, so it shows what is drawn at that
    // moment. A copy taken once would miss the changes made by the puts.
    auto drawn = [&](const CDataDescriptor& key) {
        const CDataDescriptorArray& keys = doc->GetProfileDescriptors();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };

    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_Enabled, Variant(false)).hr, S_OK);
    EXPECT_FALSE(analysis->GetItem(1)->IsEnabled());
    EXPECT_FALSE(Flag(first.Get(), DISPID_Spectrum_Enabled));
    EXPECT_FALSE(drawn(firstKey)) << "the views follow";
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_Enabled, Variant(int32_t{7})).hr, S_OK);
    EXPECT_TRUE(analysis->GetItem(1)->IsEnabled()) << "any non-zero value enables";
    EXPECT_TRUE(drawn(firstKey));

    // Selecting through an object adds to the selection and does not replace it. Process behaves
    // differently: it leaves its result as the only selected spectrum.
    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_Selected, Variant(true)).hr, S_OK);
    ASSERT_EQ(Put(second.Get(), DISPID_Spectrum_Selected, Variant(true)).hr, S_OK);
    EXPECT_TRUE(list.IsSelected(firstKey));
    EXPECT_TRUE(list.IsSelected(secondKey)) << "added as a control-click adds";
    EXPECT_TRUE(Flag(first.Get(), DISPID_Spectrum_Selected));
    // Putting true on a selected spectrum must leave it selected. A repeated control-click would
    // toggle it off, so the put has to look at the current state first.
    ASSERT_EQ(Put(second.Get(), DISPID_Spectrum_Selected, Variant(true)).hr, S_OK);
    EXPECT_TRUE(list.IsSelected(firstKey) && list.IsSelected(secondKey)) << "nothing changed";

    ASSERT_EQ(Put(first.Get(), DISPID_Spectrum_Selected, Variant(false)).hr, S_OK);
    EXPECT_FALSE(list.IsSelected(firstKey));
    EXPECT_TRUE(list.IsSelected(secondKey)) << "the others stay selected";
    EXPECT_FALSE(Flag(first.Get(), DISPID_Spectrum_Selected));
}

// Removing a position unlinks the objects from that position to the end, while those before it
// stay valid. The raw spectrum is the exception, since it stays in the analysis.
TEST_F(AutoSpectraTest, RemoveDeletesThroughTheDocumentAndUnlinksFromThatPositionOn) {
    UndoAll();
    Smooth(analysis->GetItem(0));
    Smooth(analysis->GetItem(0));
    ASSERT_EQ(Count(all.Get()), 3);
    // The array counts from 0 and the collection from 1, so held[0] is Item 1, the raw spectrum,
    // and held[2] is Item 3.
    ComPtr<IDispatch> held[] = {Item(all.Get(), 1), Item(all.Get(), 2), Item(all.Get(), 3)};

    // With three items, 0 and 4 are the nearest invalid positions. The analysis and the collection
    // are both checked, because a refused removal must touch neither.
    for (int32_t bad : {0, 4}) {
        ExpectInvalidIndex(Method(all.Get(), DISPID_Spectra_Remove, {Variant(bad)}), "Remove");
        EXPECT_EQ(analysis->GetSize(), 3u) << "nothing changed";
        EXPECT_EQ(Count(all.Get()), 3);
    }

    // Removing position 2 of 3 leaves two spectra. The object of the third answers as deleted
    // although its spectrum is still in the analysis, so a script has to fetch it again at its new
    // position.
    ASSERT_EQ(Method(all.Get(), DISPID_Spectra_Remove, {Variant(int32_t{2})}).hr, S_OK);
    EXPECT_EQ(analysis->GetSize(), 2u);
    ASSERT_EQ(Count(all.Get()), 2);
    EXPECT_TRUE(SameObject(Item(all.Get(), 1).Get(), held[0].Get()));
    ExpectDeleted(Get(held[1].Get(), DISPID_Spectrum_Name), "the removed object");
    ExpectDeleted(Get(held[2].Get(), DISPID_Spectrum_Name), "the one after it moved up");
    EXPECT_EQ(Count(raw.Get()), 1);

    // A raw spectrum is not deleted: all processing goes instead.
    ASSERT_EQ(Method(all.Get(), DISPID_Spectra_Remove, {Variant(int32_t{1})}).hr, S_OK);
    // The count falls from 2 to 1 because the remaining processed spectrum goes. The raw
    // spectrum's object keeps working, even though it was the position passed to Remove.
    EXPECT_EQ(analysis->GetSize(), 1u);
    EXPECT_EQ(Count(all.Get()), 1);
    EXPECT_TRUE(SameObject(Item(all.Get(), 1).Get(), held[0].Get()));
    EXPECT_TRUE(Flag(held[0].Get(), DISPID_Spectrum_IsRawSpectrum));
}

// RemoveAll on the raw collection succeeds but takes away the processed spectra, and the raw one
// stays. The effect shows in all as well, because the collections look at one analysis.
TEST_F(AutoSpectraTest, RemoveAllOfTheRawSpectraKeepsThem) {
    ComPtr<IDispatch> rawObject = Item(raw.Get(), 1);
    // The inner call returns the smoothed spectrum and the outer one smooths that, so the
    // processing forms a chain here and not two children of the raw spectrum.
    Smooth(Smooth(analysis->GetItem(0)));
    ASSERT_EQ(Count(all.Get()), 3);
    ASSERT_EQ(Method(raw.Get(), DISPID_Spectra_RemoveAll).hr, S_OK);
    EXPECT_EQ(analysis->GetSize(), 1u);
    EXPECT_EQ(Count(all.Get()), 1);
    EXPECT_EQ(Count(raw.Get()), 1);
    // The object fetched before the removal must still be the one the collection hands out, and it
    // must still answer.
    EXPECT_TRUE(SameObject(Item(raw.Get(), 1).Get(), rawObject.Get()));
    EXPECT_EQ(Get(rawObject.Get(), DISPID_Spectrum_Name).hr, S_OK);
}

// Objects a raw or result collection dropped, and collections of a closed analysis, must
// answer as deleted instead of working on an empty spectrum or analysis.
TEST_F(AutoSpectraTest, ObjectsOfGoneSpectraAndOfAClosedAnalysisAnswerDeleted) {
    UndoAll();
    Smooth(analysis->GetItem(0));
    ComPtr<IDispatch> resultObject = Item(result.Get(), 1); // the smoothed spectrum
    // Removing through the result collection deletes the spectrum from the analysis itself, as the
    // size of 1 shows. resultObject now has no spectrum behind it.
    ASSERT_EQ(Method(result.Get(), DISPID_Spectra_Remove, {Variant(int32_t{1})}).hr, S_OK);
    ASSERT_EQ(analysis->GetSize(), 1u);
    // Each property is asked by itself, because each has to notice the missing spectrum.
    // ParentSpectrum matters in particular: for a living raw spectrum it answers S_FALSE with
    // nothing, which must not be confused with a deleted one.
    for (DISPID id : {DISPID_Spectrum_Name, DISPID_Spectrum_Color, DISPID_Spectrum_IsRawSpectrum,
                      DISPID_Spectrum_IsResultSpectrum, DISPID_Spectrum_MinimumX,
                      DISPID_Spectrum_SpectrumType, DISPID_Spectrum_ParentSpectrum})
        ExpectDeleted(Get(resultObject.Get(), id), "dropped result item");
    ExpectDeleted(Put(resultObject.Get(), DISPID_Spectrum_IsResultSpectrum, Bool(VARIANT_TRUE)),
                  "put on a dropped result item");

    // Fetched while the analysis is still open, because after closing the collection has no item
    // to give.
    ComPtr<IDispatch> rawObject = Item(raw.Get(), 1);
    doc->CloseAnalysis(position, CQuantviewDoc::ANSWER_NO, false);
    ASSERT_FALSE(doc->GetAnalysis(position));
    // A closed analysis is answered in two ways. Remove and RemoveAll report it as deleted, while
    // Count gives 0 and Item an invalid index, as for an empty collection. A script looping from 1
    // to Count therefore ends without an error.
    for (IDispatch* c : {all.Get(), raw.Get(), result.Get()}) {
        ExpectDeleted(Method(c, DISPID_Spectra_Remove, {Variant(int32_t{1})}), "Remove");
        ExpectDeleted(Method(c, DISPID_Spectra_RemoveAll), "RemoveAll");
        EXPECT_EQ(Count(c), 0);
        ExpectInvalidIndex(Get(c, kItem, {Variant(int32_t{1})}), "Item");
    }
    ExpectDeleted(Get(rawObject.Get(), DISPID_Spectrum_Name), "raw item of a closed analysis");
    ExpectDeleted(Put(rawObject.Get(), DISPID_Spectrum_Selected, Variant(true)), "Selected");
}

// ---------------------------------------------------------------- processing and export

// A second analysis whose lines stand at known places, wide enough for the peak finder.
class AutoProcessTest : public AutoSpectraTest {
protected:
    // Builds on the base set-up: writes a second analysis into the temporary directory, opens it
    // through the document, takes it back to its raw spectrum and fetches its objects. The sample
    // analysis stays open as the first one.
    void SetUp() override {
        AutoSpectraTest::SetUp();
        // A failed ASSERT in the base set-up leaves only that function, so without this check the
        // code below would go on with an application or document that is not ready.
        if (HasFatalFailure())
            return;
        suite::test::PeptideSpectrumOptions options;
        options.points = 16000;
        options.width = 0.6;
        // The tests rely on where these lines stand. 1250 and 1750 lie inside the range 1000 to
        // 2000 given to the peak finder, 900 and 2600 outside it, so a search that ignored the
        // range would be noticed.
        options.placements = {
            {900.0, 1, 4000.0}, {1250.0, 1, 5000.0}, {1750.0, 1, 6000.0}, {2600.0, 1, 5000.0}};
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / "lines", suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string path = platform::fs::ToSystem(dir / "lines/1/fid");
        doc->OpenAnalysis(path, CQuantviewDoc::EOpenRequester::Program);
        // The analysis is looked up by the same path it was opened with. A failed opening shows
        // here as a null pointer, which the assertion below catches.
        lines = CPELTPtr<IPKAnalysis>(doc->GetAnalysisByFileName(path));
        ASSERT_TRUE(lines);
        // Processing is undone on the analysis directly, so the document is told to update before
        // any object is fetched. The tests then start from one raw spectrum, and one smoothing
        // gives a size of 2.
        lines->UndoAllProcessing();
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(lines));
        Call analyses = Get(application->GetDispatch(), DISPID_Application_Analyses);
        // The base class has already opened the sample as the first analysis, so the one opened
        // here is item 2.
        ComPtr<IDispatch> second = Item(analyses.value.pdispVal, 2);
        ASSERT_TRUE(second);
        Call spectra = Get(second.Get(), DISPID_Analysis_Spectra);
        ASSERT_EQ(spectra.value.vt, VT_DISPATCH);
        linesSpectra = spectra.value.pdispVal;
        rawLines = Item(linesSpectra.Get(), 1);
        ASSERT_TRUE(rawLines);
    }
    // Releases the objects of the second analysis before the base class takes its own part down,
    // in the reverse order of SetUp.
    void TearDown() override {
        rawLines = linesSpectra = nullptr;
        AutoSpectraTest::TearDown();
    }
    // The masses of the peaks of the spectrum behind an object.
    std::vector<double> PeakMasses(IDispatch* object) {
        std::vector<double> masses;
        // Looks behind the dispatch pointer at the implementing class, which works because the
        // objects live in the same process. An object of another class, one without a spectrum and
        // one without a peak list all give an empty vector, so callers expecting peaks must check
        // for that first.
        auto* spectrum = dynamic_cast<CSISpectrum*>(object);
        const CQuantviewDoc::SpectrumPtr data = spectrum ? spectrum->GetSpectrum() : nullptr;
        if (!data || !data->GetPeakList())
            return masses;
        for (const auto& peak : data->GetPeakList()->Vector()) {
            double mass = 0;
            peak->GetMass(mass);
            masses.push_back(mass);
        }
        return masses;
    }
    static Variant Doubles(std::initializer_list<double> values) {
        return Variant::Doubles(std::vector<double>(values));
    }
    // A VT_VARIANT array holding the values as they are.
    static Variant Variants(const std::vector<Variant>& values) {
        // Each element keeps its own type, unlike in Doubles, so one range can mix a number and a
        // text.
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<uint32_t>(values.size()));
        for (int32_t i = 0; i < static_cast<int32_t>(values.size()); ++i)
            SafeArrayPutElement(array, &i, static_cast<const VARIANT*>(&values[i]));
        return Variant::FromArray(array);
    }
    // A refusal has three parts: Invoke itself answers DISP_E_EXCEPTION, and the exception
    // information carries the text and the actual error code. Checking only the first would let a
    // refusal for the wrong reason pass.
    void ExpectRefused(const Call& call, const std::string& text, HRESULT code,
                       const std::string& what) {
        EXPECT_EQ(call.hr, DISP_E_EXCEPTION) << what;
        EXPECT_EQ(call.error, text) << what;
        EXPECT_EQ(call.scode, code) << what;
    }

    // The second analysis. The inherited collections all, raw and result still belong to the first
    // one, so tests here use linesSpectra and rawLines for their own spectrum.
    CPELTPtr<IPKAnalysis> lines;
    ComPtr<IDispatch> linesSpectra, rawLines;
};

TEST_F(AutoProcessTest, PeakFindingWithAMassRangeFindsOnlyThereAndSelectsTheResultAlone) {
    Call found = Method(rawLines.Get(), DISPID_Spectrum_Process,
                        {Variant(int32_t{pkFindPeaks}), Doubles({1000, 2000})});
    ASSERT_EQ(found.hr, S_OK) << found.error;
    ASSERT_EQ(found.value.vt, VT_DISPATCH);
    ASSERT_TRUE(found.value.pdispVal);
    const std::vector<double> masses = PeakMasses(found.value.pdispVal);
    // Without this the loop below would pass for an empty result, having checked nothing.
    ASSERT_FALSE(masses.empty());
    for (double mass : masses) {
        EXPECT_GE(mass, 1000.0);
        EXPECT_LE(mass, 2000.0);
    }
    // A line counts as found if a peak lies less than 1.0 from it, which leaves room for the peak
    // finder to place the peak slightly off.
    auto near = [&](double where) {
        return std::any_of(masses.begin(), masses.end(),
                           [&](double m) { return std::abs(m - where) < 1.0; });
    };
    EXPECT_TRUE(near(1250.0) && near(1750.0));
    // The result is the one selected spectrum of the list.
    EXPECT_TRUE(Flag(found.value.pdispVal, DISPID_Spectrum_Selected));
    // The result is recognised by identity and not by position, so the loop does not depend on
    // where Process put it.
    for (int32_t i = 1; i <= Count(linesSpectra.Get()); ++i) {
        ComPtr<IDispatch> other = Item(linesSpectra.Get(), i);
        if (!SameObject(other.Get(), found.value.pdispVal)) {
            EXPECT_FALSE(Flag(other.Get(), DISPID_Spectrum_Selected)) << i;
        }
    }
    // The selection covers both open analyses, so spectra of the first one must also be free of
    // it.
    for (int32_t i = 1; i <= Count(all.Get()); ++i)
        EXPECT_FALSE(Flag(Item(all.Get(), i).Get(), DISPID_Spectrum_Selected)) << "first analysis";

    // A variant array of integers, by reference, is the same range; without a range the
    // whole spectrum is searched.
    Variant integers = Variants({Variant(int32_t{1000}), Variant("2000")});
    // Points at the array held by integers, which must therefore outlive the call. The upper bound
    // is the text "2000", so the elements have to be converted to numbers one by one.
    Variant byReference;
    byReference.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
    byReference.pparray = &integers.parray;
    Call again = Method(rawLines.Get(), DISPID_Spectrum_Process,
                        {Variant(int32_t{pkFindPeaks}), byReference});
    byReference.vt = VT_EMPTY; // it only points at `integers`
    ASSERT_EQ(again.hr, S_OK) << again.error;
    EXPECT_EQ(PeakMasses(again.value.pdispVal).size(), masses.size());
    Call whole = Method(rawLines.Get(), DISPID_Spectrum_Process, {Variant(int32_t{pkFindPeaks})});
    ASSERT_EQ(whole.hr, S_OK) << whole.error;
    const std::vector<double> everywhere = PeakMasses(whole.value.pdispVal);
    // The lines at 2600 and 900 appear only now. This shows that the range kept them out earlier
    // and that they were not simply too weak to be found.
    EXPECT_TRUE(
        std::any_of(everywhere.begin(), everywhere.end(), [](double m) { return m > 2590.0; }));
    EXPECT_TRUE(
        std::any_of(everywhere.begin(), everywhere.end(), [](double m) { return m < 1000.0; }));
}

TEST_F(AutoProcessTest, BadAlgorithmsAndRangesAreRefusedWithTheirPositionAndProcessNothing) {
    // Taken before any call, so that a refused request that still added a spectrum is noticed at
    // the end.
    const uint32_t before = lines->GetSize();
    // The suffix is the same for every number, so position 2 gives "The 2th parameter is invalid."
    auto text = [&](int k) { return "The " + std::to_string(k) + "th parameter is invalid."; };
    ExpectRefused(Method(rawLines.Get(), DISPID_Spectrum_Process, {Variant(int32_t{3})}),
                  "This type is not supported.", E_INVALIDARG, "algorithm 3");
    // The algorithm is parameter 1 and the elements of the range count on from 2. A bad second
    // element, as in {1000, NaN}, gives 3, and a reversed intensity pair, which starts at the
    // third element, gives 4. Faults of the array as a whole give 2.
    struct Case {
        const char* what;
        Variant range;
        int position;
    };
    const Case cases[] = {
        {"reversed masses", Doubles({2000, 1000}), 2},
        {"three values", Doubles({1000, 1500, 2000}), 2},
        {"negative start", Doubles({-1, 2000}), 2},
        {"not a number", Doubles({1000, std::nan("")}), 3},
        {"reversed intensities", Doubles({1000, 2000, 50, 10}), 4},
        {"not an array", Variant(1000.0), 2},
        {"an array of texts", Variant::FromArray(SafeArrayCreateVector(VT_BSTR, 0, 2)), 2},
    };
    for (const Case& c : cases)
        ExpectRefused(Method(rawLines.Get(), DISPID_Spectrum_Process,
                             {Variant(int32_t{pkFindPeaks}), c.range}),
                      text(c.position), E_INVALIDARG, c.what);
    EXPECT_EQ(lines->GetSize(), before);
    // The number of spectra would not reveal a peak list attached to the raw spectrum itself, so
    // that is checked as well.
    EXPECT_TRUE(PeakMasses(rawLines.Get()).empty()) << "no peak finding ran";
    // Equal bounds and a free intensity range are accepted.
    EXPECT_EQ(Method(rawLines.Get(), DISPID_Spectrum_Process,
                     {Variant(int32_t{pkFindPeaks}), Doubles({1000, 1000, -5, -5})})
                  .hr,
              S_OK);
}

// Smoothing accepts a range but does not apply it: a script passing one gets the whole spectrum
// smoothed and no error.
TEST_F(AutoProcessTest, SmoothingWithARangeSmoothsTheWholeSpectrum) {
    const CPELTPtr<ISpectrum> source = lines->GetItem(0);
    Call smoothed = Method(rawLines.Get(), DISPID_Spectrum_Process,
                           {Variant(int32_t{pkSmooth}), Doubles({1000, 2000})});
    ASSERT_EQ(smoothed.hr, S_OK) << smoothed.error;
    ASSERT_EQ(lines->GetSize(), 2u) << "a new spectrum from the raw one";
    Call parent = Get(smoothed.value.pdispVal, DISPID_Spectrum_ParentSpectrum);
    ASSERT_EQ(parent.hr, S_OK) << parent.error;
    EXPECT_TRUE(SameObject(parent.value.pdispVal, rawLines.Get()));
    const CPELTPtr<ISpectrum> result = lines->GetItem(1);
    const auto& before = source->GetData()->GetYData()->Vector();
    const auto& after = result->GetData()->GetYData()->Vector();
    ASSERT_EQ(before.size(), after.size());
    // Changed below, inside and above the range.
    const size_t n = before.size();
    // With 16000 points the windows are 0 to 1999, 8000 to 9999 and 14000 to 15999. One differing
    // point is enough for a window, since smoothing may leave single values as they were.
    for (size_t from : {size_t{0}, n / 2, n - n / 8}) {
        bool changed = false;
        for (size_t i = from; i < from + n / 8 && i < n; ++i)
            changed = changed || before[i] != after[i];
        EXPECT_TRUE(changed) << "points from " << from;
    }
}

TEST_F(AutoProcessTest, ExportWritesFixedPointLinesAndRefusesBadPrecisions) {
    // One spectrum with the data points of the case: (2.71, 7.6) and a negative one.
    const CPELTPtr<ISpectrum> spectrum = lines->GetItem(0);
    // Both arrays are replaced with the same number of values, because an X and a Y value together
    // make one exported line.
    spectrum->GetData()->GetXData()->Vector() = {2.71, 1234.5678};
    spectrum->GetData()->GetYData()->Vector() = {7.6, -0.25};
    const std::string path = platform::fs::ToSystem(dir / "export.txt");
    // The second and third arguments are the decimals for X and Y. With 1 and 0, 2.71 becomes 2.7
    // and 7.6 becomes 8. The value -0.25 rounds to zero but keeps its sign, hence "-0" in the
    // expected text.
    Call written = Method(rawLines.Get(), DISPID_Spectrum_Export,
                          {Variant(path), Variant(int32_t{1}), Variant(int32_t{0})});
    ASSERT_EQ(written.hr, S_OK) << written.error;
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    EXPECT_EQ(bytes, "2.7 8\r\n1234.6 -0\r\n");
    // 0 and 16 are the two ends of the accepted precision. Writing to the same path replaces the
    // earlier content, since the new first line is then found at the start of the file.
    ASSERT_EQ(Method(rawLines.Get(), DISPID_Spectrum_Export,
                     {Variant(path), Variant(int32_t{0}), Variant(int32_t{16})})
                  .hr,
              S_OK);
    ASSERT_TRUE(platform::fs::ReadFile(path, bytes));
    // The first line is 22 characters long with its line end. 7.6 has no exact binary form, and
    // sixteen decimals make the difference visible.
    EXPECT_EQ(bytes.substr(0, 22), "3 7.5999999999999996\r\n") << "every digit asked for";

    const std::string other = platform::fs::ToSystem(dir / "other.txt");
    struct Case {
        int32_t x, y, position;
    };
    // The path is parameter 1, so a bad X precision is reported as 2 and a bad Y precision as 3.
    // 17 and -1 are the nearest values outside 0 to 16.
    for (const Case& c : {Case{17, 2, 2}, Case{-1, 2, 2}, Case{2, -1, 3}, Case{2, 17, 3}})
        ExpectRefused(Method(rawLines.Get(), DISPID_Spectrum_Export,
                             {Variant(other), Variant(c.x), Variant(c.y)}),
                      "The " + std::to_string(c.position) + "th parameter is invalid.",
                      E_INVALIDARG, std::to_string(c.x) + "/" + std::to_string(c.y));
    // The precisions must be checked before the file is opened, or a refused export would leave an
    // empty file behind.
    EXPECT_FALSE(platform::fs::Exists(other));

    // A file that cannot be opened is a failure, not a silent success.
    const std::string nowhere = platform::fs::ToSystem(dir / "missing/folder/export.txt");
    // The precisions are valid here, so the refusal comes from opening the file. It carries E_FAIL
    // and not E_INVALIDARG, and the export does not create the missing folders.
    ExpectRefused(Method(rawLines.Get(), DISPID_Spectrum_Export,
                         {Variant(nowhere), Variant(int32_t{2}), Variant(int32_t{2})}),
                  "Open file failed.", E_FAIL, "missing folder");
    EXPECT_FALSE(platform::fs::Exists(nowhere));
}

// ---------------------------------------------------------------- acquisition parameters

TEST_F(AutoProcessTest, ParametersListTheTableAndFindByNameGroupAndType) {
    // The parameters object is fetched twice, and the second fetch must give the first object
    // again, so a script may compare or keep it.
    Call made = Get(rawLines.Get(), DISPID_Spectrum_Parameters);
    ASSERT_EQ(made.hr, S_OK) << made.error;
    ASSERT_EQ(made.value.vt, VT_DISPATCH);
    ComPtr<IDispatch> parameters = made.value.pdispVal;
    EXPECT_TRUE(SameObject(Get(rawLines.Get(), DISPID_Spectrum_Parameters).value.pdispVal,
                           parameters.Get()))
        << "made once";
    // The table of the spectrum behind rawLines. What the objects answer is compared with it entry
    // by entry, so nothing depends on which parameters the written sample contains.
    const CPELTPtr<VEXA::PELT::IVarTab> table = lines->GetItem(0)->GetVarTab();
    ASSERT_TRUE(table && table->GetSize() > 0);
    ASSERT_EQ(Count(parameters.Get()), static_cast<int32_t>(table->GetSize()));
    ExpectInvalidIndex(Get(parameters.Get(), kItem, {Variant(int32_t{0})}), "Item(0)");
    ExpectInvalidIndex(Get(parameters.Get(), kItem, {Variant(Count(parameters.Get()) + 1)}),
                       "Item(Count + 1)");

    // Every object reads its entry, in the table's order, its value typed by the value's type.
    int32_t index = 0;
    // The loop notes the first parameter of each kind for the Find calls further down. A double
    // and an integer must exist, while a text is optional.
    std::string aDouble, anInteger, aText;
    for (auto it = table->Begin(); it != table->End(); ++it) {
        ComPtr<IDispatch> parameter = Item(parameters.Get(), ++index);
        ASSERT_TRUE(parameter);
        std::string name;
        it->second->GetVariableName(name);
        EXPECT_EQ(BstrToUtf8(Get(parameter.Get(), DISPID_SpectrumParameter_Name).value.bstrVal),
                  name);
        Call value = Get(parameter.Get(), DISPID_SpectrumParameter_Value);
        CPELTPtr<VEXA::PELT::IValue> held;
        // GetValue can throw, and the exception arrives as a pointer that has to be released with
        // Delete. held then stays null, and the object is expected to answer "Invalid object." in
        // place of a value.
        try {
            held = it->second->GetValue();
        } catch (VEXA::PELT::CPELTException* e) {
            e->Delete();
        }
        if (!held) {
            EXPECT_EQ(value.error, "Invalid object.") << name;
            continue;
        }
        ASSERT_EQ(value.hr, S_OK) << name << ": " << value.error;
        const std::type_info& type = held->GetValueType();
        // Signed and unsigned integers both arrive as VT_I4. Any type other than flag, integer and
        // double is delivered as text.
        const VARTYPE expected = type == typeid(bool)                              ? VT_BOOL
                                 : type == typeid(int) || type == typeid(uint32_t) ? VT_I4
                                 : type == typeid(double)                          ? VT_R8
                                                                                   : VT_BSTR;
        EXPECT_EQ(value.value.vt, expected) << name;
        if (expected == VT_R8 && aDouble.empty())
            aDouble = name;
        if (expected == VT_I4 && anInteger.empty())
            anInteger = name;
        if (expected == VT_BSTR && aText.empty())
            aText = name;
    }
    // An empty name would be refused by Find as a bad argument, so the checks below could not say
    // anything about searching.
    ASSERT_FALSE(aDouble.empty());
    ASSERT_FALSE(anInteger.empty());

    // An empty group and a type of 0 place no restriction on the search.
    auto find = [&](const std::string& name, const std::string& group, int32_t type) {
        return Method(parameters.Get(), DISPID_SpectrumParameters_Find,
                      {Variant(name), Variant(group), Variant(type)});
    };
    // Gives an empty string when Find returned no object, so a failed search shows as a wrong name
    // and not as a null pointer being used.
    auto nameOf = [](const Call& c) {
        return c.value.vt == VT_DISPATCH && c.value.pdispVal
                   ? BstrToUtf8(Get(c.value.pdispVal, DISPID_SpectrumParameter_Name).value.bstrVal)
                   : std::string();
    };
    // Names and groups ignore case; Type 3 takes integers, doubles and flags.
    std::string lower = aDouble;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Only the name is passed, which also shows that group and type may be left out.
    Call byName = Method(parameters.Get(), DISPID_SpectrumParameters_Find, {Variant(lower)});
    ASSERT_EQ(byName.hr, S_OK) << byName.error;
    EXPECT_EQ(nameOf(byName), aDouble);
    EXPECT_EQ(nameOf(find(aDouble, "", 3)), aDouble);
    EXPECT_EQ(nameOf(find(anInteger, "", 3)), anInteger);
    EXPECT_EQ(nameOf(find(aDouble, "", 5)), aDouble);
    // The same entry is found with types 3 and 5, so it is the type alone that excludes it here. A
    // mismatch is reported like an absent name.
    ExpectRefused(find(aDouble, "", 8), "Specified item not found.", E_FAIL, "a double as text");
    if (!aText.empty()) {
        EXPECT_EQ(nameOf(find(aText, "", 8)), aText);
    }
    std::string group; // the group of the double's entry
    CPELTPtr<VEXA::PELT::IVarTabEntry> entry;
    ASSERT_TRUE(table->GetItem(aDouble, entry));
    entry->GetGroupName(group);
    // An empty group would place no restriction on the search and prove nothing. Adding a letter
    // to the real group must give no match, so a common beginning is not enough.
    if (!group.empty()) {
        EXPECT_EQ(nameOf(find(aDouble, group, 0)), aDouble);
        ExpectRefused(find(aDouble, group + "x", 0), "Specified item not found.", E_FAIL,
                      "another group");
    }
    // A flag arrives as VT_BOOL and counts as a number and as a text for Find.
    entry->SetValue(VEXA::PELT::CValue::Create(true));
    // The entry was a double when the objects were first listed and holds a flag now. Find and
    // Value must therefore read the table as it stands and not a remembered type.
    ComPtr<IDispatch> flag;
    {
        Call found = find(aDouble, "", 0);
        ASSERT_EQ(found.hr, S_OK) << found.error;
        flag = found.value.pdispVal;
    }
    Call value = Get(flag.Get(), DISPID_SpectrumParameter_Value);
    EXPECT_EQ(value.value.vt, VT_BOOL);
    EXPECT_EQ(value.value.boolVal, VARIANT_TRUE);
    EXPECT_EQ(nameOf(find(aDouble, "", 3)), aDouble);
    // Type 8 refused this entry while it held a double and accepts it now that it holds a flag.
    EXPECT_EQ(nameOf(find(aDouble, "", 8)), aDouble);
    // Two kinds of failure are kept apart: an unusable argument gives E_INVALIDARG with its
    // position, while a valid search without a match gives E_FAIL.
    ExpectRefused(find("", "", 0), "The 1th parameter is invalid.", E_INVALIDARG, "empty name");
    ExpectRefused(find(aDouble, "", 4), "The 3th parameter is invalid.", E_INVALIDARG, "Type 4");
    ExpectRefused(find("NoSuchParameter", "", 0), "Specified item not found.", E_FAIL, "absent");
}

TEST_F(AutoProcessTest, ParametersOfAClosedSpectrumAnswerDeleted) {
    Call made = Get(rawLines.Get(), DISPID_Spectrum_Parameters);
    ASSERT_EQ(made.hr, S_OK) << made.error;
    ComPtr<IDispatch> parameters = made.value.pdispVal;
    ComPtr<IDispatch> first = Item(parameters.Get(), 1);
    ASSERT_TRUE(first);
    // Shows that the object works while the analysis is open, so the answers below can only come
    // from closing it.
    ASSERT_EQ(Get(first.Get(), DISPID_SpectrumParameter_Name).hr, S_OK);
    // The position is looked up for the second analysis, because the inherited position belongs to
    // the first.
    doc->CloseAnalysis(doc->GetAnalysisPosition(CQuantviewDoc::AnalysisPtr(lines)),
                       CQuantviewDoc::ANSWER_NO, false);
    // Drops the fixture's own pointer too, so that it does not keep the closed analysis alive
    // while the objects are questioned.
    lines = nullptr;
    for (DISPID id : {DISPID_SpectrumParameter_Value, DISPID_SpectrumParameter_Group,
                      DISPID_SpectrumParameter_Info, DISPID_SpectrumParameter_Name,
                      DISPID_SpectrumParameter_Units})
        ExpectDeleted(Get(first.Get(), id), "parameter of a closed analysis");
    ExpectDeleted(Method(parameters.Get(), DISPID_SpectrumParameters_Find, {Variant("SP")}),
                  "Find");
    ExpectDeleted(Get(rawLines.Get(), DISPID_Spectrum_Parameters), "Parameters");
    // The arguments of this call and of the export below are valid ones, so the answer must come
    // from the missing spectrum and not from the argument checks.
    ExpectDeleted(Method(rawLines.Get(), DISPID_Spectrum_Process, {Variant(int32_t{pkSmooth})}),
                  "Process");
    ExpectDeleted(Method(rawLines.Get(), DISPID_Spectrum_Export,
                         {Variant("x.txt"), Variant(int32_t{2}), Variant(int32_t{2})}),
                  "Export");
}

} // namespace
