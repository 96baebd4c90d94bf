#pragma once
// What the internal-calibration dialog asks of a spectrum view (the base view implements
// it) and of the main frame.

#include "app/support/Observer.h"
#include "app/support/ui/UiHelpers.h"

namespace VEXA::PEAKORA {

class CQuantviewDoc;

// What the dialog asks of a spectrum view (the base view implements it).
class IRecalibrationView {
public:
    virtual ~IRecalibrationView() = default;
    // The view as the subject whose notifications the dialog hears.
    virtual const CSubject* GetRecalibrationSubject() const = 0;
    // The x value of the last calibration click in one of the view's data windows.
    virtual double GetCalibrationMass() const = 0;
    // While the view notifies code 0: the view being activated instead.
    virtual IRecalibrationView* GetViewBeingActivated() const = 0;
};

// What the dialog asks of the main frame.
class IRecalibrationSite {
public:
    virtual ~IRecalibrationSite() = default;
    virtual IRecalibrationView* GetActiveRecalibrationView() = 0;
    virtual CQuantviewDoc* GetActiveQuantviewDocument() = 0;
    // Hint 0 repaints every view; hint 8 zooms their x axes to the range.
    virtual void UpdateAllViews(int hint, const CRange* range) = 0;
    // The data windows leave the calibration mouse mode for the default one.
    virtual void EndCalibrationMouseMode() = 0;
};
// The main window when it offers the interface.
IRecalibrationSite* GetRecalibrationSite();

} // namespace VEXA::PEAKORA
