#pragma once
// The filter facade: one small front through which every smoothing, derivative and
// baseline filter is reached. A caller names a filter type, hands over a parameter set,
// filters a vector of intensities in place and may copy a result out. No exception leaves
// the facade: every outcome is a status code.
//
// Status codes of the filter family: 1 success; 1900 an exception was caught (or the
// facade holds no strategy); 1901 the facade was built without a parameter set; 1902 a
// parameter value or the data do not suit the filter; 1903/1904 incremental filtering
// without vectors or parameters / with vectors that do not fit; 1920 a parameter set of
// another class than the filter expects. GetResult writes 0 for a result of another class.

#include <cstdint>
#include <vector>

#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/FilterResult.h"

namespace VEXA::QUOR {

namespace FilterStatus {
inline constexpr int OK = 1;
inline constexpr int EXCEPTION = 1900;
inline constexpr int NO_PARAMETER = 1901;
inline constexpr int UNSUITABLE = 1902;
inline constexpr int MISSING_DATA = 1903;
inline constexpr int DATA_MISMATCH = 1904;
inline constexpr int WRONG_PARAMETER_CLASS = 1920;
} // namespace FilterStatus

// The strategy behind the facade: owns one parameter set of its own class and one result.
class CFilterBaseImp {
public:
    CFilterBaseImp() = default;
    CFilterBaseImp(const CFilterBaseImp&) = delete;
    CFilterBaseImp& operator=(const CFilterBaseImp&) = delete;
    virtual ~CFilterBaseImp();

    // Takes over the calibrator of a spectrum-data parameter set, then filters.
    virtual void Filter(std::vector<double>* x, std::vector<double>* y, const CParameter& parameter,
                        int& error);
    virtual void Filter(std::vector<double>* x, std::vector<double>* y, int& error) = 0;
    virtual void SetParameter(const CParameter& parameter, int& error) = 0;
    virtual void GetResult(CResult& result, int& error) const;
    // Leaves in output what Filter leaves in a copy of input (a refused filter: the copy);
    // input is not changed. By default a copy filtered in place; a strategy that can read
    // its input where it lies writes its output directly.
    virtual void FilterInto(std::vector<double>* x, const std::vector<double>& input,
                            std::vector<double>& output, int& error);

protected:
    CBaseFilterParameter* m_parameter = nullptr;
    CBaseFilterResult* m_result = nullptr;
};

// Common base of the smoothing and derivative strategies: accepts only a parameter set of
// its own class and reports into a smoothing result.
class CSmoothingFilterImp : public CFilterBaseImp {
public:
    CSmoothingFilterImp();

    void SetParameter(const CParameter& parameter, int& error) override;
    // Recomputes cached data after a new parameter set; nothing to do by default.
    virtual void Initialize(int& error);
};

class CFilterBase {
public:
    enum E_FilterMode : int32_t {
        SAVITSKY_GOLAY_SMOOTH = 1,
        GAUSS_SMOOTH = 2,
        SQUARE_SMOOTH = 3,
        SLIDING_BASELINE = 4,
        MEDIAN_BASELINE = 5,
        CONVEXHULL_BASELINE = 6,
        TANGENTIAL_BASELINE = 7,
        TRAPLINHIST_BASELINE = 8,
        FOURIER_SMOOTH = 9,
        CHEMICAL_NOISE_SMOOTH = 10,
        LAPLACE_SMOOTH = 11,
        HAAR_SMOOTH = 12,
        LAPLACE_ROUGH = 13,
        AUTOCORRELATION = 14,
        SLIDING_SUM_DERIVATIVE = 15,
        SAVITSKY_GOLAY_DERIVATIVE = 16,
        HIERARCH_BASELINE = 17,
        SPECTRA_SEQ_OP = 18,
        SPECTRA_SEQ_OP_CALIB = 19
    };

    explicit CFilterBase(E_FilterMode type);
    CFilterBase(E_FilterMode type, const CParameter& parameter, int& error);
    CFilterBase(const CFilterBase&) = delete;
    CFilterBase& operator=(const CFilterBase&) = delete;
    ~CFilterBase();

    void SetParameter(const CParameter& parameter, int& error);
    void Filter(std::vector<double>* x, std::vector<double>* y, int& error);
    void Filter(std::vector<double>* x, std::vector<double>* y, const CParameter& parameter,
                int& error);
    // Filter on a copy of input, left in output; input is not changed.
    void FilterInto(std::vector<double>* x, const std::vector<double>& input,
                    std::vector<double>& output, int& error);
    void GetResult(CResult& result, int& error) const;
    int Get_Error() const { return m_error; }
    // The filter type the facade was made for; what a processing history records.
    E_FilterMode GetFilterMode() const { return m_type; }

private:
    void GetStrategy();

    CFilterBaseImp* m_strategy = nullptr;
    E_FilterMode m_type;
    int m_error = FilterStatus::OK;
};

} // namespace VEXA::QUOR
