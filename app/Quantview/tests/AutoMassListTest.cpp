// The mass list of a spectrum object and its peak objects, called through their
// dispatch interfaces inside the program as a script would: the peak values, removing
// peaks, flagging and removing background peaks against a mass control list, and the
// objects left behind once peaks, the spectrum or the analysis are gone.
#include "app/Quantview/automation/AutoMassList.h"
#include "app/Quantview/automation/AutoSpectra.h"
#include "app/Quantview/tests/AutomationFixture.h"

#include "app/Quantview/views/AnalysisListBar.h"

#include "app/Quantview/automation/AutoApplication.h"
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

#include "analysis/objects/Peak.h"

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

using namespace Peakora;

class AutoMassListTest : public SampleAnalysisObjects {};

// The processed spectrum's peaks: masses around the background window of 1000 at 100 ppm
// (999.9 to 1000.1), and a base peak at 500.
struct PeakRow {
    double mass, intensity;
};
// Each edge of the window has a peak 0.0001 inside it and one 0.0001 outside: 999.8999 and
// 999.9001 at the low end, 1000.0999 and 1000.1001 at the high end. A tolerance that is slightly
// off therefore changes a flag in the tests below.
constexpr PeakRow kPeaks[] = {{500.0, 200.0}, {999.8999, 100.0}, {999.9001, 50.0},
                              {1000.0, 10.0}, {1000.0999, 20.0}, {1000.1001, 30.0}};

// Holds two ways to the same peaks: the dispatch objects a client would use and the spectrum of
// the analysis itself. Tests change the peaks on one side and check on the other that the change
// arrived.
class AutoMassListPeaks : public AutoMassListTest {
protected:
    void SetUp() override {
        AutoMassListTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the lines below would run with objects that were never set.
        if (HasFatalFailure())
            return;
        // The collection counts from 1 and the analysis from 0, so index 2 here and index 1 on the
        // next line both mean the second spectrum. The two have to stay in step, or the tests
        // would compare different spectra.
        spectrumObject = Item(all.Get(), 2);
        spectrum = analysis->GetItem(1);
        ASSERT_TRUE(spectrumObject && spectrum && spectrum->GetPeakList());
        Call list = Get(spectrumObject.Get(), DISPID_Spectrum_MassList);
        ASSERT_EQ(list.hr, S_OK) << list.error;
        ASSERT_EQ(list.value.vt, VT_DISPATCH);
        massList = list.value.pdispVal;
    }
    // Replaces the spectrum's peaks and redraws, which runs the update pass.
    void SetPeaks(std::initializer_list<PeakRow> rows) {
        // The list is emptied and refilled in place. Each new peak gets only a mass and an
        // intensity, and the test of the values a peak does not hold relies on the rest being left
        // unset.
        const CPELTPtr<VEXA::PELT::IPeakList> list = spectrum->GetPeakList();
        list->RemoveAll();
        for (const PeakRow& row : rows) {
            CPELTPtr<VEXA::PELT::IPeak> peak =
                VEXA::PELT::CPeak::Create(VEXA::PELT::kStandardFinderDefault, nullptr);
            peak->SetMass(row.mass);
            peak->SetIntensity(row.intensity);
            list->Add(peak);
        }
        // Peak objects handed out earlier learn of the change in this pass; before it, one can
        // still answer for a peak that has left the list.
        doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    }
    void SetSamplePeaks() {
        SetPeaks({kPeaks[0], kPeaks[1], kPeaks[2], kPeaks[3], kPeaks[4], kPeaks[5]});
    }
    // Positions run from 1 to the count, and the objects come back in list order, so index 0 of
    // the vector is position 1 of the collection.
    std::vector<ComPtr<IDispatch>> Peaks() {
        std::vector<ComPtr<IDispatch>> peaks;
        for (int32_t i = 1; i <= Count(massList.Get()); ++i)
            peaks.push_back(Item(massList.Get(), i));
        return peaks;
    }
    std::vector<double> Masses() {
        std::vector<double> masses;
        for (const auto& peak : Peaks())
            masses.push_back(Get(peak.Get(), DISPID_MassPeakInfo_MassToChargeValue).value.dblVal);
        return masses;
    }
    // One flag per peak in list order, so after SetSamplePeaks the result lines up with the rows
    // of kPeaks.
    std::vector<bool> BackgroundFlags() {
        std::vector<bool> flags;
        for (const auto& peak : Peaks())
            flags.push_back(Flag(peak.Get(), DISPID_MassPeakInfo_Background));
        return flags;
    }
    // The file holds a single background entry. std::to_string writes six decimals, so 1000.0
    // becomes 1000.000000 and any finer digits of a mass or tolerance would be lost.
    std::string WriteList(const std::string& name, double mass, double ppm) {
        const std::string file = dir / name;
        EXPECT_TRUE(platform::fs::WriteFile(
            file, "<peak_list><peak m_z=\"" + std::to_string(mass) + "\" tolerance=\"" +
                      std::to_string(ppm) +
                      "\" background=\"true\" calibrant=\"false\" lock=\"false\" "
                      "label=\"x\"/></peak_list>"));
        return file;
    }
    // Hands back the call unchecked, because some tests expect it to succeed and others expect an
    // error.
    Call Filter(const std::string& file) {
        return Method(massList.Get(), DISPID_MassList_FilterBackgroundPeaks,
                      {Variant(Utf8ToBstrVariant(file))});
    }
    static Variant Utf8ToBstrVariant(const std::string& text) {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringUtf8(text);
        return v;
    }

    ComPtr<IDispatch> spectrumObject, massList;
    CPELTPtr<ISpectrum> spectrum;
};

TEST_F(AutoMassListPeaks, PeakValuesAndTheValuesAPeakDoesNotHold) {
    SetPeaks({{500.0, 200.0}, {800.0, 100.0}});
    Call again = Get(spectrumObject.Get(), DISPID_Spectrum_MassList);
    EXPECT_TRUE(SameObject(again.value.pdispVal, massList.Get())) << "made once, then kept";
    ASSERT_EQ(Count(massList.Get()), 2);
    // Positions are 1 and 2 here, so 0 and 3 are the nearest invalid ones on either side.
    for (int32_t bad : {0, 3})
        ExpectInvalidIndex(Get(massList.Get(), kItem, {Variant(bad)}), "Item");

    const std::vector<ComPtr<IDispatch>> peaks = Peaks();
    IDispatch* base = peaks[0].Get();
    IDispatch* half = peaks[1].Get();
    EXPECT_DOUBLE_EQ(Get(base, DISPID_MassPeakInfo_MassToChargeValue).value.dblVal, 500.0);
    EXPECT_DOUBLE_EQ(Get(base, DISPID_MassPeakInfo_Intensity).value.dblVal, 200.0);
    // Relative intensity is a fraction of the base peak, not a percentage: 200 / 200 gives 1.0 and
    // 100 / 200 gives 0.5.
    EXPECT_DOUBLE_EQ(Get(base, DISPID_MassPeakInfo_RelativIntensity).value.dblVal, 1.0);
    EXPECT_DOUBLE_EQ(Get(half, DISPID_MassPeakInfo_RelativIntensity).value.dblVal, 0.5);
    // Unlike the values below, the background flag always has an answer: before any filter has run
    // it reads as false, with S_OK.
    Call background = Get(half, DISPID_MassPeakInfo_Background);
    EXPECT_EQ(background.hr, S_OK);
    EXPECT_EQ(background.value.vt, VT_BOOL);
    EXPECT_EQ(background.value.boolVal, VARIANT_FALSE);

    // Values the finder stored none of: success without a value.
    for (DISPID id : {DISPID_MassPeakInfo_ChiSquare, DISPID_MassPeakInfo_PeakWidth,
                      DISPID_MassPeakInfo_Resolution, DISPID_MassPeakInfo_Area,
                      DISPID_MassPeakInfo_QualityFactor, DISPID_MassPeakInfo_SignalToNoiseRatio}) {
        // S_FALSE counts as success, so a caller has to look at the empty variant, or at the exact
        // code, to see that there is no value.
        Call call = Get(base, id);
        EXPECT_EQ(call.hr, S_FALSE) << id;
        EXPECT_EQ(call.value.vt, VT_EMPTY) << id;
    }
    // With a resolution the width is mass over resolution.
    spectrum->GetPeakList()->GetItem(0)->SetResolution(1000.0);
    // 500 / 1000 = 0.5. The resolution was set on the analysis peak after the object was fetched
    // and without an update pass, so the object reads the peak at the time of the call.
    EXPECT_DOUBLE_EQ(Get(base, DISPID_MassPeakInfo_PeakWidth).value.dblVal, 0.5);
    EXPECT_DOUBLE_EQ(Get(base, DISPID_MassPeakInfo_Resolution).value.dblVal, 1000.0);
}

TEST_F(AutoMassListPeaks, RemoveTakesOnePeakAndEveryPositionGetsANewObject) {
    SetPeaks({{500.0, 1.0}, {600.0, 2.0}, {700.0, 3.0}});
    const std::vector<ComPtr<IDispatch>> before = Peaks();
    ASSERT_EQ(before.size(), 3u);
    for (int32_t bad : {0, 4})
        ExpectInvalidIndex(Method(massList.Get(), DISPID_MassList_Remove, {Variant(bad)}),
                           "Remove");
    EXPECT_EQ(Count(massList.Get()), 3) << "nothing removed";

    Call removed = Method(massList.Get(), DISPID_MassList_Remove, {Variant(int32_t{1})});
    ASSERT_EQ(removed.hr, S_OK) << removed.error;
    EXPECT_EQ(Count(massList.Get()), 2);
    EXPECT_EQ(Masses(), (std::vector<double>{600.0, 700.0}));
    // This includes the objects of 600 and 700, whose peaks are still in the list. A client has to
    // fetch its peaks again after a removal.
    for (const auto& old : before)
        ExpectDeleted(Get(old.Get(), DISPID_MassPeakInfo_MassToChargeValue), "old peak");

    ASSERT_EQ(Method(massList.Get(), DISPID_MassList_RemoveAll).hr, S_OK);
    EXPECT_EQ(Count(massList.Get()), 0);
    // Checks the analysis's own list as well, so an emptied collection over untouched data would
    // not pass.
    EXPECT_EQ(spectrum->GetPeakList()->GetSize(), 0u);
}

TEST_F(AutoMassListPeaks, BackgroundFilterFlagsTheWindowAndRemoveTakesOnlyFlaggedPeaks) {
    SetSamplePeaks();
    const std::string around1000 = WriteList("around1000.mcl", 1000.0, 100.0);
    Call filtered = Filter(around1000);
    ASSERT_EQ(filtered.hr, S_OK) << filtered.error;
    EXPECT_EQ(BackgroundFlags(), (std::vector<bool>{false, false, true, true, true, false}));
    EXPECT_EQ(Count(massList.Get()), 6) << "filtering removes nothing";

    // A second filter first clears the flags of the first.
    ASSERT_EQ(Filter(WriteList("base.mcl", 500.0, 10.0)).hr, S_OK);
    // 10 ppm of 500 is 0.005, so only the base peak matches, and the three flags set around 1000
    // are gone.
    EXPECT_EQ(BackgroundFlags(), (std::vector<bool>{true, false, false, false, false, false}));

    // The last filter left only the base peak flagged. Without this call the removal would take
    // 500 and leave the peaks around 1000.
    ASSERT_EQ(Filter(around1000).hr, S_OK);
    Call removed = Method(massList.Get(), DISPID_MassList_RemoveBackgroundPeaks);
    ASSERT_EQ(removed.hr, S_OK) << removed.error;
    EXPECT_EQ(Masses(), (std::vector<double>{500.0, 999.8999, 1000.1001}));
}

TEST_F(AutoMassListPeaks, AMissingMassControlFileNamesTheGivenTextAndChangesNothing) {
    SetSamplePeaks();
    ASSERT_EQ(Filter(WriteList("around1000.mcl", 1000.0, 100.0)).hr, S_OK);
    const std::string missing = "no such list.mcl";
    Call call = Filter(missing);
    EXPECT_EQ(call.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(call.error, "Invalid Mass Control file " + missing + ".");
    EXPECT_EQ(call.scode, E_FAIL);
    // The three flags of the earlier filter survive, so a file that cannot be read must not cost
    // the list its existing flags.
    EXPECT_EQ(BackgroundFlags(), (std::vector<bool>{false, false, true, true, true, false}));
}

TEST_F(AutoMassListPeaks, APeakThatLeftTheListAnswersUntilTheUpdatePass) {
    SetPeaks({{500.0, 1.0}, {600.0, 2.0}});
    // Position 2 of the collection is index 1 of the analysis list, so the peak held here, 600, is
    // the one taken out below.
    ComPtr<IDispatch> second = Item(massList.Get(), 2);
    // Taken out of the list by the analysis objects, no redraw yet.
    spectrum->GetPeakList()->RemoveAt(1);
    Call before = Get(second.Get(), DISPID_MassPeakInfo_MassToChargeValue);
    EXPECT_EQ(before.hr, S_OK) << before.error;
    EXPECT_DOUBLE_EQ(before.value.dblVal, 600.0);
    doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    ExpectDeleted(Get(second.Get(), DISPID_MassPeakInfo_MassToChargeValue), "after the pass");
    EXPECT_EQ(Count(massList.Get()), 1);
}

// A person deletes rows in the mass list window: a client's collection counts what is left.
TEST_F(AutoMassListPeaks, ADeletionInTheWindowReachesTheClientsCount) {
    SetSamplePeaks();
    ASSERT_EQ(Count(massList.Get()), 6);
    CDataDescriptorArray keys;
    keys.Add(CDataDescriptor(doc->GetAnalysisPosition(CQuantviewDoc::AnalysisPtr(analysis)),
                             doc->GetSpectrumPosition(spectrum)));
    CAnalysisListBar& tree = frame->GetAnalysisListBarWnd();
    // The window shows the peaks of the spectrum selected in the tree, so the selection is set
    // first and then announced with SelectionChanged. The assertion on six rows confirms that it
    // arrived before any row is deleted.
    tree.DeSelectCurrentSelection();
    tree.SelectItems(keys);
    tree.SelectionChanged();
    CMassListWnd& window = frame->GetMassListWnd();
    ASSERT_EQ(window.GetListCtrl().GetItemCount(), 6);
    window.GetListCtrl().SetItemState(0, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    window.GetListCtrl().SetItemState(1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    // SendMessage returns only once the command has been handled, so the counts can be read
    // straight away: six rows less the two selected leaves four.
    window.SendMessage(ui::WM_COMMAND, CMassListWnd::ID_EDIT_DELETE, 0);
    EXPECT_EQ(window.GetListCtrl().GetItemCount(), 4);
    EXPECT_EQ(Count(massList.Get()), 4) << "the collection updated with the window";
}

TEST_F(AutoMassListPeaks, ObjectsOfAGoneSpectrumAnswerDeleted) {
    SetSamplePeaks();
    ComPtr<IDispatch> peak = Item(massList.Get(), 1);
    // The file exists and is valid, so the filter's failure below can only come from the spectrum
    // being gone.
    const std::string file = WriteList("around1000.mcl", 1000.0, 100.0);
    auto expectAllDeleted = [&](const char* when) {
        SCOPED_TRACE(when);
        // The peak first: it must notice on its own, before the list unlinks it.
        for (DISPID id : {DISPID_MassPeakInfo_MassToChargeValue,
                          DISPID_MassPeakInfo_RelativIntensity, DISPID_MassPeakInfo_Background})
            ExpectDeleted(Get(peak.Get(), id), "peak");
        // Count does not fail on a gone spectrum but gives 0, which makes index 1 invalid for
        // Item. The methods that would change the list report the deletion instead.
        EXPECT_EQ(Count(massList.Get()), 0);
        ExpectInvalidIndex(Get(massList.Get(), kItem, {Variant(int32_t{1})}), "Item");
        ExpectDeleted(Method(massList.Get(), DISPID_MassList_Remove, {Variant(int32_t{1})}),
                      "Remove");
        ExpectDeleted(Method(massList.Get(), DISPID_MassList_RemoveAll), "RemoveAll");
        ExpectDeleted(Filter(file), "FilterBackgroundPeaks");
        ExpectDeleted(Method(massList.Get(), DISPID_MassList_RemoveBackgroundPeaks),
                      "RemoveBackgroundPeaks");
    };
    // The processed spectrum goes; the objects are asked before and after the pass.
    analysis->UndoAllProcessing();
    expectAllDeleted("spectrum gone, before the update pass");
    doc->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    expectAllDeleted("after the update pass");
    ExpectDeleted(Get(spectrumObject.Get(), DISPID_Spectrum_MassList), "MassList");
}

TEST_F(AutoMassListPeaks, ClosingTheAnalysisLeavesTheHeldObjectsDeleted) {
    SetSamplePeaks();
    ComPtr<IDispatch> peak = Item(massList.Get(), 3);
    doc->CloseAnalysis(position, CQuantviewDoc::ANSWER_NO, false);
    // No update pass is requested after the close; the held objects have to give these answers as
    // soon as CloseAnalysis returns.
    EXPECT_EQ(Count(massList.Get()), 0);
    ExpectDeleted(Method(massList.Get(), DISPID_MassList_RemoveAll), "RemoveAll");
    ExpectDeleted(Get(peak.Get(), DISPID_MassPeakInfo_Intensity), "peak");
}

} // namespace
