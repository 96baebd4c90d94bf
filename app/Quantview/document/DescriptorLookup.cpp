/*
 * Maps descriptor keys to live objects and objects back to keys, using the creation number read
 * through a dynamic cast to ICreationCounter. The finders are stacked, data on spectrum and
 * spectrum on analysis, so a miss at one level travels on as a null pointer. A missing number
 * counts as no match when searching but throws when a key is made, so no key is built from an
 * object without one.
 */
#include "app/Quantview/document/DescriptorLookup.h"

#include "app/support/PKException.h"

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ICreationCounter;
using VEXA::PELT::IData2D;
using VEXA::PELT::ISpectrum;

namespace {

// The number of a possibly null object; 0 (never a real number) when it has none.
uint32_t NumberOrInvalid(const VEXA::PELT::IObject* object) {
    // A dynamic_cast of a null pointer gives null, so a null object and one without the interface
    // end alike.
    const auto* counter = dynamic_cast<const ICreationCounter*>(object);
    return counter ? counter->GetCreationID() : CDataDescriptor::s_InvalidPosition;
}

} // namespace

uint32_t GetCreationNumber(const VEXA::PELT::IObject* object) {
    const uint32_t number = NumberOrInvalid(object);
    if (number == CDataDescriptor::s_InvalidPosition)
        throw CPKException(PKMessageCode(0xC8200004u), 3, "", "", "", "", "");
    return number;
}

CPELTPtr<IAnalysis> FindAnalysis(const VEXA::PELT::IAnalysisCollection& open,
                                 const CDataDescriptor& key) {
    // Refused before the walk: a key number of 0 would equal the 0 that NumberOrInvalid gives for
    // a null entry.
    if (!key.HasAnalysis())
        return {};
    for (const CPELTPtr<IAnalysis>& analysis : open.Vector())
        if (NumberOrInvalid(analysis.Get()) == key.m_nAnalysisPosition)
            return analysis;
    return {};
}

CPELTPtr<ISpectrum> FindSpectrum(const VEXA::PELT::IAnalysisCollection& open,
                                 const CDataDescriptor& key) {
    if (!key.HasSpectrum())
        return {};
    const CPELTPtr<IAnalysis> analysis = FindAnalysis(open, key);
    if (!analysis)
        return {};
    for (const CPELTPtr<ISpectrum>& spectrum : analysis->Vector())
        if (NumberOrInvalid(spectrum.Get()) == key.m_nSpectrumPosition)
            return spectrum;
    return {};
}

CPELTPtr<IData2D> FindData(const VEXA::PELT::IAnalysisCollection& open,
                           const CDataDescriptor& key) {
    const CPELTPtr<ISpectrum> spectrum = FindSpectrum(open, key);
    return spectrum ? spectrum->GetData() : CPELTPtr<IData2D>();
}

CDataDescriptor MakeDescriptor(const IAnalysis* analysis) {
    return CDataDescriptor(GetCreationNumber(analysis));
}

CDataDescriptor MakeDescriptor(const IAnalysis* analysis, const ISpectrum* spectrum) {
    return CDataDescriptor(GetCreationNumber(analysis), GetCreationNumber(spectrum));
}

} // namespace VEXA::PEAKORA
