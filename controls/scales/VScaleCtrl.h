#pragma once
// The vertical axis scale: the axis line at the right edge (left sided) or the left
// edge, two title lines at the top end, a common power of ten ("x10" and its digits) for
// large linear values, and a logarithmic range of its own (MinLogValue..MaxLogValue).

#include "controls/scales/ScaleCtrl.h"

namespace scales {

class CVScaleCtrl : public CScaleCtrlBase {
public:
    CVScaleCtrl();

    double GetMinLogValue() const { return m_dMinLog * m_dDivider; }
    double GetMaxLogValue() const { return m_dMaxLog * m_dDivider; }
    void SetMinLogValue(double v) { Store(m_dMinLog, v / m_dDivider); }
    void SetMaxLogValue(double v) { Store(m_dMaxLog, v / m_dDivider); }
    double DisplayedMinLog() const { return m_dMinLog; }
    double DisplayedMaxLog() const { return m_dMaxLog; }
    int16_t GetBottomOffset() const { return m_nBottomOffset; }
    void SetBottomOffset(int16_t v) { Store(m_nBottomOffset, v); }
    int16_t GetTopOffset() const { return m_nTopOffset; }
    void SetTopOffset(int16_t v) { Store(m_nTopOffset, v); }
    const std::string& GetLabelText1() const { return m_strLabelText1; }
    void SetLabelText1(const std::string& v) { Store(m_strLabelText1, v); }
    bool GetLeftSided() const { return m_bLeftSided; }
    // No repaint: the strip moves to the new side.
    void SetLeftSided(bool v);
    void SetDivider(double divider);
    void SetValues(double minValue, double maxValue, double minLogValue, double maxLogValue);
    void Initialize(int16_t bottomOffset, int16_t topOffset, bool logScale, bool autoRedraw,
                    const std::string& labelText, const std::string& labelText1, int16_t ticSize,
                    int16_t lineWidth);
    int LabelOffset() const { return m_nLabelOffset; }
    int MinorLength() const { return m_nMinorLength; }

    void OnShiftScale(int dy) override;
    void OnMultScale(int y, int y0) override;
    CScaleWnd& Strip() override { return m_strip; }

protected:
    void Draw(CDC* dc, const CRect& rect, CFont* font, std::vector<int32_t>* collect) override;
    int16_t PrintTicSize(int16_t dpiX, int16_t dpiY) const override;
    std::vector<double> EventValues() const override {
        return {m_dMin * m_dDivider, m_dMax * m_dDivider, m_dMinLog * m_dDivider,
                m_dMaxLog * m_dDivider};
    }
    void DeriveFromTicSize() override;
    void ResetCustom() override;
    ControlRect StripRect(int cx, int cy) const override;
    int StripCursor() const override { return m_nCursorType == 0 ? 201 : 204; }
    bool ScalingFlagsModify() const override { return true; }
    // The window origin (1, -bottom) moves every logical x one pixel left: the area is
    // one pixel wider on the right, so the axis line is the control's last column.
    CRect ScreenBounds(const CRect& b) const override {
        return CRect{b.left, b.top, b.right + 1, b.bottom};
    }

private:
    struct Geometry;
    void DrawLinear(CDC* dc, const Geometry& g, std::vector<int32_t>* collect);
    void DrawLog(CDC* dc, const Geometry& g, std::vector<int32_t>* collect);
    void DrawTitles(CDC* dc, const Geometry& g);
    void Tick(CDC* dc, const Geometry& g, int y, int len);
    int ScaleLength() const { return m_nClientHeight - m_nTopOffset - m_nBottomOffset; }

    CVertScaleWnd m_strip;
    double m_dMaxLog = 0.0;
    double m_dMinLog = 0.0;
    int m_nLabelOffset = 5;
    int16_t m_nBottomOffset = 20;
    int16_t m_nTopOffset = 20;
    std::string m_strLabelText1;
    bool m_bLeftSided = true;
};

} // namespace scales
