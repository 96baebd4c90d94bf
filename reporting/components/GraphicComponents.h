#pragma once
// The picture components: the main program's display view ("View"), its spectra
// ("Spectrum") and the spectrum legend ("Legend"). None draws: each turns its settings
// into a graphic request, the application object sends it to the report-data server and
// the answered enhanced metafile becomes the picture. The view and the spectrum offer
// their settings (IProperties); the legend has none.

#include "reporting/components/Property.h"

#include "interfaces/ReportInterface.h"

namespace VEXA::PKREPORT {

using platform::com::ComObject;
using platform::picture::IPicture;

// IProperties over the component's own list.
template <class... More>
class CPropertiesComponent
    : public ComObject<plugface::IGraphicComponent, plugface::IProperties, More...> {
public:
    HRESULT PPGetNumProperties(int32_t* count) override { return PropertiesCount(m_props, count); }
    HRESULT PPGetProperty(int32_t position, int32_t* id, tagRCIPROPTYPE* type, BSTR* name,
                          VARIANT* value) override {
        return PropertiesGet(m_props, position, id, type, name, value);
    }
    HRESULT PPSetProperty(int32_t id, VARIANT value) override {
        return PropertiesSet(m_props, id, value);
    }

protected:
    CProperties m_props;
};

class CDisplayComponent final : public CPropertiesComponent<> {
public:
    enum : int32_t { kFitViewToFrame = 0 };
    CDisplayComponent();
    HRESULT GCGetGraphic(int32_t width, int32_t height, IPicture** picture) override;
    PKReportIFaceLib::GetGraphicParameter Request() const;
};

class CSpectrumComponent final : public CPropertiesComponent<> {
public:
    enum : int32_t {
        kView = 0,
        kDrawLabels = 1,
        kDrawPeaks = 2,
        kRangeX = 3,
        kMinMass = 4,
        kMaxMass = 5,
        kRangeY = 6,
        kMinIntensity = 7,
        kMaxIntensity = 8
    };
    CSpectrumComponent();
    HRESULT GCGetGraphic(int32_t width, int32_t height, IPicture** picture) override;
    PKReportIFaceLib::GetGraphicParameter Request() const;
};

class CSpectrumLegend final : public ComObject<plugface::IGraphicComponent> {
public:
    HRESULT GCGetGraphic(int32_t width, int32_t height, IPicture** picture) override;
    static PKReportIFaceLib::GetGraphicParameter Request();
};

} // namespace VEXA::PKREPORT
