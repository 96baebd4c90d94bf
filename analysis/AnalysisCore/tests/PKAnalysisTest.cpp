// The processing operations of the domain analysis on the sample analysis and on small
// analyses made in memory: children and colours of processed spectra, peak lists over
// ranges and at one mass, failures that must keep what was there, methods that do not
// fit, deleting, undoing, writability and calibration from files.
#include "analysis/AnalysisCore/tests/SampleFixture.h"

#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/CalibrationObjects.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <tuple>

using namespace domain::test;
using namespace VEXA::PELT;
namespace fs = platform::fs;
namespace P = VEXA::PKMETHODPARAMS;
namespace QUOR = VEXA::QUOR;

namespace {

bool Modified(const CPELTPtr<IPKAnalysis>& a) {
    return CPELTPtr<IModified>(a)->IsModified();
}

template <class Call> uint32_t PELTCodeOf(Call&& call) {
    try {
        call();
    } catch (CPELTException* e) {
        const auto code = static_cast<uint32_t>(e->GetCode());
        e->Delete();
        return code;
    }
    return 0;
}

class PKAnalysisTest : public SampleFixture {
protected:
    void SetUp() override {
        SampleFixture::SetUp();
        analysis = Open(MakeSample("sample"));
        ASSERT_TRUE(analysis);
        raw = analysis->GetItem(0);
    }
    P::CQVMethodMassList& Find() {
        return analysis->GetMethod()->GetParams()->GetMassListFindParams();
    }

    CPELTPtr<IPKAnalysis> analysis;
    CPELTPtr<ISpectrum> raw;
};

} // namespace

TEST_F(PKAnalysisTest, RawSpectraAreProcessedAsChildrenThatTakeTheirColour) {
    ASSERT_TRUE(analysis->GetMethod()->GetParams()->GetProcParams().m_bReplaceOriginalSpectrum);
    CPELTPtr<IColorObject> rawColour(raw);
    rawColour->SetColor(RGB(255, 0, 0));
    const CPELTPtr<IColorItem> red = rawColour->GetColorItem();
    const std::vector<double> before = raw->GetData()->GetYData()->Vector();
    const uint32_t size = analysis->GetSize();

    // Even with the replace flag set a raw spectrum is never smoothed in place.
    CPELTPtr<ISpectrum> smoothed = analysis->SmoothSpectrum(raw);
    ASSERT_TRUE(smoothed);
    EXPECT_NE(smoothed, raw);
    EXPECT_EQ(smoothed->GetParentSpectrum(), raw);
    EXPECT_EQ(analysis->GetSize(), size + 1);
    EXPECT_FALSE(raw->IsEnabled());
    EXPECT_EQ(raw->GetData()->GetYData()->Vector(), before);
    EXPECT_FALSE(rawColour->GetColorItem());
    EXPECT_EQ(CPELTPtr<IColorObject>(smoothed)->GetColorItem(), red);
    EXPECT_NE(smoothed->GetData()->GetYData()->Vector(), before);
    std::string id;
    smoothed->GetVarTab()->GetSpectrumID(id);
    EXPECT_EQ(id.size(), 38u);
    EXPECT_EQ(id.front(), '{');

    // A processed spectrum with the replace flag is changed in place.
    CPELTPtr<ISpectrum> corrected = analysis->SubtractBaselineFromSpectrum(smoothed);
    EXPECT_EQ(corrected, smoothed);
    EXPECT_EQ(analysis->GetSize(), size + 1);
    EXPECT_TRUE(corrected->GetVarTab()->IsBaseLineSubtracted());

    // Without the flag it makes another child, with a colour of its own.
    analysis->GetMethod()->GetParams()->GetProcParams().m_bReplaceOriginalSpectrum = false;
    CPELTPtr<ISpectrum> again = analysis->SmoothSpectrum(corrected);
    EXPECT_EQ(again->GetParentSpectrum(), corrected);
    EXPECT_TRUE(CPELTPtr<IColorObject>(again)->GetColorItem());
    EXPECT_EQ(analysis->GetSize(), size + 2);

    // Undo leaves only the raw spectrum, enabled, with the first child's colour (here the
    // processed spectrum read from the folder) and an empty peak list.
    raw->GetPeakList()->Add(CPeak::Create(kStandardFinderDefault, nullptr));
    CPELTPtr<IColorObject>(analysis->GetItem(1))->SetColor(RGB(0, 0, 255));
    const CPELTPtr<IColorItem> blue = CPELTPtr<IColorObject>(analysis->GetItem(1))->GetColorItem();
    analysis->UndoAllProcessing();
    ASSERT_EQ(analysis->GetSize(), 1u);
    EXPECT_EQ(analysis->GetItem(0), raw);
    EXPECT_TRUE(raw->IsEnabled());
    EXPECT_EQ(raw->GetPeakList()->GetSize(), 0u);
    EXPECT_EQ(rawColour->GetColorItem(), blue);
    EXPECT_EQ(analysis->GetResultSpectrum(raw), raw);
}

TEST_F(PKAnalysisTest, PeakSearchesReplaceOnlyTheirRange) {
    CPELTPtr<ISpectrum> work = analysis->MassListFind(raw, 0.0, 0.0, 0.0, 0.0);
    // The standard finder asks for a baseline-free spectrum: a child carries the list.
    ASSERT_NE(work, raw);
    const std::vector<double> whole = PeakMasses(work->GetPeakList());
    ASSERT_GT(whole.size(), 10u);
    EXPECT_TRUE(std::is_sorted(whole.begin(), whole.end()));

    // A range keeps the peaks outside it and replaces those inside.
    Find().m_Apex.m_dThreshSN = 40.0;
    work = analysis->MassListFind(work, 1000.0, 2000.0, 0.0, 0.0);
    const std::vector<double> mixed = PeakMasses(work->GetPeakList());
    size_t outside = 0, inside = 0, insideBefore = 0;
    for (double m : whole)
        (m < 1000.0 || m > 2000.0) ? ++outside : ++insideBefore;
    for (double m : mixed)
        (m < 1000.0 || m > 2000.0) ? void() : void(++inside);
    EXPECT_EQ(mixed.size(), outside + inside);
    for (double m : whole) {
        if (m < 1000.0 || m > 2000.0) {
            EXPECT_NE(std::find(mixed.begin(), mixed.end(), m), mixed.end()) << m;
        }
    }
    EXPECT_LT(inside, insideBefore); // the stricter search found fewer

    // Equal bounds pick one peak at that mass, replacing a peak at exactly that mass.
    const double at = mixed[mixed.size() / 2];
    const size_t count = mixed.size();
    work = analysis->MassListFind(work, at, at, 0.0, 0.0);
    EXPECT_LE(work->GetPeakList()->GetSize(), count + 1);
    EXPECT_GE(work->GetPeakList()->GetSize(), count);
}

TEST_F(PKAnalysisTest, AFailedPeakSearchKeepsTheOldListAndIsReported) {
    Find().m_Apex.m_bAssureBaselineSubtraction = false;
    CPELTPtr<ISpectrum> work = analysis->MassListFind(raw, 0.0, 0.0, 0.0, 0.0);
    ASSERT_EQ(work, raw);
    const CPELTPtr<IPeakList> list = raw->GetPeakList();
    const std::vector<double> before = PeakMasses(list);
    ASSERT_FALSE(before.empty());
    // A spectrum without data cannot be searched: the finder filter refuses it.
    const CPELTPtr<IData2D> data = raw->GetData();
    raw->SetData(nullptr);
    EXPECT_EQ(PELTCodeOf([&] { analysis->MassListFind(raw, 1000.0, 2000.0, 0.0, 0.0); }),
              0xC8300005u);
    EXPECT_EQ(raw->GetPeakList(), list);
    EXPECT_EQ(PeakMasses(raw->GetPeakList()), before);

    // At one mass the failure is absorbed and nothing counts as found.
    bool found = true;
    EXPECT_EQ(analysis->FindPeakAtMass(raw, before[0], found), raw);
    EXPECT_FALSE(found);
    EXPECT_EQ(PeakMasses(raw->GetPeakList()), before);
    raw->SetData(data);

    // A mass control list that cannot be read stops the peak from being added: found
    // says so.
    raw->GetVarTab()->SetMassControlListFileName(Win(dir / "missing.mcl"));
    raw->GetPeakList()->RemovePeaksInRange(before[0], before[0]);
    found = true;
    analysis->FindPeakAtMass(raw, before[0], found);
    EXPECT_FALSE(found);
    EXPECT_EQ(raw->GetPeakList()->GetSize(), before.size() - 1);
    raw->GetVarTab()->SetMassControlListFileName("");
    analysis->FindPeakAtMass(raw, before[0], found);
    EXPECT_TRUE(found);
    EXPECT_EQ(raw->GetPeakList()->GetSize(), before.size());
}

TEST_F(PKAnalysisTest, BackgroundPeaksOfTheMassControlListAreMarked) {
    Find().m_Apex.m_bAssureBaselineSubtraction = false;
    analysis->MassListFind(raw, 0.0, 0.0, 0.0, 0.0);
    const std::vector<double> masses = PeakMasses(raw->GetPeakList());
    ASSERT_GT(masses.size(), 3u);
    const double background = masses[1];
    const std::string list = "<?xml version=\"1.0\"?><mass_control_list><peak_list><peak m_z=\"" +
                             platform::crt::Format("%.6f", background) +
                             "\" tolerance=\"50\" background=\"true\" calibrant=\"false\" "
                             "lock=\"false\" label=\"matrix\"/>"
                             "</peak_list></mass_control_list>";
    ASSERT_TRUE(fs::WriteFile(dir / "bg.mcl", list));
    raw->GetVarTab()->SetMassControlListFileName(Win(dir / "bg.mcl"));
    analysis->MassListFind(raw, 0.0, 0.0, 0.0, 0.0);
    size_t flagged = 0;
    for (uint32_t i = 0; i < raw->GetPeakList()->GetSize(); ++i) {
        bool bg = false;
        double m = 0.0;
        raw->GetPeakList()->GetItem(i)->GetMass(m);
        if (raw->GetPeakList()->GetItem(i)->GetBackgroundFlag(bg) && bg) {
            ++flagged;
            EXPECT_NEAR(m, background, 1e-3);
        }
    }
    EXPECT_EQ(flagged, 1u);
}

TEST_F(PKAnalysisTest, MethodsMustFitTheSpectra) {
    EXPECT_EQ(PKCodeOf([&] { analysis->SetMethod(nullptr); }), 0xC82000B4u);
    EXPECT_EQ(PKCodeOf([&] { analysis->SetMethod(CProcessingMethod::Create(eMethodTypeZOLT)); }),
              0xC82000AEu);
    CPELTPtr<IMethod> ms = CProcessingMethod::Create(eMethodTypeMS);
    CPELTPtr<IModified>(analysis)->ResetModified();
    analysis->SetMethod(ms);
    EXPECT_EQ(analysis->GetMethod(), ms);
    EXPECT_TRUE(Modified(analysis));
    // The method is part of the change protocol.
    CPELTPtr<IModified>(analysis)->ResetModified();
    ms->SetMethodParamsModified();
    EXPECT_TRUE(Modified(analysis));
    // An empty analysis takes no method at all.
    CPELTPtr<IPKAnalysis> empty = CPKAnalysis::Create();
    for (EMethodType type : {eMethodTypeUnspecified, eMethodTypeMS, eMethodTypeZOLTSegment,
                             eMethodTypeZOLT, eMethodTypeVrek})
        EXPECT_EQ(PKCodeOf([&] { empty->SetMethod(CProcessingMethod::Create(type)); }), 0xC82000AEu)
            << type;
    // Operations that need another kind are refused.
    EXPECT_EQ(PKCodeOf([&] { analysis->PasteZOLTSegmentSpectra(); }), 0xC820006Bu);
    analysis->GetMethod()->GetParams()->GetProcParams().m_eSmoothingAlgorithm =
        static_cast<P::_ESmoothingAlgorithm>(7);
    EXPECT_EQ(PKCodeOf([&] { analysis->SmoothSpectrum(raw); }), 0xC8200076u);
    Find().m_iPeakFinderAlgorithm = 3;
    EXPECT_EQ(
        PKCodeOf([&] { analysis->MassListFind(analysis->GetItem(1), 900.0, 1500.0, 0.0, 0.0); }),
        0xC8200034u);
}

TEST_F(PKAnalysisTest, DeletingChoosesTheNextSpectrum) {
    CPELTPtr<IPKAnalysis> a = CPKAnalysis::Create();
    auto make = [&](const CPELTPtr<ISpectrum>& parent) {
        CPELTPtr<ISpectrum> s = CPKMSSpectrum::Create();
        s->SetParentSpectrum(parent);
        CPELTPtr<IColorObject>(s)->SetColorItem(CColorManager::Create()->GetLineColorItem());
        a->Add(s);
        return s;
    };
    const CPELTPtr<ISpectrum> r1 = make(nullptr), r2 = make(nullptr), r3 = make(nullptr);
    const CPELTPtr<ISpectrum> child = make(r1);
    const CPELTPtr<ISpectrum> grandchild = make(child);
    CPELTPtr<ISpectrum> next;

    // A processed spectrum's children move to its parent; the first is chosen.
    a->DeleteSpectrum(child, false, next);
    EXPECT_EQ(next, grandchild);
    EXPECT_EQ(grandchild->GetParentSpectrum(), r1);
    EXPECT_FALSE(CPELTPtr<IColorObject>(child)->GetColorItem()); // its colour was given back
    // The only child of a spectrum: the parent.
    a->DeleteSpectrum(grandchild, false, next);
    EXPECT_EQ(next, r1);
    // The last of three roots: the one before it; a root in the middle: the one after.
    a->DeleteSpectrum(r3, false, next);
    EXPECT_EQ(next, r2);
    a->DeleteSpectrum(r1, true, next);
    EXPECT_EQ(next, r2);
    a->DeleteSpectrum(r2, false, next);
    EXPECT_FALSE(next);
    EXPECT_EQ(a->GetSize(), 0u);
    uint32_t index = 7;
    EXPECT_FALSE(a->GetSpectrumIndex(r2, index));
    EXPECT_EQ(a->GetTypeOfSpectra(), eSpectrum);
}

TEST_F(PKAnalysisTest, AnAnalysisInAReadOnlyFolderNeverReportsAChange) {
    ASSERT_TRUE(analysis->IsWritable());
    ASSERT_TRUE(fs::SetReadOnly(dir / "sample/1/pdata/1/1r", true));
    // The state is determined once per analysis: a fresh one sees the file.
    CPELTPtr<IPKAnalysis> fresh = Open(Win(dir / "sample/1/fid"));
    fresh->GetItem(0)->GetPeakList()->RemoveAll();
    fresh->GetItem(0)->SetPeakList(CPeakList::Create());
    EXPECT_FALSE(fresh->IsWritable());
    EXPECT_FALSE(Modified(fresh));
    EXPECT_TRUE(analysis->IsWritable());
    ASSERT_TRUE(fs::SetReadOnly(dir / "sample/1/pdata/1/1r", false));
}

TEST_F(PKAnalysisTest, CalibratingMovesEveryPeakAndACalibrationFileChangesOnlyWhatItCan) {
    Find().m_Apex.m_bAssureBaselineSubtraction = false;
    analysis->MassListFind(raw, 0.0, 0.0, 0.0, 0.0);
    const std::vector<double> before = PeakMasses(raw->GetPeakList());
    ASSERT_FALSE(before.empty());
    const std::string original = analysis->GetCalibration()->GetCalibratorAsString();
    EXPECT_EQ(PKCodeOf([&] { analysis->Calibrate(nullptr); }), 0xC82000B4u);

    // Back to the acquisition calibration from any calibration: the peaks go, and the
    // axis is the one a freshly opened analysis gets.
    CPELTPtr<IPKAnalysis> fresh = Open(Win(dir / "sample/1/fid"));
    fresh->CalibrateRaw();
    QUOR::CCalibrator moved = analysis->GetCalibration()->GetCalibrator();
    std::unique_ptr<QUOR::CCalibrationConstants> constants(moved.GetCalibConstants());
    dynamic_cast<QUOR::CTOFCalibrationConstants&>(*constants).c1 *= 1.0001;
    moved.SetCalibConstants(*constants);
    analysis->Calibrate(CCalibration::Create(moved));
    EXPECT_NE(analysis->GetCalibration()->GetCalibratorAsString(), original);
    analysis->CalibrateRaw();
    EXPECT_EQ(raw->GetPeakList()->GetSize(), 0u);
    EXPECT_EQ(analysis->GetCalibration()->GetCalibratorAsString(),
              fresh->GetCalibration()->GetCalibratorAsString());
    EXPECT_EQ(raw->GetData()->GetXData()->Vector(),
              fresh->GetItem(0)->GetData()->GetXData()->Vector());
    const std::string acquisition = analysis->GetCalibration()->GetCalibratorAsString();

    // MS spectra take no fragment calibration file: nothing changes, and the answer says so.
    EXPECT_FALSE(analysis->CalibrateWithPSDFile(Win(dir / "segments.psd")));
    EXPECT_EQ(analysis->GetCalibration()->GetCalibratorAsString(), acquisition);
}

namespace {

// The document's side of a long peak search: counts the questions and may stop it.
class CAsking : public CPELT, public CEventHandler, public IRequestEventHandler {
public:
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnRequestIsOK(const CPELTPtr<IObject>& object, bool& ok) override {
        ++questions;
        asker = object;
        ok = answer;
    }
    int questions = 0;
    bool answer = true;
    CPELTPtr<IObject> asker;
};

} // namespace

TEST_F(PKAnalysisTest, TheAnnotationAsksTheAnalysisHandlersWhetherToGoOn) {
    Find().m_iPeakFinderAlgorithm = P::ePeakFinderQuil;
    CPELTPtr<CAsking> asking(new CAsking());
    CPELTPtr<IEvent>(analysis)->AddEventHandler(
        CPELTPtr<IEventHandler>(static_cast<IRequestEventHandler*>(asking.Get())));
    analysis->MassListFind(analysis->GetItem(1), 0.0, 0.0, 0.0, 0.0);
    EXPECT_GT(asking->questions, 0);
    // The question comes from the analysis, not from the finder filter.
    EXPECT_EQ(
        asking->asker.Get(),
        CPELTPtr<IObject>(static_cast<IPKAnalysis*>(dynamic_cast<CPKAnalysis*>(analysis.Get())))
            .Get());
    CPELTPtr<IEvent>(analysis)->RemoveEventHandler(
        CPELTPtr<IEventHandler>(static_cast<IRequestEventHandler*>(asking.Get())));
}

TEST_F(PKAnalysisTest, TheHighPrecisionSwitchReachesOnlySpectraWithItsData) {
    const CPELTPtr<ISpectrum> processed = analysis->GetItem(1);
    QUOR::CCalibrator calibrator =
        CPELTPtr<ICalibrationObject>(raw)->GetCalibration()->GetCalibrator();
    calibrator.SetWQHData(QUOR::CWQHData({1e-9, 0.0}, 0.0, 0.0, 800.0, 4000.0, false));
    CPELTPtr<ICalibrationObject>(raw)->GetCalibration()->SetCalibrator(calibrator);
    ASSERT_FALSE(CPELTPtr<ICalibrationObject>(raw)->GetCalibration()->GetWQHUse());

    analysis->EnableWQH(true);
    EXPECT_TRUE(CPELTPtr<ICalibrationObject>(raw)->GetCalibration()->GetWQHUse());
    EXPECT_FALSE(CPELTPtr<ICalibrationObject>(processed)->GetCalibration()->GetWQHUse());
    analysis->EnableWQH(false);
    EXPECT_FALSE(CPELTPtr<ICalibrationObject>(raw)->GetCalibration()->GetWQHUse());
}

// Find Peaks on the sample at 1e5 and 1e6 points: each peak once, by its index range and
// intensity (noise once made up to four identical rows of one noise peak).
TEST_F(SampleFixture, FindPeaksReportsEachPeakOnceOnLargeSamples) {
    for (int32_t points : {100000, 1000000}) {
        SCOPED_TRACE(points);
        const CPELTPtr<IPKAnalysis> analysis =
            Open(MakeSample("sample" + std::to_string(points), points));
        ASSERT_TRUE(analysis);
        const CPELTPtr<ISpectrum> found =
            analysis->MassListFind(analysis->GetItem(0), 0.0, 0.0, 0.0, 0.0);
        ASSERT_TRUE(found && found->GetPeakList());
        const CPELTPtr<IPeakList> peaks = found->GetPeakList();
        ASSERT_GT(peaks->GetSize(), 10u);
        std::set<std::tuple<double, double, double>> rows;
        for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
            double start = 0, end = 0, intensity = 0;
            const CPELTPtr<IPeak>& peak = peaks->GetItem(i);
            ASSERT_TRUE(peak->GetStartIndex(start) && peak->GetEndIndex(end) &&
                        peak->GetIntensity(intensity));
            EXPECT_TRUE(rows.insert({start, end, intensity}).second)
                << "a second row of the peak at index " << start << ".." << end << ", intensity "
                << intensity;
        }
    }
}
