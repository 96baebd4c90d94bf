#pragma once
// The plain loop a spectrum view's repaint is measured against: each spectrum's x extent
// found by a scan, then every point folded into the lowest and highest value of its pixel
// column, as the drawing's decimation does.

#include <algorithm>
#include <cfloat>
#include <vector>

namespace suite::bench {

class CScanFoldReference {
public:
    struct Spectrum {
        const std::vector<double>* xs;
        const std::vector<double>* ys;
    };

    explicit CScanFoldReference(int columns)
        : m_Low(static_cast<size_t>(std::max(columns, 1))), m_High(m_Low.size()) {}

    void Add(const std::vector<double>& xs, const std::vector<double>& ys) {
        m_Spectra.push_back({&xs, &ys});
    }

    // One pass over every spectrum; answers a value that depends on all of them.
    double Run() {
        const int width = static_cast<int>(m_Low.size());
        double sink = 0.0;
        for (const Spectrum& s : m_Spectra) {
            const std::vector<double>& xs = *s.xs;
            const std::vector<double>& ys = *s.ys;
            double xmin = DBL_MAX, xmax = -DBL_MAX;
            for (double x : xs) {
                xmin = std::min(xmin, x);
                xmax = std::max(xmax, x);
            }
            std::fill(m_Low.begin(), m_Low.end(), DBL_MAX);
            std::fill(m_High.begin(), m_High.end(), -DBL_MAX);
            const double f = width / (xmax - xmin);
            for (size_t i = 0; i < xs.size(); ++i) {
                const size_t c = static_cast<size_t>(
                    std::clamp(static_cast<int>((xs[i] - xmin) * f), 0, width - 1));
                m_Low[c] = std::min(m_Low[c], ys[i]);
                m_High[c] = std::max(m_High[c], ys[i]);
            }
            sink += m_Low[0] + m_High[static_cast<size_t>(width - 1)];
        }
        return sink;
    }

private:
    std::vector<Spectrum> m_Spectra;
    std::vector<double> m_Low, m_High;
};

} // namespace suite::bench
