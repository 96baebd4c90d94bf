#pragma once
// The property pages of the two scale controls ("General"): a dialog with the two check
// boxes and the label/edit pairs of the range, offsets, titles, tick size and line
// width, each bound to its property by DISPID. The container builds the page from it.

#include "platform/com/ControlWindow.h"

namespace scales {

// Makes the page object of either page class.
platform::com::HRESULT CreateScalePage(const platform::com::CLSID& clsid,
                                       const platform::com::IID& iid, void** object);

} // namespace scales
