#pragma once
// A spectrum: its data (masses and intensities), peak list, variable table and metadata
// as child objects, the spectrum it was processed from, and its enabled state. Filters,
// calibrations and peak finders reach its parts through it; every part change is told
// to its listeners (ISpectrumEventHandler).

#include "analysis/objects/Capabilities.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/VarTab.h"

#include <string>
#include <utility>

namespace VEXA::PELT {

class ISpectrum : public IObject {
public:
    virtual _ESpectrumType GetSpectrumType() const = 0;
    virtual const CPELTPtr<IData2D>& GetData() const = 0;
    virtual void SetData(CPELTPtr<IData2D> data) = 0;
    virtual const CPELTPtr<IVarTab>& GetVarTab() const = 0;
    virtual void SetVarTab(CPELTPtr<IVarTab> varTab) = 0;
    virtual const CPELTPtr<IPeakList>& GetPeakList() const = 0;
    virtual void SetPeakList(CPELTPtr<IPeakList> peakList) = 0;
    virtual const CPELTPtr<ISpectrumMetaData>& GetMetaData() const = 0;
    virtual void SetMetaData(CPELTPtr<ISpectrumMetaData> metaData) = 0;
    // Null for a spectrum read from the raw data (a root spectrum).
    virtual const CPELTPtr<ISpectrum>& GetParentSpectrum() const = 0;
    virtual void SetParentSpectrum(CPELTPtr<ISpectrum> parent) = 0;
    // The first spectrum up the parent chain without a parent; a root answers itself.
    virtual CPELTPtr<ISpectrum> GetRootSpectrum() = 0;
    virtual bool IsEnabled() const = 0;
    // Fires OnSpectrumEnabledChanged on every call; the modified flag is not touched.
    virtual void SetEnabled(bool enabled) = 0;
    // The mass range of the data (within its index window when one is in use) widened by
    // the peak list's; (largest double, -largest double) when there is nothing.
    virtual std::pair<double, double> GetMinMaxX() = 0;
    virtual std::pair<double, double> GetMinMaxY() = 0;
    virtual std::pair<double, double> GetMinMaxYInRange(double lower, double upper) = 0;
};

class CSpectrum : public CPELT,
                  public CModifiedFlagHandler,
                  public ISpectrum,
                  public ICreationCounter,
                  public ICalibrationObject,
                  public IFilterable,
                  public ICalibratable,
                  public IApplyPeakFinder,
                  public IModified,
                  public IEvent,
                  public IModifiedEventHandler {
public:
    inline static const std::string s_sBaselineSubtracted = "Baseline subtracted";
    inline static const std::string s_sSmoothed = "Smoothed";
    inline static const std::string s_sGauss = "GA";
    inline static const std::string s_sSavitzkyGolay = "SG";
    inline static const std::string s_sSquare = "SQ";
    inline static const std::string s_sChemicalNoise = "CN";

    // Empty data (x unit "m/z", y unit "Intens." in "a.u."), peak list, generic variable
    // table and metadata; no parent; disabled.
    static CPELTPtr<ISpectrum> Create();

    // Clones of the four parts, the same parent, the same enabled state, a new identifier.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // Data, peak list, variable table and metadata, then the own flag.
    void ResetModified() override;

    _ESpectrumType GetSpectrumType() const override { return eSpectrum; }
    const CPELTPtr<IData2D>& GetData() const override { return m_pData; }
    void SetData(CPELTPtr<IData2D> data) override;
    const CPELTPtr<IVarTab>& GetVarTab() const override { return m_pVarTab; }
    void SetVarTab(CPELTPtr<IVarTab> varTab) override;
    const CPELTPtr<IPeakList>& GetPeakList() const override { return m_pPeakList; }
    void SetPeakList(CPELTPtr<IPeakList> peakList) override;
    const CPELTPtr<ISpectrumMetaData>& GetMetaData() const override { return m_pMetaData; }
    void SetMetaData(CPELTPtr<ISpectrumMetaData> metaData) override;
    const CPELTPtr<ISpectrum>& GetParentSpectrum() const override { return m_pParentSpectrum; }
    void SetParentSpectrum(CPELTPtr<ISpectrum> parent) override;
    CPELTPtr<ISpectrum> GetRootSpectrum() override;
    bool IsEnabled() const override { return m_bEnabled; }
    void SetEnabled(bool enabled) override;
    std::pair<double, double> GetMinMaxX() override;
    std::pair<double, double> GetMinMaxY() override;
    std::pair<double, double> GetMinMaxYInRange(double lower, double upper) override;
    // The data's calibration; no data throws 0xC8300005.
    const CPELTPtr<ICalibration>& GetCalibration() const override;
    // Hands the calibration to the data (no value recomputed); no data throws 0xC8300005.
    void SetCalibration(CPELTPtr<ICalibration> calibration) override;

    uint32_t GetCreationID() const override { return m_CreationID.Get(); }

    // The data, then the variable table (each when filterable); then the step is added
    // to the metadata's operations text and the metadata's date becomes now.
    void ApplyFilter(const VEXA::QUOR::CFilterBase& filter,
                     const VEXA::QUOR::CBaseFilterParameter& parameters) override;
    // Data, peak list and variable table move to the calibration together: when one of
    // them refuses, the data and the peak list are put back as they were and the error
    // passes on; OnSpectrumCalibrated only after success.
    void Calibrate(CPELTPtr<ICalibration> calibration) override;
    // Hands copies of the masses and intensities to the finder: a point detection is
    // prepared when the parameters name a point-detect mass, a full detection runs
    // otherwise; the peaks stay in the finder. No parameters, data, X or Y throws
    // 0xC8300005; a detection status other than 1 throws 0xC8300014 with the status.
    void ApplyPeakFinder(VEXA::QUOR::CFinderBase& finder,
                         CPELTPtr<IPeakFinderParameter> parameters) override;

    // The operations text of a filter parameter (empty for a kind the spectrum does not
    // record); the data give smoothing widths in m/z.
    static std::string OperationText(const VEXA::QUOR::CBaseFilterParameter& parameters,
                                     const CPELTPtr<IData2D>& data);

    ~CSpectrum() override;

protected:
    CSpectrum();
    CSpectrum(const CSpectrum& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ISpectrum*>(this));
    }

    // Switches notification on once the new object is held; the kinds' Create and Clone
    // use it.
    template <class Made> static CPELTPtr<IObject> Hold(Made* made) {
        CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<ISpectrum*>(made)));
        made->SwitchNotificationOn();
        return held;
    }

    template <class Call> void FireSpectrum(Call&& call);

private:
    template <class T> bool ReplacePart(CPELTPtr<T>& member, CPELTPtr<T>& part);
    void WireParts();

    CPELTPtr<IData2D> m_pData;
    CPELTPtr<IPeakList> m_pPeakList;
    CPELTPtr<IVarTab> m_pVarTab;
    CPELTPtr<ISpectrumMetaData> m_pMetaData;
    CPELTPtr<ISpectrum> m_pParentSpectrum;
    bool m_bEnabled = false;
    CCreationID<CSpectrum> m_CreationID;
};

} // namespace VEXA::PELT
