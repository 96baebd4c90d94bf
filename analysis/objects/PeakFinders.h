#pragma once
// The peak-finder filters: each turns a spectrum into a new peak list with the numerical
// toolbox's finder of its kind. The filter translates its parameter object into the
// toolbox's parameters (with the spectrum's calibrator), lets the spectrum run the finder
// over its data, and makes peaks of the finder's rows in a fresh peak list that carries
// the spectrum's calibration and new metadata. The spectrum's own peak list is never
// touched: the caller decides what to do with the list.

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/PeakFinderParameter.h"
#include "analysis/objects/PeakList.h"
#include "toolbox/numerics/Request.h"

namespace VEXA::QUOR {
class CBaseFinderParameter;
}

namespace VEXA::PELT {

class CPeakFinderBase {
public:
    virtual ~CPeakFinderBase() = default;

protected:
    // Passes every value the parameter object has to the toolbox's common finder
    // parameters, then the object's calibrator when it has a calibration. A null
    // parameter object throws 0xC8300005.
    static void SetPeakFinderParameter(VEXA::QUOR::CBaseFinderParameter& toolbox,
                                       const CPELTPtr<IObject>& object,
                                       const CPELTPtr<IPeakFinderParameter>& parameters);
    // Creator name from "ApplicationName" (empty without one); for a spectrum with a
    // variable table the count of averaged spectra (1 when the table has none). Null
    // metadata or parameters throw 0xC8300005.
    static void SetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData,
                                    const CPELTPtr<IObject>& object,
                                    const CPELTPtr<IPeakFinderParameter>& parameters);
};

// Finder strategy 1. Filter answers the new peak list; the input must apply peak finders.
class CStandardPeakFinder : public CPELT, public CPeakFinderBase, public IFilter {
public:
    // The parameter object is shared: later changes reach the next run. A null one is
    // accepted here and refused by Filter.
    static CPELTPtr<IFilter> Create(const CPELTPtr<IStandardPeakFinderParameter>& parameters);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CStandardPeakFinder(const CPELTPtr<IStandardPeakFinderParameter>& parameters)
        : m_pParameter(parameters) {}

private:
    CPELTPtr<IStandardPeakFinderParameter> m_pParameter;
};

// Finder strategy 4 (the sum finder).
class CSumPeakFinder : public CPELT, public CPeakFinderBase, public IFilter {
public:
    static CPELTPtr<IFilter> Create(const CPELTPtr<ISumPeakFinderParameter>& parameters);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    explicit CSumPeakFinder(const CPELTPtr<ISumPeakFinderParameter>& parameters)
        : m_pParameter(parameters) {}

private:
    CPELTPtr<ISumPeakFinderParameter> m_pParameter;
};

// Finder strategy 2 (the isotope-pattern annotation). While it runs, the annotation asks
// the filter whether to go on; the filter asks its handlers that implement
// IRequestEventHandler, in the order they were created.
class CQuilPeakFinder : public CPELT,
                        public CPeakFinderBase,
                        public CEvent,
                        public IFilter,
                        public IEvent,
                        public VEXA::QUOR::IRequest {
public:
    static CPELTPtr<IFilter> Create(const CPELTPtr<IQuilPeakFinderParameter>& parameters);
    // The same parameter object, no handlers.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

    void AddEventHandler(const CPELTPtr<IEventHandler>& handler) override {
        CEvent::AddEventHandler(handler);
    }
    bool RemoveEventHandler(const CPELTPtr<IEventHandler>& handler) override {
        return CEvent::RemoveEventHandler(handler);
    }

    // True unless a handler set the answer to false; later handlers see the answer the
    // earlier ones left.
    bool RequestIsOK() override;

protected:
    explicit CQuilPeakFinder(const CPELTPtr<IQuilPeakFinderParameter>& parameters)
        : m_pParameter(parameters) {}
    CQuilPeakFinder(const CQuilPeakFinder& other)
        : CPELT(other), CPeakFinderBase(other), CEvent(other), IFilter(other), IEvent(other),
          IRequest(other), m_pParameter(other.m_pParameter) {}

private:
    CPELTPtr<IQuilPeakFinderParameter> m_pParameter;
};

} // namespace VEXA::PELT
