#pragma once
// Joins the fragment-segment spectra of a collection into one fragment spectrum on a
// common, equidistant mass axis: the segments' windows are pasted in mass order and
// resampled by linear interpolation onto a linear calibration whose step is the mean
// point spacing of the segments.

#include "analysis/objects/Capabilities.h"

namespace VEXA::PELT {

class CZOLTPasteFilter : public CPELT, public IFilter {
public:
    // Holds the factory itself; it makes the resulting spectrum.
    static CPELTPtr<IFilter> Create(const CPELTPtr<ISpectrumFactory>& factory);
    // Holds a clone of the factory.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // The new fragment spectrum (type 3), or null for an empty collection. Not a
    // collection, no factory, a segment without data or windows that give no point throw
    // 0xC8300005; a window outside its segment's arrays 0xC8300007; segments without any
    // mass span 0xC8300021; a segment under its segment law without a window (a zero or
    // missing voltage or parent mass) 0xC8300022. The segments are not changed.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& segments) override;

    // Spectrum a comes before b when the mass at a's window start is the lower.
    static bool SortSpectraByMass(const CPELTPtr<ISpectrum>& a, const CPELTPtr<ISpectrum>& b);

protected:
    explicit CZOLTPasteFilter(const CPELTPtr<ISpectrumFactory>& factory) : m_pFactory(factory) {}

private:
    CPELTPtr<ISpectrumFactory> m_pFactory;
};

} // namespace VEXA::PELT
