#pragma once
// The two scale controls as objects of the object layer: their dispatch interfaces with
// the fixed DISPIDs, their events through connection points, persistence of the
// stock properties, and the registration of the library's classes.

#include <vector>

#include "controls/scales/HScaleCtrl.h"
#include "controls/scales/VScaleCtrl.h"
#include "platform/com/ConnectionPoint.h"

namespace scales {

using platform::com::CLSID;
using platform::com::IID;
using platform::com::MakeGuid;

inline constexpr IID LIBID_SCALESLib = MakeGuid("6B6A2746-5144-11D1-B6CE-0000C0676EE9");
inline constexpr IID DIID_DZKPHorizontalScale = MakeGuid("6B6A274B-5144-11D1-B6CE-0000C0676EE9");
inline constexpr IID DIID_DZKPHorizontalScaleEvents =
    MakeGuid("6B6A274C-5144-11D1-B6CE-0000C0676EE9");
inline constexpr CLSID CLSID_ZKPHorizontalScale = MakeGuid("6B6A274D-5144-11D1-B6CE-0000C0676EE9");
inline constexpr IID DIID_DZKPVerticalScale = MakeGuid("6B6A2747-5144-11D1-B6CE-0000C0676EE9");
inline constexpr IID DIID_DZKPVerticalScaleEvents =
    MakeGuid("6B6A2748-5144-11D1-B6CE-0000C0676EE9");
inline constexpr CLSID CLSID_ZKPVerticalScale = MakeGuid("6B6A2749-5144-11D1-B6CE-0000C0676EE9");
inline constexpr CLSID CLSID_HScalePropPage = MakeGuid("6B6A274E-5144-11D1-B6CE-0000C0676EE9");
inline constexpr CLSID CLSID_VScalePropPage = MakeGuid("6B6A274A-5144-11D1-B6CE-0000C0676EE9");

// What an in-process host reaches besides the dispatch interface: the control itself
// (to give it a window and a size), and the saved state of its stock properties.
struct IScaleControl : platform::com::IUnknown {
    static constexpr IID kIid = MakeGuid("6B6A27F0-5144-11D1-B6CE-0000C0676EE9");
    using BaseInterface = platform::com::IUnknown;
    virtual CScaleCtrlBase* Control() = 0;
    virtual platform::com::HRESULT Save(std::vector<uint8_t>* state) = 0;
    // E_INVALIDARG, and nothing changed, for a state that is not a saved scale.
    virtual platform::com::HRESULT Load(const std::vector<uint8_t>& state) = 0;
};

// Makes an object of either class (for the library's class factories).
platform::com::HRESULT CreateScaleObject(const CLSID& clsid, const IID& iid, void** object);

// The registry entries of the library at that path: type library, both controls and
// both property pages (DllRegisterServer, DllUnregisterServer).
platform::com::HRESULT RegisterScales(const std::string& libraryPath);
platform::com::HRESULT UnregisterScales();

} // namespace scales
