#pragma once
// Printing the open analyses through the report engine "Renderwell", a program of its
// own reached over the object bus. The engine application is created on the first print
// and kept for the later ones (one that has ended meanwhile is replaced, once); each print loads
// the layout for "Peakora" and hands the engine the printer as two byte arrays, the whole DEVMODE
// block (with the orientation of this print) and the whole DEVNAMES block, plus the page range (-1,
// -1: all pages).
//
// Failures are CPKException, severity 3:
//   0xC8200095  the engine cannot be created (first insert "Renderwell")
//   0xC8200096  the layout was not loaded (first insert the layout path)
//   0xC8200097  printing failed, or the printer blocks could not be read
//   0xC8200098  the preview failed, or the printer blocks could not be read
// A report object that answers no dispatch interface is the COM error E_POINTER.

#include "platform/com/Dispatch.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

inline constexpr platform::com::CLSID CLSID_RenderwellApplication =
    platform::com::MakeGuid("1586E279-C145-11D4-A0F5-00E0292AF249");
inline constexpr platform::com::IID IID_IRenderwell =
    platform::com::MakeGuid("1586E259-C145-11D4-A0F5-00E0292AF249");

inline constexpr uint32_t kEngineNotAvailable = 0xC8200095u, kLayoutNotLoaded = 0xC8200096u,
                          kPrintFailed = 0xC8200097u, kPreviewFailed = 0xC8200098u;

class CReportEngine {
public:
    static constexpr platform::com::DISPID kLoadLayout = 2, kPrint = 2, kPreview = 3;
    static constexpr const char* kEngineName = "Renderwell";
    static constexpr const char* kApplicationName = "Peakora";

    // Prints (print true) or previews the layout on the printer the blocks describe;
    // orientation is 1 (portrait) or 2 (landscape); from and to are pages (-1: all),
    // used by print only.
    void PrintOut(bool print, const std::string& layout, const std::vector<uint8_t>& devMode,
                  const std::vector<uint8_t>& devNames, int from, int to, int orientation);

    bool IsCreated() const { return static_cast<bool>(m_pApplication); }
    // Lets the engine go (the main frame's end).
    void Release() { m_pApplication.Reset(); }

private:
    // The engine application, made when there is none (0xC8200095 when it cannot be).
    void CreateEngine();
    // The engine's LoadLayout: the call's own result; the method's answer in result.
    platform::com::HRESULT LoadLayout(const std::string& layout,
                                      platform::com::ComPtr<platform::com::IDispatch>& report,
                                      platform::com::Variant& result);

    platform::com::ComPtr<platform::com::IDispatch> m_pApplication;
};

// The device mode block with its orientation set and marked in the field mask, the rest
// byte for byte as it came;
// false when the block does not hold a whole printer mode.
bool WithOrientation(const std::vector<uint8_t>& devMode, int orientation,
                     std::vector<uint8_t>& out);

} // namespace VEXA::PEAKORA
