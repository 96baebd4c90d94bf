#pragma once
// Peak labels: the mass of each peak written above the drawn curve, centred on the peak,
// resting 2t + 2 pixels above the highest curve point within half the label's width (t:
// the tick length, a fortieth of the drawing height within 1..4 pixels). Labels never
// move sideways; where they would overlap, the more intense peak wins and the other
// label is left out. Densities: 0 non-overlapping labels, 1 the same with tick marks,
// 2 overlapping labels (all of them, without background, leader or underline), 3 tick
// marks only. A label box that reaches partly out of the drawing area is dropped.
//
// The curve's pixel points come from the caller (in ascending x, the curve drawn in the
// same pass) and are searched by bisection.

#include <string>
#include <vector>

#include "analysis/objects/Spectrum.h"
#include "app/Quantview/drawing/DrawObjects.h"

namespace VEXA::PEAKORA {

class CDrawLabels : public CDrawDataObject {
public:
    // One candidate label.
    struct Label {
        double intensity = 0.0;
        CRect rect;
        std::string text;
        bool visible = true;
        int x = 0;
        int yTop = 0; // anchor of the leader line: two tick lengths above the curve
    };
    static bool SortLabelDescIntensity(const Label& a, const Label& b) {
        return a.intensity > b.intensity;
    }
    static bool SortPointsAscX(const POINT& a, const POINT& b) { return a.x < b.x; }

    CDrawLabels(const CPELTPtr<VEXA::PELT::ISpectrum>& spectrum, ITransformXYPtr transform);
    void Draw(CDC* dc, const CRect& clip) const override;
    // The highest curve point (smallest pixel y) between x0 and x1, the point just left
    // of x0 included; false without points there.
    bool GetPixelYTopInRangeX(int x0, int x1, int& y) const;
    // The candidate labels of a pass in the order they are placed (descending
    // intensity), each marked visible or not, as Draw would show them on this context.
    std::vector<Label> LayOutLabels(CDC* dc, const CRect& clip) const;

    CFontInfo m_fontInfo;
    int m_nLabelDensity = 0;
    int m_nMassPrecision = 1;
    CPELTPtr<VEXA::PELT::ISpectrum> m_pSpectrum;
    const std::vector<POINT>* m_pSpectrumPoints = nullptr;

private:
    bool CanDrawLabels() const;
    int TickLength(const ITransformDI& ty) const;
    void DrawTics(CDC* dc, const CRect& clip) const;
    void DrawLabels(CDC* dc, const CRect& clip) const;
    // With the label font selected: the candidates, sorted, with their visibility.
    std::vector<Label> Layout(CDC* dc, const CRect& clip, const ITransformDI& tx,
                              const ITransformDI& ty, bool vertical) const;
};

} // namespace VEXA::PEAKORA
