#include "analysis/objects/SpectrumKinds.h"

#include "analysis/objects/PELTException.h"

namespace VEXA::PELT {

template <_ESpectrumType Type, class Self>
void CSpectrumKind<Type, Self>::PELTMissingObject() {
    PELTError<kMissingObject>::Args<0>::Error();
}

template class CSpectrumKind<eMSSpectrum, CMSSpectrum>;
template class CSpectrumKind<eZoltSpectrum, CZOLTSpectrum>;
template class CSpectrumKind<eVrekSpectrum, CVREKSpectrum>;

} // namespace VEXA::PELT
