#include "tools/SampleAnalysis.h"

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/PeakListConstants.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// Where a record of that name goes among the "##$NAME=" records of a parameter file: the
// writer keeps them in byte order of their names, so before the first that sorts after
// it, else before the end mark; npos without an end mark.
size_t RecordPlace(const std::string& text, const std::string& name) {
    const size_t end = text.rfind("##END=");
    if (end == std::string::npos)
        return end;
    for (size_t at = text.find("##$"); at != std::string::npos && at < end;
         at = text.find("##$", at + 3)) {
        if (at > 0 && text[at - 1] != '\n')
            continue;
        const size_t equals = text.find('=', at);
        if (equals != std::string::npos && text.compare(at + 3, equals - at - 3, name) > 0)
            return at;
    }
    return end;
}

// A record that the writer's built-in tables do not hold, as the acquisition software of
// another instrument writes it: added to both acquisition files in its place.
bool AddAcquisitionRecord(const std::string& spectrumFolder, const std::string& name,
                          const std::string& value, std::string& error) {
    for (const char* file : {"acqus", "acqu"}) {
        const std::string path = spectrumFolder + "/" + file;
        std::string text;
        const size_t place =
            platform::fs::ReadFile(path, text) ? RecordPlace(text, name) : std::string::npos;
        if (place == std::string::npos ||
            !platform::fs::WriteFile(path,
                                     text.insert(place, "##$" + name + "= " + value + " \r\n"))) {
            error = "cannot add " + name + " to " + path;
            return false;
        }
    }
    return true;
}

// The line of a "##$NAME=" record in a parameter file's text: its start and its end
// (before the line end); npos when there is none.
std::pair<size_t, size_t> RecordLine(const std::string& text, const std::string& name) {
    const size_t at = text.find("##$" + name + "=");
    const size_t end = at == std::string::npos ? at : text.find_first_of("\r\n", at);
    return {end == std::string::npos ? end : at, end};
}

// Gives a record of both files of a parameter-file pair (path and its copy path + "s")
// that value, or removes it (no value); false when a file or the record is not there.
bool EditRecord(const std::string& path, const std::string& name,
                const std::optional<std::string>& value, std::string& error) {
    for (const std::string& file : {path + "s", path}) {
        std::string text;
        const auto [at, end] = platform::fs::ReadFile(file, text)
                                   ? RecordLine(text, name)
                                   : std::pair{std::string::npos, std::string::npos};
        bool done = at != std::string::npos;
        if (done && value)
            text.replace(at, end - at, "##$" + name + "= " + *value + " ");
        else if (done)
            text.erase(at, text.find('\n', end) + 1 - at);
        if (!done || !platform::fs::WriteFile(file, text)) {
            error = "cannot " + std::string(value ? "set " : "remove ") + name + " in " + file;
            return false;
        }
    }
    return true;
}

// Stops at the first failure of the backend and keeps its reason.
class CStepCheck {
public:
    explicit CStepCheck(std::string& error) : m_Error(error) {}
    bool operator()(const SORV::CRetCode& code, const char* step) const {
        const std::string text = Failure(code);
        if (text.empty())
            return true;
        m_Error = std::string(step) + ": " + text;
        return false;
    }

private:
    std::string& m_Error;
};

// One spectrum of the sample in the experiment folder of that name: its raw
// intensities, parameters and calibration, the processed intensities and the peak list.
// Acquisition records a kind adds to the spectrum's parameters, by name.
using Records = std::vector<std::pair<std::string, SORV::CAny>>;

// Where the peaks of the sample lie on another axis of the same points: each peak at its
// point's mass under that axis's law; with a window, only the peaks inside it (what the
// acquisition software picks in a segment). No mapping: the sample's own masses.
struct PeakPlacement {
    const QUOR::CCalibrator* law = nullptr;
    double low = 0.0, high = 0.0; // a window when low < high
};

bool WriteSpectrum(SORV::WRITE::IAnalysis& analysis, const std::string& name,
                   SORV::eSPECTRUM_COLLECTION kind, const QUOR::CCalibrator& law,
                   const suite::test::PeptideSpectrum& spectrum, const CStepCheck& check,
                   const Records& records = {}, const PeakPlacement& placement = {}) {
    using namespace VEXA::SORV;
    auto calibrator = boost::make_shared<QUOR::CCalibrator>(law);

    boost::shared_ptr<WRITE::ISpectrum> raw;
    if (!check(analysis.AddSpectrum(raw, kind, CAny(name)), "add spectrum"))
        return false;
    boost::shared_ptr<WRITE::ISpecData> data;
    if (!check(raw->AddSpecData(data), "raw data") ||
        !check(data->SetYValues(spectrum.intensities), "raw intensities"))
        return false;
    boost::shared_ptr<WRITE::IVarTab> table;
    if (!check(raw->AddVarTab(table), "parameters") ||
        !check(table->SetParameter(CAny(500), "NoSHOTS"), "NoSHOTS") ||
        !check(table->SetParameter(CAny(std::string("synthetic peptide spectrum")), "CMT1"),
               "CMT1") ||
        !check(raw->SetCalibrator(calibrator), "calibrator"))
        return false;
    for (const auto& [record, value] : records)
        if (!check(table->SetParameter(value, record), record.c_str()))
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
        double mass = peak.monoisotopicMass;
        if (placement.law)
            mass = placement.law->DIndexToMass(spectrum.calibrator.MassToDIndex(mass));
        if (placement.low < placement.high && !(mass >= placement.low && mass <= placement.high))
            continue;
        CAttribMap<double> entry;
        // The monoisotopic peaks of the patterns, as the isotope-pattern annotation (4)
        // reports them; a peak without its finder is no peak to the analysis reader.
        entry.SetAttrib(PeakListConstants::s_sXMLTAG_PPICKER, 4.0);
        entry.SetAttrib(PeakListConstants::s_sXMLTAG_MASS, mass);
        entry.SetAttrib(PeakListConstants::s_sXMLTAG_ABS_INTENS, peak.height);
        peaks.push_back(entry);
    }
    return check(list->SetCreator("make-sample-analysis"), "peak list creator") &&
           check(list->SetAllPeaks(peaks), "peaks") && check(list->Flush(), "peak list");
}

// The TOF law of the sample's axis.
QUOR::CTOFCalibrationConstants TofLaw(const suite::test::PeptideSpectrum& spectrum) {
    const std::unique_ptr<QUOR::CCalibrationConstants> constants(
        spectrum.calibrator.GetCalibConstants());
    const auto* tof = dynamic_cast<const QUOR::CTOFCalibrationConstants*>(constants.get());
    return tof ? *tof : QUOR::CTOFCalibrationConstants();
}

// A linear axis from the first to the last mass of the sample's TOF axis, as the joined
// fragment spectrum is stored.
QUOR::CCalibrator FragmentLaw(const suite::test::PeptideSpectrum& spectrum) {
    QUOR::CLinearCalibrationConstants linear;
    const size_t n = spectrum.masses.size();
    linear.c0 = spectrum.masses.front();
    linear.c1 = (spectrum.masses.back() - spectrum.masses.front()) / static_cast<double>(n - 1);
    return QUOR::CCalibrator(linear);
}

// A TOF/TOF axis over the sample's TOF law: the fragments of a parent of 1800 Da, from
// about 700 to 1720 Da.
constexpr double kTofTofParentMass = 1800.0;
QUOR::CCalibrator TofTofLaw(const suite::test::PeptideSpectrum& spectrum) {
    QUOR::CVREKCalibrationConstants vrek;
    const int32_t last = static_cast<int32_t>(spectrum.masses.size()) - 1;
    vrek.Set_Data({0.0, 0.0, 0.028}, kTofTofParentMass, 0.0, 1.5, TofLaw(spectrum),
                  kTofTofParentMass, 0.0, 0, last);
    return QUOR::CCalibrator(vrek);
}

// A fragment-segment axis over the sample's TOF law: the segment measured at the
// reflector voltage segment of the full 20 kV, with a parent of 4200 Da.
QUOR::CCalibrator SegmentLaw(const suite::test::PeptideSpectrum& spectrum, double segment) {
    QUOR::CPSDCalibrationConstants psd;
    const int32_t last = static_cast<int32_t>(spectrum.masses.size()) - 1;
    psd.Init(TofLaw(spectrum), {0.0, 0.0, 0.05, 0.001}, kFullReflectorVoltage, segment,
             kSegmentParentMass, 0, last);
    return QUOR::CCalibrator(psd);
}

// The TOF law the system's writer is given for a spectrum whose own law it cannot write.
QUOR::CCalibrator StandInTofLaw() {
    QUOR::CTOFCalibrationConstants tof;
    tof.m_delay = 20000.0;
    tof.m_timebase = 0.5;
    tof.c1 = 1108033.24;
    return QUOR::CCalibrator(tof);
}

// The ICR spectrum "1" from the files the writer made of it: the type file, and the ICR
// law in the acquisition files in place of the TOF law and its calibrator text (which
// would win over the individual records).
bool MakeIcrSpectrum(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                     std::string& error) {
    const std::unique_ptr<QUOR::CCalibrationConstants> constants(
        spectrum.calibrator.GetCalibConstants());
    const auto* icr = dynamic_cast<const QUOR::CICRCalibrationConstants*>(constants.get());
    if (!icr) {
        error = "the ICR sample needs a spectrum on an ICR axis";
        return false;
    }
    const std::string experiment = folder + "/1";
    const std::string acquisition = experiment + "/acqu";
    auto real = [](double value) { return platform::crt::Format("%.15G", value); };
    auto integer = [](int32_t value) { return platform::crt::Format("%d", value); };
    return platform::fs::WriteFile(experiment + "/sptype", "ICR") &&
           EditRecord(acquisition, "QUORCal", std::nullopt, error) &&
           EditRecord(acquisition, "ML1", real(icr->c2), error) &&
           EditRecord(acquisition, "ML2", real(icr->c1), error) &&
           EditRecord(acquisition, "ML3", real(icr->c0), error) &&
           EditRecord(acquisition, "Calmet", integer(icr->m_calibMode), error) &&
           AddAcquisitionRecord(experiment, "FR_low", real(icr->m_rawStart), error) &&
           AddAcquisitionRecord(experiment, "SW_h", real(icr->m_rawSpan), error) &&
           AddAcquisitionRecord(experiment, "MODE", integer(icr->m_rawFromZero), error) &&
           AddAcquisitionRecord(experiment, "TILT", icr->m_otherRoot ? "yes" : "no", error);
}

// The records of such a segment as the acquisition writes them: its reflector voltage,
// the full one, the parent mass and the window factors its software starts with.
Records SegmentRecords(double segment) {
    return {{"Urefl", SORV::CAny(segment)},
            {"RefFull", SORV::CAny(kFullReflectorVoltage)},
            {"Parent", SORV::CAny(kSegmentParentMass)},
            {"PsdLo", SORV::CAny(kSegmentLowFactor)},
            {"PsdHi", SORV::CAny(kSegmentHighFactor)}};
}

} // namespace

bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         std::string& error) {
    return WriteSampleAnalysis(folder, spectrum, SampleKind::Tof, error);
}

bool WriteSampleAnalysis(const std::string& folder, const suite::test::PeptideSpectrum& spectrum,
                         SampleKind kind, std::string& error) {
    using namespace VEXA::SORV;
    YOMBA::RegisterBackend();
    CSORVErrorHandler::SetErrorThrow(false);
    const CStepCheck check(error);
    if (!platform::fs::IsDirectory(folder) && !platform::fs::CreateDirectories(folder)) {
        error = "cannot create " + folder;
        return false;
    }
    boost::shared_ptr<WRITE::IAnalysis> analysis;
    if (!check(CFactory::CreateAnalysis(analysis, folder, eCT_YOMBA, true, ""), "create analysis"))
        return false;
    bool written = false;
    switch (kind) {
    case SampleKind::Tof:
        written = WriteSpectrum(*analysis, "1", eSC_TOF, spectrum.calibrator, spectrum, check);
        break;
    case SampleKind::TofLinear:
        written = WriteSpectrum(*analysis, "1", eSC_TOF, spectrum.calibrator, spectrum, check,
                                {{"InstTyp", CAny(0)}});
        break;
    case SampleKind::Fragment: {
        const QUOR::CCalibrator law = FragmentLaw(spectrum);
        written = WriteSpectrum(*analysis, "1", eSC_PSD, law, spectrum, check, {}, {&law});
        break;
    }
    case SampleKind::TofTof: {
        // The parent of the TOF/TOF law, in the record the fragment kinds read it from.
        const QUOR::CCalibrator law = TofTofLaw(spectrum);
        written = WriteSpectrum(*analysis, "1", eSC_VREK, law, spectrum, check,
                                {{"Parent", CAny(kTofTofParentMass)}}, {&law});
        break;
    }
    case SampleKind::Icr:
        written = WriteSpectrum(*analysis, "1", eSC_TOF, StandInTofLaw(), spectrum, check) &&
                  MakeIcrSpectrum(folder, spectrum, error);
        break;
    case SampleKind::Segments:
        // The spectrum the acquisition starts from names the kind; its segments lie beside it.
        written = WriteSpectrum(*analysis, "1", eSC_ZOLT_SEGMENT, SegmentLaw(spectrum, 20.0),
                                spectrum, check, SegmentRecords(20.0));
        for (size_t i = 0; written && i < kSegmentVoltages.size(); ++i) {
            const QUOR::CCalibrator law = SegmentLaw(spectrum, kSegmentVoltages[i]);
            const double base = kSegmentVoltages[i] / kFullReflectorVoltage * kSegmentParentMass;
            written = WriteSpectrum(*analysis, std::to_string(i + 1) + "SRef", eSC_ZOLT_SEGMENT,
                                    law, spectrum, check, SegmentRecords(kSegmentVoltages[i]),
                                    {&law, kSegmentLowFactor * base, kSegmentHighFactor * base});
        }
        break;
    }
    return written && AddForeignAcquisitionRecords(folder, error);
}

bool SetAcquisitionRecord(const std::string& folder, const std::string& name,
                          const std::string& value, std::string& error) {
    return EditRecord(folder + "/1/acqu", name, value, error);
}

bool AddForeignAcquisitionRecords(const std::string& folder, std::string& error) {
    return AddAcquisitionRecord(folder + "/1", "SP", "2300", error);
}

} // namespace suite::tools
