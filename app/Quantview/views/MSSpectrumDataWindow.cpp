/*
 * Connects the mouse, the data tip and the drawing of mass spectra, for windows that show either
 * one spectrum or all displayed ones, overlaid or stacked. The common base class turns a mouse
 * point into a data index and then into a peak, while the two derived classes supply the keys, the
 * extents and the offset of each trace. Mass list editing and calibration share one search, which
 * climbs to the next peak top right of the mouse. Integration instead takes the closest data point
 * and gives the peak under it to a draw tool, whose changes come back as a message. A point on a
 * stacked trace has to be moved back by that trace's offset before it is compared with data.
 */
#include "app/Quantview/views/MSSpectrumDataWindow.h"

#include "analysis/AnalysisCore/DisplayConstants.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/objects/PeakList.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/program/Options.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/PKException.h"
#include "platform/crt/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace VEXA::PEAKORA {

namespace gdi = platform::gdi;
namespace ui = platform::ui;
using PELT::CPELTPtr;
using PELT::IData2D;
using PELT::IPeak;
using PELT::IPeakList;

namespace {

bool HasAnalysisPart(const CDataDescriptor& key) {
    return key.m_nAnalysisPosition != CDataDescriptor::s_InvalidPosition;
}

bool HasSpectrumPart(const CDataDescriptor& key) {
    return key.m_nSpectrumPosition != CDataDescriptor::s_InvalidPosition;
}

// Equal lengths are part of the test because callers use one index for both vectors without
// checking it again.
bool HasXY(const CPELTPtr<IData2D>& data) {
    return data && data->GetXData() && data->GetYData() &&
           data->GetXData()->Vector().size() == data->GetYData()->Vector().size();
}

// The extents of several spectra: minimum of the minima, maximum of the maxima.
template <class Extent>
bool CombinedExtent(const CQuantviewDoc* doc, const CDataDescriptorArray& keys, Extent extent,
                    double& minimum, double& maximum) {
    // The results are written after the last key has resolved, so a single missing spectrum fails
    // the whole call and leaves minimum and maximum untouched. Extents of 100 to 900 and 50 to 700
    // combine to 50 to 900.
    if (!doc || keys.IsEmpty())
        return false;
    double lo = std::numeric_limits<double>::max();
    // The negated max() is needed here: min() of a double is the smallest positive normal value,
    // not the most negative one.
    double hi = -std::numeric_limits<double>::max();
    for (int i = 0; i < keys.GetSize(); ++i) {
        const CQuantviewDoc::SpectrumPtr spectrum = doc->GetSpectrum(keys[i]);
        if (!spectrum)
            return false;
        const std::pair<double, double> range = extent(spectrum);
        lo = std::min(lo, range.first);
        hi = std::max(hi, range.second);
    }
    minimum = lo;
    maximum = hi;
    return true;
}

} // namespace

// Writes the name, x and y on three lines and cuts them to size - 1 bytes plus the NUL. With size
// 16, the name "Lysozyme", x "500.1" and y "1200", the values take 11 bytes of the 15, so one byte
// of the name stays and the tip starts with "L...".
void FormatDataTipText(const std::string& name, const std::string& x, const std::string& y,
                       char* buffer, size_t size) {
    if (!buffer || size == 0)
        return;
    const size_t room = size - 1; // the NUL
    const std::string values = "\n" + x + "\n" + y;
    std::string text;
    if (name.size() + values.size() <= room) {
        text = name + values;
    } else if (values.size() + 3 <= room) {
        // The name gives way; the values are what the tip is for.
        size_t keep = room - values.size() - 3;
        // Not inside a UTF-8 sequence: back up to the start of a character.
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
            --keep;
        text = name.substr(0, keep) + "..." + values;
    } else {
        // Not even the dots fit beside the values, so the joined text is simply cut off at its end
        // by the copy below.
        text = name + values;
    }
    const size_t n = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// ---------------------------------------------------------------- CMSSpectrumDataWindow

void CMSSpectrumDataWindow::Initialize() {
    // Routes the integrate tool's change message to OnPeakChanged, which is how moved limits reach
    // the peak.
    MapMessage(CDrawToolIntegrate::kChangedMessage, &CMSSpectrumDataWindow::OnPeakChanged);
}

gdi::COLORREF CMSSpectrumDataWindow::GetBackgroundColor() const {
    return Options().m_MSDataBackgroundColor;
}

// Gives the number of decimals for masses of this key. Any gap in the chain from document to
// method parameters falls back to one decimal instead of failing.
int CMSSpectrumDataWindow::GetMassPrecision(const CDataDescriptor& key) const {
    if (!m_pDocument)
        return 1;
    const CPELTPtr<IPKAnalysis> analysis(m_pDocument->GetAnalysis(key));
    if (!analysis || !analysis->GetMethod() || !analysis->GetMethod()->GetParams())
        return 1;
    return analysis->GetMethod()->GetParams()->GetDisplayParams().m_iMassPrecision;
}

// A real font is made on the device context just to read its LOGFONT back. The caller receives the
// description, not the font, and can change the angles before creating its own.
bool CMSSpectrumDataWindow::GetLabelLogFont(gdi::CDC* dc, gdi::LOGFONT& font) const {
    if (!dc)
        return false;
    CFontInfo info;
    Options().GetLabelFontInfo(info);
    gdi::CFont made;
    if (!info.Create(dc, &made))
        return false;
    return made.GetLogFont(&font) != 0;
}

// Returns the pixels to keep free for a peak label, or 0 when there is no window, device context
// or font to measure with.
int CMSSpectrumDataWindow::LabelRoom(int precision) const {
    if (!m_hWnd)
        return 0;
    gdi::CMemoryDC dc;
    if (!dc.Create(nullptr, 1, 1))
        return 0;
    gdi::LOGFONT logFont;
    if (!GetLabelLogFont(&dc, logFont))
        return 0;
    // Measured upright: the extent along the text is what a vertical label needs upwards.
    logFont.lfEscapement = 0;
    logFont.lfOrientation = 0;
    gdi::CFont font;
    font.CreateFontIndirect(&logFont);
    gdi::CFont* old = dc.SelectObject(&font);
    // The sample number stands in for a typical label with five digits before the point; with
    // precision 2 it is measured as "12345.68".
    const gdi::CSize extent =
        dc.GetTextExtent(platform::crt::Format("%.*f", precision, 12345.67898765432));
    // The old font goes back in before the local one is destroyed, since a GDI font must not be
    // deleted while it is selected.
    dc.SelectObject(old);
    // Orientation 1 means vertical labels, so the length of the text counts upwards; otherwise its
    // height does. Twelve pixels are added in both cases.
    return (Options().m_nLabelOrientation == 1 ? extent.cx : extent.cy) + 12;
}

int CMSSpectrumDataWindow::GetYOffset() const {
    return LabelRoom(GetMassPrecision(GetDataDescriptor()));
}

// FALSE means that the mouse is outside the window or the window has no analysis. Over the window
// but away from data the answer is TRUE with an empty text.
BOOL CMSSpectrumDataWindow::GetDataTipText(DATATIPTEXT& tip) {
    tip.szText[0] = '\0';
    CRect client;
    GetClientRect(&client);
    const CPoint mouse = tip.ptMouse;
    if (!client.PtInRect(mouse))
        return FALSE;
    const CDataDescriptor key = GetDataDescriptor();
    if (!HasAnalysisPart(key))
        return FALSE;
    if (!DataCursorHitTest(mouse))
        return TRUE;
    const std::string name = m_pDocument
                                 ? m_pDocument->GetAnalysisText(m_pDocument->GetAnalysis(key))
                                 : LoadQuantviewString(4521);
    std::string x, y;
    // The numbers are read from the status bar, so tip and status bar show the same values.
    // Without a frame both strings stay empty and their lines in the tip are blank.
    if (s_pFrame)
        s_pFrame->GetStatusBarValues(x, y);
    FormatDataTipText(name, x, y, tip.szText, sizeof tip.szText);
    return TRUE;
}

void CMSSpectrumDataWindow::UpdateStatusBar(const CDataDescriptor& key, int index) {
    const CPELTPtr<IData2D> data = GetKeyData(key);
    if (!data || !data->GetXData() || !data->GetYData() || !s_pFrame || index < 0)
        return;
    const auto& xs = data->GetXData()->Vector();
    const auto& ys = data->GetYData()->Vector();
    const auto i = static_cast<size_t>(index);
    // Both lengths are checked because, unlike with HasXY, nothing above requires the two vectors
    // to match.
    if (i >= xs.size() || i >= ys.size())
        return;
    s_pFrame->SetStatusBarValues(xs[i], ys[i], GetMassPrecision(key));
}

bool CMSSpectrumDataWindow::IsZoomModePossible() const {
    return m_pDocument && !m_pDocument->GetProfileDescriptors().IsEmpty();
}

// Throws instead of returning an empty pointer when the key leads to no analysis. Some callers
// drop the result and use the call purely as that check.
CPELTPtr<IPKAnalysis>
CMSSpectrumDataWindow::RequireDomainAnalysis(const CDataDescriptor& key) const {
    CPELTPtr<IPKAnalysis> analysis(m_pDocument ? m_pDocument->GetAnalysis(key)
                                               : CQuantviewDoc::AnalysisPtr());
    if (!analysis)
        throw CPKException(static_cast<int32_t>(0xC82000B4), 3, "PKAnalysis", __FILE__, "", "",
                           __LINE__);
    return analysis;
}

// The view keeps the ranges, and m_nPosition tells it which of its windows is asking.
bool CMSSpectrumDataWindow::DisplayedXRange(double& minimum, double& maximum) const {
    return m_pView && m_pView->GetDisplayDataRangeX(&minimum, &maximum, m_nPosition);
}

bool CMSSpectrumDataWindow::GetClosestDataValue(const CDataDescriptor& key, const CPoint& point,
                                                double& x) const {
    if (!m_pDocument || !m_pDocument->GetSpectrum(key))
        return false;
    const CPELTPtr<IData2D> data = GetKeyData(key);
    if (!data || !data->GetXData())
        return false;
    // A stacked trace is drawn shifted while its data are not, so the shift is taken off the mouse
    // point first. With an offset of (20, -15), the point (120, 85) is looked up as (100, 100).
    const CPoint offset = GetStackedOffset(key);
    const int i = GetClosestDataIndex(data, CPoint(point.x - offset.x, point.y - offset.y));
    if (i < 0)
        return false;
    x = data->GetXData()->Vector()[static_cast<size_t>(i)];
    return true;
}

// Finds the top of the first peak that reaches the mouse height at or right of the point. For
// intensities 10, 40, 90, 70 and a mouse height of 30, the first loop stops at 40 and the second
// sees the fall at 70, so index becomes that of 90. On a flat top the last of the equal points is
// taken. The point must already be free of any stacked offset, and index is written only when a
// top is found.
bool CMSSpectrumDataWindow::GetPeakIndexRightFromPoint(const CDataDescriptor& key,
                                                       const CPoint& point, double xMinimum,
                                                       double xMaximum, int& index) const {
    const CPELTPtr<IData2D> data = GetKeyData(key);
    if (!HasXY(data))
        return false;
    int i = -1;
    if (!IdxAt(data, point.x, &i))
        return false;
    const int start = data->GetStartIndex();
    // The end index is inclusive and is clamped to the last element, so a larger value reported by
    // the data can't lead past the vector.
    const int end =
        std::min(data->GetEndIndex(), static_cast<int>(data->GetXData()->Vector().size()) - 1);
    if (i < start || i > end)
        return false;
    const std::vector<double>& xs = data->GetXData()->Vector();
    const std::vector<double>& ys = data->GetYData()->Vector();
    const double level = PixToInt(point.y);
    // Up to the mouse height, inside the shown x range.
    int k = i;
    // Points left of the shown range are skipped, while the first one beyond it ends the search;
    // this relies on x values in ascending order.
    for (; k <= end; ++k) {
        const double x = xs[static_cast<size_t>(k)];
        if (x < xMinimum)
            continue;
        if (x > xMaximum)
            return false;
        if (ys[static_cast<size_t>(k)] >= level)
            break;
    }
    if (k > end)
        return false;
    // Up the flank to the top: the point before the first fall.
    double previous = level;
    // Starting previous at the mouse height means that the point found above can't count as a
    // fall, since it is at least that high. So k - 1 never lies before that point.
    for (; k <= end; ++k) {
        if (xs[static_cast<size_t>(k)] > xMaximum)
            return false;
        const double y = ys[static_cast<size_t>(k)];
        if (y < previous) {
            index = k - 1;
            return xs[static_cast<size_t>(index)] <= xMaximum;
        }
        previous = y;
    }
    return false; // still rising at the end of the data
}

bool CMSSpectrumDataWindow::GetPeakMassRightFromPoint(const CDataDescriptor& key,
                                                      const CPoint& point, double xMinimum,
                                                      double xMaximum, double& mass) const {
    const CPoint offset = GetStackedOffset(key);
    int index = -1;
    if (!GetPeakIndexRightFromPoint(key, CPoint(point.x - offset.x, point.y - offset.y), xMinimum,
                                    xMaximum, index))
        return false;
    // The data are not tested again, because the index search has just succeeded on the same key
    // and that includes HasXY.
    mass = GetKeyData(key)->GetXData()->Vector()[static_cast<size_t>(index)];
    return true;
}

// While calibrating or editing the mass list, the data cursor jumps to the peak top that a click
// would use. If no such top is found, or in other modes, it stays with the closest data point. In
// those two modes a complete key without an analysis throws.
int CMSSpectrumDataWindow::GetDataIndexForDataCursor(const CPELTPtr<IData2D>& data,
                                                     const CPoint& point) const {
    const bool peakMode =
        m_MouseStatus == CMouseStati::eCalibrate ||
        (m_MouseStatus == CMouseStati::eEditMassList && IsMassListEditModePossible());
    if (peakMode) {
        const CDataDescriptor key = GetDataDescriptor();
        if (HasAnalysisPart(key) && HasSpectrumPart(key)) {
            RequireDomainAnalysis(key);
            double lo = 0.0, hi = 0.0;
            int index = -1;
            if (DisplayedXRange(lo, hi) && GetPeakIndexRightFromPoint(key, point, lo, hi, index))
                return index;
        }
    }
    return GetClosestDataIndex(data, point);
}

// The integrate cursor is not worked out here but was stored by the last MouseIntegrateMove. For
// mass list editing the same peak search runs as on a click, so the picture announces what the
// click will do.
ui::Cursor CMSSpectrumDataWindow::GetMouseCursor(CMouseStati::EMouseMode mode) {
    if (mode == CMouseStati::eIntegrate)
        return m_integrateCursor;
    if (mode != CMouseStati::eEditMassList || !IsMassListEditModePossible())
        return CDataWindow::GetMouseCursor(mode);
    const CDataDescriptor key = GetDataDescriptor();
    double lo = 0.0, hi = 0.0, mass = 0.0;
    if (!HasAnalysisPart(key) || !m_pView || !DisplayedXRange(lo, hi) ||
        !GetPeakMassRightFromPoint(key, GetLastMousePoint(), lo, hi, mass))
        return CDataWindow::GetMouseCursor(mode);
    const CQuantviewDoc::SpectrumPtr spectrum =
        m_pDocument ? m_pDocument->GetSpectrum(key) : CQuantviewDoc::SpectrumPtr();
    // A peak top was found, but without a peak list there is nothing to add to or remove from.
    if (!spectrum || !spectrum->GetPeakList())
        return ui::Cursor::Arrow;
    // This system has no cursor pictures of its own: the forbidden sign says "this peak
    // goes", the cross "a peak comes here".
    return spectrum->GetPeakList()->GetPeakInPeakWidth(mass) ? ui::Cursor::No : ui::Cursor::Cross;
}

// Toggles a peak: if the list has one whose width covers the mass found, it is removed, otherwise
// the analysis is asked to find one there. False leaves the press unhandled.
bool CMSSpectrumDataWindow::MouseMassListEditLButtonDown(UINT, CPoint point) {
    if (!IsMassListEditModePossible() || !m_pDocument || !m_pView)
        return false;
    const CDataDescriptor key = GetDataDescriptor();
    if (!HasAnalysisPart(key) || !HasSpectrumPart(key))
        return false;
    const CPELTPtr<IPKAnalysis> analysis(m_pDocument->GetAnalysis(key));
    if (!analysis)
        return false;
    double lo = 0.0, hi = 0.0, mass = 0.0;
    // With no peak top to the right of the mouse the press still counts as handled, and nothing
    // changes.
    if (!DisplayedXRange(lo, hi) || !GetPeakMassRightFromPoint(key, point, lo, hi, mass))
        return true;
    const CQuantviewDoc::SpectrumPtr spectrum = m_pDocument->GetSpectrum(key);
    if (!spectrum || !spectrum->GetPeakList())
        return false;
    // What follows may open a box or take a while: the gesture ends here.
    ClearMouseInOperation();
    const CPELTPtr<IPeakList>& peaks = spectrum->GetPeakList();
    if (const CPELTPtr<IPeak> peak = peaks->GetPeakInPeakWidth(mass)) {
        peaks->RemovePeak(peak);
    } else {
        ui::CWaitCursor wait;
        // AbortQUIL(true) must be matched by AbortQUIL(false) on both ways out. The catch block
        // does this before rethrowing, so a failing FindPeakAtMass doesn't leave the state
        // switched on.
        m_pDocument->AbortQUIL(true);
        bool found = false;
        try {
            analysis->FindPeakAtMass(spectrum, mass, found);
        } catch (...) {
            m_pDocument->AbortQUIL(false);
            throw;
        }
        m_pDocument->AbortQUIL(false);
    }
    HideCursors();
    m_pDocument->UpdateDisplay(CQuantviewDoc::AnalysisPtr(analysis));
    ShowCursors();
    return true;
}

// Works on button up and changes no data itself: the mass of the peak top goes to the view, which
// keeps it for the calibration.
bool CMSSpectrumDataWindow::MouseCalibrateLButtonUp(UINT, CPoint point) {
    const CDataDescriptor key = GetDataDescriptor();
    if (!HasAnalysisPart(key) || !HasSpectrumPart(key))
        return false;
    RequireDomainAnalysis(key);
    double lo = 0.0, hi = 0.0, mass = 0.0;
    if (!DisplayedXRange(lo, hi) || !GetPeakMassRightFromPoint(key, point, lo, hi, mass))
        return false;
    // The view needs no test here, because DisplayedXRange returns true only when there is one.
    m_pView->SetCalibrationMass(mass);
    return true;
}

bool CMSSpectrumDataWindow::MouseIntegrateMove(UINT flags, CPoint point) {
    // A drag of the tool's handles goes to the tool.
    if (m_bMouseInOperation && m_pDrawTool) {
        m_pDrawTool->OnMouseMove(this, flags, point);
        return true;
    }
    const CDataDescriptor key = GetDataDescriptor();
    if (!m_pDocument || !HasAnalysisPart(key) || !HasSpectrumPart(key))
        return false;
    const CQuantviewDoc::SpectrumPtr spectrum = m_pDocument->GetSpectrum(key);
    double x = 0.0;
    if (!spectrum || !spectrum->GetPeakList() || !GetClosestDataValue(key, point, x))
        return false;
    // The sizing cursor marks places between the start and end of a listed peak, which is the same
    // test IntegratePress uses to pick a peak. GetMouseCursor hands the stored value out later.
    m_integrateCursor =
        spectrum->GetPeakList()->GetPeakInStartEndRange(x) ? ui::Cursor::SizeWE : ui::Cursor::Arrow;
    return true;
}

void CMSSpectrumDataWindow::CreateManualIntegrationTool(const CPELTPtr<PELT::ISpectrum>& spectrum,
                                                        const CPELTPtr<IPeak>& peak) {
    if (!spectrum || !peak)
        return;
    // The peak gives its limits as fractional indexes while the tool works on whole data points,
    // so they are rounded down: 118.7 becomes 118.
    double start = 0.0, end = 0.0;
    peak->GetStartIndex(start);
    peak->GetEndIndex(end);
    // The previous tool is taken off before the new one is constructed for this window.
    SetDrawTool(nullptr);
    auto* tool = new CDrawToolIntegrate(this);
    SetDrawTool(tool);
    tool->Initialize(spectrum, peak, static_cast<int>(std::floor(start)),
                     static_cast<int>(std::floor(end)));
}

// An existing tool has priority: a press within 5 of it starts a drag of its handles. Any other
// press drops the tool and makes a new one if the closest data point lies inside a listed peak.
// False is returned only when the spectrum or its peak list is missing.
bool CMSSpectrumDataWindow::IntegratePress(const CDataDescriptor& key, UINT flags, CPoint point) {
    if (m_pDrawTool && m_pDrawTool->MouseOnObject(point, 5)) {
        m_pDrawTool->OnLButtonDown(this, flags, point);
        return true;
    }
    SetDrawTool(nullptr);
    double x = 0.0;
    if (!GetClosestDataValue(key, point, x))
        return true;
    // The document is used without a test because GetClosestDataValue succeeds only when it is
    // set.
    const CQuantviewDoc::SpectrumPtr spectrum = m_pDocument->GetSpectrum(key);
    if (!spectrum || !spectrum->GetPeakList())
        return false;
    const CPELTPtr<IPeakList>& peaks = spectrum->GetPeakList();
    if (const CPELTPtr<IPeak> peak = peaks->GetPeakInStartEndRange(x)) {
        CreateManualIntegrationTool(spectrum, peak);
        // Goes over the whole list, not just the peak that was hit, so that the selected flag is
        // cleared on the others and one peak at most remains selected. Peaks that offer no value
        // map are passed over.
        for (const CPELTPtr<IPeak>& p : peaks->Vector())
            if (CPELTPtr<PELT::IValueMap> values{p})
                values->SetBoolValue(CPKPeakConstants::s_sSelected, p == peak);
    }
    Invalidate();
    return true;
}

LRESULT CMSSpectrumDataWindow::OnPeakChanged(WPARAM, LPARAM) {
    // The current tool may be of another kind, so the kind is checked before the static cast; with
    // any other tool the message has no effect.
    auto* tool = m_pDrawTool && m_pDrawTool->IsKindOf(CDrawToolIntegrate::kKind)
                     ? static_cast<CDrawToolIntegrate*>(m_pDrawTool)
                     : nullptr;
    if (tool && tool->GetPeak()) {
        tool->GetPeak()->SetStartIndex(tool->GetStartIndex());
        tool->GetPeak()->SetEndIndex(tool->GetEndIndex());
        // Invalidate alone would wait for the next paint message; UpdateWindow paints at once, so
        // the picture keeps up with the drag.
        Invalidate();
        UpdateWindow();
    }
    return 0;
}

// ---------------------------------------------------------------- one spectrum

void CMSSpectrumSingleDataWindow::GetDisplayedData(CDataDescriptorArray& keys) const {
    if (HasAnalysisPart(m_descriptor))
        keys.Add(m_descriptor);
}

IDrawObjectPtr CMSSpectrumSingleDataWindow::GetDrawObject(const CRect& rect,
                                                          const ITransformXYPtr& transform,
                                                          const CDataDescriptorArray& keys) const {
    // This window draws exactly one spectrum; with none or several keys it returns an empty
    // object.
    if (!m_pDocument || keys.GetSize() != 1)
        return IDrawObjectPtr();
    const CQuantviewDoc::SpectrumPtr spectrum = m_pDocument->GetSpectrum(keys[0]);
    if (!spectrum)
        return IDrawObjectPtr();
    auto* draw = new CDrawSingleSpectrum(spectrum, rect, transform);
    const COptions& options = Options();
    draw->m_bDrawLabels = true;
    // Labels are drawn in each of these windows, but peaks only in the one that shows the
    // document's selected profile spectrum.
    draw->m_bDrawPeaks = spectrum == m_pDocument->GetSelectedProfileSpectrum();
    draw->m_bSelectedPeaksOnly = true;
    draw->m_bDrawTitle = true;
    draw->m_nLabelDensity = options.m_nLabelDensity;
    draw->m_nMassPrecision = GetMassPrecision(keys[0]);
    options.GetLabelFontInfo(draw->m_labelFontInfo);
    options.GetDataTextFontInfo(draw->m_titleFontInfo);
    return IDrawObjectPtr(draw);
}

bool CMSSpectrumSingleDataWindow::GetTotalDataRangeX(double& minimum, double& maximum) const {
    CDataDescriptorArray keys;
    keys.Add(m_descriptor);
    return CombinedExtent(
        m_pDocument, keys, [](const auto& s) { return s->GetMinMaxX(); }, minimum, maximum);
}

bool CMSSpectrumSingleDataWindow::GetTotalDataRangeY(double& minimum, double& maximum) const {
    CDataDescriptorArray keys;
    keys.Add(m_descriptor);
    return CombinedExtent(
        m_pDocument, keys, [](const auto& s) { return s->GetMinMaxY(); }, minimum, maximum);
}

bool CMSSpectrumSingleDataWindow::GetTotalDataRangeYInRangeX(double from, double to,
                                                             double& minimum,
                                                             double& maximum) const {
    CDataDescriptorArray keys;
    keys.Add(m_descriptor);
    // The lambda can hold from and to by reference because CombinedExtent calls it before
    // returning.
    return CombinedExtent(
        m_pDocument, keys, [&](const auto& s) { return s->GetMinMaxYInRange(from, to); }, minimum,
        maximum);
}

bool CMSSpectrumSingleDataWindow::MouseIntegrateLButtonDown(UINT flags, CPoint point) {
    if (!m_pDocument)
        return false;
    // A window without an analysis also loses its tool, so no handles remain for data that are no
    // longer there.
    if (!HasAnalysisPart(m_descriptor)) {
        SetDrawTool(nullptr);
        return false;
    }
    return IntegratePress(m_descriptor, flags, point);
}

bool CMSSpectrumSingleDataWindow::ProcessLButtonDown(UINT flags, CPoint point) {
    // The key is selected before the base class handles the press, so the mode's own handler
    // already works with the new selection.
    SelectKey(flags);
    return CMSSpectrumDataWindow::ProcessLButtonDown(flags, point);
}

bool CMSSpectrumSingleDataWindow::ProcessMButtonDown(UINT flags, CPoint point) {
    SelectKey(flags);
    return CMSSpectrumDataWindow::ProcessMButtonDown(flags, point);
}

bool CMSSpectrumSingleDataWindow::ProcessRButtonDown(UINT flags, CPoint) {
    // A right press selects the key too, but it is reported as unhandled and does not go through
    // the base class.
    SelectKey(flags);
    return false;
}

// ---------------------------------------------------------------- every displayed spectrum

void CMSSpectrumMultiDataWindow::GetDisplayedData(CDataDescriptorArray& keys) const {
    if (m_pDocument)
        keys.Append(m_pDocument->GetProfileDescriptors());
}

// Several spectra share this window, so one has to stand for it: the first in display order that
// is also selected in the analysis list. With A, B, C shown and C and B selected, the answer is B.
CDataDescriptor CMSSpectrumMultiDataWindow::GetDataDescriptor() const {
    if (!m_pDocument)
        return CDataDescriptor();
    const CDataDescriptorArray& shown = m_pDocument->GetProfileDescriptors();
    if (shown.IsEmpty())
        return CDataDescriptor();
    CDataDescriptorArray selected;
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        if (IAnalysisListBar* bar = frame->GetAnalysisListBar())
            bar->GetAllSelectedSpectra(selected, 0);
    for (int i = 0; i < shown.GetSize(); ++i)
        if (selected.GetDescriptorIndex(shown[i]) >= 0)
            return shown[i];
    // Without a selected one the last shown spectrum is used, which is the one GetStackedOffset
    // leaves unshifted.
    return shown[shown.GetUpperBound()];
}

bool CMSSpectrumMultiDataWindow::HasDataOfAnalysis(uint32_t analysis) const {
    if (!m_pDocument)
        return false;
    const CDataDescriptorArray& shown = m_pDocument->GetProfileDescriptors();
    for (int i = 0; i < shown.GetSize(); ++i)
        if (shown[i].m_nAnalysisPosition == analysis)
            return true;
    return false;
}

IDrawObjectPtr CMSSpectrumMultiDataWindow::GetDrawObject(const CRect& rect,
                                                         const ITransformXYPtr& transform,
                                                         const CDataDescriptorArray& keys) const {
    if (keys.IsEmpty() || !m_pDocument)
        return IDrawObjectPtr();
    const CQuantviewDoc::SpectrumPtr selected = m_pDocument->GetSelectedProfileSpectrum();
    std::vector<CDrawMultipleSpectra::CInfo> infos;
    for (int i = 0; i < keys.GetSize(); ++i) {
        const CQuantviewDoc::SpectrumPtr spectrum = m_pDocument->GetSpectrum(keys[i]);
        // A key that doesn't resolve is left out and the others are still drawn, whereas the range
        // methods below fail as a whole in that case.
        if (!m_pDocument->GetAnalysis(keys[i]) || !spectrum)
            continue;
        CDrawMultipleSpectra::CInfo info;
        info.m_pSpectrum = spectrum;
        info.m_bDrawLabels = info.m_bDrawPeaks = spectrum == selected;
        info.m_bSelectedPeaksOnly = true;
        info.m_bDrawTitle = false;
        info.m_nMassPrecision = GetMassPrecision(keys[i]);
        infos.push_back(info);
    }
    if (infos.empty())
        return IDrawObjectPtr();
    const COptions& options = Options();
    auto* draw = new CDrawMultipleSpectra(infos, rect, transform);
    draw->m_nLabelDensity = options.m_nLabelDensity;
    options.GetLabelFontInfo(draw->m_labelFontInfo);
    draw->m_bStacked = m_bStacked;
    draw->m_dWidthFactor = options.m_d3DScaleFactorX;
    draw->m_dHeightFactor = options.m_d3DScaleFactorY;
    draw->m_dStackOffset = options.m_nStackedOffset;
    draw->m_dStackAngle = options.m_nStackedAngle;
    // The frame colour follows the mean of the three background components. A background of (200,
    // 100, 60) has a mean of 120 and gets COLOR_GRAY; white, with 255, gets the other one.
    const int mean = (gdi::GetRValue(m_crBackground) + gdi::GetGValue(m_crBackground) +
                      gdi::GetBValue(m_crBackground)) /
                     3;
    draw->m_crFrameColor = mean > 128 ? COLOR_GRAYNOTREALLYDARK : COLOR_GRAY;
    return IDrawObjectPtr(draw);
}

// Gives the shift between two neighbouring traces in pixels. It stays at zero when the window
// isn't stacked or no device context can be made.
void CMSSpectrumMultiDataWindow::StackStep(double& dx, double& dy) const {
    dx = dy = 0.0;
    if (!m_bStacked)
        return;
    gdi::CMemoryDC dc;
    if (dc.Create(nullptr, 1, 1))
        CalculateStackedOffsets(&dc, dx, dy);
}

// The last shown trace stays in place and each earlier one moves a step further right and up. With
// three shown, dx 10.4 and dy 6.3, the first has k = 2 and is shifted by (21, -13). An unknown key
// has no shift.
CPoint CMSSpectrumMultiDataWindow::GetStackedOffset(const CDataDescriptor& key) const {
    if (!m_bStacked || !m_pDocument)
        return CPoint(0, 0);
    const CDataDescriptorArray& shown = m_pDocument->GetProfileDescriptors();
    const int index = shown.GetDescriptorIndex(key);
    if (index < 0)
        return CPoint(0, 0);
    double dx = 0.0, dy = 0.0;
    StackStep(dx, dy);
    const double k = shown.GetSize() - 1 - index;
    return CPoint(static_cast<int>(std::floor(k * dx + 0.5)),
                  static_cast<int>(std::floor(0.5 - k * dy)));
}

// Looks for the trace closest to the point, leaving out the selected spectrum. The key may be
// overwritten even when the result is false, so callers must use it only after true.
bool CMSSpectrumMultiDataWindow::IsPointAtData(const CPoint& point, CDataDescriptor& key) const {
    if (!m_pDocument)
        return false;
    const CDataDescriptorArray& shown = m_pDocument->GetProfileDescriptors();
    CDataDescriptor selected;
    m_pDocument->GetSelectedProfileSpectrum(&selected);
    double dx = 0.0, dy = 0.0;
    StackStep(dx, dy);
    const int n = shown.GetSize();
    long long best = std::numeric_limits<long long>::max();
    // Running from the last trace backwards with a strict comparison lets the later shown trace
    // win when two are equally close.
    for (int i = n - 1; i >= 0; --i) {
        if (shown[i] == selected)
            continue;
        const CPELTPtr<IData2D> data = GetKeyData(shown[i]);
        if (!HasXY(data))
            continue;
        const double k = n - 1 - i;
        // Undoes the shift that GetStackedOffset describes. The step is computed once before the
        // loop, which spares a device context for each key.
        const CPoint moved(point.x - static_cast<int>(std::floor(k * dx + 0.5)),
                           point.y + static_cast<int>(std::floor(k * dy + 0.5)));
        const int index = GetClosestDataIndex(data, moved);
        if (index < 0)
            continue;
        const long long px = PixelOfXValue(data->GetXData()->Vector()[static_cast<size_t>(index)]);
        const long long py = PixelOfIntens(data->GetYData()->Vector()[static_cast<size_t>(index)]);
        // Squared pixel distances are summed in long long, so a data point far outside the window
        // doesn't overflow an int.
        const long long d = (px - moved.x) * (px - moved.x) + (py - moved.y) * (py - moved.y);
        if (d < best) {
            best = d;
            key = shown[i];
        }
    }
    // The limit applies to the squared distance, so it is about 7 pixels: 5 across and 4 down give
    // 41 and hit, 5 and 5 give 50 and miss.
    return best < 50;
}

bool CMSSpectrumMultiDataWindow::IsCursorAtData() const {
    CDataDescriptor key;
    return IsPointAtData(GetLastMousePoint(), key);
}

bool CMSSpectrumMultiDataWindow::SelectData(const CPoint& point) {
    CDataDescriptor key;
    // Because IsPointAtData leaves out the selected spectrum, a click near that one alone returns
    // false and selects nothing.
    if (!m_pDocument || !IsPointAtData(point, key))
        return false;
    m_pDocument->SelectData(0, key);
    return true;
}

bool CMSSpectrumMultiDataWindow::GetTotalDataRangeX(double& minimum, double& maximum) const {
    CDataDescriptorArray keys;
    GetDisplayedData(keys);
    return CombinedExtent(
        m_pDocument, keys, [](const auto& s) { return s->GetMinMaxX(); }, minimum, maximum);
}

bool CMSSpectrumMultiDataWindow::GetTotalDataRangeY(double& minimum, double& maximum) const {
    CDataDescriptorArray keys;
    GetDisplayedData(keys);
    return CombinedExtent(
        m_pDocument, keys, [](const auto& s) { return s->GetMinMaxY(); }, minimum, maximum);
}

bool CMSSpectrumMultiDataWindow::GetTotalDataRangeYInRangeX(double from, double to, double& minimum,
                                                            double& maximum) const {
    CDataDescriptorArray keys;
    GetDisplayedData(keys);
    return CombinedExtent(
        m_pDocument, keys, [&](const auto& s) { return s->GetMinMaxYInRange(from, to); }, minimum,
        maximum);
}

int CMSSpectrumMultiDataWindow::GetYOffset() const {
    if (!m_pDocument)
        return 0;
    const CDataDescriptorArray& shown = m_pDocument->GetProfileDescriptors();
    int precision = 1;
    // Uses the largest precision shown, so that the longest labels fit. The first key replaces the
    // starting value instead of being compared with it; otherwise spectra that all have precision
    // 0 would be measured with 1.
    for (int i = 0; i < shown.GetSize(); ++i)
        precision =
            i == 0 ? GetMassPrecision(shown[i]) : std::max(precision, GetMassPrecision(shown[i]));
    return LabelRoom(precision);
}

bool CMSSpectrumMultiDataWindow::IsMassListEditModePossible() const {
    if (!m_pDocument)
        return false;
    const CQuantviewDoc::SpectrumPtr spectrum = m_pDocument->GetSelectedProfileSpectrum();
    return spectrum && spectrum->IsEnabled();
}

bool CMSSpectrumMultiDataWindow::MouseIntegrateLButtonDown(UINT flags, CPoint point) {
    if (!m_pDocument)
        return false;
    CDataDescriptorArray keys, analyses;
    IAnalysisListBar* bar =
        GetQuantviewFrame() ? GetQuantviewFrame()->GetAnalysisListBar() : nullptr;
    if (bar) {
        bar->GetAllSelectedSpectra(keys, 1);
        bar->GetAllSelectedAnalyses(analyses);
    }
    // Manual integration needs one unambiguous target: exactly one selected spectrum and no more
    // than one selected analysis. The size test comes first, so keys[0] is read only if it exists;
    // without a list bar keys is empty and the press is refused.
    if (keys.GetSize() != 1 || analyses.GetSize() > 1 || !HasAnalysisPart(keys[0]) ||
        !HasSpectrumPart(keys[0])) {
        SetDrawTool(nullptr);
        return false;
    }
    // GetClosestDataValue takes the point back onto that key's own axes (once).
    return IntegratePress(keys[0], flags, point);
}

void CMSSpectrumMultiDataWindow::OnSize(UINT type, int cx, int cy) {
    // The base class handles the new size first; the stacked ranges set below then replace the
    // destination ranges of both transforms.
    CMSSpectrumDataWindow::OnSize(type, cx, cy);
    if (!m_bStacked || cx <= 0 || cy <= 0)
        return;
    const COptions& options = Options();
    // The axes take just a part of the window, which leaves room at the right and top for the
    // shifted traces. With a factor of 0.8 and a width of 800, x runs from 0 to 640.
    m_pTransformX->SetDestinationRange(
        0, static_cast<int>(std::floor(options.m_d3DScaleFactorX * cx + 0.5)));
    // Pixel rows count downwards, so the range starts at the bottom edge. A height of 600 and a
    // factor of 0.75 give 600 to 150, with the upper 150 rows left free.
    m_pTransformY->SetDestinationRange(
        cy, static_cast<int>(std::floor((1.0 - options.m_d3DScaleFactorY) * cy + 0.5)));
}

} // namespace VEXA::PEAKORA
