#pragma once
// The profile views of the tab window: the overlay view over every displayed spectrum
// ("Overlaid" and, stacked, "Stacked"); the list view is CProfileListView. Both delete
// the peaks inside a range selection, and closing either hides the tab window.

#include "app/Quantview/views/SingleBaseView.h"

#include "analysis/objects/Spectrum.h"

#include <vector>

namespace VEXA::PEAKORA {

// The peaks of a spectrum whose mass lies in [x1, x2] and whose intensity in [y1, y2]
// (both ends included); equal y limits mean every intensity.
std::vector<VEXA::PELT::CPELTPtr<VEXA::PELT::IPeak>>
PeaksInSelection(const VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>& spectrum, double x1, double x2,
                 double y1, double y2);

class CProfileSingleView : public CSingleBaseView {
public:
    CProfileSingleView();

    // The peaks of the selected profile spectrum inside the range selection go; without
    // a range selection the selected drawing object does.
    void Delete() override;
    bool IsDeletePossible() override;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnClose() override;
    void OnUpdate(platform::ui::CView* sender, LPARAM hint,
                  platform::framework::CObject* object) override;
};

} // namespace VEXA::PEAKORA
