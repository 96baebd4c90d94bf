#include "toolbox/annotation/QuilChargeGuess.h"

namespace VEXA::QUOR::QuilChargeGuess {

double MeanOfDataPoints(const double* data, int n, int centre, int halfWidth) {
    const int lo = std::max(centre - halfWidth, 0);
    const int hi = std::min(centre + halfWidth, n - 1);
    if (data == nullptr || hi < lo)
        return 0.0;
    double sum = 0.0;
    for (int i = lo; i <= hi; ++i)
        sum += data[i];
    return sum / (hi - lo + 1);
}

unsigned SpacingCharge(double massDiff, unsigned zMax) {
    for (unsigned z = 2; z <= zMax; ++z) {
        const double zz = z;
        if (std::sqrt(1.0 / (zz * (zz + 1.0))) < massDiff && massDiff < std::sqrt(1.0 / (zz * (zz - 1.0))))
            return z;
    }
    return 0;
}

bool KeepSpacingCharge(const SSpacingEvidence& e) {
    if (!(e.limit > e.z || e.z == e.guess))
        return false;
    const double a = std::fabs(std::log(std::fabs(e.exp2 / e.th1)));
    const double b = std::fabs(std::log(std::fabs(e.exp1 / e.thZ)));
    const double z = e.z;
    const double massErr = std::fabs(e.massDiff - 1.0 / z);
    if (a >= b && e.exp2 != 0.0 && e.exp1 != 0.0)
        return true;
    if (massErr > 0.1 / z)
        return false;
    if (0.6 * b > a && e.first == e.first0)
        return false;
    if (0.5 * b <= a)
        return true;
    if (massErr <= 0.05 / z)
        return true;
    if (0.5 * e.first0 >= e.first)
        return true;
    return !(0.5 * e.second0 < e.second);
}

} // namespace VEXA::QUOR::QuilChargeGuess
