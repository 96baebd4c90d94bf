#pragma once
// What saving an analysis needs of the program's analysis beyond the object model: the
// processing method it holds and the kind of its spectra. The program's analysis
// document provides this face beside IAnalysis; an object-model analysis without it is
// saved without a method file.

#include "analysis/QVMethodParams/ProcessingMethod/Method.h"
#include "analysis/objects/Capabilities.h"

namespace VEXA::PEAKORA {

class IMethodHolder : public IObject {
public:
    // Null when the analysis holds no method.
    virtual const CPELTPtr<IMethod>& GetMethod() const = 0;
    // The kind its spectra share (eSpectrum for a mixed or empty analysis).
    virtual VEXA::PELT::_ESpectrumType GetTypeOfSpectra() const = 0;
};

} // namespace VEXA::PEAKORA
