#pragma once
// Linear maps between spectrum values and device pixels, one axis at a time, and the
// two-axis map the drawing objects share. A one-axis map sends its source minimum to its
// destination minimum, so a y map is given the bottom pixel as its minimum and the top
// pixel as its maximum. An empty source range (relatively equal bounds) is no error: the
// factor is 0, IsValid is false and every value lands on the destination minimum; the
// inverse then answers the source minimum for every pixel.
//
// Value to pixel rounds the product to single precision first and then to the nearest
// integer, ties to even (50.5 -> 50, 51.5 -> 52 on a 0..100 to 0..100 map), as every
// stored picture and hit test of the program was computed. Products beyond +-2^30 pixels
// (a value far outside a zoomed range) are held at that bound, so a point far off the
// screen stays far off and never wraps round.
//
// ToPoints folds a dense polyline to at most two points per pixel column (the column's
// minimum and maximum, in the order they occurred) plus the last sample, so a spectrum
// costs what its width costs, however many samples it has.

#include <boost/shared_ptr.hpp>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "foundation/KivGeneric/EqualP.h"
#include "platform/gdi/GdiTypes.h"

namespace VEXA::PEAKORA {

using POINT = platform::gdi::CPoint;

// The relative tolerance under which two source bounds count as one value.
inline constexpr double kTransformTolerance = 2.220446049250313e-16;

namespace transform_detail {
// The pixel offset of a product of value and factor: single precision, then the nearest
// integer with ties to even; held within +-2^30 (a NaN goes to the lower bound).
inline int RoundPixel(double product) {
    constexpr float kLimit = 1073741824.0f;
    float p = static_cast<float>(product);
    if (!(p >= -kLimit))
        p = -kLimit;
    else if (p > kLimit)
        p = kLimit;
#if defined(__SSE__)
    // The conversion instruction rounds in the current mode, nearest with ties to even.
    return _mm_cvtss_si32(_mm_set_ss(p));
#else
    return static_cast<int>(std::lrint(p));
#endif
}
} // namespace transform_detail

// The state of a map from a source range onto a destination range.
template <class S, class D> class CTransformBase {
public:
    using SourceType = S;
    using DestinationType = D;

    CTransformBase() = default;
    CTransformBase(const CTransformBase&) = default;
    virtual ~CTransformBase() = default;
    virtual CTransformBase& operator=(const CTransformBase& other) {
        m_sourceMin = other.m_sourceMin;
        m_sourceMax = other.m_sourceMax;
        m_destMin = other.m_destMin;
        m_destMax = other.m_destMax;
        m_factor = other.m_factor;
        return *this;
    }

    void SetSourceRange(S minimum, S maximum) {
        m_sourceMin = minimum;
        m_sourceMax = maximum;
        CalcFactor();
    }
    void SetDestinationRange(D minimum, D maximum) {
        m_destMin = minimum;
        m_destMax = maximum;
        CalcFactor();
    }
    void GetSourceRange(S& minimum, S& maximum) const {
        minimum = m_sourceMin;
        maximum = m_sourceMax;
    }
    void GetDestinationRange(D& minimum, D& maximum) const {
        minimum = m_destMin;
        maximum = m_destMax;
    }
    bool IsValid() const {
        if constexpr (std::is_floating_point_v<S>)
            return !VEXA::KIV::GENERIC::equalp(m_sourceMin, m_sourceMax, kTransformTolerance);
        else
            return m_sourceMin != m_sourceMax;
    }
    double GetFactor() const { return m_factor; }

protected:
    void CalcFactor() {
        if (!IsValid())
            m_factor = 0.0;
        else
            m_factor = static_cast<double>(m_destMax - m_destMin) /
                       static_cast<double>(m_sourceMax - m_sourceMin);
    }

    S m_sourceMin = S(0);
    S m_sourceMax = S(100);
    D m_destMin = D(0);
    D m_destMax = D(100);
    double m_factor = 1.0;
};

// The linear map itself, a plain value type.
template <class S, class D> class CTransformLinear : public CTransformBase<S, D> {
    using Base = CTransformBase<S, D>;

public:
    CTransformLinear() = default;
    CTransformLinear(const CTransformLinear&) = default;
    CTransformLinear& operator=(const CTransformLinear& other) {
        Base::operator=(other);
        return *this;
    }
    CTransformLinear& operator=(const Base& other) override {
        Base::operator=(other);
        return *this;
    }

    // Value to pixel (double to int), or the reverse map pixel to value (int to double).
    D operator()(S value) const {
        if constexpr (std::is_integral_v<D>)
            return this->m_destMin +
                   transform_detail::RoundPixel((value - this->m_sourceMin) * this->m_factor);
        else
            return static_cast<D>((value - this->m_sourceMin) * this->m_factor + this->m_destMin);
    }
    // Pixel back to value (the source minimum for every pixel of an empty range).
    S invers(D pixel) const {
        if (this->m_factor == 0.0)
            return this->m_sourceMin;
        if constexpr (std::is_integral_v<D>)
            return static_cast<S>((pixel - this->m_destMin) / this->m_factor + this->m_sourceMin);
        else
            return static_cast<S>(
                std::lround((pixel - this->m_destMin) / this->m_factor + this->m_sourceMin));
    }
    // The pixel distance of a and b: pixel of a minus pixel of b.
    D delta(S a, S b) const { return (*this)(a) - (*this)(b); }
    S invers_delta(D a, D b) const { return invers(a) - invers(b); }
};

// The one-axis interface the data windows and drawing objects pass around.
template <class S, class D> class ITransform {
public:
    virtual ~ITransform() = default;
    virtual ITransform* Clone() const = 0;
    virtual void GetSourceRange(S& minimum, S& maximum) const = 0;
    virtual void GetDestinationRange(D& minimum, D& maximum) const = 0;
    virtual bool IsValid() const = 0;
    virtual void SetSourceRange(S minimum, S maximum) = 0;
    virtual void SetDestinationRange(D minimum, D maximum) = 0;
    virtual D operator()(S value) const = 0;
    virtual S invers(D pixel) const = 0;
    virtual D delta(S a, S b) const = 0;
    virtual S invers_delta(D a, D b) const = 0;
};

// ITransform over a held linear map.
template <class T>
class CTransformImpl : public ITransform<typename T::SourceType, typename T::DestinationType> {
public:
    using S = typename T::SourceType;
    using D = typename T::DestinationType;

    CTransformImpl() = default;
    explicit CTransformImpl(const T& transform) : m_transform(transform) {}
    operator T() const { return m_transform; }

    CTransformImpl* Clone() const override { return new CTransformImpl(m_transform); }
    void GetSourceRange(S& minimum, S& maximum) const override {
        m_transform.GetSourceRange(minimum, maximum);
    }
    void GetDestinationRange(D& minimum, D& maximum) const override {
        m_transform.GetDestinationRange(minimum, maximum);
    }
    bool IsValid() const override { return m_transform.IsValid(); }
    void SetSourceRange(S minimum, S maximum) override {
        m_transform.SetSourceRange(minimum, maximum);
    }
    void SetDestinationRange(D minimum, D maximum) override {
        m_transform.SetDestinationRange(minimum, maximum);
    }
    D operator()(S value) const override { return m_transform(value); }
    S invers(D pixel) const override { return m_transform.invers(pixel); }
    D delta(S a, S b) const override { return m_transform.delta(a, b); }
    S invers_delta(D a, D b) const override { return m_transform.invers_delta(a, b); }

    // The held map, for loops that call it per sample without a virtual call.
    const T& Linear() const { return m_transform; }

private:
    T m_transform;
};

// The two-axis interface: an x and a y map and the folding of polylines into points.
template <class SX, class DX, class SY, class DY> class ITransformXY {
public:
    virtual ~ITransformXY() = default;
    virtual ITransformXY* Clone() const = 0;
    virtual void Copy(const ITransformXY* other) = 0;
    virtual const ITransform<SX, DX>* GetTransformX() const = 0;
    virtual void SetTransformX(const ITransform<SX, DX>* transform) = 0;
    virtual const ITransform<SY, DY>* GetTransformY() const = 0;
    virtual void SetTransformY(const ITransform<SY, DY>* transform) = 0;
    virtual ITransform<SX, DX>* CloneTransformX() const = 0;
    virtual ITransform<SY, DY>* CloneTransformY() const = 0;
    // Folds count samples (count >= 1) into points; xs and ys move past the samples
    // read. The result is the number of points, points is cut to it.
    virtual uint32_t ToPoints(const SX*& xs, const SY*& ys, int count,
                              std::vector<POINT>& points) const = 0;
};

using ITransformDI = ITransform<double, int>;
using ITransformXYDI = ITransformXY<double, int, double, int>;
using ITransformPtr = boost::shared_ptr<ITransformDI>;
using ITransformXYPtr = boost::shared_ptr<ITransformXYDI>;
using CTransformLinearDI = CTransformLinear<double, int>;
using CTransformImplDI = CTransformImpl<CTransformLinearDI>;

class CTransformXY : public ITransformXYDI {
public:
    CTransformXY() = default;
    CTransformXY(const CTransformLinearDI& x, const CTransformLinearDI& y) : m_x(x), m_y(y) {}

    CTransformXY* Clone() const override { return new CTransformXY(m_x, m_y); }
    void Copy(const ITransformXYDI* other) override;
    const ITransformDI* GetTransformX() const override { return &m_x; }
    void SetTransformX(const ITransformDI* transform) override { Assign(m_x, transform); }
    const ITransformDI* GetTransformY() const override { return &m_y; }
    void SetTransformY(const ITransformDI* transform) override { Assign(m_y, transform); }
    ITransformDI* CloneTransformX() const override { return m_x.Clone(); }
    ITransformDI* CloneTransformY() const override { return m_y.Clone(); }
    uint32_t ToPoints(const double*& xs, const double*& ys, int count,
                      std::vector<POINT>& points) const override;

private:
    static void Assign(CTransformImplDI& target, const ITransformDI* source);
    CTransformImplDI m_x;
    CTransformImplDI m_y;
};

template <class S, class D> class CTransformFactory;

template <> class CTransformFactory<double, int> {
public:
    // A two-axis map from copies of two linear maps; empty when either is null or of
    // another kind (callers test the pointer).
    static ITransformXYPtr CreateTransformXY(const ITransformDI* x, const ITransformDI* y);
};

} // namespace VEXA::PEAKORA
