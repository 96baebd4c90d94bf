/*
 * Writes sample analysis folders and reads them back through the data-access layer, comparing what
 * is read with the generated spectrum the folder was written from. Each test makes a spectrum of
 * 20000 points, writes it below a temporary folder, checks the files themselves and then opens the
 * folder with FirstSpectrum. That helper goes from the analysis to its first collection and on to
 * the first spectrum, and its Values method delivers masses and intensities for comparison point
 * by point. One test follows the default sample through raw data, processed data and peak list;
 * the other follows the ICR sample through its records and calibrator.
 */
#include "tools/SampleAnalysis.h"

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVRead.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

// The first spectrum of a folder's one collection, read through the data-access layer, with
// the collection's kind; the analysis is kept, as the objects below it need it. A spectrum
// that does not read stays null.
struct FirstSpectrum {
    explicit FirstSpectrum(const std::string& folder) {
        // Failures are to come back as error objects, since the code here tests GetError after a
        // call. The switch is static, so it also covers the calls the tests make later.
        CSORVErrorHandler::SetErrorThrow(false);
        // The order matters: each step uses the object the one before it filled, and the && chain
        // stops at the first error or null pointer.
        if (!CFactory::GetAnalysis(analysis, folder, "").GetError() && analysis &&
            !analysis->GetSpecCollection(collection, 0).GetError() && collection) {
            collection->GetCollectionType(kind);
            collection->GetSpectrum(spectrum, 0);
        }
    }
    // Its masses and intensities; false when either does not read.
    bool Values(std::vector<double>& x, std::vector<double>& y) const {
        // The spectrum is dereferenced unchecked, so callers must first assert that it is not
        // null. Intensities are read before masses; when the masses fail, y may already be filled.
        boost::shared_ptr<const READ::ISpecData> data;
        return !spectrum->GetSpecData(data).GetError() && data && !data->GetYValues(y).GetError() &&
               !data->GetXValues(x, eXV_MASS).GetError();
    }

    // Declared first and therefore destroyed last, after the collection and the spectrum taken
    // from it.
    boost::shared_ptr<const READ::IAnalysis> analysis;
    boost::shared_ptr<const READ::ISpecCollection> collection;
    boost::shared_ptr<const READ::ISpectrum> spectrum;
    // Stays eSC_NONE when no collection was reached.
    eSPECTRUM_COLLECTION kind = eSC_NONE;
};

TEST(SampleAnalysis, OpensThroughTheBackendAsGenerated) {
    suite::test::TempDir dir;
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    const suite::test::PeptideSpectrum generated = suite::test::MakePeptideSpectrum(options);
    const std::string folder = dir.path() + "/sample";
    std::string error;
    ASSERT_TRUE(suite::tools::WriteSampleAnalysis(folder, generated, error)) << error;
    for (const char* file : {"1/fid", "1/acqu", "1/acqus", "1/sptype", "1/pdata/1/1r",
                             "1/pdata/1/proc", "1/pdata/1/procs", "1/pdata/1/peaklist.xml"})
        EXPECT_TRUE(fs::IsFile(folder + "/" + file)) << file;

    const FirstSpectrum read(folder);
    ASSERT_TRUE(read.spectrum);
    EXPECT_EQ(read.kind, eSC_TOF);
    const boost::shared_ptr<const READ::ISpectrum>& spectrum = read.spectrum;
    std::vector<double> y, x;
    ASSERT_TRUE(read.Values(x, y));
    // Both sizes are asserted before the loop, which indexes all four vectors with one counter.
    ASSERT_EQ(y.size(), generated.intensities.size());
    ASSERT_EQ(x.size(), generated.masses.size());
    for (size_t i = 0; i < y.size(); ++i) {
        // The raw file holds the intensities truncated to integers.
        ASSERT_EQ(y[i], std::trunc(generated.intensities[i])) << i;
        // The tolerance is relative: at mass 2000 it allows a difference of 0.000002.
        ASSERT_NEAR(x[i], generated.masses[i], 1e-9 * generated.masses[i]) << i;
    }

    boost::shared_ptr<const READ::IProcessed> results;
    ASSERT_FALSE(spectrum->GetProcessed(results).GetError());
    boost::shared_ptr<const READ::ISpectrum> processed;
    ASSERT_FALSE(results->GetSpectrum(processed, 0).GetError());
    boost::shared_ptr<const READ::ISpecData> processedData;
    ASSERT_FALSE(processed->GetSpecData(processedData).GetError());
    std::vector<double> p;
    ASSERT_FALSE(processedData->GetYValues(p).GetError());
    ASSERT_EQ(p.size(), generated.intensities.size());
    // The largest magnitude sets the scale of the tolerance below; fabs lets a negative intensity
    // count too.
    double top = 0;
    for (double v : generated.intensities)
        top = std::max(top, std::fabs(v));
    // Unlike the raw values, these are compared with the untruncated intensities. With a top of
    // 1000000 the allowed difference is about 0.0037, the same for small and large points.
    for (size_t i = 0; i < p.size(); ++i)
        ASSERT_NEAR(p[i], generated.intensities[i], top * 0x1p-28) << i;

    boost::shared_ptr<const READ::IPeakList> list;
    ASSERT_FALSE(results->GetPeakList(list, 0).GetError());
    std::vector<CAttribMap<double>> peaks;
    list->GetAllPeaks(peaks);
    // Peaks are matched by position, so count and order must both agree with the generated list.
    ASSERT_EQ(peaks.size(), generated.peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i) {
        double mass = 0;
        ASSERT_TRUE(peaks[i].GetAttrib("mass", mass));
        EXPECT_NEAR(mass, generated.peaks[i].monoisotopicMass, 1e-9) << i;
    }
}

// The ICR sample, as its acquisition software would write it, reads as an ICR collection
// whose law comes from its records: every point at the mass it was made at.
TEST(SampleAnalysis, TheIcrSampleReadsOnItsFrequencyAxis) {
    suite::test::TempDir dir;
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    // The kind is given twice: here to the generator, and as SampleKind::Icr to the writer.
    options.icr = true;
    const suite::test::PeptideSpectrum generated = suite::test::MakePeptideSpectrum(options);
    const std::string folder = dir.path() + "/icr";
    std::string error;
    ASSERT_TRUE(
        suite::tools::WriteSampleAnalysis(folder, generated, suite::tools::SampleKind::Icr, error))
        << error;
    std::string acquisition;
    ASSERT_TRUE(fs::ReadFile(folder + "/1/acqus", acquisition));
    // With this record absent, the calibrator checked further down has to come from other records
    // of the folder.
    EXPECT_EQ(acquisition.find("##$QUORCal="), std::string::npos);
    for (const char* record : {"##$FR_low= 23809.5238095238 \r\n", "##$MODE= 0 \r\n",
                               "##$ML1= 100000000 \r\n", "##$TILT= no \r\n", "##$Calmet= 0 \r\n"})
        EXPECT_NE(acquisition.find(record), std::string::npos) << record;

    const FirstSpectrum read(folder);
    ASSERT_TRUE(read.spectrum);
    EXPECT_EQ(read.kind, eSC_ICR);
    boost::shared_ptr<const READ::ICalibration> calibration;
    boost::shared_ptr<VEXA::QUOR::CCalibrator> calibrator;
    ASSERT_FALSE(read.spectrum->GetCalibration(calibration).GetError());
    ASSERT_FALSE(calibration->GetCalibrator(calibrator).GetError());
    EXPECT_EQ(calibrator->GetStrategyID(), VEXA::QUOR::CCalibrator::STRATEGY_ICR);
    std::vector<double> y, x;
    ASSERT_TRUE(read.Values(x, y));
    ASSERT_EQ(y.size(), generated.intensities.size());
    ASSERT_EQ(x.size(), generated.masses.size());
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(x[i], generated.masses[i], 1e-9 * generated.masses[i]) << i;
    // A fixed number, independent of the generated masses the loop compares with.
    EXPECT_NEAR(x.front(), 700.0, 1e-6);
}

} // namespace
