/*
 * Carries the numbers that the calibration laws work with, as value objects that can be copied,
 * checked and cloned through a common abstract base. The concrete constants classes share one
 * pattern: copy constructor and assignment go through the class's own SetVariables, while Copy and
 * GetClassID serve a caller that holds only a base pointer. The PSD, VREK and Zentoq classes embed
 * a complete set of TOF constants and add their own parameters to it. The data fields are public,
 * so the text reader and writer can fill and print them directly. A separate value class outside
 * this hierarchy holds the high-precision data.
 */
#pragma once
// Calibration constants: one small value class per calibration law. The class identifier
// of a constants object equals the identifier of the calibrator strategy that understands
// it, so the calibrator can switch its strategy to match the constants it is given.

#include <cstdint>
#include <vector>

#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

// Abstract because of Copy. Assignment is not virtual: assigning through base references carries
// over m_calibMode alone, so copying an object of unknown dynamic type needs Copy.
class CCalibrationConstants {
public:
    // The strategy identifier is the first number in a calibrator's text and has to match these
    // values, so renumbering an entry would make stored texts select a different law.
    enum E_CALIB_CLASSES : int32_t {
        TOF = 1,
        TRAPLIN = 2,
        ICR = 3,
        LINEAR = 4,
        NONE = 5,
        PSD = 6,
        VREK = 7,
        ZENTOQ = 8
    };

    CCalibrationConstants() = default;
    // The member initializer sets m_calibMode to -1 first, then SetVariables overwrites it with
    // the other object's mode.
    CCalibrationConstants(const CCalibrationConstants& other) { SetVariables(other); }
    CCalibrationConstants& operator=(const CCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    // Virtual so that deleting a clone through its base pointer also runs the derived destructor,
    // which releases the coefficient vectors of the PSD and VREK classes.
    virtual ~CCalibrationConstants() = default;

    // A new object of the dynamic class; the caller owns it.
    virtual CCalibrationConstants* Copy() const = 0;
    // NONE is 5, an ordinary identifier rather than 0 or a negative marker, so a test for it has
    // to compare with the enumerator.
    virtual int32_t GetClassID() const { return NONE; }
    // 1 when the constants describe a usable calibration, 109 otherwise.
    virtual CQUORError::ERRORCODES CheckCalibData() const;

    // Starts at -1 here, while the PSD and VREK default constructors put 0 in its place.
    int32_t m_calibMode = -1;

protected:
    // Not virtual. The derived classes declare a function of the same name that hides this one, so
    // the static type at the call decides how much is copied.
    void SetVariables(const CCalibrationConstants& other) { m_calibMode = other.m_calibMode; }
};

class CTOFCalibrationConstants : public CCalibrationConstants {
public:
    CTOFCalibrationConstants() = default;
    // The base is default-constructed, not copied, so m_calibMode is still -1 when the body
    // starts; the other object's mode can arrive only through this class's SetVariables.
    CTOFCalibrationConstants(const CTOFCalibrationConstants& other) : CCalibrationConstants() {
        SetVariables(other);
    }
    CTOFCalibrationConstants& operator=(const CTOFCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    // Clones by way of the copy constructor and therefore of SetVariables: a field forgotten there
    // is lost in clones as well as in plain copies.
    CCalibrationConstants* Copy() const override { return new CTOFCalibrationConstants(*this); }
    int32_t GetClassID() const override { return TOF; }
    CQUORError::ERRORCODES CheckCalibData() const override;

    // Together these two place the data points on the raw axis: with m_delay 1000 and m_timebase
    // 0.5, data point 10 lies at raw value 1005.
    double m_delay = 0.0;    // raw value (flight time) of data point 0
    double m_timebase = 0.0; // raw step per data point
    double c0 = 0.0;         // time offset of the law
    double c1 = 0.0;         // main coefficient
    double c2 = 0.0;         // quadratic correction

protected:
    // A new field has to be added here, or copies keep its default value; to survive storage it
    // also needs a place in the text writer and reader.
    void SetVariables(const CTOFCalibrationConstants& other);
};

class CTraplinCalibrationConstants : public CCalibrationConstants {
public:
    CTraplinCalibrationConstants() = default;
    CTraplinCalibrationConstants(const CTraplinCalibrationConstants& other)
        : CCalibrationConstants() {
        SetVariables(other);
    }
    CTraplinCalibrationConstants& operator=(const CTraplinCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    CCalibrationConstants* Copy() const override { return new CTraplinCalibrationConstants(*this); }
    int32_t GetClassID() const override { return TRAPLIN; }
    CQUORError::ERRORCODES CheckCalibData() const override;

    // The three coefficients come first in the text, followed by the two index values and the
    // mode; the reader relies on that order, not on names.
    double c0 = 0.0, c1 = 0.0, c2 = 0.0; // mass = c0 + c1*raw + c2*raw^2
    double m_indexOffset = 0.0;          // index of raw value 0, subtracted after scaling
    double m_indexPerRaw = 0.0;          // data points per raw unit

protected:
    void SetVariables(const CTraplinCalibrationConstants& other);
};

class CICRCalibrationConstants : public CCalibrationConstants {
public:
    CICRCalibrationConstants() = default;
    CICRCalibrationConstants(const CICRCalibrationConstants& other) : CCalibrationConstants() {
        SetVariables(other);
    }
    CICRCalibrationConstants& operator=(const CICRCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    CCalibrationConstants* Copy() const override { return new CICRCalibrationConstants(*this); }
    int32_t GetClassID() const override { return ICR; }
    CQUORError::ERRORCODES CheckCalibData() const override;

    // The mode is needed to interpret these, so changing m_calibMode alone gives the same three
    // numbers another meaning.
    double c0 = 0.0, c1 = 0.0, c2 = 0.0; // roles depend on the calibration mode
    bool m_otherRoot = false;            // take the other root of the quadratic law
    int32_t m_numPoints = 0;
    // An integer, not a bool: the text reader takes any whole number here, whereas m_otherRoot
    // must be 0 or 1.
    int32_t m_rawFromZero = 0; // 1: the raw axis starts at 0 instead of at m_rawStart
    double m_rawStart = 0.0;
    double m_rawSpan = 0.0;

protected:
    void SetVariables(const CICRCalibrationConstants& other);
};

class CLinearCalibrationConstants : public CCalibrationConstants {
public:
    CLinearCalibrationConstants() = default;
    CLinearCalibrationConstants(const CLinearCalibrationConstants& other)
        : CCalibrationConstants() {
        SetVariables(other);
    }
    CLinearCalibrationConstants& operator=(const CLinearCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    CCalibrationConstants* Copy() const override { return new CLinearCalibrationConstants(*this); }
    int32_t GetClassID() const override { return LINEAR; }
    CQUORError::ERRORCODES CheckCalibData() const override;

    // With c1 = 2 and c0 = 0.5, raw value 100 gives mass 200.5. The text stores the offset before
    // the slope.
    double c0 = 0.0; // offset: mass = c1*raw + c0
    double c1 = 0.0; // slope

protected:
    void SetVariables(const CLinearCalibrationConstants& other);
};

// Constants of one fragment-ion (PSD) segment spectrum on top of the parent's TOF law.
class CPSDCalibrationConstants : public CCalibrationConstants {
public:
    // Stored in the text as plain numbers, so existing values have to keep their meaning.
    enum ENUM_PSD_MODE : int32_t {
        PSD_MODE_NONE = 0,
        PSD_MODE_PSD = 1,
        PSD_MODE_SPCOCP = 2,
        PSD_MODE_SCALING = 3
    };

    // Runs for new objects only. A copy starts from the base's -1, so its mode depends on
    // SetVariables.
    CPSDCalibrationConstants() { m_calibMode = 0; }
    CPSDCalibrationConstants(const CPSDCalibrationConstants& other) : CCalibrationConstants() {
        SetVariables(other);
    }
    CPSDCalibrationConstants& operator=(const CPSDCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    CCalibrationConstants* Copy() const override { return new CPSDCalibrationConstants(*this); }
    int32_t GetClassID() const override { return PSD; }
    CQUORError::ERRORCODES CheckCalibData() const override;

    // Mode 3: simple segment scaling.
    void Init(const CTOFCalibrationConstants& tof, double uReference, double uSegment,
              double mParent, int first, int last);
    // Mode 1: PSD coefficients.
    void Init(const CTOFCalibrationConstants& tof, const std::vector<double>& psdCoefficients,
              double uReference, double uSegment, double mParent, int first, int last);
    // Mode 2: SPC/OCP coefficients.
    void Init(const CTOFCalibrationConstants& tof, const std::vector<double>& spc,
              const std::vector<double>& ocp, double uReference, double uSegment, double mParent,
              double mCalParent, int first, int last);
    void Set_PSDCoefficients(const std::vector<double>& coefficients);
    // mCalParent appears in the SPC/OCP signatures only; the PSD and scaling forms of Init have no
    // such argument.
    void Set_SPCOCPCoefficients(const std::vector<double>& spc, const std::vector<double>& ocp,
                                double mCalParent);
    void Set_USegment(double uSegment);
    void Set_MParent(double mParent);
    // The argument list selects the overload: this one returns the single PSD vector, the other
    // one the SPC and OCP vectors plus mCalParent. Results come back through the references, with
    // no status to test.
    void Get_Data(CTOFCalibrationConstants& tof, std::vector<double>& psdCoefficients,
                  double& uReference, double& uSegment, double& mParent, int& first,
                  int& last) const;
    void Get_Data(CTOFCalibrationConstants& tof, std::vector<double>& spc, std::vector<double>& ocp,
                  double& uReference, double& uSegment, double& mParent, double& mCalParent,
                  int& first, int& last) const;
    int32_t Get_PSDMode() const;

    // Held by value, so later changes to the TOF object it was taken from do not reach this one.
    CTOFCalibrationConstants m_tofConstants;
    // Separate from the inherited m_calibMode; the text carries both, this one near the front and
    // the other after the vectors.
    int32_t m_psdMode = PSD_MODE_NONE;
    double m_uReference = 0.0;
    double m_uSegment = 0.0;
    double m_mParent = 0.0;
    double m_mCalParent = 0.0;
    double m_rangeFirst = 0.0; // integers kept as reals
    double m_rangeLast = 0.0;
    // Stored in the text beside the three input vectors, and the reader recomputes nothing. Code
    // that writes the public input vectors directly leaves this one unchanged.
    std::vector<double> m_coefficients; // effective coefficients the PSD law evaluates
    std::vector<double> m_psdCoefficients;
    std::vector<double> m_spcCoefficients;
    std::vector<double> m_ocpCoefficients;

protected:
    void SetVariables(const CPSDCalibrationConstants& other);

private:
    // Takes exactly the arguments that the three Init overloads have in common.
    void StoreCommon(const CTOFCalibrationConstants& tof, double uReference, double uSegment,
                     double mParent, int first, int last);
    void ComputeMode1();
    void ComputeMode2();
};

// Constants of a TOF/TOF fragment spectrum on top of the measured parent TOF law.
class CVREKCalibrationConstants : public CCalibrationConstants {
public:
    CVREKCalibrationConstants() { m_calibMode = 0; }
    CVREKCalibrationConstants(const CVREKCalibrationConstants& other) : CCalibrationConstants() {
        SetVariables(other);
    }
    CVREKCalibrationConstants& operator=(const CVREKCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    CCalibrationConstants* Copy() const override { return new CVREKCalibrationConstants(*this); }
    int32_t GetClassID() const override { return VREK; }
    CQUORError::ERRORCODES CheckCalibData() const override;

    // The data come in two halves, calibration and measurement, each with its own setter, so one
    // can be replaced without passing the other again.
    void Set_CalibData(const std::vector<double>& coefficients, double mCalParent, double boundLo,
                       double boundHi);
    void Set_MeasData(const CTOFCalibrationConstants& tof, double mParent, double timeCorr,
                      int first, int last);
    void Set_MeasData(const CTOFCalibrationConstants& tof, double mParent, double timeCorr);
    // The arguments of Set_CalibData followed by those of Set_MeasData, in the same order, for a
    // caller that has both halves at hand.
    void Set_Data(const std::vector<double>& coefficients, double mCalParent, double boundLo,
                  double boundHi, const CTOFCalibrationConstants& tof, double mParent,
                  double timeCorr, int first, int last);
    void Set_Data(const std::vector<double>& coefficients, double mCalParent, double boundLo,
                  double boundHi, const CTOFCalibrationConstants& tof, double mParent,
                  double timeCorr);
    // The shorter form leaves out the two bounds; the longer one returns them as well.
    void Get_CalibData(CTOFCalibrationConstants& tof, std::vector<double>& coefficients,
                       double& mCalParent) const;
    void Get_CalibData(CTOFCalibrationConstants& tof, std::vector<double>& coefficients,
                       double& mCalParent, double& boundLo, double& boundHi) const;
    void Get_TimeCorr(double& timeCorr) const { timeCorr = m_timeCorr; }

    CTOFCalibrationConstants m_tofConstants;
    uint32_t m_order = 0;
    int32_t m_rangeFirst = 0;
    int32_t m_rangeLast = 0;
    // Texts of version 1.0 and 2.0 have no such item, so reading one leaves the flag as it was in
    // the target object.
    bool m_rangeUnset = false;
    double m_boundLo = 0.0;
    double m_boundHi = 0.0;
    double m_measTimeCorr = 0.0;
    double m_timeCorr = 0.0;
    double m_mCalParent = 0.0;
    double m_mParent = 0.0;
    // Both this vector and the scaled one are written to the text, so a read restores the pair
    // without a new calculation.
    std::vector<double> m_calibCoefficients;
    std::vector<double> m_scaledCoefficients;
    int32_t m_calibDataSet = 0;
    int32_t m_measDataSet = 0;

protected:
    void SetVariables(const CVREKCalibrationConstants& other);

private:
    void InitInternalData();
};

// Orthogonal-TOF constants with a temperature correction of the TOF law.
class CZentoqCalibrationConstants : public CCalibrationConstants {
public:
    enum ENUM_ZENTOQ_MODE : int32_t { ZENTOQ_MODE_NONE = 0, ZENTOQ_MODE_TEMPERATURE = 1 };

    CZentoqCalibrationConstants() = default;
    CZentoqCalibrationConstants(const CZentoqCalibrationConstants& other)
        : CCalibrationConstants() {
        SetVariables(other);
    }
    CZentoqCalibrationConstants& operator=(const CZentoqCalibrationConstants& other) {
        if (this != &other)
            SetVariables(other);
        return *this;
    }
    CCalibrationConstants* Copy() const override { return new CZentoqCalibrationConstants(*this); }
    int32_t GetClassID() const override { return ZENTOQ; }
    CQUORError::ERRORCODES CheckCalibData() const override;
    // The strategy applies the correction step itself after a fit and an adaptation.
    friend class CZentoqCalibImp;

    void Init(const CTOFCalibrationConstants& tof, bool alreadyCorrected, ENUM_ZENTOQ_MODE mode,
              double temperature, double refTemperature, double tempCoefficient);

    // Kept as a plain integer, but the text knows only 1 and 0: any value other than 1 is written
    // as 0 and read back as 0.
    int32_t m_zentoqMode = ZENTOQ_MODE_NONE;
    CTOFCalibrationConstants m_tofConstants;
    double m_temperature = 0.0;
    double m_refTemperature = 0.0;
    double m_tempCoefficient = 0.0; // ppm per degree
    double m_rawC0 = 0.0, m_rawC1 = 0.0, m_rawC2 = 0.0;
    // True in a new object, before any correction step has run; the text keeps the flag so that a
    // stored object comes back in the same state.
    bool m_tempCorrected = true;

protected:
    // Returns 1 whatever m_zentoqMode holds; a caller that needs the stored mode reads the field.
    virtual int32_t Get_ZentoqMode() const { return 1; }
    void SetVariables(const CZentoqCalibrationConstants& other);
    void TempCorrection();
    // The correction factor; 0 when it is too close to 0 to count.
    double CorrectionFactor() const;
};

// High-precision-calibration data a calibrator carries beside its constants.
class CWQHData {
public:
    CWQHData() = default;
    CWQHData(const std::vector<double>& coefficients, double c2, double c0, double minMass,
             double maxMass, bool use);
    // Copied member by member, unlike the constants classes, so a new field needs no copying code.
    CWQHData(const CWQHData&) = default;
    CWQHData& operator=(const CWQHData&) = default;

    // The caller owns the new object.
    CWQHData* Copy() const { return new CWQHData(*this); }
    void SetWQHUse(bool use);
    bool GetWQHUse() const { return bUse; }
    CQUORError::ERRORCODES CheckCalibData() const;
    void Get_Data(uint32_t& order, std::vector<double>& coefficients, double& c2Out, double& c0Out,
                  double& minMassOut, double& maxMassOut, bool& useOut) const;

    // Kept apart from the length of vCoeff: the text stores both numbers, and reading does not
    // compare them.
    uint32_t Order = 0;
    std::vector<double> vCoeff;
    double c2 = 0.0;
    double c0 = 0.0;
    double minMass = 0.0;
    double maxMass = 0.0;
    bool bUse = false;
};

} // namespace VEXA::QUOR
