/*
 * Delegates index and raw-value conversions to a complete calibrator held inside, which runs the
 * TOF strategy. Calls go to m_inner, and most of them then bring its error state into this object.
 * The index offset is held in both objects and has to stay equal, so it is changed through
 * SetIndexOffset here.
 */
#include "toolbox/calibration/InnerTOFCalibImp.h"

namespace VEXA::QUOR {

CInnerTOFCalibImp::CInnerTOFCalibImp() : m_inner(CCalibrator::STRATEGY_NONE) {
    m_inner.SetStrategy(CCalibrator::STRATEGY_TOF);
}

CInnerTOFCalibImp::CInnerTOFCalibImp(const CInnerTOFCalibImp& other)
    : CCalibratorImp(other), m_inner(other.m_inner) {
    CopyState(other);
}

void CInnerTOFCalibImp::SetIndexOffset(int offset) {
    m_indexOffset = offset;
    m_inner.SetIndexOffset(offset);
}

void CInnerTOFCalibImp::InstallInner(const CTOFCalibrationConstants& tof) {
    // Constants go in first and the offset after them, so the inner calibrator ends with this
    // object's offset whatever the installation did to it.
    m_inner.SetCalibConstants(tof);
    m_inner.SetIndexOffset(0);
    m_inner.SetIndexOffset(m_indexOffset);
}

CQUORError::ERRORCODES CInnerTOFCalibImp::CombinedError() const {
    // This object's own error takes precedence; the inner state is reported when there is none.
    if (m_calibError != CQUORError::OK)
        return m_calibError;
    return m_inner.GetCalibrationError();
}

// ---- index placement: the inner calibrator's ----

int CInnerTOFCalibImp::RawToIndex(double raw) const {
    return m_inner.RawToIndex(raw);
}

double CInnerTOFCalibImp::IndexToRaw(int index) const {
    const double raw = m_inner.IndexToRaw(index);
    // Has to follow the conversion, which may change the inner state; hence the result waits in a
    // local.
    TakeInnerState();
    return raw;
}

double CInnerTOFCalibImp::RawToDIndex(double raw) const {
    const double dIndex = m_inner.RawToDIndex(raw);
    TakeInnerState();
    return dIndex;
}

double CInnerTOFCalibImp::DIndexToRaw(double dIndex) const {
    const double raw = m_inner.DIndexToRaw(dIndex);
    TakeInnerState();
    return raw;
}

CQUORError::ERRORCODES CInnerTOFCalibImp::IndexToRaw(const std::vector<int>& in,
                                                     std::vector<double>& out) const {
    // The vector forms store the inner result code directly, so an OK replaces an earlier error.
    m_calibError = m_inner.IndexToRaw(in, out);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CInnerTOFCalibImp::RawToIndex(const std::vector<double>& in,
                                                     std::vector<int>& out) const {
    m_calibError = m_inner.RawToIndex(in, out);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CInnerTOFCalibImp::DIndexToRaw(const std::vector<double>& in,
                                                      std::vector<double>& out) const {
    m_calibError = m_inner.DIndexToRaw(in, out);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CInnerTOFCalibImp::RawToDIndex(const std::vector<double>& in,
                                                      std::vector<double>& out) const {
    m_calibError = m_inner.RawToDIndex(in, out);
    return GetCalibrationError();
}

} // namespace VEXA::QUOR
