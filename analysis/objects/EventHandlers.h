#pragma once
// The handler interfaces of the object-specific events. Spectra, spectrum collections
// and peak lists fire them on their modified-event source (CEvent::Fire), so a handler
// registered with such an object receives every event whose interface it implements.

#include "analysis/objects/Events.h"

#include <cstdint>

namespace VEXA::PELT {

class ISpectrum;
class ISpectrumCollection;
class IPeakList;
class IPeak;

// Asked while a long operation runs; a handler sets answer to false to stop it.
class IRequestEventHandler : public IEventHandler {
public:
    virtual void OnRequestIsOK(const CPELTPtr<IObject>& object, bool& answer) = 0;
};

class ISpectrumEventHandler : public IEventHandler {
public:
    virtual void OnSpectrumCalibrated(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void OnSpectrumDataChanged(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void OnSpectrumVarTabChanged(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void OnSpectrumPeakListChanged(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void OnSpectrumMetaDataChanged(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual void OnSpectrumEnabledChanged(const CPELTPtr<ISpectrum>& spectrum) = 0;
};

class ISpectrumCollectionEventHandler : public IEventHandler {
public:
    virtual void OnSpectrumCollectionCleared(const CPELTPtr<ISpectrumCollection>& collection) = 0;
    virtual void
    OnSpectrumCollectionSpectrumChanged(const CPELTPtr<ISpectrumCollection>& collection,
                                        uint32_t index) = 0;
    virtual void OnSpectrumCollectionSpectrumAdded(const CPELTPtr<ISpectrumCollection>& collection,
                                                   uint32_t index) = 0;
    virtual void
    OnSpectrumCollectionSpectrumRemoved(const CPELTPtr<ISpectrumCollection>& collection,
                                        const CPELTPtr<ISpectrum>& removed) = 0;
};

class IPeakListEventHandler : public IEventHandler {
public:
    virtual void OnPeakListCleared(const CPELTPtr<IPeakList>& list) = 0;
    virtual void OnPeakListCalibrated(const CPELTPtr<IPeakList>& list) = 0;
    virtual void OnPeakListPeakChanged(const CPELTPtr<IPeakList>& list, uint32_t index) = 0;
    virtual void OnPeakListPeakAdded(const CPELTPtr<IPeakList>& list, uint32_t index) = 0;
    virtual void OnPeakListPeakRemoved(const CPELTPtr<IPeakList>& list,
                                       const CPELTPtr<IPeak>& removed) = 0;
};

} // namespace VEXA::PELT
