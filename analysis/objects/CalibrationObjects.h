#pragma once
// The calibration objects: a calibration (one toolbox calibrator with the count of
// calibration peaks, the reference list and source names, the date of the last
// calibration and the deviations before and after it), a set of calibration constants as
// an analysis object, and the raw calibration that brings a spectrum back to the
// constants stored at acquisition time.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/Events.h"

#include <memory>

namespace VEXA::PELT {

class CCalibration : public CPELT,
                     public CModifiedFlagHandler,
                     public ICalibration,
                     public IModified,
                     public IEvent,
                     public IModifiedEventHandler {
public:
    // A copy of the calibrator.
    static CPELTPtr<ICalibration> Create(const VEXA::QUOR::CCalibrator& calibrator);
    // A calibrator of the strategy the constants belong to, holding them.
    static CPELTPtr<ICalibration> Create(const VEXA::QUOR::CCalibrationConstants& constants);

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    // The date, then the own flag.
    void ResetModified() override;

    const VEXA::QUOR::CCalibrator& GetCalibrator() const override { return m_Calibrator; }
    void SetCalibrator(const VEXA::QUOR::CCalibrator& calibrator) override;
    std::string GetCalibratorAsString() override;
    // A text the calibrator stream cannot read leaves the calibrator as it was.
    void SetCalibratorAsString(const std::string& text) override;
    int GetCountOfCalibrationPeaks() const override { return m_nCountOfCalibrationPeaks; }
    void SetCountOfCalibrationPeaks(int count) override;
    const std::string& GetReferenceListName() const override { return m_sReferenceListName; }
    void SetReferenceListName(const std::string& name) override;
    const std::string& GetSourceName() const override { return m_sSourceName; }
    void SetSourceName(const std::string& name) override;
    const CPELTPtr<IDateTime>& GetDateTime() const override { return m_pDateTime; }
    void SetDateTime(const CPELTPtr<IDateTime>& dateTime) override;
    CPELTPtr<ICalibrationConstants> CreateCalibrationConstants() const override;

    double IndexToRaw(int index) const override { return m_Calibrator.IndexToRaw(index); }
    int RawToIndex(double raw) const override { return m_Calibrator.RawToIndex(raw); }
    double IndexToMass(int index) const override { return RawToMass(IndexToRaw(index)); }
    int MassToIndex(double mass) const override { return RawToIndex(MassToRaw(mass)); }
    void IndexRangeToMass(int from, int to, const CPELTPtr<IVector<double>>& masses) const override;
    double DIndexToMass(double dIndex) const override {
        return RawToMass(m_Calibrator.DIndexToRaw(dIndex));
    }
    double MassToDIndex(double mass) const override {
        return m_Calibrator.RawToDIndex(MassToRaw(mass));
    }
    double RawToMass(double raw) const override { return m_Calibrator.RawToMass(raw); }
    double MassToRaw(double mass) const override { return m_Calibrator.MassToRaw(mass); }

    bool GetWQHUse() const override { return m_Calibrator.GetWQHUse(); }
    void SetWQHUse(bool use) override { m_Calibrator.SetWQHUse(use); }
    void SetCalibMode(int mode) override { m_Calibrator.SetCalibMode(mode); }
    bool Calibrate(int mode, std::vector<double>& raw, std::vector<double>& reference) override;
    double GetErrorInPPM(double raw, double referenceMass) const override;
    bool GetStandardDeviation(double& before, double& after) const override;

    ~CCalibration() override;

protected:
    explicit CCalibration(const VEXA::QUOR::CCalibrator& calibrator);
    CCalibration(const CCalibration& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ICalibration*>(this));
    }

private:
    static CPELTPtr<ICalibration> Hold(CCalibration* made);

    VEXA::QUOR::CCalibrator m_Calibrator;
    int32_t m_nCountOfCalibrationPeaks = 0;
    std::string m_sReferenceListName;
    std::string m_sSourceName;
    CPELTPtr<IDateTime> m_pDateTime;
    double m_dStdDevBefore = -1.0;
    double m_dStdDevAfter = -1.0;
};

class CCalibrationConstants : public CPELT,
                              public CModifiedFlagHandler,
                              public ICalibrationConstants,
                              public IModified,
                              public IEvent {
public:
    // Holds a copy of the constants.
    static CPELTPtr<ICalibrationConstants>
    Create(const VEXA::QUOR::CCalibrationConstants& constants);
    // Holds the calibrator's current constants (none when it has no strategy).
    static CPELTPtr<ICalibrationConstants> Create(const VEXA::QUOR::CCalibrator& calibrator);

    // Throws 0xC8300005 when no constants are held.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_AND_EVENT
    PELT_FORWARD_RESET_MODIFIED

    const VEXA::QUOR::CCalibrationConstants& GetCalibrationConstants() const override;
    void SetCalibrationConstants(const VEXA::QUOR::CCalibrationConstants& constants) override;
    CPELTPtr<ICalibration> CreateCalibration() const override;

protected:
    explicit CCalibrationConstants(std::shared_ptr<VEXA::QUOR::CCalibrationConstants> constants)
        : m_pConstants(std::move(constants)) {}
    CCalibrationConstants(const CCalibrationConstants& other);
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ICalibrationConstants*>(this));
    }

private:
    std::shared_ptr<VEXA::QUOR::CCalibrationConstants> m_pConstants;
};

class IRawCalibration : public IObject {
public:
    virtual const CPELTPtr<ICalibration>& GetCurrentCalibration() const = 0;
    virtual void SetCurrentCalibration(const CPELTPtr<ICalibration>& calibration) = 0;
    virtual const CPELTPtr<ICalibrationConstants>& GetRawCalibrationConstants() const = 0;
    virtual void SetRawCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) = 0;
    // The current calibration with the stored TOF constants as its main constants.
    // Throws 0xC8300006 without a current calibration or raw constants, 0xC8300019 when
    // the raw constants are not TOF constants.
    virtual CPELTPtr<ICalibration> GetRawCalibration() const = 0;
};

// Not change-tracked.
class CRawCalibration : public CPELT, public IRawCalibration {
public:
    // Holds a clone of the calibration as the current one.
    static CPELTPtr<IRawCalibration> Create(const CPELTPtr<ICalibration>& current);

    // A clone of the current calibration, no raw constants.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    const CPELTPtr<ICalibration>& GetCurrentCalibration() const override { return m_pCurrent; }
    void SetCurrentCalibration(const CPELTPtr<ICalibration>& calibration) override {
        m_pCurrent = calibration;
    }
    const CPELTPtr<ICalibrationConstants>& GetRawCalibrationConstants() const override {
        return m_pRawConstants;
    }
    void SetRawCalibrationConstants(const CPELTPtr<ICalibrationConstants>& constants) override {
        m_pRawConstants = constants;
    }
    CPELTPtr<ICalibration> GetRawCalibration() const override;

protected:
    CRawCalibration() = default;

private:
    CPELTPtr<ICalibration> m_pCurrent;
    CPELTPtr<ICalibrationConstants> m_pRawConstants;
};

} // namespace VEXA::PELT
