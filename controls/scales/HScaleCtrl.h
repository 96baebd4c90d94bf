#pragma once
// The horizontal axis scale: ticks hanging down from the top edge, labels below them,
// the title at the right end, a linear or decade range. A reversed range (max < min)
// runs from min at the left to max at the right.

#include "controls/scales/ScaleCtrl.h"

namespace scales {

class CHScaleCtrl : public CScaleCtrlBase {
public:
    CHScaleCtrl();

    int16_t GetLeftOffset() const { return m_nLeftOffset; }
    void SetLeftOffset(int16_t v) { Store(m_nLeftOffset, v); }
    int16_t GetRightOffset() const { return m_nRightOffset; }
    void SetRightOffset(int16_t v) { Store(m_nRightOffset, v); }
    // Client values stay; the displayed values change. Not a modification.
    void SetDivider(double divider);
    void SetValues(double minValue, double maxValue);
    void Initialize(int16_t leftOffset, int16_t rightOffset, bool logScale, bool autoRedraw,
                    const std::string& labelText, int16_t ticSize, int16_t lineWidth);
    // The major step in displayed units; -1 on a log scale, 0 for an empty range or scale.
    double GetMajorTicDelta();
    int LabelTop() const { return m_nLabelTop; }
    int MinorLength() const { return m_nMinorLength; }

    void OnShiftScale(int dx) override;
    void OnMultScale(int x, int x0) override;
    CScaleWnd& Strip() override { return m_strip; }

protected:
    void Draw(CDC* dc, const CRect& rect, CFont* font, std::vector<int32_t>* collect) override;
    int16_t PrintTicSize(int16_t dpiX, int16_t dpiY) const override;
    std::vector<double> EventValues() const override {
        return {m_dMin * m_dDivider, m_dMax * m_dDivider};
    }
    void DeriveFromTicSize() override;
    void ResetCustom() override;
    ControlRect StripRect(int cx, int cy) const override;
    int StripCursor() const override { return m_nCursorType == 0 ? 202 : 203; }
    // Shifting is no change of the stored control.
    bool ScalingFlagsModify() const override { return false; }

private:
    void DrawLinear(CDC* dc, int length, std::vector<int32_t>* collect);
    void DrawLog(CDC* dc, int length, std::vector<int32_t>* collect);
    int ScaleLength() const { return m_nClientWidth - m_nRightOffset - m_nLeftOffset; }

    CHorzScaleWnd m_strip;
    int m_nLabelTop = 3;
    int16_t m_nLeftOffset = 20;
    int16_t m_nRightOffset = 20;
};

} // namespace scales
