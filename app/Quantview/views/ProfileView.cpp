/*
 * Deletes the peaks inside a range selection for the overlay view and the list view, and keeps
 * both in step with the display options. Both Delete methods pass a data window's selection
 * through PeaksInSelection and take the result out of the spectrum's peak list; without a range
 * selection they turn to the drawing object instead. Each IsDeletePossible makes the same tests as
 * its Delete without changing anything, so the two have to be changed together. The OnUpdate
 * methods let the base class act first, then compare the options with what the windows hold and
 * repaint where something differs.
 */
#include "app/Quantview/views/ProfileView.h"

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/ListBaseView.h"
#include "app/Quantview/views/MSSpectrumDataWindow.h"

#include <limits>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;
using VEXA::PELT::ISpectrum;

std::vector<CPELTPtr<IPeak>> PeaksInSelection(const CPELTPtr<ISpectrum>& spectrum, double x1,
                                              double x2, double y1, double y2) {
    std::vector<CPELTPtr<IPeak>> inside;
    // A missing spectrum or peak list gives an empty result, which the callers read as nothing to
    // delete.
    if (!spectrum || !spectrum->GetPeakList())
        return inside;
    if (y1 == y2) {
        // A selection of the x range only: every intensity counts.
        y1 = -std::numeric_limits<double>::max();
        y2 = std::numeric_limits<double>::max();
    }
    const CPELTPtr<IPeakList>& peaks = spectrum->GetPeakList();
    for (const CPELTPtr<IPeak>& peak : peaks->Vector()) {
        double mass = 0.0, intensity = 0.0;
        // A peak that cannot give its mass or its intensity is left out, so a selection never
        // deletes it.
        if (!peak || !peak->GetMass(mass) || !peak->GetIntensity(intensity))
            continue;
        // With x from 1000 to 1010 and both y limits 0, a peak at 1010 with intensity 40 is taken,
        // since the ends count and the y limits were opened above; one at 1010.01 is not.
        if (mass >= x1 && mass <= x2 && intensity >= y1 && intensity <= y2)
            inside.push_back(peak);
    }
    return inside;
}

namespace {

// Collected first, removed after: removing changes the list being read.
void RemovePeaks(const CPELTPtr<ISpectrum>& spectrum, const std::vector<CPELTPtr<IPeak>>& peaks) {
    // The spectrum needs no null test: for a null one PeaksInSelection found no peaks, so the loop
    // body is not reached.
    for (const CPELTPtr<IPeak>& peak : peaks)
        spectrum->GetPeakList()->RemovePeak(peak);
}

void SetHorizontalLabel(CZKPHorizontalScale* scale) {
    // A failing label must not stop the creation of the view, so the exception is released and
    // OnCreate goes on.
    try {
        scale->SetLabelText("m/z");
    } catch (platform::framework::CException* e) {
        e->Delete();
    }
}

} // namespace

// ---------------------------------------------------------------- the overlay view

CProfileSingleView::CProfileSingleView() {
    // The base's OnCreate fails without this factory, so it has to be set before the window is
    // created.
    m_pDataWindowClass = [] { return new CMSSpectrumMultiDataWindow; };
}

int CProfileSingleView::OnCreate(ui::CREATESTRUCT* cs) {
    if (CSingleBaseView::OnCreate(cs) == -1)
        return -1;
    SetCaption(LoadQuantviewString(4508));
    // The base creates the scale with a time label, so this one can be set only after the base has
    // succeeded.
    SetHorizontalLabel(&m_xScale);
    return 0;
}

void CProfileSingleView::OnClose() {
    // The views stay; the frame hides the whole tab window.
    if (IViewFrame* frame = GetViewFrame())
        frame->ShowProfileTabWnd(false);
}

void CProfileSingleView::OnUpdate(ui::CView* sender, LPARAM hint,
                                  platform::framework::CObject* object) {
    CSingleBaseView::OnUpdate(sender, hint, object);
    if (!m_pDataWindow)
        return;
    const COptions& options = CDataWindow::DisplayOptions();
    // Compared before the next line overwrites the old colour; afterwards the difference could no
    // longer be seen.
    bool changed = m_pDataWindow->m_crBackground != options.m_MSDataBackgroundColor;
    m_pDataWindow->m_crBackground = options.m_MSDataBackgroundColor;
    // Angle and offset are taken over only while the window is stacked; an overlaid window catches
    // up at the first update after it has been stacked.
    if (m_pDataWindow->m_bStacked && (m_pDataWindow->m_nStackAngle != options.m_nStackedAngle ||
                                      m_pDataWindow->m_nStackOffset != options.m_nStackedOffset)) {
        m_pDataWindow->m_nStackAngle = options.m_nStackedAngle;
        m_pDataWindow->m_nStackOffset = options.m_nStackedOffset;
        changed = true;
    }
    if (changed && m_pDataWindow->m_hWnd)
        m_pDataWindow->Invalidate(ui::TRUE);
}

void CProfileSingleView::Delete() {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc || !m_pDataWindow || !m_pDataWindow->GetRangeSelection(x1, x2, y1, y2)) {
        RemoveDrawObject();
        return;
    }
    // Only the selected spectrum loses peaks, even if the range covers peaks of others in the
    // overlay.
    const CPELTPtr<ISpectrum> spectrum = doc->GetSelectedProfileSpectrum();
    RemovePeaks(spectrum, PeaksInSelection(spectrum, x1, x2, y1, y2));
}

bool CProfileSingleView::IsDeletePossible() {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    CQuantviewDoc* doc = GetQuantviewDocument();
    if (!doc || !m_pDataWindow || !m_pDataWindow->GetRangeSelection(x1, x2, y1, y2))
        return IsDrawToolSet();
    // A range without peaks answers false even when a drawing tool is set, because Delete would
    // not touch the drawing object then either.
    return !PeaksInSelection(doc->GetSelectedProfileSpectrum(), x1, x2, y1, y2).empty();
}

// ---------------------------------------------------------------- the list view's part

void CProfileListView::Delete() {
    CQuantviewDoc* doc = GetQuantviewDocument();
    bool anySelection = false;
    for (CDataWindow* window : m_dataWindows) {
        const CDataDescriptor key = window->GetDataDescriptor();
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        if (!doc || !IsKeySelected(key) || !window->GetRangeSelection(x1, x2, y1, y2))
            continue;
        // Set even if the range turns out to hold no peak: an existing range alone keeps the
        // drawing object from being removed below.
        anySelection = true;
        const CPELTPtr<ISpectrum> spectrum = doc->GetSpectrum(key);
        RemovePeaks(spectrum, PeaksInSelection(spectrum, x1, x2, y1, y2));
    }
    if (!anySelection)
        RemoveDrawObject();
}

bool CProfileListView::IsDeletePossible() {
    CQuantviewDoc* doc = GetQuantviewDocument();
    bool anySelection = false;
    for (CDataWindow* window : m_dataWindows) {
        const CDataDescriptor key = window->GetDataDescriptor();
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        if (!doc || !IsKeySelected(key) || !window->GetRangeSelection(x1, x2, y1, y2))
            continue;
        anySelection = true;
        if (!PeaksInSelection(doc->GetSpectrum(key), x1, x2, y1, y2).empty())
            return true;
    }
    return anySelection ? false : IsDrawToolSet();
}

void CProfileListView::OnUpdate(ui::CView* sender, LPARAM hint,
                                platform::framework::CObject* object) {
    CListBaseView::OnUpdate(sender, hint, object);
    if (hint != eHintRepaint)
        return;
    const COptions& options = CDataWindow::DisplayOptions();
    const int wanted = options.m_nListWindows;
    // The scale sizes are stored before the window count is set, so they are in place for whatever
    // that call lays out.
    if (wanted != GetCountOfVisibleDataWindows() || m_nYScaleWidth != options.m_nDisplayValue1 ||
        m_nXScaleHeight != options.m_nDisplayValue2) {
        m_nYScaleWidth = options.m_nDisplayValue1;
        m_nXScaleHeight = options.m_nDisplayValue2;
        SetNoOfDataWindows(wanted);
        IQuantviewFrame* frame = GetQuantviewFrame();
        IAnalysisListBar* bar = frame ? frame->GetAnalysisListBar() : nullptr;
        CDataDescriptorArray selected;
        // The first selected spectrum goes back to the top after the rearrangement; a negative
        // index means it is not among the profile descriptors, and the position is then left
        // alone.
        if (bar && bar->GetAllSelectedSpectra(selected, 1) && !selected.IsEmpty())
            if (const CQuantviewDoc* doc = GetQuantviewDocument()) {
                const int position = doc->GetProfileDescriptors().GetDescriptorIndex(selected[0]);
                if (position >= 0)
                    SetTopPosition(position, true);
            }
    }
    const COLORREF background = options.m_MSDataBackgroundColor;
    // Runs after the window count was set, so windows added there get the background as well.
    for (CDataWindow* window : m_dataWindows)
        if (window->m_crBackground != background) {
            window->m_crBackground = background;
            if (window->m_hWnd)
                window->Invalidate(ui::TRUE);
        }
}

} // namespace VEXA::PEAKORA
