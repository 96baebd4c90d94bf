/*
 * Implements the calibration interface by holding a calibrator by value and forwarding to it.
 * Conversions run in two steps, index to raw and raw to mass, with the reverse path for the way
 * back. Setters for the calibrator, peak count, names and date also set the modified flag, while
 * the date object, wired through a callback, reports its own changes.
 */
#pragma once
// A calibration object over a toolbox calibrator, built the way the model's objects are,
// for the data arrays' tests: conversions go through the calibrator exactly as the
// calibration interface describes them.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/Events.h"

namespace pelt_test {

using namespace VEXA::PELT;

// CModifiedFlagHandler supplies the flag and the callback, and the forwarding macro connects them
// to the IModified, IEvent and IModifiedEventHandler faces. Callers hold the object as
// ICalibration and reach the other faces by converting the pointer.
class CTestCalibration : public CPELT,
                         public CModifiedFlagHandler,
                         public ICalibration,
                         public IModified,
                         public IEvent,
                         public IModifiedEventHandler {
public:
    static CPELTPtr<ICalibration> Create(const VEXA::QUOR::CCalibrator& calibrator);
    // A linear calibrator: mass = c0 + c1 * index.
    static CPELTPtr<ICalibration> Linear(double c0, double c1);

    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    PELT_FORWARD_MODIFIED_FLAG_HANDLER
    void ResetModified() override;

    const VEXA::QUOR::CCalibrator& GetCalibrator() const override { return m_Calibrator; }
    void SetCalibrator(const VEXA::QUOR::CCalibrator& calibrator) override {
        m_Calibrator = calibrator;
        SetModifiedFlag(true);
    }
    // The text form belongs to the toolbox's calibrator stream, which the arrays never use.
    std::string GetCalibratorAsString() override { return std::string(); }
    // The text is dropped: neither the calibrator nor the modified flag changes.
    void SetCalibratorAsString(const std::string&) override {}
    int GetCountOfCalibrationPeaks() const override { return m_Count; }
    void SetCountOfCalibrationPeaks(int count) override {
        m_Count = count;
        SetModifiedFlag(true);
    }
    const std::string& GetReferenceListName() const override { return m_Reference; }
    void SetReferenceListName(const std::string& name) override {
        m_Reference = name;
        SetModifiedFlag(true);
    }
    const std::string& GetSourceName() const override { return m_Source; }
    void SetSourceName(const std::string& name) override {
        m_Source = name;
        SetModifiedFlag(true);
    }
    const CPELTPtr<IDateTime>& GetDateTime() const override { return m_pDateTime; }
    void SetDateTime(const CPELTPtr<IDateTime>& dateTime) override;
    // Callers get a null pointer here; the constants are reached through GetCalibrator instead.
    CPELTPtr<ICalibrationConstants> CreateCalibrationConstants() const override { return nullptr; }

    double IndexToRaw(int index) const override { return m_Calibrator.IndexToRaw(index); }
    int RawToIndex(double raw) const override { return m_Calibrator.RawToIndex(raw); }
    // Index and mass are never converted directly. The index becomes a raw value first, and
    // MassToIndex undoes the two steps in the opposite order.
    double IndexToMass(int index) const override { return RawToMass(IndexToRaw(index)); }
    int MassToIndex(double mass) const override { return RawToIndex(MassToRaw(mass)); }
    void IndexRangeToMass(int from, int to, const CPELTPtr<IVector<double>>& masses) const override;
    // Takes a fractional index, so positions between two points can be converted; only the step
    // between index and raw differs from IndexToMass.
    double DIndexToMass(double dIndex) const override {
        return RawToMass(m_Calibrator.DIndexToRaw(dIndex));
    }
    double MassToDIndex(double mass) const override {
        return m_Calibrator.RawToDIndex(MassToRaw(mass));
    }
    double RawToMass(double raw) const override { return m_Calibrator.RawToMass(raw); }
    double MassToRaw(double mass) const override { return m_Calibrator.MassToRaw(mass); }

    bool GetWQHUse() const override { return m_Calibrator.GetWQHUse(); }
    // This setter, SetCalibMode and Calibrate act on the held calibrator alone and leave the
    // modified flag as it is, unlike SetCalibrator.
    void SetWQHUse(bool use) override { m_Calibrator.SetWQHUse(use); }
    void SetCalibMode(int mode) override { m_Calibrator.SetCalibMode(mode); }
    bool Calibrate(int mode, std::vector<double>& raw, std::vector<double>& reference) override {
        // The interface takes the mode first, the calibrator takes it last.
        return m_Calibrator.Calibrate(raw, reference, mode);
    }
    double GetErrorInPPM(double raw, double referenceMass) const override {
        return m_Calibrator.CalcErrorInPPM(raw, referenceMass);
    }
    bool GetStandardDeviation(double& before, double& after) const override {
        // No deviation is kept, so both results are set to -1 and the answer is false.
        before = after = -1.0;
        return false;
    }

    ~CTestCalibration() override;

protected:
    // Constructors are protected so that outside code goes through Create, Linear or Clone, which
    // switch notification on.
    explicit CTestCalibration(const VEXA::QUOR::CCalibrator& calibrator);
    CTestCalibration(const CTestCalibration& other);
    // Names the object in its modified events; listeners receive it as an IObject reached through
    // ICalibration.
    CPELTPtr<IObject> GetModifiedObject() override {
        return CPELTPtr<IObject>(static_cast<ICalibration*>(this));
    }

private:
    VEXA::QUOR::CCalibrator m_Calibrator;
    int m_Count = 0;
    std::string m_Reference;
    std::string m_Source;
    // Wired to this object's callback while held, so replace it through SetDateTime, which unwires
    // the old date first.
    CPELTPtr<IDateTime> m_pDateTime;
};

// The main constants (c0, c1) of a calibration's linear calibrator.
std::pair<double, double> LinearConstants(const CPELTPtr<ICalibration>& calibration);

} // namespace pelt_test
