/*
 * Fits a time-of-flight calibration to peaks whose true masses are known, and reads and writes it
 * as XML. Both calibrators work on m_pCalibration in their common base, which also keeps the
 * deviations of the last fit. The automatic one loads the analysis's calibrator into it, takes the
 * tolerance from the method, pairs reference masses with peaks and fits. The manual one fits pairs
 * handed in by the caller and writes masses and errors back into the rows. Missing input throws,
 * while a false result means a failed manual or statistical fit, or a click without a peak.
 */
#include "analysis/AnalysisCore/PKCalibrator.h"

#include "analysis/AnalysisCore/AnalysisCoreStrings.h"
#include "analysis/objects/CalibrationControl.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/DateTime.h"
#include "app/support/PKException.h"
#include "app/support/ReferenceMassList.h"
#include "app/support/XMLDocument.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "toolbox/calibration/CalibrationConstants.h"

#include <cstdlib>

namespace VEXA::PEAKORA {

using namespace VEXA::PELT;

namespace {

constexpr int32_t kSeverityError = 3;
constexpr const char* kSourceFile = "PKCalibrator.cpp";
// The calibration algorithm every fit of these calibrators asks for.
constexpr int kCalibrationAlgorithm = 6;

// The same condition has different codes depending on the operation: a null analysis is
// kNoAnalysis when calibrating but kPickNoAnalysis when looking up a clicked peak. Keep them
// apart, as the code tells the caller which step failed.
constexpr uint32_t kAutoAssignment = 0xC8200064;
constexpr uint32_t kNoAnalysis = 0xC8200088;
constexpr uint32_t kNoSpectrum = 0xC8200089;
constexpr uint32_t kNoReferenceList = 0xC820008B;
constexpr uint32_t kNoCalibrants = 0xC820008C;
constexpr uint32_t kCalibrationFailed = 0xC820008D;
constexpr uint32_t kNoPeakList = 0xC820009A;
constexpr uint32_t kNotSupported = 0xC820009B;
constexpr uint32_t kBadType = 0xC820009C;
constexpr uint32_t kNoPeakSupport = 0xC820009D;
constexpr uint32_t kNoFitCalibration = 0xC820009E;
constexpr uint32_t kNullRow = 0xC820009F;
constexpr uint32_t kPickNoAnalysis = 0xC82000A0;
constexpr uint32_t kPickNoSpectrum = 0xC82000A1;
constexpr uint32_t kPickNoPeakList = 0xC82000A2;
constexpr uint32_t kPickNoCalibration = 0xC82000A3;
constexpr uint32_t kNoMSParams = 0xC82000A5;
constexpr uint32_t kNoCalibration = 0xC82000B0;
constexpr uint32_t kNoPeaks = 0xC82000AF;
constexpr uint32_t kBadXML = 0xC82000B1;

// String ids of the XML element names. GetCalibratorAsXML and SetCalibratorAsXML both load them
// through Text, so a changed string also changes which stored documents can be read back.
enum : uint32_t {
    IDS_PKCALIBRATOR = 20146,
    IDS_QUORSTR = 20147,
    IDS_NOOFCALIBRANTS = 20148,
    IDS_REFLISTNAME = 20149,
    IDS_REFSOURCENAME = 20150,
    IDS_DATETIME = 20151,
};

[[noreturn]] void Throw(uint32_t code, const std::string& first = "") {
    throw CPKException(PKMessageCode(code), kSeverityError, first, "", "", "", "");
}

// Puts the source file name where Throw puts its message argument, and adds the line. Callers must
// pass __LINE__ themselves, since here it would name this helper.
[[noreturn]] void ThrowAt(uint32_t code, int line) {
    throw CPKException(PKMessageCode(code), kSeverityError, kSourceFile, "", "", "", line);
}

std::string Text(uint32_t id) {
    return AnalysisCoreStrings().Load(id);
}

} // namespace

// ---- creation ----

CPELTPtr<IPKCalibrator> IPKCalibrator::Create(const PKCALIBRATORTYPE& type) {
    switch (type) {
    case eAutomaticTOF:
        return CPKTOFAutomaticCalibrator::Create();
    case eManualTOF:
        return CPKTOFManualCalibrator::Create();
    // Reached when an integer outside the enumeration was cast to the type. Throw is marked
    // noreturn, so no return value is needed here.
    default:
        Throw(kBadType);
    }
}

CPELTPtr<IPKCalibrator> IPKCalibrator::Create(const double& nearNeighbourTolerance,
                                              const double& distantTolerance) {
    return CPKTOFAutomaticCalibrator::Create(nearNeighbourTolerance, distantTolerance);
}

CPELTPtr<IPKCalibrator> CPKTOFAutomaticCalibrator::Create(double nearNeighbour, double distant) {
    return CPELTPtr<IPKCalibrator>(
        static_cast<IPKCalibrator*>(new CPKTOFAutomaticCalibrator(nearNeighbour, distant)));
}

// The copy gets a calibration of its own through the base's copy constructor, so fitting the clone
// leaves this object's calibration alone.
CPELTPtr<IObject> CPKTOFAutomaticCalibrator::Clone() const {
    return CPELTPtr<IObject>(static_cast<IPKCalibrator*>(new CPKTOFAutomaticCalibrator(*this)));
}

CPELTPtr<IPKCalibrator> CPKTOFManualCalibrator::Create() {
    return CPELTPtr<IPKCalibrator>(static_cast<IPKCalibrator*>(new CPKTOFManualCalibrator()));
}

CPELTPtr<IObject> CPKTOFManualCalibrator::Clone() const {
    return CPELTPtr<IObject>(static_cast<IPKCalibrator*>(new CPKTOFManualCalibrator(*this)));
}

// ---- the base ----

CPKTOFCalibrator::CPKTOFCalibrator()
    : m_pCalibration(CCalibration::Create(VEXA::QUOR::CTOFCalibrationConstants())) {}

// Clones the calibration instead of copying the pointer, because the setters and fits change the
// object in place. The deviations go along, so a copy reports the same last fit.
CPKTOFCalibrator::CPKTOFCalibrator(const CPKTOFCalibrator& other)
    : IPKCalibrator(other), m_pCalibration(other.m_pCalibration.Clone()),
      m_dStdDevBefore(other.m_dStdDevBefore), m_dStdDevAfter(other.m_dStdDevAfter) {}

void CPKTOFCalibrator::StoreDeviations() {
    m_pCalibration->GetStandardDeviation(m_dStdDevBefore, m_dStdDevAfter);
}

void CPKTOFCalibrator::GetMainCalibConstants(double& c0, double& c1, double& c2) const {
    m_pCalibration->GetCalibrator().GetMainCalibConstants(c0, c1, c2);
}

// Writes both outputs in either case; the result tells whether they mean anything. Before the
// first fit both are -1, which gives false, and so does a deviation of exactly 0.
bool CPKTOFCalibrator::GetStandardDeviation(double& before, double& after) const {
    before = m_dStdDevBefore;
    after = m_dStdDevAfter;
    return before > 0.0 && after > 0.0;
}

// Any non-zero argument selects mode 2, zero selects mode 1. The automatic calibrator sets the
// mode from the method before its reference fit, overriding a value set here.
void CPKTOFCalibrator::SetQuadraticCalibMode(int quadratic) {
    m_pCalibration->SetCalibMode(quadratic ? 2 : 1);
}
void CPKTOFCalibrator::SetRefMassListName(const std::string& name) {
    m_pCalibration->SetReferenceListName(name);
}
void CPKTOFCalibrator::SetSourceName(const std::string& name) {
    m_pCalibration->SetSourceName(name);
}

// Each derived class overrides one of the two Calibrate overloads and inherits the other, so
// calling the automatic calibrator with rows, or the manual one with an analysis, ends in
// kNotSupported.
bool CPKTOFCalibrator::Calibrate(std::vector<CMSRecalibrationInfo*>&) {
    Throw(kNotSupported);
}
void CPKTOFCalibrator::Calibrate(CPELTPtr<IPKAnalysis>&, CPELTPtr<ISpectrum>&) {
    Throw(kNotSupported);
}
bool CPKTOFCalibrator::GetPeakForCalibration(CPELTPtr<IPKAnalysis>&, CPELTPtr<ISpectrum>&, double,
                                             double&, double&) {
    Throw(kNoPeakSupport);
}

bool CPKTOFCalibrator::CalibrateStatistic(const CPELTPtr<IPeakList>& peaks, double tolerancePPM) {
    if (!m_pCalibration)
        ThrowAt(kNoCalibration, __LINE__);
    if (!peaks)
        Throw(kNoPeaks);
    CPELTPtr<ICalibrationControl> control = CCalibrationControl::Create();
    // The control gets clones of the calibration and the peak list, so a run that fails leaves
    // m_pCalibration as it was.
    control->SetCalibrator(m_pCalibration.Clone());
    control->SetTolerancePPM(tolerancePPM);
    control->SetPeakList(peaks.Clone());
    control->SetCalibrationAlgorithm(static_cast<_EReCalibrationAlgorithm>(kCalibrationAlgorithm));
    const bool ok = control->RecalibrateStatistic();
    // Read before the result is checked: after a failed run the deviations describe that attempt,
    // while the calibration is still the previous one.
    control->GetStandardDeviation(m_dStdDevBefore, m_dStdDevAfter);
    if (ok)
        m_pCalibration = control->GetCalibrator().Clone();
    return ok;
}

std::string CPKTOFCalibrator::GetCalibratorAsXML() const {
    if (!m_pCalibration)
        ThrowAt(kNoCalibration, __LINE__);
    CXMLDocument document;
    CXMLElement root = document.CreateElement(Text(IDS_PKCALIBRATOR));
    root.AddElement(Text(IDS_QUORSTR), m_pCalibration->GetCalibratorAsString());
    root.AddElement(Text(IDS_NOOFCALIBRANTS),
                    platform::crt::Format(
                        "%d", static_cast<int32_t>(m_pCalibration->GetCountOfCalibrationPeaks())));
    root.AddElement(Text(IDS_REFLISTNAME), m_pCalibration->GetReferenceListName());
    root.AddElement(Text(IDS_REFSOURCENAME), m_pCalibration->GetSourceName());
    // A missing or invalid date leaves the element out, and the reader then keeps the date its
    // calibration already has.
    if (const CPELTPtr<IDateTime>& when = m_pCalibration->GetDateTime(); when && when->IsValid()) {
        std::string text;
        when->ToString(text);
        root.AddElement(Text(IDS_DATETIME), text);
    }
    document.AddElement(root);
    return document.GetXMLString();
}

void CPKTOFCalibrator::SetCalibratorAsXML(const std::string& xml) {
    if (!m_pCalibration)
        ThrowAt(kNoCalibration, __LINE__);
    CXMLDocument document;
    CXMLElement root;
    // Both checks come before the first setter, so a document that cannot be parsed or lacks the
    // root element leaves the calibration unchanged.
    if (!document.SetXMLString(xml) || !document.GetElement(Text(IDS_PKCALIBRATOR), root, 0))
        Throw(kBadXML);
    std::string value;
    if (root.GetElementValue(Text(IDS_QUORSTR), value))
        m_pCalibration->SetCalibratorAsString(value);
    // strtol reads leading decimal digits and reports no error here: "12" sets 12, while text
    // without a number sets 0.
    if (root.GetElementValue(Text(IDS_NOOFCALIBRANTS), value))
        m_pCalibration->SetCountOfCalibrationPeaks(
            static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
    if (root.GetElementValue(Text(IDS_REFLISTNAME), value))
        m_pCalibration->SetReferenceListName(value);
    if (root.GetElementValue(Text(IDS_REFSOURCENAME), value))
        m_pCalibration->SetSourceName(value);
    // The date of the calibration travels with it: a copy keeps when it was made.
    if (root.GetElementValue(Text(IDS_DATETIME), value))
        m_pCalibration->SetDateTime(CDateTime::Create(value));
}

// ---- automatic ----

void CPKTOFAutomaticCalibrator::Calibrate(CPELTPtr<IPKAnalysis>& analysis,
                                          CPELTPtr<ISpectrum>& spectrum) {
    if (!analysis)
        Throw(kNoAnalysis);
    // Fetched before the spectrum check because that error carries the name; later it becomes the
    // calibration's source name. It stays empty when the analysis has no metadata.
    std::string analysisName;
    if (analysis->GetMetaData())
        analysis->GetMetaData()->GetName(analysisName);
    if (!spectrum)
        Throw(kNoSpectrum, analysisName);
    const CPELTPtr<IPeakList>& peaks = spectrum->GetPeakList();
    if (!peaks || peaks->GetSize() == 0)
        Throw(kNoPeakList);
    // Makes the analysis's current calibrator the starting point of either strategy. It replaces
    // whatever an earlier fit left, and it stays in place if a later step throws.
    m_pCalibration->SetCalibrator(analysis->GetCalibration()->GetCalibrator());

    IPKMSMethodParams* ms = nullptr;
    // The conditions run left to right, each guarding the next dereference. The query fills ms
    // through the void pointer, and ms is tested as well because a successful return alone does
    // not prove it was set.
    if (!analysis->GetMethod() || !analysis->GetMethod()->GetParams() ||
        !analysis->GetMethod()->GetParams()->QueryMethodParamsInterface(
            reinterpret_cast<void**>(&ms), IPKTOFMethodParams::eMS) ||
        !ms)
        ThrowAt(kNoMSParams, __LINE__);
    const CQVMethodMSRecalibrationParams& record = ms->GetMSRecalibrationParams();
    const int strategy = record.GetCalibrationStrategy();
    // The record's own tolerance holds unless a pre-calibration strategy replaces it with one of
    // this object's two. With the defaults, at mass 2000 the near-neighbour window of 50 ppm is
    // 0.1 and the distant one of 300 ppm is 0.6.
    double tolerance = record.GetTolerancePPM();
    if (record.GetPreCalibrationStrategy() == VEXA::PKMETHODPARAMS::eNearNeighbourCalibrant)
        tolerance = m_dNearNeighbourTolerance;
    else if (record.GetPreCalibrationStrategy() == VEXA::PKMETHODPARAMS::eDistantCalibrant)
        tolerance = m_dDistantCalibrantTolerance;
    const std::string listName = strategy != 0 ? record.GetListName() : std::string();
    if (strategy == 0) {
        if (!CalibrateStatistic(peaks, tolerance))
            Throw(kCalibrationFailed);
        // Must follow CalibrateStatistic, which on success swaps m_pCalibration for another
        // object; names set earlier would go to the one being replaced.
        m_pCalibration->SetReferenceListName(listName);
        m_pCalibration->SetSourceName(analysisName);
        return;
    }

    std::vector<double> references, raw;
    // AutoSelectCalibrants takes the reference masses first, but the fit below takes the raw
    // positions first. Both are vectors of double, so the compiler would not notice a swap.
    if (!AutoSelectCalibrants(peaks, listName, references, raw, tolerance))
        Throw(kNoCalibrants);
    m_pCalibration->SetCalibMode(record.GetQuadraticCalibration() ? 2 : 1);
    if (!m_pCalibration->Calibrate(kCalibrationAlgorithm, raw, references))
        Throw(kCalibrationFailed);
    // Reached only after a successful fit, so a failed one leaves the deviations of the previous
    // fit in place, unlike the statistical path.
    StoreDeviations();
    m_pCalibration->SetReferenceListName(listName);
    m_pCalibration->SetSourceName(analysisName);
}

bool CPKTOFAutomaticCalibrator::AutoSelectCalibrants(const CPELTPtr<IPeakList>& list,
                                                     const std::string& listName,
                                                     std::vector<double>& references,
                                                     std::vector<double>& raw,
                                                     double tolerance) const {
    references.clear();
    raw.clear();
    std::vector<VEXA::QVSUPPORT::CReferenceMassList::CCalibrantInfo> calibrants;
    // An unknown list can show up as a false return or as the support library's exception; both
    // end as kNoReferenceList with the list name.
    try {
        if (!VEXA::QVSUPPORT::CReferenceMassList::GetReferenceMassListContent(listName, calibrants))
            Throw(kNoReferenceList, listName);
    } catch (const VEXA::KIV::GENERIC::CKivSuppException&) {
        Throw(kNoReferenceList, listName);
    }
    std::vector<double> masses;
    for (const auto& calibrant : calibrants)
        masses.push_back(calibrant.GetMass());
    // Filled with -1 beforehand, so a mass for which no peak is entered still reads as unmatched
    // in the loop below.
    std::vector<double> found(masses.size(), -1.0), positions(masses.size(), -1.0);
    if (masses.empty() || !list->GetPeaksInRange(found, positions, masses, tolerance))
        return false;
    // The pairing below goes by index, so a different number of positions would attach peaks to
    // the wrong masses or read past the end of masses.
    if (positions.size() != masses.size())
        Throw(kAutoAssignment);
    // Unmatched masses are dropped from both outputs together, which keeps them parallel. Masses
    // 1000, 2000 and 3000 with positions 510, -1 and 880 give references 1000 and 3000 and raw 510
    // and 880.
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] > -1.0) {
            references.push_back(masses[i]);
            raw.push_back(positions[i]);
        }
    return !references.empty();
}

// ---- manual ----

bool CPKTOFManualCalibrator::Calibrate(std::vector<CMSRecalibrationInfo*>& rows) {
    if (!m_pCalibration)
        Throw(kNoFitCalibration);
    std::vector<double> raw, references;
    // This pass checks every row before anything is fitted or written, which is why the second
    // loop can dereference rows without a test.
    for (const CMSRecalibrationInfo* row : rows) {
        if (!row)
            Throw(kNullRow);
        // A row without an assigned peak has no raw position to fit.
        if (row->m_dPeakRaw == -1.0)
            continue;
        raw.push_back(row->m_dPeakRaw);
        references.push_back(row->m_dReferenceMass);
    }
    const bool ok = m_pCalibration->Calibrate(kCalibrationAlgorithm, raw, references);
    // Stored before the result is checked, so the deviations change even when the fit fails and
    // the rows stay untouched.
    StoreDeviations();
    if (!ok)
        return false;
    // Runs after the fit because RawToMass and GetErrorInPPM must use the new calibration. It
    // skips the same rows as the first loop, so only fitted pairs are updated.
    for (CMSRecalibrationInfo* row : rows) {
        if (row->m_dPeakRaw == -1.0)
            continue;
        row->m_dPeakMass = m_pCalibration->RawToMass(row->m_dPeakRaw);
        row->m_dErrorPPM = m_pCalibration->GetErrorInPPM(row->m_dPeakRaw, row->m_dReferenceMass);
    }
    return true;
}

bool CPKTOFManualCalibrator::GetPeakForCalibration(CPELTPtr<IPKAnalysis>& analysis,
                                                   CPELTPtr<ISpectrum>& spectrum, double mass,
                                                   double& peakMass, double& raw) {
    if (!analysis)
        Throw(kPickNoAnalysis);
    if (!spectrum)
        Throw(kPickNoSpectrum);
    if (!spectrum->GetPeakList())
        Throw(kPickNoPeakList);
    // Asks the spectrum for its calibration interface. Tested before the peak search, so a
    // spectrum without one fails before the finder can touch its list.
    CPELTPtr<ICalibrationObject> calibrated(spectrum);
    if (!calibrated)
        Throw(kPickNoCalibration);
    const CPELTPtr<IPeakList> own = spectrum->GetPeakList();
    CPELTPtr<IPeak> peak = own->GetPeakInPeakWidth(mass);
    if (!peak) {
        // The finder may append a peak, or replace one, that the click still misses: a
        // click that finds nothing leaves the peak list as it was.
        const std::vector<CPELTPtr<IPeak>> before = own->Vector();
        bool found = false;
        analysis->FindPeakAtMass(spectrum, mass, found);
        if (found)
            peak = own->GetPeakInPeakWidth(mass);
        if (!peak) {
            // Rebuilds the list from the saved peaks only if it differs. If A, B became A, B, C or
            // A, C, it ends as A, B again; removing just the last entry would not undo a
            // replacement.
            if (own->Vector() != before) {
                own->RemoveAll();
                for (uint32_t i = 0; i < before.size(); ++i)
                    own->InsertAt(i, before[i]);
            }
            return false;
        }
    }
    // Returns the mass of the peak, not of the click: a click at 1000.2 on a peak at 1000.05 gives
    // 1000.05, and raw is derived from that value so the two outputs belong together.
    peak->GetMass(peakMass);
    raw = calibrated->GetCalibration()->MassToRaw(peakMass);
    return true;
}

} // namespace VEXA::PEAKORA
