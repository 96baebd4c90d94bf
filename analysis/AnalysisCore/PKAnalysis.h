#pragma once
// The analysis of the main program: an object-model analysis (held inside and answered
// for every collection and metadata operation) with its processing method and the
// processing operations that apply the method's parameters to its spectra: smoothing,
// baseline subtraction, peak finding over a range or at one mass, fragment-segment
// pasting, undo of all processing, calibration (given, raw, from a PSD file), the
// high-precision calibration switch and the writability of the analysis folder.
//
// Raw spectra are never processed in place: smoothing and baseline subtraction of a
// raw spectrum make a child, disable the raw one and hand its colour to the child.
//
// Failures are CPKException (severity 3, codes 0xC820xxxx); the filters' CPELTException
// pointers pass through unless an operation says otherwise. Saving reaches its method
// and the kind of its spectra through IMethodHolder.

#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/MethodHolder.h"
#include "analysis/QVMethodParams/ProcessingMethod/Method.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/SpectrumCollection.h"

#include <cstdint>
#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IAnalysisMetaData;
using VEXA::PELT::ICalibration;
using VEXA::PELT::IFilter;
using VEXA::PELT::IPeakFinderParameter;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

class IPKAnalysis : public IAnalysis {
public:
    virtual const CPELTPtr<IMethod>& GetMethod() const = 0;
    // Null throws 0xC82000B4 ("Method"); a method type that does not fit the spectra
    // throws 0xC82000AE.
    virtual void SetMethod(const CPELTPtr<IMethod>& method) = 0;
    virtual bool GetSpectrumIndex(const CPELTPtr<ISpectrum>& spectrum, uint32_t& index) const = 0;
    // The type of the first spectrum; 0 for an empty analysis.
    virtual VEXA::PELT::_ESpectrumType GetTypeOfSpectra() const = 0;
    virtual void DeleteSpectrum(const CPELTPtr<ISpectrum>& spectrum, bool deleteChildren,
                                CPELTPtr<ISpectrum>& next) = 0;
    virtual CPELTPtr<ISpectrum> SmoothSpectrum(const CPELTPtr<ISpectrum>& spectrum) = 0;
    virtual CPELTPtr<ISpectrum>
    SubtractBaselineFromSpectrum(const CPELTPtr<ISpectrum>& spectrum) = 0;
    // start = end = 0: the whole data range, replacing the peak list; a range keeps the
    // peaks outside it; equal bounds look for one peak at that mass.
    virtual CPELTPtr<ISpectrum> MassListFind(const CPELTPtr<ISpectrum>& spectrum, double startMass,
                                             double endMass, double minIntensity,
                                             double maxIntensity) = 0;
    virtual CPELTPtr<ISpectrum> FindPeakAtMass(const CPELTPtr<ISpectrum>& spectrum, double mass,
                                               bool& found) = 0;
    virtual CPELTPtr<ISpectrum> PasteZOLTSegmentSpectra() = 0;
    virtual void UndoAllProcessing() = 0;
    virtual void Calibrate(const CPELTPtr<ICalibration>& calibration) = 0;
    virtual void CalibrateRaw() = 0;
    virtual const CPELTPtr<ICalibration>& GetCalibration() const = 0;
    virtual bool CalibrateWithPSDFile(const std::string& path) = 0;
    virtual bool IsWritable() = 0;
    virtual void EnableWQH(bool on) = 0;
};

class CPKAnalysis : public VEXA::PELT::CPELT,
                    public VEXA::PELT::ICreationCounter,
                    public VEXA::PELT::CModifiedFlagHandler,
                    public VEXA::PELT::IModified,
                    public VEXA::PELT::IEvent,
                    public VEXA::PELT::IModifiedEventHandler,
                    public VEXA::PELT::IRequestEventHandler,
                    public IPKAnalysis,
                    public IMethodHolder {
public:
    using Item = CPELTPtr<ISpectrum>;

    // An empty analysis with a method of type 0, change notification on, modified.
    static CPELTPtr<IPKAnalysis> Create();
    // Clones of the inner analysis and the method, the same writability state.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // IModified: a change counts only when the folder is writable.
    bool IsModified() const override;
    void ResetModified() override;
    // IEvent, IModifiedEventHandler
    void AddEventHandler(const CPELTPtr<VEXA::PELT::IEventHandler>& handler) override {
        CModifiedFlagHandler::AddEventHandler(handler);
    }
    bool RemoveEventHandler(const CPELTPtr<VEXA::PELT::IEventHandler>& handler) override {
        return CModifiedFlagHandler::RemoveEventHandler(handler);
    }
    int64_t GetEventHandlerID() const override { return CModifiedFlagHandler::GetEventHandlerID(); }
    void OnModified(const CPELTPtr<IObject>& object) override {
        CModifiedFlagHandler::OnModified(object);
    }
    void OnModifiedChanged(const CPELTPtr<IObject>& object) override {
        CModifiedFlagHandler::OnModifiedChanged(object);
    }
    // IRequestEventHandler: a running peak finder's question, passed to the analysis's
    // own request handlers with the analysis as the object.
    void OnRequestIsOK(const CPELTPtr<IObject>& object, bool& ok) override;
    // ICreationCounter: the inner analysis's identifier.
    uint32_t GetCreationID() const override;

    // IVector, forwarded.
    uint32_t GetSize() const override { return m_pAnalysis->GetSize(); }
    void SetSize(const uint32_t& size) override { m_pAnalysis->SetSize(size); }
    const Item* Begin() const override {
        return static_cast<const IAnalysis*>(m_pAnalysis.Get())->Begin();
    }
    Item* Begin() override { return m_pAnalysis->Begin(); }
    const Item* End() const override {
        return static_cast<const IAnalysis*>(m_pAnalysis.Get())->End();
    }
    Item* End() override { return m_pAnalysis->End(); }
    const std::vector<Item>& Vector() const override {
        return static_cast<const IAnalysis*>(m_pAnalysis.Get())->Vector();
    }
    std::vector<Item>& Vector() override { return m_pAnalysis->Vector(); }
    const Item& GetItem(uint32_t index) const override { return m_pAnalysis->GetItem(index); }
    void SetItem(uint32_t index, const Item& item) override { m_pAnalysis->SetItem(index, item); }
    void Add(const Item& item) override { m_pAnalysis->Add(item); }
    void InsertAt(uint32_t index, const Item& item) override { m_pAnalysis->InsertAt(index, item); }
    void RemoveAt(uint32_t index) override { m_pAnalysis->RemoveAt(index); }
    void RemoveAll() override { m_pAnalysis->RemoveAll(); }
    // ISpectrumCollection, forwarded; RemoveSpectrum first gives the colour back.
    void GetRootSpectra(CPELTPtr<ISpectrumCollection>& out) const override {
        m_pAnalysis->GetRootSpectra(out);
    }
    void GetChildSpectra(const Item& spectrum, bool recursive,
                         CPELTPtr<ISpectrumCollection>& out) const override {
        m_pAnalysis->GetChildSpectra(spectrum, recursive, out);
    }
    void RemoveChildSpectra(const Item& spectrum) override {
        m_pAnalysis->RemoveChildSpectra(spectrum);
    }
    void RemoveAllChildSpectra(const Item& spectrum) override {
        m_pAnalysis->RemoveAllChildSpectra(spectrum);
    }
    void RemoveSpectrum(const Item& spectrum) override;
    // IAnalysis, forwarded.
    const CPELTPtr<IAnalysisMetaData>& GetMetaData() const override {
        return m_pAnalysis->GetMetaData();
    }
    void SetMetaData(CPELTPtr<IAnalysisMetaData> metaData) override {
        m_pAnalysis->SetMetaData(std::move(metaData));
    }
    CPELTPtr<ISpectrum> GetResultSpectrum(const Item& spectrum) const override {
        return m_pAnalysis->GetResultSpectrum(spectrum);
    }
    void SetResultSpectrum(const Item& spectrum) override {
        m_pAnalysis->SetResultSpectrum(spectrum);
    }
    void ResetResultSpectrum(const Item& spectrum) override {
        m_pAnalysis->ResetResultSpectrum(spectrum);
    }
    void GetRawSpectra(CPELTPtr<ISpectrumCollection>& out) const override {
        m_pAnalysis->GetRawSpectra(out);
    }
    void GetResultSpectra(CPELTPtr<ISpectrumCollection>& out) const override {
        m_pAnalysis->GetResultSpectra(out);
    }
    bool IsEnabled() const override { return m_pAnalysis->IsEnabled(); }
    void SetEnabled(bool enabled) override { m_pAnalysis->SetEnabled(enabled); }

    // IPKAnalysis
    const CPELTPtr<IMethod>& GetMethod() const override { return m_pMethod; }
    void SetMethod(const CPELTPtr<IMethod>& method) override;
    bool GetSpectrumIndex(const Item& spectrum, uint32_t& index) const override;
    VEXA::PELT::_ESpectrumType GetTypeOfSpectra() const override;
    void DeleteSpectrum(const Item& spectrum, bool deleteChildren, Item& next) override;
    Item SmoothSpectrum(const Item& spectrum) override;
    Item SubtractBaselineFromSpectrum(const Item& spectrum) override;
    // A peak search that fails keeps the old peak list as it was and passes the
    // object model's exception on (the caller reports it).
    Item MassListFind(const Item& spectrum, double startMass, double endMass, double minIntensity,
                      double maxIntensity) override;
    // Errors of the search are absorbed; found is true only when a peak was added.
    Item FindPeakAtMass(const Item& spectrum, double mass, bool& found) override;
    Item PasteZOLTSegmentSpectra() override;
    void UndoAllProcessing() override;
    void Calibrate(const CPELTPtr<ICalibration>& calibration) override;
    void CalibrateRaw() override;
    const CPELTPtr<ICalibration>& GetCalibration() const override;
    // True when at least one spectrum was recalibrated from the file; spectra that take
    // no calibration file, or hold no fragment-segment constants, stay as they were.
    bool CalibrateWithPSDFile(const std::string& path) override;
    bool IsWritable() override;
    void EnableWQH(bool on) override;

    ~CPKAnalysis() override;

protected:
    CPKAnalysis();
    CPKAnalysis(const CPKAnalysis& other);
    CPELTPtr<IObject> GetModifiedObject() override;

private:
    Item CreateChildSpectrum(const Item& spectrum) const;
    Item ProcessSpectrum(const Item& spectrum, bool smooth);
    Item FilterSpectrumSmooth(const Item& spectrum, double start, double end);
    Item FilterSpectrumSubtractBaseline(const Item& spectrum, double start, double end);
    CPELTPtr<IFilter> CreateSmoothingFilter(int algorithm, int width, int cycles, double start,
                                            double end) const;
    CPELTPtr<IFilter> CreatePeakFinderFilter(const VEXA::PKMETHODPARAMS::CQVMethodMassList& find,
                                             const VEXA::PKMETHODPARAMS::CQVMethodProcParams& proc,
                                             double start, double end, double minIntensity,
                                             double maxIntensity) const;
    CPELTPtr<IFilter> CreatePeakPickingFilter(const VEXA::PKMETHODPARAMS::CQVMethodMassList& edit,
                                              const VEXA::PKMETHODPARAMS::CQVMethodProcParams& proc,
                                              double mass) const;
    CPELTPtr<IPeakFinderParameter>
    CreatePeakFinderParameter(const VEXA::PKMETHODPARAMS::CQVMethodMassList& find,
                              const VEXA::PKMETHODPARAMS::CQVMethodProcParams& proc, double start,
                              double end, double minIntensity, double maxIntensity) const;
    static CPELTPtr<IFilter> FinderFilterFor(int algorithm,
                                             const CPELTPtr<IPeakFinderParameter>& parameters);
    bool IsValidMethodType(EMethodType type) const;
    static bool IsAnyFileReadOnly(const std::string& folder);
    static void RoundYValues(const Item& spectrum);
    static void ApplyMassControlList(const Item& spectrum,
                                     const CPELTPtr<VEXA::PELT::IPeakList>& list);
    const IPKTOFMethodParams& Params() const;

    CPELTPtr<IAnalysis> m_pAnalysis;
    CPELTPtr<IMethod> m_pMethod;
    mutable int32_t m_iWritable = 0; // 0 not yet determined, 1 writable, 2 read-only
    // The inner analysis's creation number, once asked (0: not yet); that analysis is the
    // one of the construction for good, and the document asks for its number all the time.
    mutable uint32_t m_nCreationID = 0;
};

} // namespace VEXA::PEAKORA
