#pragma once
// The data windows that show mass spectra: the room above the curve for peak labels, the
// mass precision of a spectrum's method, the data tip with the analysis name, the jump of
// the data cursor to the peak a click would take, adding and removing peaks with the
// mouse, the calibration pick, and the manual integration of a peak.
//
// CMSSpectrumSingleDataWindow shows one spectrum (a list view's window);
// CMSSpectrumMultiDataWindow shows every displayed spectrum of the document, overlaid or
// stacked (the overlay view). Missing documents, keys, spectra, data, peak lists or peaks
// make the operations return false or do nothing; a key whose analysis is not of the
// program's own kind raises 0xC82000B4 ("PKAnalysis") in the calibration and mass-list
// paths, which the mouse handlers report through the exception routing.

#include "app/Quantview/views/DataWindow.h"

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/Spectrum.h"

#include <cstddef>
#include <string>

namespace VEXA::PEAKORA {

class COptions;

// Fills a tip's text buffer with "name\nx\ny" without writing past it: a name too long
// for the buffer is cut and ends in "..."; when even the two values do not fit, the text
// is cut at the buffer's end. The buffer always ends with a NUL.
void FormatDataTipText(const std::string& name, const std::string& x, const std::string& y,
                       char* buffer, size_t size);

class CMSSpectrumDataWindow : public CDataWindow {
public:
    static const COptions& Options() { return DisplayOptions(); }

    int GetYOffset() const override;
    platform::gdi::COLORREF GetBackgroundColor() const override;
    BOOL GetDataTipText(DATATIPTEXT& tip) override;
    void UpdateStatusBar(const CDataDescriptor& key, int index) override;
    bool IsZoomModePossible() const override;
    platform::ui::Cursor GetMouseCursor(CMouseStati::EMouseMode mode) override;
    int GetDataIndexForDataCursor(const PELT::CPELTPtr<PELT::IData2D>& data,
                                  const CPoint& point) const override;
    bool MouseMassListEditLButtonDown(UINT flags, CPoint point) override;
    bool MouseCalibrateLButtonUp(UINT flags, CPoint point) override;
    bool MouseIntegrateMove(UINT flags, CPoint point) override;

    // Makes a manual-integration tool for the peak the active tool (nothing unless both
    // exist); any earlier tool goes.
    void CreateManualIntegrationTool(const PELT::CPELTPtr<PELT::ISpectrum>& spectrum,
                                     const PELT::CPELTPtr<PELT::IPeak>& peak);

    // Decimals of masses from the method of the key's analysis; 1 without a document,
    // analysis or method.
    int GetMassPrecision(const CDataDescriptor& key) const;
    // The options' label font made in the context and read back; false when it cannot
    // be made.
    bool GetLabelLogFont(platform::gdi::CDC* dc, platform::gdi::LOGFONT& font) const;
    // The label room for a precision: the width (vertical labels) or height of
    // "12345.67898765432" with that many decimals in the label font, plus 12; 0 without
    // a window to measure in.
    int LabelRoom(int precision) const;
    // The x of the data point nearest the point (the point corrected by the key's stacked
    // offset first).
    bool GetClosestDataValue(const CDataDescriptor& key, const CPoint& point, double& x) const;
    // The first local maximum to the right of the point whose top reaches the point's
    // height, within [xMinimum, xMaximum].
    bool GetPeakIndexRightFromPoint(const CDataDescriptor& key, const CPoint& point,
                                    double xMinimum, double xMaximum, int& index) const;
    bool GetPeakMassRightFromPoint(const CDataDescriptor& key, const CPoint& point, double xMinimum,
                                   double xMaximum, double& mass) const;

    // Message 0x600 of the integration tool: the peak takes the tool's limits.
    LRESULT OnPeakChanged(WPARAM, LPARAM);

protected:
    void Initialize() override;
    // The key's analysis of the program's own kind; throws 0xC82000B4 when the analysis
    // is of another kind (or missing) while the key names one.
    PELT::CPELTPtr<IPKAnalysis> RequireDomainAnalysis(const CDataDescriptor& key) const;
    // The view's displayed x range for this window's position; false without a view or
    // range.
    bool DisplayedXRange(double& minimum, double& maximum) const;
    // The integration press shared by both windows for a key chosen by each.
    bool IntegratePress(const CDataDescriptor& key, UINT flags, CPoint point);
    // The cursor the integration mode shows (set by MouseIntegrateMove).
    platform::ui::Cursor m_integrateCursor = platform::ui::Cursor::SizeWE;
};

class CMSSpectrumSingleDataWindow : public CMSSpectrumDataWindow {
public:
    void SetDataDescriptor(const CDataDescriptor& key) override { m_descriptor = key; }
    CDataDescriptor GetDataDescriptor() const override { return m_descriptor; }
    void GetDisplayedData(CDataDescriptorArray& keys) const override;
    IDrawObjectPtr GetDrawObject(const CRect& rect, const ITransformXYPtr& transform,
                                 const CDataDescriptorArray& keys) const override;
    bool GetTotalDataRangeX(double& minimum, double& maximum) const override;
    bool GetTotalDataRangeY(double& minimum, double& maximum) const override;
    bool GetTotalDataRangeYInRangeX(double from, double to, double& minimum,
                                    double& maximum) const override;
    bool MouseIntegrateLButtonDown(UINT flags, CPoint point) override;
    bool ProcessLButtonDown(UINT flags, CPoint point) override;
    bool ProcessMButtonDown(UINT flags, CPoint point) override;
    bool ProcessRButtonDown(UINT flags, CPoint point) override;

    CDataDescriptor m_descriptor;
};

class CMSSpectrumMultiDataWindow : public CMSSpectrumDataWindow {
public:
    CDataDescriptor GetDataDescriptor() const override;
    void GetDisplayedData(CDataDescriptorArray& keys) const override;
    IDrawObjectPtr GetDrawObject(const CRect& rect, const ITransformXYPtr& transform,
                                 const CDataDescriptorArray& keys) const override;
    bool HasDataOfAnalysis(uint32_t analysis) const override;
    CPoint GetStackedOffset(const CDataDescriptor& key) const override;
    bool IsCursorAtData() const override;
    bool SelectData(const CPoint& point) override;
    bool GetTotalDataRangeX(double& minimum, double& maximum) const override;
    bool GetTotalDataRangeY(double& minimum, double& maximum) const override;
    bool GetTotalDataRangeYInRangeX(double from, double to, double& minimum,
                                    double& maximum) const override;
    int GetYOffset() const override;
    bool IsMassListEditModePossible() const override;
    bool MouseIntegrateLButtonDown(UINT flags, CPoint point) override;

    // The displayed key whose curve is nearest the point (within sqrt(50) px), skipping
    // the document's selected spectrum.
    bool IsPointAtData(const CPoint& point, CDataDescriptor& key) const;

protected:
    void OnSize(UINT type, int cx, int cy) override;

private:
    // The stacking step in pixels of this window (0, 0 unless stacked).
    void StackStep(double& dx, double& dy) const;
};

} // namespace VEXA::PEAKORA
