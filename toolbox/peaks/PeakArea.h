#pragma once
// Area of one peak: the integral of the intensities between two indices minus a straight
// baseline under them. The facade CArea picks its strategy by number: CAreaV1Imp
// integrates over the abscissae (or over the indices as abscissae) with the four-point
// method, CAreaV2Imp sums trapezoids of unit width and cannot integrate over masses.
//
// Status codes: 1 done; 803 abscissae and intensities differ in length; 804 an index
// outside the data; 900 the operation is not available in this strategy; 901 an
// exception; the integration's own codes pass through. The area is written only when the
// status is 1: a failed integration leaves the caller's value as it was.

#include "toolbox/numerics/Distributions.h"
#include "toolbox/numerics/Integration.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VEXA::QUOR {

class CResult;
class CAreaImp;

class CArea {
public:
    // 1 selects CAreaV2Imp; 0 and every other number CAreaV1Imp.
    enum ENUM_STRATEGY : int32_t { AREA_STRATEGY_V1 = 0, AREA_STRATEGY_V2 = 1 };
    // Baseline under the area: none; the line through the intensities at the two ends; the
    // line through robust means of up to 10 values outside each end (the end values where
    // an estimate fails). Other numbers: none.
    enum ENUM_LEVELBASELINE : int32_t {
        LEVELBASELINE_NONE = 0,
        LEVELBASELINE_ENDPOINTS = 1,
        LEVELBASELINE_MEANESTIMATION = 2
    };

    static constexpr int SIZE_MISMATCH = 803;
    static constexpr int INDEX_OUTSIDE = 804;
    static constexpr int NOT_AVAILABLE = 900;
    static constexpr int EXCEPTION = 901;

    explicit CArea(ENUM_STRATEGY strategy = AREA_STRATEGY_V1);
    // The copy takes the number and the status; its strategy object is made on first use.
    CArea(const CArea& other);
    CArea& operator=(const CArea& other);
    virtual ~CArea();

    void IntegrateOverMass(double& area, const std::vector<double>& x, const std::vector<double>& y,
                           int start, int end, ENUM_LEVELBASELINE baseline, int& status);
    // Baseline through (x[round(position1)], level1) and (x[round(position2)], level2).
    void IntegrateOverMass(double& area, const std::vector<double>& x, const std::vector<double>& y,
                           int start, int end, double position1, double position2, double level1,
                           double level2, int& status);
    void IntegrateOverIndex(double& area, const std::vector<double>& y, int start, int end,
                            ENUM_LEVELBASELINE baseline, int& status);
    void IntegrateOverIndex(double& area, const std::vector<double>& y, int start, int end,
                            double position1, double position2, double level1, double level2,
                            int& status);
    // Not available: status 900.
    void RecalcAreaByIntegration(CResult& result, const std::vector<double>& x,
                                 const std::vector<double>& y, ENUM_LEVELBASELINE baseline,
                                 int& status);

    ENUM_STRATEGY GetStrategyID() const { return m_strategy; }
    int GetErrorCode() const { return m_error; }

private:
    bool GetStrategy();

    ENUM_STRATEGY m_strategy;
    CAreaImp* m_imp = nullptr;
    int m_error = 1;
};

class CAreaImp {
public:
    CAreaImp() = default;
    CAreaImp(const CAreaImp&) = delete;
    CAreaImp& operator=(const CAreaImp&) = delete;

    virtual int IntegrateOverMass(double& area, const std::vector<double>& x,
                                  const std::vector<double>& y, int a, int b,
                                  CArea::ENUM_LEVELBASELINE baseline) = 0;
    virtual int IntegrateOverMass(double& area, const std::vector<double>& x,
                                  const std::vector<double>& y, int a, int b, int c, int d,
                                  double e, double f) = 0;
    virtual int IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b,
                                   CArea::ENUM_LEVELBASELINE baseline) = 0;
    virtual int IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b, int c,
                                   int d, double e, double f) = 0;
    virtual ~CAreaImp() = default;

protected:
    // Baseline levels at the ends a and b (both inside y) for a baseline mode.
    void BaselineLevels(const std::vector<double>& y, int a, int b,
                        CArea::ENUM_LEVELBASELINE baseline, double& e, double& f);

    CIntegration m_integration;
    CDistributions m_distributions;
};

class CAreaV1Imp : public CAreaImp {
public:
    int IntegrateOverMass(double& area, const std::vector<double>& x, const std::vector<double>& y,
                          int a, int b, CArea::ENUM_LEVELBASELINE baseline) override;
    int IntegrateOverMass(double& area, const std::vector<double>& x, const std::vector<double>& y,
                          int a, int b, int c, int d, double e, double f) override;
    int IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b,
                           CArea::ENUM_LEVELBASELINE baseline) override;
    int IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b, int c, int d,
                           double e, double f) override;

private:
    // 0, 1, 2, .. as long as the intensities; its capacity is kept, so repeated areas
    // over one spectrum do not allocate.
    const std::vector<double>& Indices(size_t n);

    std::vector<double> m_indices;
};

class CAreaV2Imp : public CAreaImp {
public:
    int IntegrateOverMass(double& area, const std::vector<double>& x, const std::vector<double>& y,
                          int a, int b, CArea::ENUM_LEVELBASELINE baseline) override;
    int IntegrateOverMass(double& area, const std::vector<double>& x, const std::vector<double>& y,
                          int a, int b, int c, int d, double e, double f) override;
    int IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b,
                           CArea::ENUM_LEVELBASELINE baseline) override;
    int IntegrateOverIndex(double& area, const std::vector<double>& y, int a, int b, int c, int d,
                           double e, double f) override;
};

} // namespace VEXA::QUOR
