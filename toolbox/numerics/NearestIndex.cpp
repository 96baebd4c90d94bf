/*
 * Handles the values at or outside the ends of an ascending series first, so that the bisection
 * runs with a sample on either side.
 */
#include "toolbox/numerics/NearestIndex.h"

#include <algorithm>

namespace VEXA::QUOR {

double NearestIndex(const std::vector<double>& x, double value, int& index, NearestTie tie,
                    double nearFirst) {
    index = 0;
    if (x.empty())
        return 0.0;
    if (!(value > x.front())) {
        const double distance = x.front() - value;
        return distance >= nearFirst ? distance : 0.0;
    }
    if (value > x.back()) {
        index = static_cast<int>(x.size()) - 1;
        return value - x.back();
    }
    // The first sample not below the value and the one before it enclose the value.
    const size_t above =
        static_cast<size_t>(std::lower_bound(x.begin(), x.end(), value) - x.begin());
    // The value exceeds the first sample, so above is at least 1; for 1.5 between 1 and 2 both
    // distances are 0.5 and tie decides.
    const double up = x[above] - value, down = value - x[above - 1];
    const bool higher = tie == NearestTie::Higher ? !(down < up) : up < down;
    index = static_cast<int>(higher ? above : above - 1);
    return 0.0;
}

} // namespace VEXA::QUOR
