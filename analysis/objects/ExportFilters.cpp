/*
 * Turns two parallel value arrays into lines of text and writes them to a file, passing the data
 * object on as the result. The spectrum filter only fetches the data object and hands it to a data
 * filter built with the same path and digits, so formatting and write errors are handled in one
 * place. The whole text is built in memory before the file is written.
 */
#include "analysis/objects/ExportFilters.h"

#include "analysis/objects/PELTException.h"
#include "analysis/objects/Spectrum.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>

namespace VEXA::PELT {

CPELTPtr<IFilter> CExportData2DAsASCIIFilter::Create(const std::string& path, int massDigits,
                                                     int intensityDigits) {
    return CPELTPtr<IFilter>(
        static_cast<IFilter*>(new CExportData2DAsASCIIFilter(path, massDigits, intensityDigits)));
}

// Path and digit counts are all the state there is, so building a new filter from them makes a
// full copy.
CPELTPtr<IObject> CExportData2DAsASCIIFilter::Clone() const {
    return CPELTPtr<IObject>(Create(m_sPath, m_lMassDigits, m_lIntensityDigits));
}

// Formatting runs twice: digits 3 and 0 first give the pattern "%.3f %.0f", which then turns
// 500.12345 and 1200.6 into "500.123 1201".
std::string CExportData2DAsASCIIFilter::FormatPoints(const std::vector<double>& x,
                                                     const std::vector<double>& y, int massDigits,
                                                     int intensityDigits) {
    // One format for the whole file: "%.<m>f %.<i>f" and the line end.
    const std::string line = platform::crt::Format("%%.%df %%.%df\r\n", std::max(massDigits, 0),
                                                   std::max(intensityDigits, 0));
    // Surplus values of the longer array are dropped; if either is empty, the text is empty and
    // Filter still writes the file.
    const size_t count = std::min(x.size(), y.size());
    std::string text;
    // The 24 characters per line are only an estimate to save reallocations; longer lines make the
    // string grow.
    text.reserve(count * 24);
    for (size_t i = 0; i < count; ++i)
        text += platform::crt::Format(line, x[i], y[i]);
    return text;
}

CPELTPtr<IObject> CExportData2DAsASCIIFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<IData2D> data(input);
    if (!data || !data->GetXData() || !data->GetYData())
        PELTError<kMissingObject>::Args<0>::Error();
    const std::string text =
        FormatPoints(ReadValues(data->GetXData()), ReadValues(data->GetYData()), m_lMassDigits,
                     m_lIntensityDigits);
    // The line ends are in the text already: written as bytes.
    if (!platform::fs::WriteFile(m_sPath, text))
        PELTError<kWriteFailed>::Args<2>::Error(
            platform::crt::Format("The file could not be written (error %d).",
                                  platform::fs::LastError()),
            m_sPath);
    return input;
}

CPELTPtr<IFilter> CExportSpectrumAsASCIIFilter::Create(const std::string& path, int massDigits,
                                                       int intensityDigits) {
    return CPELTPtr<IFilter>(
        static_cast<IFilter*>(new CExportSpectrumAsASCIIFilter(path, massDigits, intensityDigits)));
}

CPELTPtr<IObject> CExportSpectrumAsASCIIFilter::Clone() const {
    return CPELTPtr<IObject>(Create(m_sPath, m_lMassDigits, m_lIntensityDigits));
}

CPELTPtr<IObject> CExportSpectrumAsASCIIFilter::Filter(const CPELTPtr<IObject>& input) {
    CPELTPtr<ISpectrum> spectrum(input);
    if (!spectrum || !spectrum->GetData())
        PELTError<kMissingObject>::Args<0>::Error();
    CPELTPtr<IFilter> data =
        CExportData2DAsASCIIFilter::Create(m_sPath, m_lMassDigits, m_lIntensityDigits);
    // Missing X or Y values are caught by the data filter's own check.
    return data->Filter(CPELTPtr<IObject>(spectrum->GetData()));
}

} // namespace VEXA::PELT
