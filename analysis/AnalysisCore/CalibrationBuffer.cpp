/*
 * Copies one analysis's calibration together with four voltages from its first spectrum, then
 * answers whether other voltages match them. SetCalibration fills the whole state in one pass:
 * empty the buffer, clone, name the clone, read the voltages. IsValid compares against that state
 * and changes nothing.
 */
#include "analysis/AnalysisCore/CalibrationBuffer.h"

#include "app/support/PKException.h"
#include "foundation/KivGeneric/EqualP.h"

namespace VEXA::PEAKORA {

namespace {

constexpr int32_t kSeverityError = 3;
constexpr uint32_t kInvalidObject = 0xC82000B4;
constexpr uint32_t kNoSpectra = 0xC820005D;
// Instrument voltages count as equal within 1 %.
constexpr double kVoltageTolerance = 0.01;

[[noreturn]] void InvalidObject(const char* what, int line) {
    throw CPKException(PKMessageCode(kInvalidObject), kSeverityError, what, "CalibrationBuffer.cpp",
                       "", "", line);
}

} // namespace

CCalibrationBuffer::~CCalibrationBuffer() = default;

void CCalibrationBuffer::ClearBuffer() {
    m_dSourceVoltage1 = m_dSourceVoltage2 = m_dLensVoltage = m_dReflectorVoltage = 0.0;
    m_pCalibration = nullptr;
}

void CCalibrationBuffer::SetCalibration(const CPELTPtr<IPKAnalysis>& analysis) {
    if (!analysis)
        InvalidObject("Analysis", __LINE__);
    // Emptying first means that a throw further down, or a spectrum without a table, leaves zero
    // voltages and not those of the calibration stored before.
    ClearBuffer();
    // The clone is renamed below, so the analysis keeps its own calibration unchanged.
    m_pCalibration = analysis->GetCalibration().Clone();
    const CPELTPtr<VEXA::PELT::IAnalysisMetaData>& meta = analysis->GetMetaData();
    if (!meta)
        InvalidObject("AnalysisMetaData", __LINE__);
    std::string name;
    meta->GetName(name);
    if (m_pCalibration)
        m_pCalibration->SetSourceName(name);
    if (analysis->GetSize() == 0)
        throw CPKException(PKMessageCode(kNoSpectra), kSeverityError, "", "", "", "", "");
    const CPELTPtr<ISpectrum>& first = analysis->GetItem(0);
    if (!first)
        InvalidObject("Spectrum", __LINE__);
    const CPELTPtr<VEXA::PELT::IVarTab>& table = first->GetVarTab();
    // Not an error: the calibration stays stored, with all four voltages at 0.0.
    if (!table)
        return;
    table->GetSourceVoltage1(m_dSourceVoltage1);
    table->GetSourceVoltage2(m_dSourceVoltage2);
    table->GetLensVoltage(m_dLensVoltage);
    table->GetReflectorVoltage(m_dReflectorVoltage);
}

bool CCalibrationBuffer::IsValid(double sourceVoltage1, double sourceVoltage2, double lensVoltage,
                                 double reflectorVoltage) const {
    using VEXA::KIV::GENERIC::equalp;
    // The pointer is tested first, so an empty buffer answers false even when zero voltages are
    // asked for.
    return m_pCalibration && equalp(m_dSourceVoltage1, sourceVoltage1, kVoltageTolerance) &&
           equalp(m_dSourceVoltage2, sourceVoltage2, kVoltageTolerance) &&
           equalp(m_dLensVoltage, lensVoltage, kVoltageTolerance) &&
           equalp(m_dReflectorVoltage, reflectorVoltage, kVoltageTolerance);
}

} // namespace VEXA::PEAKORA
