// The internal recalibration on the sample analysis: a miscalibrated spectrum brought
// back within 5 ppm of its calibrants automatically against a reference mass list and by
// hand from picked peaks, and the calibrator's XML form written and read back.
#include "analysis/AnalysisCore/tests/SampleFixture.h"

#include "analysis/AnalysisCore/CalibrationBuffer.h"
#include "analysis/AnalysisCore/PKCalibrator.h"
#include "analysis/objects/CalibrationObjects.h"
#include "app/support/ReferenceMassList.h"
#include "app/support/XMLDocument.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <cmath>
#include <memory>
#include <regex>

using namespace domain::test;
using namespace VEXA::PELT;
namespace QUOR = VEXA::QUOR;
namespace P = VEXA::PKMETHODPARAMS;

namespace {

// The success flag of GetMass is dropped here and m starts at 0.0. WorstErrorPPM tests the flag
// instead, because there a peak without a mass has to count as a failure.
double MassOf(const CPELTPtr<IPeak>& peak) {
    double m = 0.0;
    peak->GetMass(m);
    return m;
}

// SetUp leaves each test with an opened analysis, the peaks found in its first spectrum, the true
// masses that these peaks match, and a calibration law spoilt on purpose. The order matters: the
// calibrants are chosen and checked while the law is still good, and Miscalibrate runs last.
class PKCalibratorTest : public SampleFixture {
protected:
    void SetUp() override {
        SampleFixture::SetUp();
        // The entry goes into the private registry that the base fixture's ScopedEnv selects, so
        // the reference lists of a test stay in its own temporary directory.
        CRegistryHelper::SetStringValue(
            CRegistryHelper::eLocalMachine, VEXA::QVSUPPORT::SUBKEY_PUBLICTOFLOCATION,
            VEXA::QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION, Win(dir / "refs"));
        ASSERT_TRUE(platform::fs::CreateDirectories(dir / "refs"));
        analysis = Open(MakeSample("sample", 40000, 12));
        ASSERT_TRUE(analysis);
        Params().GetMassListFindParams().m_Apex.m_bAssureBaselineSubtraction = false;
        spectrum = analysis->MassListFind(analysis->GetItem(0), 0.0, 0.0, 0.0, 0.0);
        // The calibrants: true monoisotopic masses that the finder found as peaks.
        std::string list;
        // A calibrant counts only if its closest peak lies within 2e-5 of its mass, which is 20
        // ppm or 0.02 at mass 1000. GetClosestPeak alone proves nothing, since it may answer a
        // distant peak for a mass that the finder missed.
        for (const auto& peak : sample.peaks)
            if (CPELTPtr<IPeak> near =
                    spectrum->GetPeakList()->GetClosestPeak(peak.monoisotopicMass);
                near &&
                std::fabs(MassOf(near) - peak.monoisotopicMass) < 2e-5 * peak.monoisotopicMass) {
                calibrants.push_back(peak.monoisotopicMass);
                // The size is read after push_back, so the names in the list start at P1. Six
                // decimals keep the rounding far below the 5 ppm that the tests demand.
                list += platform::crt::Format("P%d %.6f\n", static_cast<int>(calibrants.size()),
                                              peak.monoisotopicMass);
            }
        // Without calibrants WorstErrorPPM would answer 0 and its upper bounds would pass without
        // testing anything. The last test also reads calibrants[0] without a check of its own.
        ASSERT_GE(calibrants.size(), 3u);
        ASSERT_TRUE(platform::fs::WriteTextFile(
            VEXA::QVSUPPORT::CReferenceMassList::GetRefMassListFullName("peptides"), list));
        // The untouched law must already meet the 5 ppm goal. Otherwise a later failure could come
        // from the sample or the peak finder and not from the recalibration.
        ASSERT_LT(WorstErrorPPM(), 5.0);
        Miscalibrate();
    }

    IPKTOFMethodParams& Params() { return *analysis->GetMethod()->GetParams(); }
    // The answer refers to the parameters inside the analysis's method, so a setter called on it
    // takes effect at the next Calibrate with this analysis. EXPECT_TRUE is used because
    // ASSERT_TRUE needs a function that returns void.
    CQVMethodMSRecalibrationParams& Recalibration() {
        IPKMSMethodParams* ms = nullptr;
        EXPECT_TRUE(analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
            reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS));
        return ms->GetMSRecalibrationParams();
    }

    // Moves the TOF law so that masses move by about 100 ppm.
    void Miscalibrate() {
        // This works on a local calibrator: its constants are fetched, changed and set back, and
        // the analysis sees nothing until a new calibration is made from it and passed to
        // Calibrate. Calls add up: two in a row scale c1 by 1.0001 * 1.0001, about 200 ppm in all.
        QUOR::CCalibrator calibrator = analysis->GetCalibration()->GetCalibrator();
        std::unique_ptr<QUOR::CCalibrationConstants> constants(calibrator.GetCalibConstants());
        dynamic_cast<QUOR::CTOFCalibrationConstants&>(*constants).c1 *= 1.0 + 1e-4;
        calibrator.SetCalibConstants(*constants);
        analysis->Calibrate(CCalibration::Create(calibrator));
        const double error = WorstErrorPPM();
        // The lower bound keeps the error beyond the 50 ppm near-neighbour tolerance. The upper
        // one leaves room for two shifts in a row, yet stays below the 300 ppm of the
        // distant-calibrant search.
        ASSERT_GT(error, 60.0);
        ASSERT_LT(error, 250.0);
    }

    // The largest distance of a calibrant from its closest peak, in ppm.
    double WorstErrorPPM() const {
        // A peak at 1000.1 for the mass 1000.0 gives 0.1 / 1000 * 1e6 = 100 ppm. A missing peak or
        // mass answers 1e9, which breaks every upper bound the tests set, so a lost peak cannot
        // pass as a good fit.
        double worst = 0.0;
        for (double mass : calibrants) {
            CPELTPtr<IPeak> peak = spectrum->GetPeakList()->GetClosestPeak(mass);
            double m = 0.0;
            if (!peak || !peak->GetMass(m))
                return 1e9;
            worst = std::max(worst, std::fabs(m - mass) / mass * 1e6);
        }
        return worst;
    }

    CPELTPtr<IPKAnalysis> analysis;
    // This stays the same object for the whole test. The tests rely on analysis->Calibrate moving
    // the masses of its peaks, because WorstErrorPPM reads them again after each change of the
    // law.
    CPELTPtr<ISpectrum> spectrum;
    std::vector<double> calibrants;
};

} // namespace

// The same 100 ppm error is first met with a pre-calibration that is too narrow, which must throw,
// and then with two that are wide enough. The rest covers the tolerance settings and the refused
// inputs.
TEST_F(PKCalibratorTest, AutomaticRecalibrationAgainstAReferenceListByPreCalibration) {
    Recalibration().SetCalibrationStrategy(P::eCalibrantListCalibration);
    Recalibration().SetListName("peptides");
    // About 100 ppm off: beyond the near-neighbour tolerance (50 ppm), within the
    // distant-calibrant one (300 ppm, the options' default) and the method's 500 ppm.
    Recalibration().SetPreCalibrationStrategy(P::eNearNeighbourCalibrant);
    CPELTPtr<IPKCalibrator> calibrator = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
    EXPECT_EQ(PKCodeOf([&] { calibrator->Calibrate(analysis, spectrum); }), 0xC820008Cu);

    // SetUp has already shifted the law once and the failed attempt above applied nothing, so the
    // first pass starts at about 200 ppm. It ends with a recalibrated analysis, so the second pass
    // starts at about 100 ppm. Both lie within 300 and 500 ppm.
    for (P::_EPreCalibrationStrategy strategy : {P::eDistantCalibrant, P::eUserDefinedTolerance}) {
        Recalibration().SetPreCalibrationStrategy(strategy);
        Recalibration().SetTolerancePPM(500.0);
        Miscalibrate();
        // A new calibrator for each strategy keeps the result of the previous pass from standing
        // in for this one.
        calibrator = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
        calibrator->Calibrate(analysis, spectrum);
        double before = 0.0, after = 0.0;
        EXPECT_TRUE(calibrator->GetStandardDeviation(before, after));
        EXPECT_GT(before, after);
        EXPECT_EQ(calibrator->GetCalibrator()->GetReferenceListName(), "peptides");
        // Equality, not a lower bound: each calibrant of the list has to be matched to a peak and
        // used in the fit.
        EXPECT_EQ(calibrator->GetCalibrator()->GetCountOfCalibrationPeaks(),
                  static_cast<int>(calibrants.size()));
        // The calibrator only computes a calibration. The analysis keeps the old law until the
        // result is handed to it here.
        analysis->Calibrate(calibrator->GetCalibrator());
        EXPECT_LT(WorstErrorPPM(), 5.0) << strategy;
    }
    // The tolerance the caller passes wins.
    const CPELTPtr<IPKCalibrator> passedHeld = IPKCalibrator::Create(20.0, 400.0);
    auto* passed = dynamic_cast<CPKTOFAutomaticCalibrator*>(passedHeld.Get());
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->GetDistantCalibrantTolerance(), 400.0);
    const auto defaultsHeld = CPKTOFAutomaticCalibrator::Create();
    auto* defaults = dynamic_cast<CPKTOFAutomaticCalibrator*>(defaultsHeld.Get());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->GetDistantCalibrantTolerance(), 300.0);

    // Failures of the inputs.
    CPELTPtr<IPKAnalysis> none;
    CPELTPtr<ISpectrum> noSpectrum;
    EXPECT_EQ(PKCodeOf([&] { calibrator->Calibrate(none, spectrum); }), 0xC8200088u);
    EXPECT_EQ(PKCodeOf([&] { calibrator->Calibrate(analysis, noSpectrum); }), 0xC8200089u);
    // The calibrator that succeeded above is used again, so the failure shows that the list name
    // is taken from the method at each call and not kept from the earlier one.
    Recalibration().SetListName("missing");
    EXPECT_EQ(PKCodeOf([&] { calibrator->Calibrate(analysis, spectrum); }), 0xC820008Bu);
    EXPECT_EQ(
        PKCodeOf([] { IPKCalibrator::Create(static_cast<IPKCalibrator::PKCALIBRATORTYPE>(2)); }),
        0xC820009Cu);
}

// Rows are filled from simulated clicks, fitted, and applied to the analysis. One row without a
// peak goes along to show that it neither stops the fit nor counts in it.
TEST_F(PKCalibratorTest, ManualCalibrationFromPickedPeaksLeavesUnassignedRowsOut) {
    CPELTPtr<IPKCalibrator> calibrator = IPKCalibrator::Create(IPKCalibrator::eManualTOF);
    // The calibrator gets a clone, so the fit cannot alter the calibration that the analysis still
    // uses.
    calibrator->SetCalibrator(analysis->GetCalibration().Clone());
    std::vector<CMSRecalibrationInfo> rows;
    for (double mass : calibrants) {
        CMSRecalibrationInfo row;
        row.m_dReferenceMass = mass;
        double m = 0.0, raw = 0.0;
        // The user clicks where the peak is shown: about 100 ppm above the reference.
        ASSERT_TRUE(
            calibrator->GetPeakForCalibration(analysis, spectrum, mass * (1.0 + 1e-4), m, raw))
            << mass;
        row.m_dPeakMass = m;
        row.m_dPeakRaw = raw;
        row.m_eState = CMSRecalibrationInfo::eAssignedByHand;
        rows.push_back(row);
    }
    // Only the reference mass is set. The row keeps its default raw value, which the loop below
    // recognises as -1.0, the mark of a row without a peak.
    CMSRecalibrationInfo unassigned;
    unassigned.m_dReferenceMass = 1234.5;
    rows.push_back(unassigned);
    // The pointers are collected only after the last push_back, because growth of the vector may
    // move the rows and leave earlier pointers dangling. For the same reason rows must not grow
    // after this point.
    std::vector<CMSRecalibrationInfo*> pointers;
    for (CMSRecalibrationInfo& row : rows)
        pointers.push_back(&row);

    // The call writes its results back through the pointers, so the checks below read them from
    // rows.
    ASSERT_TRUE(calibrator->Calibrate(pointers));
    for (const CMSRecalibrationInfo& row : rows) {
        // A row without a peak comes back with fixed marks: -1000 as its error and -1 as its mass.
        // They must be told apart first, since -1000 would fail the 5 ppm check.
        if (row.m_dPeakRaw == -1.0) {
            EXPECT_EQ(row.m_dErrorPPM, -1000.0);
            EXPECT_EQ(row.m_dPeakMass, -1.0);
            continue;
        }
        EXPECT_LT(std::fabs(row.m_dErrorPPM), 5.0) << row.m_dReferenceMass;
    }
    EXPECT_EQ(calibrator->GetCalibrator()->GetCountOfCalibrationPeaks(),
              static_cast<int>(calibrants.size()));
    analysis->Calibrate(calibrator->GetCalibrator());
    EXPECT_LT(WorstErrorPPM(), 5.0);

    std::vector<CMSRecalibrationInfo*> withNull{nullptr};
    EXPECT_EQ(PKCodeOf([&] { calibrator->Calibrate(withNull); }), 0xC820009Fu);
    // Picking peaks and fitting rows belong to the manual calibrator. The automatic one refuses
    // both, each with its own code, even though the arguments are valid.
    CPELTPtr<IPKCalibrator> automatic = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
    double m = 0.0, raw = 0.0;
    EXPECT_EQ(
        PKCodeOf([&] { automatic->GetPeakForCalibration(analysis, spectrum, 1000.0, m, raw); }),
        0xC820009Du);
    EXPECT_EQ(PKCodeOf([&] { automatic->Calibrate(pointers); }), 0xC820009Bu);
}

TEST_F(PKCalibratorTest, TheXMLFormCarriesTheCalibrationWithItsDate) {
    CPELTPtr<IPKCalibrator> fitted = IPKCalibrator::Create(IPKCalibrator::eManualTOF);
    // A calibration without date: four children.
    fitted->GetCalibrator()->SetDateTime(nullptr);
    CXMLDocument fresh;
    ASSERT_TRUE(fresh.SetXMLString(fitted->GetCalibratorAsXML()));
    CXMLElement root;
    ASSERT_TRUE(fresh.GetElement("PKCalibrator", root, 0));
    std::string date;
    // Only the presence of the elements is tested. The string is reused for the second query and
    // its content does not matter.
    EXPECT_FALSE(root.GetElementValue("DateTime", date));
    EXPECT_TRUE(root.GetElementValue("RefSourceName", date));

    fitted->SetCalibrator(analysis->GetCalibration().Clone());
    // The vector gets its full size at once, so the addresses taken in the loop stay valid. The
    // loop sets just the raw value and the reference mass and drops the peak mass, which shows
    // that the fit works without the latter and without a state set by hand.
    std::vector<CMSRecalibrationInfo> rows(calibrants.size());
    std::vector<CMSRecalibrationInfo*> pointers;
    for (size_t i = 0; i < calibrants.size(); ++i) {
        double m = 0.0;
        ASSERT_TRUE(fitted->GetPeakForCalibration(analysis, spectrum, calibrants[i] * (1.0 + 1e-4),
                                                  m, rows[i].m_dPeakRaw));
        rows[i].m_dReferenceMass = calibrants[i];
        pointers.push_back(&rows[i]);
    }
    ASSERT_TRUE(fitted->Calibrate(pointers));
    fitted->SetRefMassListName("peptides");
    fitted->SetSourceName("sample");
    const std::string xml = fitted->GetCalibratorAsXML();
    // The children in their order, the count in decimal, the date as "%Y-%m-%d %H:%M:%S".
    const std::regex form(
        "<PKCalibrator>\\s*<QUORStr>V3\\.0CCalibrator [^<]*</QUORStr>\\s*<NoOfCalibrants>" +
        std::to_string(calibrants.size()) +
        "</NoOfCalibrants>\\s*<RefListName>peptides</RefListName>\\s*"
        "<RefSourceName>sample</RefSourceName>\\s*"
        "<DateTime>\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}</DateTime>\\s*</PKCalibrator>");
    EXPECT_TRUE(std::regex_search(xml, form)) << xml;

    // The reader is an automatic calibrator and the writer a manual one, so the form must not
    // depend on the kind of calibrator.
    CPELTPtr<IPKCalibrator> copy = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
    copy->SetCalibratorAsXML(xml);
    const CPELTPtr<ICalibration> a = fitted->GetCalibrator(), b = copy->GetCalibrator();
    EXPECT_EQ(b->GetCalibratorAsString(), a->GetCalibratorAsString());
    EXPECT_EQ(b->GetCountOfCalibrationPeaks(), a->GetCountOfCalibrationPeaks());
    EXPECT_EQ(b->GetReferenceListName(), "peptides");
    EXPECT_EQ(b->GetSourceName(), "sample");
    ASSERT_TRUE(b->GetDateTime());
    std::string written, read;
    // The two dates are separate objects, so they are compared by their texts.
    a->GetDateTime()->ToString(written);
    b->GetDateTime()->ToString(read);
    EXPECT_EQ(read, written);

    // Only what the document holds changes; another root is refused.
    copy->SetCalibratorAsXML(
        "<?xml version=\"1.0\"?><PKCalibrator><RefListName>other</RefListName></PKCalibrator>");
    EXPECT_EQ(copy->GetCalibrator()->GetReferenceListName(), "other");
    EXPECT_EQ(copy->GetCalibrator()->GetSourceName(), "sample");
    EXPECT_EQ(copy->GetCalibrator()->GetCalibratorAsString(), a->GetCalibratorAsString());
    EXPECT_EQ(PKCodeOf([&] { copy->SetCalibratorAsXML("<?xml version=\"1.0\"?><Calibrator/>"); }),
              0xC82000B1u);
}

// The buffer takes a calibration together with the voltages it was measured at, and IsValid
// compares these with the voltages of another measurement. The test then carries the law over to a
// second analysis.
TEST_F(PKCalibratorTest, TheBufferCarriesACalibrationToAnAnalysisMeasuredAlike) {
    CCalibrationBuffer buffer;
    EXPECT_TRUE(buffer.IsEmpty());
    // An empty buffer is never valid, even for zero voltages that might equal its unset values.
    EXPECT_FALSE(buffer.IsValid(0.0, 0.0, 0.0, 0.0));
    // The voltages must be in the item's table before SetCalibration, because that call takes them
    // over for the later comparison.
    const CPELTPtr<IVarTab>& table = analysis->GetItem(0)->GetVarTab();
    table->SetSourceVoltage1(20100.0);
    table->SetSourceVoltage2(18000.0);
    table->SetLensVoltage(7000.0);
    table->SetReflectorVoltage(21000.0);
    buffer.SetCalibration(analysis);
    ASSERT_FALSE(buffer.IsEmpty());
    EXPECT_NE(buffer.GetCalibration(), analysis->GetCalibration()); // a copy
    std::string name;
    analysis->GetMetaData()->GetName(name);
    EXPECT_EQ(buffer.GetCalibration()->GetSourceName(), name);
    // One percent of 20100 V is 201 V, so 20000 V, 100 V away, is accepted, while 19800 V, 300 V
    // away, is not. One voltage out of range is enough to refuse, as the zero lens voltage shows.
    EXPECT_TRUE(buffer.IsValid(20000.0, 18000.0, 7000.0, 21000.0));  // 100 V is within 1 %
    EXPECT_FALSE(buffer.IsValid(19800.0, 18000.0, 7000.0, 21000.0)); // 300 V is not
    EXPECT_FALSE(buffer.IsValid(20100.0, 18000.0, 0.0, 21000.0));

    // Another analysis of the same sample takes the miscalibrated law from the buffer.
    const std::string other = MakeSample("other", 40000, 12);
    CPELTPtr<IPKAnalysis> second = Open(other);
    ASSERT_TRUE(second);
    // The second analysis still has its unshifted law. Without this difference the equality
    // checked below would prove nothing.
    EXPECT_NE(second->GetCalibration()->GetCalibratorAsString(),
              buffer.GetCalibration()->GetCalibratorAsString());
    second->Calibrate(buffer.GetCalibration());
    double a0, a1, a2, b0, b1, b2;
    second->GetCalibration()->GetCalibrator().GetMainCalibConstants(a0, a1, a2);
    buffer.GetCalibration()->GetCalibrator().GetMainCalibConstants(b0, b1, b2);
    // Exact equality is right here, since the constants are carried over and not fitted again.
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a0, b0);

    buffer.ClearBuffer();
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(PKCodeOf([&] { buffer.SetCalibration(nullptr); }), 0xC82000B4u);
}

// No list name is set. The fit relies on the statistic alone, with the 300 ppm distant-calibrant
// pre-calibration in front of it.
TEST_F(PKCalibratorTest, StatisticalRecalibrationNeedsNoReferenceList) {
    Recalibration().SetCalibrationStrategy(P::eStatisticalPeptideCalibration);
    Recalibration().SetPreCalibrationStrategy(P::eDistantCalibrant);
    CPELTPtr<IPKCalibrator> calibrator = IPKCalibrator::Create(IPKCalibrator::eAutomaticTOF);
    const double before = WorstErrorPPM();
    // The peptide-mass statistic moves the law towards the masses peptides can have.
    ASSERT_EQ(PKCodeOf([&] { calibrator->Calibrate(analysis, spectrum); }), 0u);
    EXPECT_EQ(calibrator->GetCalibrator()->GetReferenceListName(), "");
    std::string name;
    analysis->GetMetaData()->GetName(name);
    EXPECT_EQ(calibrator->GetCalibrator()->GetSourceName(), name);
    analysis->Calibrate(calibrator->GetCalibrator());
    // The result must only be better than before. The 5 ppm bound of the other tests is not asked,
    // as no known masses guide this fit.
    EXPECT_LT(WorstErrorPPM(), before);
    EXPECT_EQ(PKCodeOf([&] { calibrator->CalibrateStatistic(nullptr, 300.0); }), 0xC82000AFu);
}

// A click beside a peak: the finder at that mass finds a peak that the click still
// misses. The answer is false, and the list stays as the person saw it.
TEST_F(PKCalibratorTest, AClickThatFindsNoPeakLeavesThePeakListAsItWas) {
    CPELTPtr<IPKCalibrator> calibrator = IPKCalibrator::Create(IPKCalibrator::eManualTOF);
    calibrator->SetCalibrator(analysis->GetCalibration().Clone());
    const CPELTPtr<IPeakList> list = spectrum->GetPeakList();
    int misses = 0;
    // About thirty clicks are spread over 0.6 on either side of the first calibrant. Those inside
    // the width of a listed peak are skipped, because the case wanted is a click beside a peak.
    for (double offset = -0.6; offset <= 0.6; offset += 0.04) {
        const double click = calibrants[0] + offset;
        if (list->GetPeakInPeakWidth(click))
            continue;
        // The copy is taken anew for each click, since a click that hits may change the list. It
        // holds pointers, so the comparison asks for the same peak objects in the same order.
        const std::vector<CPELTPtr<IPeak>> before = list->Vector();
        double m = 0.0, raw = 0.0;
        if (calibrator->GetPeakForCalibration(analysis, spectrum, click, m, raw))
            continue;
        ++misses;
        EXPECT_TRUE(list->Vector() == before) << "a miss at " << offset << " changed the list";
    }
    // Without a single miss the loop would pass and check nothing.
    EXPECT_GT(misses, 0) << "the scan has clicks that find nothing";
}
