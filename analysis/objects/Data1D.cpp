#include "analysis/objects/Data1D.h"

#include "analysis/objects/PELTException.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace VEXA::PELT {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

} // namespace

CData1D::CData1D() : m_pPhysicalUnit(CPhysicalUnit::Create()) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pPhysicalUnit);
}

CData1D::CData1D(const CData1D& other)
    : CPELT(other), Base(other), CModifiedFlagHandler(other), m_pPhysicalUnit(other.m_pPhysicalUnit.Clone()),
      m_MinMax(other.m_MinMax) {
    CreateModifiedCallback(static_cast<IModifiedEventHandler*>(this));
    SetModifiedHandlerToObject(m_pPhysicalUnit);
}

CData1D::~CData1D() { RemoveModifiedHandlerFromObject(m_pPhysicalUnit); }

CPELTPtr<IData1D> CData1D::Create() {
    auto* data = new CData1D();
    CPELTPtr<IData1D> held(static_cast<IData1D*>(data));
    data->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CData1D::Clone() const {
    auto* data = new CData1D(*this);
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IData1D*>(data)));
    data->SwitchNotificationOn();
    return held;
}

void CData1D::ResetModified() {
    CPELTPtr<IModified> unit(m_pPhysicalUnit);
    if (unit) unit->ResetModified();
    CModifiedFlagHandler::ResetModified();
}

const double& CData1D::GetItem(uint32_t index) const {
    if (index >= m_Vector.size()) PELTError<kIndexOutOfRange>::Args<0>::Error();
    return Base::GetItem(index);
}

void CData1D::SetItem(uint32_t index, const double& item) {
    if (index >= m_Vector.size()) PELTError<kIndexOutOfRange>::Args<0>::Error();
    Base::SetItem(index, item);
}

void CData1D::InsertAt(uint32_t index, const double& item) {
    if (index > m_Vector.size()) PELTError<kIndexOutOfRange>::Args<0>::Error();
    Base::InsertAt(index, item);
}

void CData1D::RemoveAt(uint32_t index) {
    if (index >= m_Vector.size()) PELTError<kIndexOutOfRange>::Args<0>::Error();
    Base::RemoveAt(index);
}

void CData1D::SetPhysicalUnit(const CPELTPtr<IPhysicalUnit>& unit) {
    if (unit == m_pPhysicalUnit) return;
    RemoveModifiedHandlerFromObject(m_pPhysicalUnit);
    m_pPhysicalUnit = unit;
    SetModifiedHandlerToObject(m_pPhysicalUnit);
    SetModifiedFlag(true);
}

bool CData1D::DataToIndex(double value, int& index) const {
    if (m_Vector.empty()) {
        index = -1;
        return false;
    }
    auto found = std::lower_bound(m_Vector.begin(), m_Vector.end(), value);
    if (found == m_Vector.end()) {
        index = static_cast<int>(m_Vector.size() - 1);
    } else if (found == m_Vector.begin()) {
        index = 0;
    } else {
        const double above = *found, below = *(found - 1);
        const int at = static_cast<int>(found - m_Vector.begin());
        index = (value - below >= above - value) ? at : at - 1;
    }
    return true;
}

bool CData1D::IndexToData(int index, double& value) const {
    if (index < 0 || static_cast<size_t>(index) >= m_Vector.size()) return false;
    value = m_Vector[static_cast<size_t>(index)];
    return true;
}

void CData1D::RecalculateMinMax() {
    m_MinMax = m_Vector.empty() ? std::pair<double, double>(0.0, 0.0)
                                : GetMinMaxInRange(0, static_cast<int>(m_Vector.size() - 1));
}

std::pair<double, double> CData1D::GetMinMaxInRange(int from, int to) {
    std::pair<double, double> minMax(std::numeric_limits<double>::max(), -std::numeric_limits<double>::max());
    // Only elements of the array are read, whatever range is asked for.
    const int64_t first = std::max<int64_t>(from, 0);
    const int64_t last = std::min<int64_t>(to, static_cast<int64_t>(m_Vector.size()) - 1);
    const double* values = m_Vector.data();
    for (int64_t i = first; i <= last; ++i) {
        const double v = values[i];
        if (!(v >= minMax.first)) minMax.first = v;
        if (v > minMax.second) minMax.second = v;
    }
    return minMax;
}

double CData1D::GetAveragePointsPerUnit() const {
    if (m_Vector.empty()) return 0.0;
    const double span = std::fabs(m_Vector.back() - m_Vector.front());
    return span >= kEpsilon ? static_cast<double>(m_Vector.size()) / span : 0.0;
}

bool CData1D::IsMonoton() const {
    return std::adjacent_find(m_Vector.begin(), m_Vector.end(), std::greater<double>()) == m_Vector.end();
}

} // namespace VEXA::PELT
