#pragma once
// Turning keys back into objects over the open analyses, as the document of open
// analyses does it: a linear walk in collection order comparing creation numbers, the
// first match winning, no index kept. A key whose analysis has been closed, or whose
// spectrum belongs to another analysis, names nothing (a null pointer, no error).

#include "app/Quantview/document/DataDescriptor.h"

#include "analysis/objects/Spectrum.h"
#include "analysis/objects/SpectrumCollection.h"

#include <cstdint>

namespace VEXA::PEAKORA {

// The creation number of an analysis or spectrum; a null object (or one without a
// number) throws CPKException 0xC8200004, severity 3, inserts empty.
uint32_t GetCreationNumber(const VEXA::PELT::IObject* object);

// The open analysis with the key's analysis number; null for 0 or a closed analysis.
VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>
FindAnalysis(const VEXA::PELT::IAnalysisCollection& open, const CDataDescriptor& key);
// The spectrum of that analysis with the key's spectrum number; null when the analysis
// is missing, the spectrum number is 0 or no spectrum of that analysis has it.
VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>
FindSpectrum(const VEXA::PELT::IAnalysisCollection& open, const CDataDescriptor& key);
// The spectrum's two-dimensional data; null when the spectrum is missing.
VEXA::PELT::CPELTPtr<VEXA::PELT::IData2D> FindData(const VEXA::PELT::IAnalysisCollection& open,
                                                   const CDataDescriptor& key);
// (analysis number, 0) and (analysis number, spectrum number); a null object throws as
// GetCreationNumber does.
CDataDescriptor MakeDescriptor(const VEXA::PELT::IAnalysis* analysis);
CDataDescriptor MakeDescriptor(const VEXA::PELT::IAnalysis* analysis,
                               const VEXA::PELT::ISpectrum* spectrum);

} // namespace VEXA::PEAKORA
