#pragma once
// ASCII export of spectra: every point of a data object as one line "mass intensity",
// in fixed-point notation with the given numbers of digits after the decimal point
// ("." whatever the locale, no point at 0 digits), lines ended by CR LF, no header.

#include "analysis/objects/Capabilities.h"

#include <string>
#include <vector>

namespace VEXA::PELT {

class IData2D;

// The digits the program's export options start with.
inline constexpr int kDefaultMassDigits = 3;
inline constexpr int kDefaultIntensityDigits = 0;

// Writes a 2-D data object; answers it.
class CExportData2DAsASCIIFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter> Create(const std::string& path, int massDigits = kDefaultMassDigits,
                                    int intensityDigits = kDefaultIntensityDigits);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // An object that is not a data object, or one without X or Y, throws 0xC8300005. The
    // window of the data is not applied: all min(|X|, |Y|) points are written, an
    // existing file is overwritten. A file that cannot be written throws 0xC830000B
    // with the reason and the path. Negative digit counts count as 0.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

    // The text of the points (what the file receives).
    static std::string FormatPoints(const std::vector<double>& x, const std::vector<double>& y,
                                    int massDigits, int intensityDigits);

protected:
    CExportData2DAsASCIIFilter(const std::string& path, int massDigits, int intensityDigits)
        : m_sPath(path), m_lMassDigits(massDigits), m_lIntensityDigits(intensityDigits) {}

private:
    std::string m_sPath;
    int32_t m_lMassDigits;
    int32_t m_lIntensityDigits;
};

// Writes a spectrum's data object; answers what the data filter answers (the data).
class CExportSpectrumAsASCIIFilter : public CPELT, public IFilter {
public:
    static CPELTPtr<IFilter> Create(const std::string& path, int massDigits = kDefaultMassDigits,
                                    int intensityDigits = kDefaultIntensityDigits);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT
    // Not a spectrum, or one without data: 0xC8300005.
    CPELTPtr<IObject> Filter(const CPELTPtr<IObject>& input) override;

protected:
    CExportSpectrumAsASCIIFilter(const std::string& path, int massDigits, int intensityDigits)
        : m_sPath(path), m_lMassDigits(massDigits), m_lIntensityDigits(intensityDigits) {}

private:
    std::string m_sPath;
    int32_t m_lMassDigits;
    int32_t m_lIntensityDigits;
};

} // namespace VEXA::PELT
