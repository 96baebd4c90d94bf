#pragma once
// The peak list of one spectrum, kept in ascending m/z, with its metadata and the
// calibration its masses were computed under. It answers the searches of the views, the
// calibrators and the scripts, marks and removes background peaks against a mass control
// list, moves all peaks to a new calibration, and tells its listeners of every change
// (IPeakListEventHandler).

#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/MassControlList.h"
#include "analysis/objects/Peak.h"

#include <utility>
#include <vector>

namespace VEXA::PELT {

struct CPeakListMetaDataConstants {
    inline static const std::string s_sCreatorName = "CreatorName";
    inline static const std::string s_sCountOfAveragedSpectra = "CountOfAveragedSpectra";
    inline static const std::string s_sMassControlList = "MassControlList";
};

class IPeakListMetaData : public IObject {
public:
    virtual bool GetCreatorName(std::string& name) const = 0;
    virtual void SetCreatorName(const std::string& name) = 0;
    virtual bool GetCountOfAveragedSpectra(uint32_t& count) const = 0;
    virtual void SetCountOfAveragedSpectra(const uint32_t& count) = 0;
    virtual const CPELTPtr<IDateTime>& GetDateTime() const = 0;
    // Replaces the date without marking the metadata.
    virtual void SetDateTime(const CPELTPtr<IDateTime>& dateTime) = 0;
    virtual bool GetMassControlListName(std::string& name) const = 0;
    virtual void SetMassControlListName(const std::string& name) = 0;
};

// Like every value map it hears nothing of its children, the date included.
class CPeakListMetaData : public CValueMap, public IPeakListMetaData {
public:
    // No keys; the date is the current UTC time.
    static CPELTPtr<IPeakListMetaData> Create();

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // The date, then the values and the own flag.
    void ResetModified() override;

    bool GetCreatorName(std::string& name) const override;
    void SetCreatorName(const std::string& name) override;
    bool GetCountOfAveragedSpectra(uint32_t& count) const override;
    void SetCountOfAveragedSpectra(const uint32_t& count) override;
    const CPELTPtr<IDateTime>& GetDateTime() const override { return m_pDateTime; }
    void SetDateTime(const CPELTPtr<IDateTime>& dateTime) override;
    bool GetMassControlListName(std::string& name) const override;
    void SetMassControlListName(const std::string& name) override;

protected:
    CPeakListMetaData();
    CPeakListMetaData(const CPeakListMetaData& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IPeakListMetaData*>(this));
    }

private:
    CPELTPtr<IDateTime> m_pDateTime;
};

class IPeakList : public IVector<CPELTPtr<IPeak>> {
public:
    virtual const CPELTPtr<IPeakListMetaData>& GetMetaData() const = 0;
    virtual void SetMetaData(CPELTPtr<IPeakListMetaData> metaData) = 0;
    // Null for an empty list; at equal distance the higher-mass peak.
    virtual CPELTPtr<IPeak> GetClosestPeak(double mass) = 0;
    // The closest peak when the m/z lies strictly within half its width.
    virtual CPELTPtr<IPeak> GetPeakInPeakWidth(double mass) = 0;
    // The closest peak when the m/z lies between the masses of its start and end index
    // under its own calibration (bounds included).
    virtual CPELTPtr<IPeak> GetPeakInStartEndRange(double mass) = 0;
    // The closest peak when it is at most the tolerance (m/z units) away.
    virtual CPELTPtr<IPeak> GetPeakInRange(double mass, double tolerance) = 0;
    // For each reference mass the m/z of the peak within ppm of it and its raw position
    // under the list's calibration; entries without a match keep the caller's values.
    // True when some found mass is positive. Vectors of different sizes throw 0xC8300015;
    // a positive found mass on a list without calibration throws 0xC8300006 and changes
    // neither vector.
    virtual bool GetPeaksInRange(std::vector<double>& found, std::vector<double>& raw,
                                 const std::vector<double>& reference, const double& ppm) const = 0;
    virtual void RemovePeaksInRange(double low, double high) = 0;
    virtual void RemovePeak(CPELTPtr<IPeak> peak) = 0;
    // (largest double, -largest double) when no peak has the value.
    virtual std::pair<double, double> GetMinMaxMass() = 0;
    virtual std::pair<double, double> GetMinMaxIntensity() = 0;
    virtual std::pair<double, double> GetMinMaxIntensityInMassRange(double low, double high) = 0;
    // Null list throws 0xC8300005. Sets the background flags only; fires no list event.
    virtual void FilterBackgroundPeaks(CPELTPtr<IMassControlList> list) = 0;
    virtual void RemoveBackgroundPeaks() = 0;
};

class CPeakList : public CPELT,
                  public CModifiedFlagHandler,
                  public CObjectVector<IPeakList>,
                  public ICalibrationObject,
                  public ICalibratable,
                  public IModified,
                  public IEvent,
                  public IModifiedEventHandler {
    using Base = CObjectVector<IPeakList>;

public:
    static CPELTPtr<IPeakList> Create();

    // Every peak cloned, the calibration and metadata cloned; the peaks share the cloned
    // calibration.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // Every peak, the calibration, the metadata, then the own flag.
    void ResetModified() override;

    // Sorted insert (before peaks of equal m/z); a null peak throws 0xC8300005.
    void Add(const CPELTPtr<IPeak>& peak) override;
    // A null peak throws 0xC8300005, an index not below the size 0xC8300007.
    void SetItem(uint32_t index, const CPELTPtr<IPeak>& peak) override;

    const CPELTPtr<IPeakListMetaData>& GetMetaData() const override { return m_pMetaData; }
    void SetMetaData(CPELTPtr<IPeakListMetaData> metaData) override;
    CPELTPtr<IPeak> GetClosestPeak(double mass) override;
    CPELTPtr<IPeak> GetPeakInPeakWidth(double mass) override;
    CPELTPtr<IPeak> GetPeakInStartEndRange(double mass) override;
    CPELTPtr<IPeak> GetPeakInRange(double mass, double tolerance) override;
    bool GetPeaksInRange(std::vector<double>& found, std::vector<double>& raw,
                         const std::vector<double>& reference, const double& ppm) const override;
    void RemovePeaksInRange(double low, double high) override;
    void RemovePeak(CPELTPtr<IPeak> peak) override { RemoveItem(peak); }
    std::pair<double, double> GetMinMaxMass() override;
    std::pair<double, double> GetMinMaxIntensity() override;
    std::pair<double, double> GetMinMaxIntensityInMassRange(double low, double high) override;
    void FilterBackgroundPeaks(CPELTPtr<IMassControlList> list) override;
    void RemoveBackgroundPeaks() override;

    const CPELTPtr<ICalibration>& GetCalibration() const override { return m_pCalibration; }
    // Hands the calibration to every peak (no value recomputed) and listens to it.
    void SetCalibration(CPELTPtr<ICalibration> calibration) override;
    // Moves every peak to the calibration, listens to the new calibration, restores the
    // ascending order when the new law changed it, and fires OnPeakListCalibrated.
    void Calibrate(CPELTPtr<ICalibration> calibration) override;

    ~CPeakList() override;

protected:
    CPeakList();
    CPeakList(const CPeakList& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<IPeakList*>(this));
    }

    void OnVectorModified() override { SetModifiedFlag(true); }
    void OnVectorItemChanged(uint32_t index) override;
    void OnVectorItemAdded(uint32_t index) override;
    void OnVectorItemRemoved(const CPELTPtr<IPeak>& removed) override;
    void OnVectorCleared() override;

private:
    uint32_t InsertPosition(double mass) const;
    template <class Call> void FirePeakList(Call&& call);
    // Erases every peak that keep() rejects, firing OnPeakListPeakRemoved for each.
    template <class Remove> void RemoveWhere(Remove&& remove);

    CPELTPtr<ICalibration> m_pCalibration;
    CPELTPtr<IPeakListMetaData> m_pMetaData;
};

// The masses of a list's peaks in list order; empty for no list.
std::vector<double> PeakMasses(const CPELTPtr<IPeakList>& list);

} // namespace VEXA::PELT
