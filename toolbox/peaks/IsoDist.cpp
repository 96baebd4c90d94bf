/*
 * Computes isotope peaks in two ways and leaves them as parallel lists of positions and relative
 * intensities. The Fourier way first derives the molecule's average, variance and mass window,
 * fills half a spectrum from the elements, transforms it back with a real FFT, scales the result
 * to a largest value of 1 and keeps what exceeds the threshold. The fine-structure variant adds a
 * smoothing window and lets a peak finder read the peaks off the grid. The polynomial way
 * evaluates a fixed table in the mass and needs no formula. Getters read the last computed lists,
 * so a calculation has to come first.
 */
#include "toolbox/peaks/IsoDist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FFT.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

namespace VEXA::QUOR {

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
constexpr double kPi = 3.1415926535897932384626433832795;
constexpr double kHalfPi = 1.5707963267948966192313216916398;

// One element's share of the characteristic function at one frequency: the magnitude
// and phase of the sum of abundance x e^(i angle) over its isotopes, raised to the count.
inline void ElementFactor(double S, double T, double count, double& magnitude, double& phase) {
    // Raising a complex number to a power raises its magnitude to the power and multiplies its
    // angle. The arctangent covers only the right half plane, so a negative S adds half a turn.
    // For T below 0 as well this lands one full turn above the usual angle, which drops out for a
    // whole count.
    magnitude *= std::pow(std::sqrt(S * S + T * T), count);
    if (S > 0.0)
        phase += count * std::atan(T / S);
    else if (S < 0.0)
        phase += count * (std::atan(T / S) + kPi);
    else
        phase += T > 0.0 ? count * kHalfPi : -count * kHalfPi;
}

// Normalises by the largest value (strictly greater wins, starting from 0).
double LargestValue(const std::vector<double>& values) {
    // A list without a positive value yields 0, and the callers divide by this result.
    double largest = 0.0;
    for (double v : values)
        if (v > largest)
            largest = v;
    return largest;
}

} // namespace

CIsoDist::CIsoDist(CMolForm& formula, int charge) : m_MolForm(formula), m_nCharge(charge) {}

void CIsoDist::computeMolecule() {
    // Runs before a grid is built: the rounded nominal mass sets the shift, the variance the
    // window length, and the averages place the peaks on the mass axis.
    m_ave_mw = m_MolForm.CalcAveMolecularWeight();
    m_int_mw_d = m_MolForm.CalcIntMolecularWeight();
    m_int_mw_i = static_cast<int>(m_int_mw_d + 0.5);
    m_mol_var = m_MolForm.CalcVarianceAve();
    m_int_mol_var = m_MolForm.CalcVarianceInt();
    m_mass_range = calcMassRange(m_mol_var);
}

double CIsoDist::toMz(double mass) const {
    // Charge 0 means a neutral molecule and returns the mass itself. A positive charge takes
    // electrons away, a negative one adds them: mass 1000 gives 499.99945 at charge 2 and
    // 1000.00055 at charge -1.
    if (m_nCharge == 0)
        return mass;
    return (mass - m_nCharge * ELECTRON_MASS) / std::abs(m_nCharge);
}

int CIsoDist::calcMassRange(double variance) {
    // The window spans about 14 standard deviations, and the 1 under the root keeps it from
    // vanishing for a single isotope. Variance 0 gives 14 and so 16; variance 8 gives 42 and so
    // 64. Above 1024 the answer is capped at 2048 without the loop.
    const int r = static_cast<int>(14.0 * std::sqrt(variance + 1.0) + 0.5);
    if (r > 1024)
        return 2048;
    int range = 1;
    while (range < r)
        range *= 2;
    return range;
}

// The inverse transform reads only the frequencies 0 .. n/2 (the others are the
// conjugates of these), so only those are computed.
void CIsoDist::genMuDomainIntResolution(std::vector<double>& re, std::vector<double>& im, int n,
                                        int shift) {
    m_MolForm.CalcWrapMasses(-1, n);
    const std::vector<CMolFormItem>& items = m_MolForm.GetMolFormItemsRef();
    const size_t used = std::min(re.size(), static_cast<size_t>(n / 2 + 1));
    for (size_t i = 0; i < used; ++i) {
        // x counts cycles per nucleon, so a nucleon number k turns the phase by k times x full
        // turns.
        const double x = static_cast<double>(i) / n;
        double magnitude = 1.0;
        double phase = 0.0;
        for (const CMolFormItem& item : items) {
            const CAtoms* atom = item.Get_AtomConst();
            double S = 0.0, T = 0.0;
            for (int k = 0; k < atom->NumberOfIsotopes(); ++k) {
                const double angle = kTwoPi * atom->IntMasses(k) * x;
                S += atom->Abundances(k) * std::cos(angle);
                T += atom->Abundances(k) * std::sin(angle);
            }
            ElementFactor(S, T, item.Get_NumberOfAtoms(), magnitude, phase);
        }
        // Adding psi to the phase moves the distribution along the grid. With the negated nominal
        // mass as shift, the rounded average nucleon number lands at index 0, and the few nucleons
        // around it fit a short window.
        const double psi = shift * x * kTwoPi;
        const double c = magnitude * std::cos(phase), s = magnitude * std::sin(phase);
        // These are the cosine and the negated sine of phase + psi, written out with the addition
        // theorems. The negated sine gives the conjugate that an inverse transform with a positive
        // exponent expects.
        re[i] = c * std::cos(psi) - s * std::sin(psi);
        im[i] = -(s * std::cos(psi) + c * std::sin(psi));
    }
}

void CIsoDist::genMuDomainFullDist(std::vector<double>& re, std::vector<double>& im, int n, int) {
    m_MolForm.CalcWrapMasses(-1, n);
    const std::vector<CMolFormItem>& items = m_MolForm.GetMolFormItemsRef();
    const size_t points = re.size();
    const size_t used = std::min(points, points / 2 + 1);
    // n is the window in mass units while the vectors are much longer, so i runs to frequencies
    // far above one cycle per mass unit. That is what makes the transformed grid finer than a
    // nominal mass: its step is n / points.
    const double step = kTwoPi / n;
    for (size_t i = 0; i < used; ++i) {
        const double frequency = static_cast<double>(i) * step;
        double magnitude = 1.0;
        double phase = 0.0;
        for (const CMolFormItem& item : items) {
            const CAtoms* atom = item.Get_AtomConst();
            double S = 0.0, T = 0.0;
            for (int k = 0; k < atom->NumberOfIsotopes(); ++k) {
                const double angle = atom->WrapMasses(k) * frequency;
                S += atom->Abundances(k) * std::cos(angle);
                T += atom->Abundances(k) * std::sin(angle);
            }
            ElementFactor(S, T, item.Get_NumberOfAtoms(), magnitude, phase);
        }
        re[i] = magnitude * std::cos(phase);
        im[i] = -magnitude * std::sin(phase);
    }
}

CQUORError::ERRORCODES CIsoDist::apodize(std::vector<double>& re, std::vector<double>& im,
                                         int massRange, double mass, double resolution,
                                         unsigned int type) {
    const double N = static_cast<double>(re.size());
    double width;
    if (resolution != 0.0) {
        if (resolution < 10.0)
            resolution = 10.0;
        // The wanted peak width counted in grid points. It is kept at 2 points or more, since a
        // narrower peak could not be told from a single sample.
        width = N * (mass / resolution) / massRange;
        if (static_cast<long long>(width) < 2)
            width = 2.0;
    } else {
        // Without a resolution, the width becomes 2 points or a touch more: N = 1024, mass 100.3
        // and range 16 give m = 3209 and a width of 2.0004.
        const double m = std::floor(N * mass / (2.0 * massRange));
        width = N * (mass / m) / massRange;
    }
    const size_t count = std::min(re.size(), im.size());
    // As the transforms, the window is needed only where the spectrum is read.
    const size_t used = std::min(count, re.size() / 2 + 1);
    // The Gaussian falls to 1/e at index h. At the narrowest width of 2, h is N/4, so the last
    // frequency read, N/2, is still weighted with exp(-4), about 0.018; wider peaks damp it more
    // strongly.
    const double h = N / (2.0 * width);
    for (size_t i = 0; i < used; ++i) {
        const double di = static_cast<double>(i);
        double w;
        switch (type) {
        case 0: {
            const double q = di * di / (h * h);
            // exp(-225) is about 2e-98, so beyond that the weight is plainly set to zero.
            w = q <= 225.0 ? std::exp(-q) : 0.0;
            break;
        }
        case 1: {
            const double q = di * 3.0 * width / N;
            w = q <= 225.0 ? std::exp(-q) : 0.0;
            break;
        }
        case 2:
            // The two cosine windows ignore the width: they fall from 1 at frequency 0 to 0 at
            // N/2.
            w = std::cos(kPi * di / N);
            break;
        case 3: {
            const double c = std::cos(kPi * di / N);
            w = c * c;
            break;
        }
        default:
            // The type is the same on each pass, so an unknown one leaves here at index 0 with the
            // spectrum untouched.
            return CQUORError::OK;
        }
        re[i] *= w;
        im[i] *= w;
    }
    return CQUORError::OK;
}

CQUORError::ERRORCODES CIsoDist::CalcPeaks(double threshold) {
    // The lists are cleared after the transform has succeeded, so an early return leaves the
    // previous peaks in place although the threshold and molecule values are already new.
    threshold = std::max(threshold, LOWEST_THRESHOLD);
    m_dThreshold = threshold;
    computeMolecule();
    const int N = static_cast<int>(m_mass_range);
    m_points = static_cast<unsigned int>(N);

    std::vector<double> re(N, 0.0), im(N, 0.0), output(N, 0.0), normalised(N, 0.0);
    genMuDomainIntResolution(re, im, N, -m_int_mw_i);

    CFFT fft(CFFT::FFTW);
    int error = CQUORError::OK;
    fft.RealBackward(N, &re, &im, &output, error);
    if (error != CQUORError::OK)
        return error;

    const double largest = LargestValue(output);
    for (int k = 0; k < N; ++k)
        normalised[k] = output[k] / largest;

    m_Masses.clear();
    m_Intens.clear();
    m_nPeaks = 0;
    // Nominal offsets are stretched by the ratio of the exact to the nominal standard deviation,
    // so the placed peaks spread as the exact masses do. A molecule without nominal variance keeps
    // ratio 1.
    const double ratio =
        m_int_mol_var != 0.0 ? std::sqrt(m_mol_var) / std::sqrt(m_int_mol_var) : 1.0;
    for (int i = 0; i < N; ++i) {
        // The transform wraps negative offsets to the upper end of the grid. Starting just past
        // the middle visits the offsets in ascending order: for N = 16, k runs 9 to 15 and then 0
        // to 8, which v turns into -7 to 8.
        const int k = (N / 2 + i + 1) % N;
        if (!(normalised[k] > threshold))
            continue;
        const int v = k <= N / 2 ? k : k - N;
        // The nominal average, at v = m_int_mw_d - m_int_mw_i, falls exactly on the average mass;
        // other offsets are measured from there.
        const double mass = v * ratio + (m_int_mw_i - m_int_mw_d) * ratio + m_ave_mw;
        m_Masses.push_back(toMz(mass));
        m_Intens.push_back(normalised[k]);
        ++m_nPeaks;
    }
    return CQUORError::OK;
}

CQUORError::ERRORCODES CIsoDist::CalcPeaksHighResolution(double threshold, double resolution) {
    threshold = std::max(threshold, LOWEST_THRESHOLD);
    if (resolution < 10.0)
        return CalcPeaks(threshold);
    m_dThreshold = threshold;
    computeMolecule();

    // frexp gives the power of two above g, and perMass is twice that, so between two and four
    // times g. Resolution 1000 gives g = 2000, exponent 11 and 4096 points per mass unit.
    const double g = std::min(2.0 * resolution, 100000.0);
    int exponent = 0;
    std::frexp(g, &exponent);
    unsigned int perMass = 1u << (exponent + 1);
    m_points = perMass * static_cast<unsigned int>(m_mass_range);
    constexpr unsigned int kMaxPoints = 4194304u;
    if (m_points > kMaxPoints) {
        // Points and perMass shrink by the same factor, so their quotient stays the mass range.
        // With 262144 points per unit and range 64 there are 2^24 points, the factor is 4, and
        // 65536 points per unit remain.
        perMass = perMass / (m_points >> 22);
        m_points = kMaxPoints;
    }

    const size_t N = m_points;
    std::vector<double> re(N, 0.0), im(N, 0.0), output(N, 0.0), spectrum(N, 0.0);
    const int window = static_cast<int>(m_mass_range + 0.5);
    genMuDomainFullDist(re, im, window, -m_int_mw_i);
    // The average mass cancels in mass / resolution, leaving a peak width of 1 / (0.66 g) mass
    // units whatever the molecule. With 4096 points per unit and g = 2000 that is about 3.1 grid
    // points.
    apodize(re, im, window, m_ave_mw, m_ave_mw * g * 0.66, 0);

    CFFT fft(CFFT::FFTW);
    int error = CQUORError::OK;
    fft.RealBackward(static_cast<int>(N), &re, &im, &output, error);
    if (error != CQUORError::OK)
        return error;

    // Swapping the halves puts offset 0 (the average mass) in the middle; the spectrum
    // then runs from high to low mass.
    const double largest = LargestValue(output);
    const size_t half = N / 2;
    for (size_t j = 0; j < half; ++j) {
        spectrum[j + half] = output[j] / largest;
        spectrum[j] = output[j + half] / largest;
    }

    // A linear calibration of slope 1 makes a found peak's mass its grid position.
    CLinearCalibrationConstants constants;
    constants.c0 = 0.0;
    constants.c1 = 1.0;
    constants.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(constants);

    CSumPeakFinderParameter parameter;
    parameter.Set_Calibrator(calibrator);
    // The finder works with a noise of a tenth of the threshold; the cut at the threshold itself
    // is made in the last loop.
    parameter.Set_Noise(threshold * 0.1);
    parameter.Set_PeakWidth(3.0);
    parameter.Set_AreaStrategy(static_cast<CArea::ENUM_STRATEGY>(2)); // no areas
    parameter.Set_ThreshSN(1.0);

    CFinderBase finder(CFinderBase::SUM_FINDER);
    finder.SetParameter(parameter, error);
    if (error != CQUORError::OK)
        return error;
    finder.Detect(nullptr, &spectrum, error);
    if (error != CQUORError::OK)
        return error;
    CSumPeakFinderResult result;
    finder.GetResult(result, error);
    if (error != CQUORError::OK)
        return error;

    for (double& position : result.Mass) {
        // Turns a grid position back into a mass. With 4096 points per unit and range 32, the
        // middle position 65536 gives 16 - 16 and thus the average mass; a higher position gives a
        // lower mass.
        const double mass = m_ave_mw - position / perMass + 0.5 * m_mass_range;
        position = toMz(mass);
    }
    // The grid ran downwards in mass, while GetMassRange takes the last entry minus the first and
    // so needs ascending order.
    result.Sort(CBaseFinderParameter::MASS_ASC);

    m_Masses.clear();
    m_Intens.clear();
    m_nPeaks = 0;
    const size_t rows = std::min(result.Mass.size(), result.Intensity.size());
    for (size_t i = 0; i < rows; ++i) {
        if (!(result.Intensity[i] > threshold))
            continue;
        m_Masses.push_back(result.Mass[i]);
        m_Intens.push_back(result.Intensity[i]);
        ++m_nPeaks;
    }
    return CQUORError::OK;
}

void CIsoDist::GetMasses(std::vector<double>& masses) const {
    masses.resize(m_Masses.size());
    std::copy(m_Masses.begin(), m_Masses.end(), masses.begin());
}

void CIsoDist::GetIntens(std::vector<double>& intensities) const {
    intensities.resize(m_Masses.size());
    std::copy(m_Intens.begin(), m_Intens.begin() + std::min(m_Intens.size(), m_Masses.size()),
              intensities.begin());
}

int CIsoDist::GetiMostIntens() const {
    // Index 0 is also the answer for an empty list, so check that there are peaks before using it
    // as an index.
    int best = 0;
    for (size_t i = 1; i < m_Intens.size(); ++i)
        if (m_Intens[i] > m_Intens[best])
            best = static_cast<int>(i);
    return best;
}

double CIsoDist::GetMassRange() const {
    if (m_Masses.empty())
        return 0.0;
    return m_Masses.back() - m_Masses.front();
}

// ---- polynomial model ----

CIsoDistPolynomial::CIsoDistPolynomial()
    // Beyond the stated table (0, 1.000273, 2.000546, ...: whole daltons plus a trifle): the
    // lines of a peptide stand where the abundance-weighted masses of each nucleon count
    // put them, 1.00286 Da apart at first and a little less further out (13C against 15N,
    // 18O and 34S), the mean over averagine molecules of 500 to 4000 Da. The old spacing
    // pulled every fitted monoisotopic mass up, by up to a ppm and more with the mass.
    : m_Offsets{0.0, 1.002862, 2.005206, 3.007370, 4.009455, 5.011515, 6.013575},
      m_Masses(PEAKS, 0.0), m_Intens(PEAKS, 0.0),
      m_Coefficients{
          {0.314195, 0.337204, 0.208364, 0.0939907, 0.0343078, 0.0101069, 0.00183285},
          {-0.370409, -0.0610601, 0.156175, 0.145823, 0.0819915, 0.0354489, 0.0120307},
          {0.216913, -0.164455, -0.133503, -0.00416668, 0.0352568, 0.0304018, 0.0195524},
          {-0.0827579, 0.168811, -0.0294376, -0.0436301, -0.0173151, -0.000564858, 0.004894},
          {0.0206948, -0.0701839, 0.0484747, 0.011686, -0.00181677, -0.00376739, -0.00508747}},
      m_MinMasses{0.0, 0.0, 100.0, 400.0, 700.0, 1100.0, 1200.0} {}

CIsoDistPolynomial::~CIsoDistPolynomial() = default;

void CIsoDistPolynomial::CalcPeaks(double mz, int charge, double threshold) {
    // Without a charge there is no m/z to place the peaks at.
    if (charge == 0) {
        m_nPeaks = 0;
        return;
    }
    const double M = charge * mz;
    // The fit variable is 0 at mass 2000 and 1 at mass 4000. There is no electron or proton
    // correction: the mass is simply charge times m/z.
    const double x = (M - m_dCentreMass) * m_dScale;
    double largest = 0.0;
    for (int k = 0; k < PEAKS; ++k) {
        // Horner's scheme from the fourth power down. At mass 2000, x is 0 and the first table row
        // remains: 0.3142, 0.3372 and 0.2084, which become 0.932, 1 and 0.618 after scaling.
        double value = m_Coefficients[4][k];
        for (int r = 3; r >= 0; --r)
            value = value * x + m_Coefficients[r][k];
        // Below its minimum mass a peak is zeroed. At mass 300 the fourth peak (minimum 400) is 0,
        // so for a threshold of 0 or more at most three peaks are counted.
        m_Intens[k] = M < m_MinMasses[k] ? 0.0 : value;
        if (m_Intens[k] > largest)
            largest = m_Intens[k];
    }
    for (int k = 0; k < PEAKS; ++k)
        m_Intens[k] /= largest;

    m_nPeaks = 0;
    for (int k = 0; k < PEAKS; ++k) {
        // A negative comparison also stops at NaN (no peak above 0).
        if (!(m_Intens[k] > threshold))
            break;
        // The scaling already bounds the values at 1; the lower bound matters for a negative
        // threshold, which lets slightly negative polynomial values through.
        m_Intens[k] = std::clamp(m_Intens[k], 0.0, 1.0);
        // The spacing shrinks with the charge: the second peak of a doubly charged ion stands
        // 0.501431 above the first.
        m_Masses[k] = mz + m_Offsets[k] / charge;
        ++m_nPeaks;
    }
}

void CIsoDistPolynomial::GetMasses(std::vector<double>& masses) const {
    // The vectors keep their seven entries between runs, and those from m_nPeaks on do not belong
    // to the current result.
    masses.assign(m_Masses.begin(), m_Masses.begin() + m_nPeaks);
}

void CIsoDistPolynomial::GetIntens(std::vector<double>& intensities) const {
    intensities.assign(m_Intens.begin(), m_Intens.begin() + m_nPeaks);
}

int CIsoDistPolynomial::GetiMostIntens() const {
    int best = 0;
    for (int i = 1; i < m_nPeaks; ++i)
        if (m_Intens[i] > m_Intens[best])
            best = i;
    return best;
}

double CIsoDistPolynomial::GetMassRange() const {
    if (m_nPeaks == 0)
        return 0.0;
    return m_Masses[m_nPeaks - 1] - m_Masses[0];
}

} // namespace VEXA::QUOR
