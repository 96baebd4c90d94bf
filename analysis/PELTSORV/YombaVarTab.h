#pragma once
// The variable tables of acquisition-folder spectra: the typed accessors of IVarTab on the
// parameter names of the folder's parameter files, the moves between the table and a
// spectrum's calibration, raw calibration and metadata, the processing history in the
// parameters the acquisition software understands (smoothing widths and cycles, baseline
// segments), and entries created from the acquisition-parameter definition, so that a
// saved analysis carries complete parameter files. One kind per spectrum kind.

#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/VarTab.h"

#include <string>

namespace VEXA::QUOR {
class CTOFCalibrationConstants;
}

namespace VEXA::PELT {

struct CYombaVarTabConstants {
    inline static const std::string s_sSmoothWidths = "SMOPTS";
    inline static const std::string s_sSmoothCycles = "SMONUM";
    inline static const std::string s_sBaselineSegments = "BASLSEG";
    inline static const std::string s_sBaselineSubtracted = "BASLSUB";
    inline static const std::string s_sCalibrator = "QUORCal";
    inline static const std::string s_sCalibrationMethod = "Calmet";
    inline static const std::string s_sCalibrationPeaks = "CLPTS";
    inline static const std::string s_sReferenceList = "REFLIST";
    inline static const std::string s_sCalibrationSource = "CLREFNM";
    inline static const std::string s_sCalibrationDate = "CLDATE";
    inline static const std::string s_sSpectrumType = "SPType";
    inline static const std::string s_sProcessingType = "DTATYPE";
    inline static const std::string s_sSampleName = "SMPNAM";
};

class CYombaVarTab : public CVarTab, public IFilterable {
public:
    // Every table made by the factory has a definition; it is shared with clones.
    static CPELTPtr<IVarTab> Create(const DefinitionPtr& definition);

    // Entries cloned, the same definition, the experiment number copied.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    const DefinitionPtr& GetDefinition() const { return m_pDefinition; }

    void UpdateObject(const CPELTPtr<IObject>& object) const override;
    void UpdateVarTab(const CPELTPtr<IObject>& object) override;
    // The definition's values back into the smoothing and baseline parameters.
    void UndoAllProcessing() override;
    // "BASLSUB" missing throws 0xC830000F, not a flag 0xC8300010.
    bool IsBaseLineSubtracted() const override;
    // Smoothing (Savitzky-Golay, Gauss, square, chemical noise) and the median baseline
    // are recorded; every other filter leaves the table as it is.
    void ApplyFilter(const VEXA::QUOR::CFilterBase& filter,
                     const VEXA::QUOR::CBaseFilterParameter& parameters) override;

    bool GetTitle(std::string& value) const override;
    void SetTitle(const std::string& value) override;
    bool GetInstrumentName(std::string& value) const override;
    void SetInstrumentName(const std::string& value) override;
    bool GetInstrumentType(int& value) const override;
    void SetInstrumentType(const int&) override {}
    bool GetAppType(int& value) const override;
    void SetAppType(const int& value) override;
    bool GetUserNameA(std::string& value) const override;
    void SetUserName(const std::string& value) override;
    bool GetSampleName(std::string& value) const override;
    void SetSampleName(const std::string&) override {}
    bool GetComment1(std::string& value) const override;
    void SetComment1(const std::string& value) override;
    bool GetComment2(std::string& value) const override;
    void SetComment2(const std::string& value) override;
    bool GetComment3(std::string& value) const override;
    void SetComment3(const std::string& value) override;
    bool GetExpNo(int& value) const override;
    void SetExpNo(const int& value) override { m_nExpNo = value; }
    bool GetChipNoName(std::string& value) const override;
    void SetChipNoName(const std::string&) override {}
    bool GetPatchNoName(std::string& value) const override;
    void SetPatchNoName(const std::string&) override {}
    bool GetTargetID(int& value) const override;
    void SetTargetID(const int& value) override;
    bool GetTargetCounter(int& value) const override;
    void SetTargetCounter(const int& value) override;
    bool GetTargetName(std::string& value) const override;
    void SetTargetName(const std::string& value) override;
    bool GetTargetPartNr(std::string& value) const override;
    void SetTargetPartNr(const std::string& value) override;
    bool GetTargetSerialNr(std::string& value) const override;
    void SetTargetSerialNr(const std::string& value) override;
    bool GetRunDefinitionID(std::string& value) const override;
    void SetRunDefinitionID(const std::string& value) override;
    bool GetTarvoCode(std::string& value) const override;
    void SetTarvoCode(const std::string&) override {}
    bool GetGelCode(std::string& value) const override;
    void SetGelCode(const std::string& value) override;
    bool GetMSDataID(std::string& value) const override;
    void SetMSDataID(const std::string& value) override;
    bool GetSpectrumID(std::string& value) const override;
    void SetSpectrumID(const std::string& value) override;
    bool GetReferencedSpectrumID(std::string& value) const override;
    void SetReferencedSpectrumID(const std::string& value) override;
    bool GetCountOfAveragedSpectra(unsigned long& value) const override;
    void SetCountOfAveragedSpectra(const unsigned long& value) override;
    bool GetNoOfRawDataPoints(unsigned long& value) const override;
    void SetNoOfRawDataPoints(const unsigned long& value) override;
    bool GetNoOfProcessedDataPoints(unsigned long& value) const override;
    void SetNoOfProcessedDataPoints(const unsigned long& value) override;
    bool GetAcquisitionMethodName(std::string& value) const override;
    void SetAcquisitionMethodName(const std::string& value) override;
    bool GetMolbenchMethodName(std::string& value) const override;
    void SetMolbenchMethodName(const std::string& value) override;
    bool GetSourceVoltage1(double& value) const override;
    void SetSourceVoltage1(const double& value) override;
    bool GetSourceVoltage2(double& value) const override;
    void SetSourceVoltage2(const double& value) override;
    bool GetLensVoltage(double& value) const override;
    void SetLensVoltage(const double& value) override;
    bool GetReflectorVoltage(double& value) const override;
    void SetReflectorVoltage(const double& value) override;
    bool GetZOLTCalibrationFileName(std::string& value) const override;
    void SetZOLTCalibrationFileName(const std::string& value) override;
    bool GetMassControlListFileName(std::string& value) const override;
    void SetMassControlListFileName(const std::string& value) override;
    bool GetCalibrationML1(double& value) const override;
    bool GetCalibrationML2(double& value) const override;
    bool GetCalibrationML3(double& value) const override;
    bool GetCalibrationTimeDelay(double& value) const override;
    bool GetCalibrationTimeBase(double& value) const override;

    // The text of the "InstTyp" enumeration ("reflector", ...).
    bool GetInstrumentTypeString(std::string& value) const override;

protected:
    explicit CYombaVarTab(const DefinitionPtr& definition) : m_pDefinition(definition) {}
    CYombaVarTab(const CYombaVarTab& other) = default;

    template <class Made> static CPELTPtr<IObject> Hold(Made* made) {
        CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IVarTab*>(made)));
        made->SwitchNotificationOn();
        return held;
    }

    virtual void SetVarTab(const CPELTPtr<IVarTab>& other);
    virtual void GetCalibration(const CPELTPtr<ICalibration>& calibration) const;
    virtual void SetCalibration(const CPELTPtr<ICalibration>& calibration);
    virtual void GetRawCalibration(const CPELTPtr<IRawCalibration>& raw) const;
    virtual void GetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData) const;
    virtual void SetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData);
    virtual void GetSpectrumMetaData(const CPELTPtr<ISpectrumMetaData>& metaData) const;
    virtual void SetSpectrumMetaData(const CPELTPtr<ISpectrumMetaData>& metaData);
    virtual void GetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData) const;
    virtual void SetPeakListMetaData(const CPELTPtr<IPeakListMetaData>& metaData);
    virtual void SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants);

    // Stores the value object itself under the name, creating the entry from the
    // definition when the table has none; false (nothing stored) when the definition
    // does not know the name. A null value throws 0xC8300005.
    bool SetNewValue(const std::string& name, const CPELTPtr<IValue>& value);
    // The parameters older readers expect for the collection of the spectrum type.
    void SetYombaCompatibilityValues(_ESpectrumType type, bool flag);
    void SetTOFCalibrationConstants(const VEXA::QUOR::CTOFCalibrationConstants& constants);
    // A real number under the name; missing or not real throws 0xC830000F.
    double GetRealOrThrow(const std::string& name) const;
    // Changes an existing real entry; a missing one throws 0xC830000F.
    void SetRealOrThrow(const std::string& name, double value);

    using CVarTab::GetValue;
    bool GetValue(const std::string& key, bool& value) const;
    bool GetValue(const std::string& key, std::vector<int>& value) const;

private:
    void ResetSmooth();
    void ResetBaseLineSubtraction();
    void ResetEntries(const std::string& first, const std::string& second);
    void FilterSmooth(int mode, const VEXA::QUOR::CBaseFilterParameter& parameters);
    void FilterSubtractBaseline(int mode, const VEXA::QUOR::CBaseFilterParameter& parameters);
    // The entry under the name, created from the definition when missing; null when the
    // definition does not know it either.
    CPELTPtr<IVarTabEntry> TakeOrCreate(const std::string& name);
    bool GetTextUnless(const std::string& key, std::string& value, const char* placeholder) const;
    bool GetNumberUnless(const std::string& key, int& value, int placeholder) const;
    bool GetRealUnless(const std::string& key, double& value, double placeholder) const;
    bool GetCount(const std::string& key, unsigned long& value) const;

    DefinitionPtr m_pDefinition;
    mutable int32_t m_nExpNo = -1;
};

class CYombaMSSpectrumVarTab : public CYombaVarTab {
public:
    static CPELTPtr<IVarTab> Create(const DefinitionPtr& definition);
    CPELTPtr<IObject> Clone() const override;

protected:
    using CYombaVarTab::CYombaVarTab;
    CYombaMSSpectrumVarTab(const CYombaMSSpectrumVarTab&) = default;
    void SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) override;
};

// The parent-mass face of the fragment kinds.
class CYombaMSMSVarTab : public CYombaVarTab, public IMSMSParameter {
public:
    PELT_IMPLEMENT_REFCOUNT
    // "Parent"; missing or not real throws 0xC830000F.
    double GetParentMass() const override;
    void SetParentMass(double mass) override;

protected:
    using CYombaVarTab::CYombaVarTab;
    CYombaMSMSVarTab(const CYombaMSMSVarTab&) = default;
};

class CYombaZOLTSegmentVarTab : public CYombaMSMSVarTab, public IZOLTSegmentParameter {
public:
    static CPELTPtr<IVarTab> Create(const DefinitionPtr& definition);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // "PsdLo", "PsdHi", "Urefl", "RefFull": getters throw 0xC830000F for a missing or
    // not real entry, setters for a missing one.
    double GetPSDLow() const override { return GetRealOrThrow("PsdLo"); }
    void SetPSDLow(double value) override { SetRealOrThrow("PsdLo", value); }
    double GetPSDHigh() const override { return GetRealOrThrow("PsdHi"); }
    void SetPSDHigh(double value) override { SetRealOrThrow("PsdHi", value); }
    double GetSegmentReflectorVoltage() const override { return GetRealOrThrow("Urefl"); }
    void SetSegmentReflectorVoltage(double value) override { SetRealOrThrow("Urefl", value); }
    double GetFullReflectorVoltage() const override { return GetRealOrThrow("RefFull"); }
    void SetFullReflectorVoltage(double value) override { SetRealOrThrow("RefFull", value); }

protected:
    using CYombaMSMSVarTab::CYombaMSMSVarTab;
    CYombaZOLTSegmentVarTab(const CYombaZOLTSegmentVarTab&) = default;
    void SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) override;
    void GetAnalysisMetaData(const CPELTPtr<IAnalysisMetaData>& metaData) const override;
};

class CYombaZOLTVarTab : public CYombaMSMSVarTab {
public:
    static CPELTPtr<IVarTab> Create(const DefinitionPtr& definition);
    CPELTPtr<IObject> Clone() const override;

protected:
    using CYombaMSMSVarTab::CYombaMSMSVarTab;
    CYombaZOLTVarTab(const CYombaZOLTVarTab&) = default;
    void SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) override;
};

class CYombaVREKVarTab : public CYombaMSMSVarTab {
public:
    static CPELTPtr<IVarTab> Create(const DefinitionPtr& definition);
    CPELTPtr<IObject> Clone() const override;

protected:
    using CYombaMSMSVarTab::CYombaMSMSVarTab;
    CYombaVREKVarTab(const CYombaVREKVarTab&) = default;
    void SetCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) override;
};

// Makes the acquisition-folder table of a spectrum type over the definition of the
// type's parameter collections; the definition file is read again only when the
// requested set of collections changes.
class CVarTabFactory : public CPELT, public IVarTabFactory {
public:
    static CPELTPtr<IVarTabFactory> Create(const std::string& definitionPath);
    // Shares the loaded definition.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // A definition file that cannot be read throws 0xC830000A; none loaded 0xC830001C.
    CPELTPtr<IVarTab> CreateVarTab(_ESpectrumType type) override;

    const DefinitionPtr& GetDefinition() const { return m_pDefinition; }

protected:
    explicit CVarTabFactory(const std::string& definitionPath)
        : m_sDefinitionPath(definitionPath) {}
    CVarTabFactory(const CVarTabFactory&) = default;

private:
    void UpdateDefinition(std::vector<std::string> collections);

    std::string m_sDefinitionPath;
    DefinitionPtr m_pDefinition;
    // The collections the definition was loaded for, sorted. Kept apart from the
    // definition's own list: a request of no collection loads every standard one, and
    // comparing with that would load the file anew for every such table.
    std::vector<std::string> m_LoadedCollections;
};

} // namespace VEXA::PELT
