/*
 * Settings travel in parameter objects whose fields each carry a flag, so a filter can tell a
 * value that was given from one that was not. A filter object takes these settings through
 * SetParameter, is set up by Initialize, receives one spectrum per Filter call and hands out the
 * combined data through GetResult. Its sums, grid or peak lists live in the object between calls,
 * so one object serves one sequence at a time. Failures are reported through the int error
 * argument, which callers have to look at after each call. CPointFunction stands apart as a lookup
 * helper that works on its own table or on one passed in.
 */
#pragma once
// Spectra-sequence operations: a sequence of spectra, handed in one at a time, becomes one
// spectrum. Filter type 18 (CSpectraSeqOpImp) averages or sums intensities on a common
// mass grid or merges peak lists; filter type 19 (CSpectraSeqOpCalibImp) recalibrates
// every spectrum on the way against the peaks that recur in the sequence. Each spectrum
// comes with a CSpectrumDataParameter; the combined spectrum is read as a
// CSpectraSeqFilterResult.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/SpectrumDataParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/FilterResult.h"

namespace VEXA::QUOR {

class CReCalibrationControl;

// Maps between a table of ascending values and fractional positions in it.
class CPointFunction {
public:
    // The fixed int32_t base lets a variable of this type hold any 32-bit number by cast, so code
    // that switches on the mode cannot rely on the named value alone.
    enum EXTENSION_MODE : int32_t { EXTENSION_NONE = 0 };

    // Leaves m_values null, which means no table at all; lookups on the object then give 0 or
    // zeros. The keyword explicit stops a bare mode from turning silently into a function object.
    explicit CPointFunction(EXTENSION_MODE mode = EXTENSION_NONE) : m_mode(mode) {}
    CPointFunction(const std::vector<double>& values, EXTENSION_MODE mode);
    // Copying is written by hand because the destructor deletes m_values. The implicit
    // member-by-member copy would leave two objects pointing at one table, and the second
    // destructor would delete it again. Declaring these copies also suppresses implicit moves, so
    // a move falls back to a copy.
    CPointFunction(const CPointFunction& other);
    CPointFunction& operator=(const CPointFunction& other);
    ~CPointFunction() { delete m_values; }

    void Set_Values(const std::vector<double>& values);
    EXTENSION_MODE Get_ExtensionMode() const { return m_mode; }

    // On the function's own table (0 or zeros without one).
    double DIndexToValue(double dIndex) const;
    double IndexToValue(int index) const;
    // The default hint of -1.0 lies below 0, so a caller who leaves it out gets the search that
    // starts at the end of the table. The static versions have no default and need the hint
    // spelled out.
    double ValueToDIndex(double value, double hint = -1.0) const;
    int ValueToIndex(double value, double hint = -1.0) const;
    // With two vectors the object's own table is used and the first vector is input; with three,
    // the static version runs and the first vector is the table. Dropping one argument in a call
    // on an object can therefore still compile with another meaning.
    void DIndexToValue(const std::vector<double>& dIndices, std::vector<double>& values) const;
    void IndexToValue(const std::vector<int>& indices, std::vector<double>& values) const;
    void ValueToDIndex(const std::vector<double>& values, std::vector<double>& dIndices) const;
    void ValueToIndex(const std::vector<double>& values, std::vector<int>& indices) const;

    // On a table passed in. A hint below 0 starts the search at the end of the table.
    static double DIndexToValue(const std::vector<double>& table, double dIndex);
    static double IndexToValue(const std::vector<double>& table, int index);
    static double ValueToDIndex(const std::vector<double>& table, double value, double hint);
    static int ValueToIndex(const std::vector<double>& table, double value, double hint);
    static void DIndexToValue(const std::vector<double>& table, const std::vector<double>& dIndices,
                              std::vector<double>& values);
    static void IndexToValue(const std::vector<double>& table, const std::vector<int>& indices,
                             std::vector<double>& values);
    // For ascending values.
    static void ValueToDIndex(const std::vector<double>& table, const std::vector<double>& values,
                              std::vector<double>& dIndices);
    static void ValueToIndex(const std::vector<double>& table, const std::vector<double>& values,
                             std::vector<int>& indices);

private:
    EXTENSION_MODE m_mode;
    // Owned by this object and deleted in the destructor. Null stands for no table, which is a
    // different state from a table without entries.
    std::vector<double>* m_values = nullptr;
};

// ---- parameters ----

class CSpectraSeqFilterParameter : public CBaseFilterParameter {
public:
    CSpectraSeqFilterParameter() = default;
    CSpectraSeqFilterParameter(const CSpectraSeqFilterParameter& other)
        : CBaseFilterParameter(other) {}
    CSpectraSeqFilterParameter& operator=(const CSpectraSeqFilterParameter& other) {
        // The cast picks the overload that takes the base class; without it this operator would
        // call itself without end. The class name in front switches off virtual dispatch, so a
        // derived override is not run from here.
        CSpectraSeqFilterParameter::operator=(static_cast<const CBaseFilterParameter&>(other));
        return *this;
    }
    E_PARAMETER_CLASSES GetClassID() const override { return SPECTRASEQFILTER_PARAMETER; }
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override;
    // Copies with the full type even when the caller holds only a base pointer. The object comes
    // from new and nothing here keeps hold of it, so the caller takes it over.
    CBaseFilterParameter* Copy() const override { return new CSpectraSeqFilterParameter(*this); }
};

class CSpectraSeqOpParameter : public CSpectraSeqFilterParameter {
public:
    enum E_ALGORITHM_MODE : int32_t { NO_ACCUMULATION = 0, WEIGHTED_AVERAGE = 1, SUM = 2 };
    enum E_SPECTRUM_MODE : int32_t { NEAREST_POINT = 1, CALIBRATED_GRID = 2, PEAK_LIST_MERGE = 3 };

    // The qualified call names the version that runs: during construction a virtual call would not
    // reach an override in a further derived class either.
    CSpectraSeqOpParameter() { CSpectraSeqOpParameter::InvalidateParameter(); }
    CSpectraSeqOpParameter(const CSpectraSeqOpParameter& other);
    CSpectraSeqOpParameter& operator=(const CSpectraSeqOpParameter& other) {
        CSpectraSeqOpParameter::operator=(static_cast<const CBaseFilterParameter&>(other));
        return *this;
    }
    E_PARAMETER_CLASSES GetClassID() const override { return SPECTRASEQOP_PARAMETER; }
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override;
    CBaseFilterParameter* Copy() const override { return new CSpectraSeqOpParameter(*this); }

    // The condition passed on is true whatever the mode, so a number outside the enum that was
    // forced in by a cast is not sorted out here.
    bool Set_AlgorithmMode(E_ALGORITHM_MODE mode) { return m_algorithmMode.Set(mode, true); }
    bool Set_SpectrumMode(E_SPECTRUM_MODE mode) { return m_spectrumMode.Set(mode, true); }
    // The condition is false for zero, for negative widths and for NaN, since any comparison with
    // NaN is false. A width of 0.05 passes, 0.0 does not.
    bool Set_MassWidth(double width) { return m_massWidth.Set(width, width > 0.0); }
    bool Get_AlgorithmMode(E_ALGORITHM_MODE& mode) const { return m_algorithmMode.Get(mode); }
    bool Get_SpectrumMode(E_SPECTRUM_MODE& mode) const { return m_spectrumMode.Get(mode); }
    bool Get_MassWidth(double& width) const { return m_massWidth.Get(width); }

protected:
    void InvalidateParameter() override;

private:
    // A further field has to be added by hand to InvalidateParameter, to the copy constructor and
    // to the assignment from the base class, as all three are written out rather than generated.
    CFlaggedValue<E_ALGORITHM_MODE> m_algorithmMode;
    CFlaggedValue<E_SPECTRUM_MODE> m_spectrumMode;
    CFlaggedValue<double> m_massWidth;
};

class CSpectraSeqOpCalibParameter : public CSpectraSeqFilterParameter {
public:
    // 1: the calibration list is the reference list; any other set value: references come
    // from the sequence itself.
    enum E_CALIBLIST_MODE : int32_t {
        CALIBLIST_NONE = 0,
        CALIBLIST_REFERENCES = 1,
        CALIBLIST_SEQUENCE = 2
    };

    CSpectraSeqOpCalibParameter() { CSpectraSeqOpCalibParameter::InvalidateParameter(); }
    CSpectraSeqOpCalibParameter(const CSpectraSeqOpCalibParameter& other);
    CSpectraSeqOpCalibParameter& operator=(const CSpectraSeqOpCalibParameter& other) {
        CSpectraSeqOpCalibParameter::operator=(static_cast<const CBaseFilterParameter&>(other));
        return *this;
    }
    E_PARAMETER_CLASSES GetClassID() const override { return SPECTRASEQOPCALIB_PARAMETER; }
    CBaseFilterParameter& operator=(const CBaseFilterParameter& other) override;
    CBaseFilterParameter* Copy() const override { return new CSpectraSeqOpCalibParameter(*this); }

    // Zero is passed on as valid too, so a reader of this value has to be ready for it.
    bool Set_NumOfStoredSpectra(unsigned n) { return m_numOfStoredSpectra.Set(n, true); }
    // A mode of 0 clears the value.
    bool Set_CalibListMode(E_CALIBLIST_MODE mode);
    // Neither length nor order is tested here: an empty list is handed on with the condition true,
    // so a list that was given may still hold no masses.
    bool Set_CalibList(const std::vector<double>& masses) { return m_calibList.Set(masses, true); }
    bool Set_PeakWidth(double width) { return m_peakWidth.Set(width, width > 0.0); }
    // Uses the enum of CSpectraSeqOpParameter, so a mode can move between the two parameter
    // classes without conversion.
    bool Set_AlgorithmMode(CSpectraSeqOpParameter::E_ALGORITHM_MODE mode) {
        return m_algorithmMode.Set(mode, true);
    }
    bool Set_MassWidth(double width) { return m_massWidth.Set(width, width > 0.0); }
    bool Get_NumOfStoredSpectra(unsigned& n) const { return m_numOfStoredSpectra.Get(n); }
    bool Get_CalibListMode(E_CALIBLIST_MODE& mode) const { return m_calibListMode.Get(mode); }
    bool Get_CalibList(std::vector<double>& masses) const { return m_calibList.Get(masses); }
    bool Get_PeakWidth(double& width) const { return m_peakWidth.Get(width); }
    bool Get_AlgorithmMode(CSpectraSeqOpParameter::E_ALGORITHM_MODE& mode) const {
        return m_algorithmMode.Get(mode);
    }
    bool Get_MassWidth(double& width) const { return m_massWidth.Get(width); }

protected:
    void InvalidateParameter() override;

private:
    CFlaggedValue<unsigned> m_numOfStoredSpectra;
    CFlaggedValue<E_CALIBLIST_MODE> m_calibListMode;
    CFlaggedValue<std::vector<double>> m_calibList;
    CFlaggedValue<double> m_peakWidth;
    CFlaggedValue<CSpectraSeqOpParameter::E_ALGORITHM_MODE> m_algorithmMode;
    CFlaggedValue<double> m_massWidth;
};

// ---- result ----

class CSpectraSeqFilterResult : public CBaseFilterResult {
public:
    CSpectraSeqFilterResult() : m_calibrator(CCalibrator::STRATEGY_NONE) {}
    // The generated copy constructor picks up new members by itself, whereas the assignment from
    // CBaseFilterResult is written by hand and must be extended with each one.
    CSpectraSeqFilterResult(const CSpectraSeqFilterResult& other) = default;
    CSpectraSeqFilterResult& operator=(const CSpectraSeqFilterResult& other) {
        CSpectraSeqFilterResult::operator=(static_cast<const CBaseFilterResult&>(other));
        return *this;
    }
    CBaseFilterResult& operator=(const CBaseFilterResult& other) override;

    E_RESULT_CLASSES GetClassID() const override { return SPECTRASEQFILTER_RESULT; }
    void InvalidateResult() override;
    void GetResult(CResult& result, int& error) const override;

    // Each setter copies one array and compares no lengths. A caller that needs x, y and w to
    // match point by point has to set them together.
    void Set_XValues(const std::vector<double>& x) { m_x = x; }
    void Set_YValues(const std::vector<double>& y) { m_y = y; }
    void Set_WValues(const std::vector<double>& w) { m_w = w; }
    void Set_Calibrator(const CCalibrator& calibrator) { m_calibrator = calibrator; }
    void Get_XValues(std::vector<double>& x) const { x = m_x; }
    void Get_YValues(std::vector<double>& y) const { y = m_y; }
    void Get_WValues(std::vector<double>& w) const { w = m_w; }
    void Get_Calibrator(CCalibrator& calibrator) const { calibrator = m_calibrator; }

private:
    std::vector<double> m_x;
    std::vector<double> m_y;
    std::vector<double> m_w;
    CCalibrator m_calibrator;
};

// ---- strategies ----

class CSpectraSeqFilterImp : public CFilterBaseImp {
public:
    // The result object is created here, so both filter types have one from construction on,
    // before any spectrum arrives.
    CSpectraSeqFilterImp() { m_result = new CSpectraSeqFilterResult(); }

    void SetParameter(const CParameter& parameter, int& error) override;
    // Left pure because the two filter types keep different state, while SetParameter is shared
    // between them.
    virtual void Initialize(int& error) = 0;

protected:
    bool m_initialized = false;
};

// Filter type 18: accumulation on a grid.
class CSpectraSeqOpImp : public CSpectraSeqFilterImp {
public:
    CSpectraSeqOpImp();

    void Filter(std::vector<double>* x, std::vector<double>* y, const CParameter& spectrum,
                int& error) override;
    // Both Filter overloads are overridden together; overriding just one would hide the other from
    // calls made through this class. The pointers are to non-const vectors, so the caller's data
    // may be changed in place.
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    void GetResult(CResult& result, int& error) const override;
    void Initialize(int& error) override;

private:
    // Grows the grid so that it covers [start, end]; the grid never shrinks. False, and
    // nothing changed, when the grid would exceed 2^26 points.
    bool UpdateCalib(double start, double end);
    void AddNearest(const std::vector<double>& x, const std::vector<double>& y, double scaling);
    // The only one of the three adding methods that is given the spectrum's calibrator; the other
    // two work from x, y and the scaling alone.
    void AddShared(const std::vector<double>& x, const std::vector<double>& y, double scaling,
                   const CCalibrator* spectrumCalibrator);
    void MergePeaks(const std::vector<double>& x, const std::vector<double>& y, double scaling);
    const CSpectraSeqOpParameter& Parameters() const;

    CCalibrator m_gridCalibrator;
    double m_lowerMass = 0.0;
    double m_upperMass = 0.0;
    double m_massWidth = 0.1;
    int32_t m_gridSize = 0;
    std::vector<double> m_gridMasses;
    std::vector<double> m_sums;
    std::vector<double> m_weights;
    std::vector<double> m_counts;
    std::vector<double> m_smallest;
    std::vector<double> m_largest;
    // Mutable so that const methods such as GetResult can fill it. A const call may therefore
    // still change the object, which matters when one filter is shared between threads.
    mutable std::vector<double> m_output;
};

// Filter type 19: accumulation of spectra that are recalibrated on the way against the
// peaks that recur in the sequence (or against a given reference list).
class CSpectraSeqOpCalibImp : public CSpectraSeqFilterImp {
public:
    CSpectraSeqOpCalibImp();
    // Must be defined where CReCalibrationControl is a complete type, because destroying m_control
    // deletes it; a destructor generated from this header would not compile. The unique_ptr member
    // also rules out copying the filter.
    ~CSpectraSeqOpCalibImp() override;

    void Filter(std::vector<double>* x, std::vector<double>* y, const CParameter& spectrum,
                int& error) override;
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error) override;
    void GetResult(CResult& result, int& error) const override;
    void Initialize(int& error) override;

    // The sum finder's peaks of one spectrum (masses ascending, with their intensities);
    // none without a calibrator.
    static void FindPeaks(const std::vector<double>& y, const CCalibrator* calibrator,
                          double peakWidth, std::vector<double>& masses,
                          std::vector<double>& intensities);

private:
    const CSpectraSeqOpCalibParameter& Parameters() const;
    double PeakWidth() const;

    int32_t m_numSpectra = 0;
    // A raw pointer, which releases nothing when the filter is destroyed, unlike m_control, whose
    // object goes with it.
    CFilterBase* m_mergeFilter = nullptr;
    std::unique_ptr<CReCalibrationControl> m_control;
    std::vector<double> m_peakMasses;
    std::vector<double> m_peakIntensities;
    std::vector<double> m_x;
    std::vector<double> m_y;
    CCalibrator m_calibrator;
};

} // namespace VEXA::QUOR
