#pragma once
// A point of the toolbox: an abscissa and an ordinate. The point-vector forms of the
// regressions read their data through it.

namespace VEXA::QUOR {

class rPoint {
public:
    rPoint() = default;
    rPoint(double x, double y) : m_x(x), m_y(y) {}

    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    void SetX(double x) { m_x = x; }
    void SetY(double y) { m_y = y; }

    bool operator==(const rPoint&) const = default;

private:
    double m_x = 0.0;
    double m_y = 0.0;
};

} // namespace VEXA::QUOR
