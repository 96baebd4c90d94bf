#pragma once
// The stock Font of the scale controls as a font object reached by dispatch (the
// members of the standard font dispatch interface: Name, Size in points, Bold, Italic,
// Underline, Strikethrough, Weight, Charset). A font got from a control is live: a
// change through it changes the control's label font. Putting any font object (one of
// ours or a host's) copies its members into the control.

#include "controls/scales/ScaleCtrl.h"
#include "platform/com/Dispatch.h"

namespace scales {

inline constexpr platform::com::IID IID_IFontDisp =
    platform::com::MakeGuid("BEF6E003-A874-101A-8BBA-00AA00300CAB");

// DISPIDs of the font members.
inline constexpr int32_t kFontName = 0, kFontSize = 2, kFontBold = 3, kFontItalic = 4,
                         kFontUnderline = 5, kFontStrikethrough = 6, kFontWeight = 7,
                         kFontCharset = 8;

// The font of ctrl, which owner keeps alive while the font object lives.
platform::com::ComPtr<platform::com::IDispatch> MakeScaleFont(platform::com::IUnknown* owner,
                                                              CScaleCtrlBase* ctrl);
// Copies the members of a font object into the control's font; E_INVALIDARG for no
// object, the object's error when a member cannot be read.
platform::com::HRESULT PutScaleFont(CScaleCtrlBase& ctrl, platform::com::IDispatch* font);

} // namespace scales
