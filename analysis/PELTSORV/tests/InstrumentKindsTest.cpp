// Fragment and ICR analyses read with the mass axis of their own law: the kinds the
// backend writes are written by it, the ICR folder (which it refuses to write) is made
// as the acquisition software leaves it. No collection of the folder format takes an
// orthogonal-TOF law.
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/SpectrumKinds.h"
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cmath>
#include <sstream>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace QUOR = VEXA::QUOR;
namespace SORV = VEXA::SORV;

namespace {

// Shared base for Segment and Orthogonal, so changing a constant here moves both laws.
QUOR::CTOFCalibrationConstants Tof() {
    QUOR::CTOFCalibrationConstants tof;
    tof.m_delay = 5000.0;
    tof.m_timebase = 0.5;
    tof.c0 = 12.5;
    tof.c1 = 1108033.240997230;
    tof.c2 = 0.0;
    tof.m_calibMode = 2;
    return tof;
}

// The 20 and 15 differ, so the segment law is a real correction on top of the TOF law. The last
// two arguments are the first and last point: 0 to 99999 spans the 100000 points of the fragment
// case, and the two must change together.
QUOR::CCalibrator Segment() {
    QUOR::CPSDCalibrationConstants psd;
    psd.Init(Tof(), {0.0, 0.0, 0.05, 0.001}, 20.0, 15.0, 3000.0, 0, 99999);
    return QUOR::CCalibrator(psd);
}

// The closing 0 and 499 are the first and last point, matching the 500 points of the TOF/TOF case.
// Members of axis that are not set here keep what the constructor gave them.
QUOR::CCalibrator Vrek() {
    QUOR::CTOFCalibrationConstants axis;
    axis.m_timebase = 1.0;
    axis.c1 = 1e6;
    axis.m_calibMode = 2;
    QUOR::CVREKCalibrationConstants vrek;
    vrek.Set_Data({0.5, 0.3, 0.2, 0.05, 0.01, 0.002, 0.0001}, 1000.0, 1.0, 400.0, axis, 1000.0,
                  50.0, 0, 499);
    return QUOR::CCalibrator(vrek);
}

// Wraps the same TOF constants in a law that the folder format has no collection for; the refusal
// test depends on that.
QUOR::CCalibrator Orthogonal() {
    QUOR::CZentoqCalibrationConstants zentoq;
    zentoq.Init(Tof(), false, QUOR::CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE, 25.0,
                22.0, 2.0);
    return QUOR::CCalibrator(zentoq);
}

// Uses the calibrator's own stream output, which is the text WriteSpectrum stores under QUORCal
// and the reader later has to parse.
std::string TextOf(const QUOR::CCalibrator& calibrator) {
    std::ostringstream text;
    text << calibrator;
    return text.str();
}

// Googletest makes a new fixture object for each test, so each starts with its own Folder and the
// analyses of one test cannot meet those of another.
class InstrumentKindsTest : public ::testing::Test {
protected:
    // One raw spectrum through the backend's writer. A calibrator the writer cannot
    // store as parameters goes in as its text, which is how the folder keeps every law.
    void WriteSpectrum(const std::string& analysis, const std::string& name,
                       SORV::eSPECTRUM_COLLECTION kind, const QUOR::CCalibrator& calibrator,
                       bool asText, int points) {
        // Switched on before the first writer call, so that it already holds for every layer call
        // that follows.
        SORV::CSORVErrorHandler::SetErrorThrow(true);
        boost::shared_ptr<SORV::WRITE::IAnalysis> written;
        SORV::CFactory::CreateAnalysis(written, analysis, SORV::eCT_YOMBA, true, "");
        boost::shared_ptr<SORV::WRITE::ISpectrum> spectrum;
        written->AddSpectrum(spectrum, kind, SORV::CAny(name));
        boost::shared_ptr<SORV::WRITE::ISpecData> data;
        spectrum->AddSpecData(data);
        // The intensities climb from 100 to 116 and start again every 17 points: point 16 gets
        // 116, point 17 gets 100. The tests here check axes, not these values.
        std::vector<double> y(points);
        for (int i = 0; i < points; ++i)
            y[i] = 100.0 + i % 17;
        data->SetYValues(y);
        // The two ways exclude each other: with asText no calibrator object is set on the
        // spectrum, and the reader has just the QUORCal text to go by.
        if (asText) {
            boost::shared_ptr<SORV::WRITE::IVarTab> table;
            spectrum->AddVarTab(table);
            table->SetParameter(SORV::CAny(TextOf(calibrator)), "QUORCal");
        } else {
            spectrum->SetCalibrator(boost::make_shared<QUOR::CCalibrator>(calibrator));
        }
        // The processed part is added without settings of its own, and Flush comes last, once
        // data, calibration and processed part are all attached.
        boost::shared_ptr<SORV::WRITE::IProcessed> processed;
        spectrum->AddProcessed(processed);
        spectrum->Flush();
    }
    // Takes the folder of the spectrum, not that of the analysis, so callers append the spectrum
    // name. Filter gets no input object because the source is the path given to Create. Failures
    // leave as a thrown CPELTException pointer, which the tests catch through CodeOf.
    CPELTPtr<IAnalysis> Read(const std::string& spectrumFolder) {
        return CPELTPtr<IAnalysis>(
            CReadYombaAnalysisFilter::Create(spectrumFolder, folder.Definition(),
                                             CYombaSpectrumFactory::Create(folder.Definition()), "")
                ->Filter(nullptr));
    }
    // Compares the axis that was read with masses computed from the law that was written. points
    // must be at least 7, or the step points / 7 is 0 and the loop does not advance. For 500
    // points the step is 71, which probes eight indices from 0 to 497.
    static void ExpectAxisOf(const CPELTPtr<ISpectrum>& spectrum, const QUOR::CCalibrator& law,
                             int points) {
        const std::vector<double>& x = spectrum->GetData()->GetXData()->Vector();
        // The size is asserted before the loop because x is indexed without a bounds check.
        ASSERT_EQ(static_cast<int>(x.size()), points);
        QUOR::CCalibrator expected(law);
        for (int i = 0; i < points; i += points / 7) {
            // The tolerance is relative: 1e-9 of the mass, so 1e-6 at mass 1000.
            const double mass = expected.IndexToMass(i);
            EXPECT_NEAR(x[i], mass, 1e-9 * std::fabs(mass)) << i;
        }
        // Near-equal masses alone would not show which law produced them, so the strategy of the
        // calibration is compared as well.
        EXPECT_EQ(CPELTPtr<ICalibrationObject>(spectrum)
                      ->GetCalibration()
                      ->GetCalibrator()
                      .GetStrategyID(),
                  law.GetStrategyID());
    }
    Folder folder;
};

TEST_F(InstrumentKindsTest, WrittenKindsReadWithTheirLawsAxes) {
    // what serves both as the trace label and as the analysis path below the root, so it has to
    // differ between cases. points has to agree with the point range built into law.
    struct Case {
        const char* what;
        SORV::eSPECTRUM_COLLECTION kind;
        const char* name;
        QUOR::CCalibrator law;
        bool asText;
        int points;
        _ESpectrumType type;
    };
    const Case cases[] = {
        {"fragment segment", SORV::eSC_ZOLT_SEGMENT, "1SRef", Segment(), false, 100000,
         eZoltSegmentSpectrum},
        {"TOF/TOF", SORV::eSC_VREK, "1", Vrek(), false, 500, eVrekSpectrum},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string analysis = folder.Root() + "\\" + c.what;
        WriteSpectrum(analysis, c.name, c.kind, c.law, c.asText, c.points);
        CPELTPtr<IAnalysis> read;
        std::string failure;
        // A failed read is turned into its code and first insert, so the message shows the layer's
        // reason instead of an uncaught pointer ending the test.
        ASSERT_EQ(CodeOf([&] { read = Read(analysis + "\\" + c.name); }, &failure), 0u) << failure;
        // Checked with ASSERT because GetItem(0) follows.
        ASSERT_GE(read->GetSize(), 1u);
        EXPECT_EQ(read->GetItem(0)->GetSpectrumType(), c.type);
        ExpectAxisOf(read->GetItem(0), c.law, c.points);
    }
}

// The folder format ties every law to a collection kind, and none to the orthogonal-TOF
// one: such a calibrator kept as text is refused with the layer's reason.
TEST_F(InstrumentKindsTest, AnOrthogonalTofLawIsRefusedByTheFolderFormat) {
    // The write is expected to go through, since the law enters as plain text; the refusal comes
    // when the reader builds a calibrator for the TOF collection.
    const std::string analysis = folder.Root() + "\\otof";
    WriteSpectrum(analysis, "1", SORV::eSC_TOF, Orthogonal(), true, 2000);
    std::string failure;
    EXPECT_EQ(CodeOf([&] { Read(analysis + "\\1"); }, &failure), kReadFailed);
    // 8 is the strategy number of the orthogonal law, and the layer's message arrives unchanged as
    // the first insert.
    EXPECT_EQ(failure, "calibrator strategy is: 8");
}

// An ICR spectrum as the acquisition software writes it: the axis of the ICR law over
// the usable three quarters of the points.
TEST_F(InstrumentKindsTest, AnIcrFolderReadsWithTheIcrAxis) {
    // Written file by file because Experiment always puts tof into sptype and adds the TOF
    // constants to acqus.
    folder.Write("icr\\1\\fid", Ints(std::vector<int32_t>(1000, 2)));
    folder.Write("icr\\1\\sptype", "ICR\n");
    // TD has to match the 1000 values in fid, as SI below has to match those in 1r.
    folder.Write("icr\\1\\acqus", ParameterFile({{"TD", "1000"},
                                                 {"BYTORDA", "0"},
                                                 {"NC", "0"},
                                                 {"MODE", "1"},
                                                 {"Calmet", "5"},
                                                 {"FR_low", "100000"},
                                                 {"SW_h", "400000"},
                                                 {"ML1", "1"},
                                                 {"ML2", "2"},
                                                 {"ML3", "3"}}));
    folder.Write("icr\\1\\pdata\\1\\1r", Ints(std::vector<int32_t>(1000, 2)));
    folder.Write("icr\\1\\pdata\\1\\procs",
                 ParameterFile({{"SI", "1000"}, {"BYTORDP", "0"}, {"NC_proc", "0"}}));
    CPELTPtr<IAnalysis> read;
    std::string failure;
    ASSERT_EQ(CodeOf([&] { read = Read(folder.Root() + "\\icr\\1"); }, &failure), 0u) << failure;
    ASSERT_GE(read->GetSize(), 1u);
    const CPELTPtr<ISpectrum> spectrum = read->GetItem(0);
    EXPECT_EQ(spectrum->GetSpectrumType(), eSpectrum);
    const CPELTPtr<ICalibration>& calibration =
        CPELTPtr<ICalibrationObject>(spectrum)->GetCalibration();
    // 3 is the strategy number the ICR law reports.
    EXPECT_EQ(calibration->GetCalibrator().GetStrategyID(), 3);
    const std::vector<double>& x = spectrum->GetData()->GetXData()->Vector();
    // Three quarters of 1000 points leave 750, so 749 is the last index probed below.
    ASSERT_EQ(x.size(), 750u);
    // The masses come from the calibration the spectrum itself reports, which ties the axis to
    // that law point by point, the first and last included.
    for (int i : {0, 100, 500, 749})
        EXPECT_DOUBLE_EQ(x[i], calibration->IndexToMass(i)) << i;
}

} // namespace
