#include "tools/SampleAnalysis.h"

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/PeakListConstants.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/fs/FileSystem.h"

namespace suite::tools {

namespace SORV = VEXA::SORV;
namespace QUOR = VEXA::QUOR;

namespace {

// The text of a failed operation, empty on success.
std::string Failure(const SORV::CRetCode& code) {
    const auto error = code.GetError();
    if (!error)
        return {};
    auto* fault = dynamic_cast<const SORV::CSORVBaseException*>(error.get());
    return fault ? "fault " + std::to_string(fault->GetID()) + ": " + fault->what() : error->what();
}

// A record that the writer's built-in tables do not hold, as the acquisition software of
// another instrument writes it: added to both acquisition files before their end mark.
bool AddAcquisitionRecord(const std::string& spectrumFolder, const std::string& name,
                          const std::string& value, std::string& error) {
    for (const char* file : {"acqus", "acqu"}) {
        const std::string path = spectrumFolder + "/" + file;
        std::string text;
        const size_t end =
            platform::fs::ReadFile(path, text) ? text.rfind("##END=") : std::string::npos;
        if (end == std::string::npos ||
            !platform::fs::WriteFile(path,
                                     text.insert(end, "##$" + name + "= " + value + " \r\n"))) {
            error = "cannot add " + name + " to " + path;
            return false;
        }
    }
    return true;
}

} // namespace

bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         std::string& error) {
    using namespace VEXA::SORV;
    YOMBA::RegisterBackend();
    CSORVErrorHandler::SetErrorThrow(false);
    auto check = [&error](const CRetCode& code, const char* step) {
        const std::string text = Failure(code);
        if (text.empty())
            return true;
        error = std::string(step) + ": " + text;
        return false;
    };
    if (!platform::fs::IsDirectory(folder) && !platform::fs::CreateDirectories(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    boost::shared_ptr<WRITE::IAnalysis> analysis;
    if (!check(CFactory::CreateAnalysis(analysis, folder, eCT_YOMBA, true, ""), "create analysis"))
        return false;
    auto calibrator = boost::make_shared<QUOR::CCalibrator>(spectrum.calibrator);

    boost::shared_ptr<WRITE::ISpectrum> raw;
    if (!check(analysis->AddSpectrum(raw, eSC_TOF, CAny("1")), "add spectrum"))
        return false;
    boost::shared_ptr<WRITE::ISpecData> data;
    if (!check(raw->AddSpecData(data), "raw data") ||
        !check(data->SetYValues(spectrum.intensities), "raw intensities"))
        return false;
    boost::shared_ptr<WRITE::IVarTab> table;
    if (!check(raw->AddVarTab(table), "parameters") ||
        !check(table->SetParameter(CAny(500), "NoSHOTS"), "NoSHOTS") ||
        !check(table->SetParameter(CAny(std::string("synthetic peptide spectrum")), "CMT1"), "CMT1") ||
        !check(raw->SetCalibrator(calibrator), "calibrator"))
        return false;

    boost::shared_ptr<WRITE::IProcessed> results;
    if (!check(raw->AddProcessed(results), "raw spectrum"))
        return false;
    boost::shared_ptr<WRITE::ISpectrum> processed;
    boost::shared_ptr<WRITE::ISpecData> processedData;
    if (!check(results->AddSpectrum(processed, 0), "processed spectrum") ||
        !check(processed->AddSpecData(processedData), "processed data") ||
        !check(processedData->SetYValues(spectrum.intensities), "processed intensities") ||
        !check(processed->SetCalibrator(calibrator), "processed calibrator") ||
        !check(processed->Flush(), "processed spectrum"))
        return false;

    boost::shared_ptr<WRITE::IPeakList> list;
    if (!check(results->AddPeakList(list, 0), "peak list"))
        return false;
    std::vector<CAttribMap<double>> peaks;
    for (const suite::test::PeptidePeak& peak : spectrum.peaks) {
        CAttribMap<double> entry;
        // The monoisotopic peaks of the patterns, as the isotope-pattern annotation (4)
        // reports them; a peak without its finder is no peak to the analysis reader.
        entry.SetAttrib(PeakListConstants::s_sXMLTAG_PPICKER, 4.0);
        entry.SetAttrib(PeakListConstants::s_sXMLTAG_MASS, peak.monoisotopicMass);
        entry.SetAttrib(PeakListConstants::s_sXMLTAG_ABS_INTENS, peak.height);
        peaks.push_back(entry);
    }
    if (!check(list->SetCreator("make-sample-analysis"), "peak list creator") ||
        !check(list->SetAllPeaks(peaks), "peaks") || !check(list->Flush(), "peak list"))
        return false;
    return AddForeignAcquisitionRecords(folder, error);
}

bool AddForeignAcquisitionRecords(const std::string& folder, std::string& error) {
    return AddAcquisitionRecord(folder + "/1", "SP", "2300", error);
}

} // namespace suite::tools
