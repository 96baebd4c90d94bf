#pragma once
// Pictures of spectra: one spectrum with its shaded peaks, labels and title; several
// spectra overlaid or stacked in a perspective box; the shading of peak areas under the
// drawn curve; a framed legend of coloured lines and texts. Missing data, peak lists,
// metadata or colours make the drawing skip that item; nothing throws for bad input.

#include <string>
#include <vector>

#include "analysis/objects/Spectrum.h"
#include "app/Quantview/drawing/DrawObjects.h"

namespace VEXA::PEAKORA {

using VEXA::PELT::ISpectrum;

class CDrawSingleSpectrum : public CDrawDataObject {
public:
    CDrawSingleSpectrum(const CPELTPtr<ISpectrum>& spectrum, const CRect& rect,
                        ITransformXYPtr transform);
    // The curve in the spectrum's colour over the rectangle (the held transform gives
    // the value ranges, the rectangle the pixels), then shading, labels and title as
    // the flags ask.
    void Draw(CDC* dc, const CRect& clip) const override;
    // The title: the metadata's name, " Raw" for a root spectrum without peaks, and the
    // operations text; "unknown" without metadata.
    std::string GetTitle() const;

    CPELTPtr<ISpectrum> m_pSpectrum;
    bool m_bDrawLabels = false;
    int m_nLabelDensity = 0;
    CFontInfo m_labelFontInfo;
    int m_nMassPrecision = 1;
    bool m_bDrawPeaks = false;
    bool m_bSelectedPeaksOnly = true;
    bool m_bDrawTitle = false;
    CFontInfo m_titleFontInfo;
};

class CDrawMultipleSpectra : public CDrawDataObject {
public:
    class CInfo {
    public:
        CInfo() = default;
        CInfo(const CInfo&) = default;
        CInfo& operator=(const CInfo&) = default;
        virtual ~CInfo() = default;

        CPELTPtr<ISpectrum> m_pSpectrum;
        bool m_bDrawLabels = false;
        bool m_bDrawPeaks = false;
        bool m_bSelectedPeaksOnly = true;
        bool m_bDrawTitle = false;
        int m_nMassPrecision = 1;
    };

    CDrawMultipleSpectra(const std::vector<CInfo>& infos, const CRect& rect,
                         ITransformXYPtr transform);
    // Overlaid: every spectrum over the whole rectangle, later ones on top. Stacked: the
    // box frame, then the spectra from back (the first, shifted farthest up and right) to
    // front (the last, on the front face at the lower left).
    void Draw(CDC* dc, const CRect& clip) const override;
    // Pixels per stacking step on this context (0, 0 unless stacked).
    void CalculateStackedOffsets(CDC* dc, double& dx, double& dy) const;
    // The same from the device's width in millimetres and pixels; a device that reports
    // no positive width counts as 1 mm wide.
    static void StackedOffsets(int widthMM, int widthPixels, double angleDegrees, double offsetMM,
                               double& dx, double& dy);

    std::vector<CInfo> m_infos;
    int m_nLabelDensity = 0;
    CFontInfo m_labelFontInfo;
    CFontInfo m_titleFontInfo;
    bool m_bStacked = false;
    double m_dWidthFactor = 0.75;
    double m_dHeightFactor = 5.0 / 6.0;
    double m_dStackOffset = 0.0;
    double m_dStackAngle = 0.0;
    COLORREF m_crFrameColor = 0;
};

// The areas between each peak's stretch of the drawn curve and a horizontal base line
// at the lowest curve point of the peak. The curve's pixel points come from the caller
// (the drawing of the same spectrum in the same pass); the peaks are expected in
// ascending mass order, as the peak lists keep them, and are found in one forward scan.
class CDrawPeaks : public CDrawDataObject {
public:
    CDrawPeaks(const CPELTPtr<ISpectrum>& spectrum, ITransformXYPtr transform);
    void Draw(CDC* dc, const CRect& clip) const override;

    CPELTPtr<ISpectrum> m_pSpectrum;
    const std::vector<POINT>* m_pSpectrumPoints = nullptr;
    bool m_bSelectedPeaksOnly = false;
};

// A framed legend: entries fill a column top to bottom, then the next column.
class CDrawLegend : public CDrawObject {
public:
    class CInfo {
    public:
        CInfo(const std::string& text, COLORREF colour) : m_strText(text), m_crColor(colour) {}
        CInfo(const CInfo&) = default;
        CInfo& operator=(const CInfo&) = default;
        virtual ~CInfo() = default;
        std::string m_strText;
        COLORREF m_crColor;
    };

    CDrawLegend(const CRect& rect, const std::vector<CInfo>& infos);
    void Draw(CDC* dc, const CRect& clip) const override;

    // With the legend font selected in the context: the extent of n letters "W".
    platform::gdi::CSize GetExtent(CDC* dc, int n) const;
    // One entry: the widest text and five "W" wide, the tallest text or five "W" high.
    bool GetLegendEntryExtent(CDC* dc, platform::gdi::CSize& size) const;
    bool GetCountOfRowsAndCols(CDC* dc, int& rows, int& columns) const;

    std::vector<CInfo> m_infos;
    CFontInfo m_fontInfo;
};

} // namespace VEXA::PEAKORA
