#pragma once
// The smoothing and baseline filters: each holds its few settings, builds the toolbox's
// filter parameters (with the spectrum's calibrator and, when given, an m/z range) and
// filter facade when it runs, and hands both to the object, which filters its
// intensities in place and records the step in its metadata. Widths are whole numbers
// of data points.

#include "analysis/objects/Capabilities.h"

#include <memory>

namespace VEXA::QUOR {
class CBaseFilterParameter;
}

namespace VEXA::PELT {

// What the five filters share: the range, the run over an IFilterable object.
class CSpectrumFilterBase : public CPELT, public IFilter {
public:
    PELT_IMPLEMENT_REFCOUNT
    // Returns the object itself. An object that is not filterable, or that has a
    // calibration facet without a calibration, throws 0xC8300005; a filter type or
    // parameters the toolbox refuses throw 0xC8300011 with its code.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    CSpectrumFilterBase(double start, double end, bool range)
        : m_dStart(start), m_dEnd(end), m_bRange(range) {}
    CSpectrumFilterBase(const CSpectrumFilterBase&) = default;

    // The parameters of the class with its own settings passed.
    virtual std::unique_ptr<VEXA::QUOR::CBaseFilterParameter> MakeParameter() const = 0;
    virtual int GetFilterType() const = 0;

    template <class Made> static CPELTPtr<IFilter> Hold(Made* made) {
        return CPELTPtr<IFilter>(static_cast<IFilter*>(made));
    }

private:
    double m_dStart;
    double m_dEnd;
    bool m_bRange;
};

// Width and cycles of the three smoothings that have both.
template <class Self> class CCycledSmoothing : public CSpectrumFilterBase {
public:
    static CPELTPtr<IFilter> Create(int width, int cycles) {
        return Hold(new Self(width, cycles, 0.0, 0.0, false));
    }
    // Sets the range whatever the two values are.
    static CPELTPtr<IFilter> Create(int width, int cycles, double start, double end) {
        return Hold(new Self(width, cycles, start, end, true));
    }
    CPELTPtr<IObject> Clone() const override {
        return CPELTPtr<IObject>(Hold(new Self(static_cast<const Self&>(*this))));
    }

protected:
    CCycledSmoothing(int width, int cycles, double start, double end, bool range)
        : CSpectrumFilterBase(start, end, range), m_lWidth(width), m_lCycles(cycles) {}
    CCycledSmoothing(const CCycledSmoothing&) = default;

    int32_t m_lWidth;
    int32_t m_lCycles;
};

class CSmoothSavitzkyGolay : public CCycledSmoothing<CSmoothSavitzkyGolay> {
    friend class CCycledSmoothing<CSmoothSavitzkyGolay>;

protected:
    using CCycledSmoothing::CCycledSmoothing;
    CSmoothSavitzkyGolay(const CSmoothSavitzkyGolay&) = default;
    std::unique_ptr<VEXA::QUOR::CBaseFilterParameter> MakeParameter() const override;
    int GetFilterType() const override;
};

class CSmoothGauss : public CCycledSmoothing<CSmoothGauss> {
    friend class CCycledSmoothing<CSmoothGauss>;

protected:
    using CCycledSmoothing::CCycledSmoothing;
    CSmoothGauss(const CSmoothGauss&) = default;
    std::unique_ptr<VEXA::QUOR::CBaseFilterParameter> MakeParameter() const override;
    int GetFilterType() const override;
};

// The moving average.
class CSmoothSquare : public CCycledSmoothing<CSmoothSquare> {
    friend class CCycledSmoothing<CSmoothSquare>;

protected:
    using CCycledSmoothing::CCycledSmoothing;
    CSmoothSquare(const CSmoothSquare&) = default;
    std::unique_ptr<VEXA::QUOR::CBaseFilterParameter> MakeParameter() const override;
    int GetFilterType() const override;
};

class CSmoothChemicalNoise : public CSpectrumFilterBase {
public:
    static CPELTPtr<IFilter> Create(int width);
    static CPELTPtr<IFilter> Create(int width, double start, double end);
    CPELTPtr<IObject> Clone() const override;

protected:
    CSmoothChemicalNoise(int width, double start, double end, bool range)
        : CSpectrumFilterBase(start, end, range), m_lWidth(width) {}
    CSmoothChemicalNoise(const CSmoothChemicalNoise&) = default;
    std::unique_ptr<VEXA::QUOR::CBaseFilterParameter> MakeParameter() const override;
    int GetFilterType() const override;

private:
    int32_t m_lWidth;
};

class CMedianBaseline : public CSpectrumFilterBase {
public:
    static CPELTPtr<IFilter> Create(double flatness);
    static CPELTPtr<IFilter> Create(double flatness, double start, double end);
    CPELTPtr<IObject> Clone() const override;

protected:
    CMedianBaseline(double flatness, double start, double end, bool range)
        : CSpectrumFilterBase(start, end, range), m_dFlatness(flatness) {}
    CMedianBaseline(const CMedianBaseline&) = default;
    std::unique_ptr<VEXA::QUOR::CBaseFilterParameter> MakeParameter() const override;
    int GetFilterType() const override;

private:
    double m_dFlatness;
};

} // namespace VEXA::PELT
