#pragma once
// The main program's thin wrappers of the two axis-scale controls: a child window that
// holds the control, created by its class identifier through the object layer (the
// control library's in-process server), and the control's dispatch members called by
// DISPID. The views place them visibly; the printed scales keep them hidden and let them
// draw into any context through DrawDirect, which takes the drawing layer's handles at
// full width (a context handle does not fit into 32 bits here).
//
// A refused call throws, as the framework's control calls do: a COleDispatchException
// (heap object) when the control reports an error with a description, a COleException
// with the result code otherwise. Calls on a wrapper without a control throw a
// COleException with E_FAIL.

#include <string>

#include "platform/com/Dispatch.h"
#include "platform/framework/Exception.h"
#include "platform/gdi/DC.h"
#include "platform/ui/OleControl.h"
#include "platform/ui/Window.h"

namespace VEXA::PEAKORA {

using platform::ui::BOOL;
using platform::ui::COLORREF;
using platform::ui::DWORD;
using platform::ui::FALSE;
using platform::ui::TRUE;
using platform::ui::UINT;

// The control refused a call or could not be reached (thrown as a heap object; the
// catcher calls Delete).
class COleException : public platform::framework::CException {
public:
    explicit COleException(platform::com::HRESULT sc) : m_sc(sc) {}
    const char* GetRuntimeClassName() const override { return "COleException"; }
    bool GetErrorMessage(char* buffer, uint32_t maxChars,
                         uint32_t* helpContext = nullptr) const override;
    platform::com::HRESULT m_sc;
};

// The control raised an error with its own description.
class COleDispatchException : public platform::framework::CException {
public:
    COleDispatchException(std::string description, platform::com::HRESULT sc)
        : m_strDescription(std::move(description)), m_scError(sc) {}
    const char* GetRuntimeClassName() const override { return "COleDispatchException"; }
    bool GetErrorMessage(char* buffer, uint32_t maxChars,
                         uint32_t* helpContext = nullptr) const override;
    std::string m_strDescription;
    platform::com::HRESULT m_scError;
};

// What both wrappers share: the window, the control object and the two calls.
// The window is the window layer's control window, so a visible scale paints and takes
// the mouse and its events reach the parent's event map by control id.
class CZKPScaleWnd : public platform::ui::CControlWnd {
public:
    ~CZKPScaleWnd() override;
    BOOL DestroyWindow() override;
    // The control object (null before Create or after it failed).
    platform::com::IDispatch* GetControl() const { return m_control.Get(); }

protected:
    // Makes the window (hidden unless the style says visible) and the control of that
    // class in it; false, and nothing left behind, when either cannot be made (no parent
    // window, the class not registered).
    BOOL CreateScaleControl(const platform::com::CLSID& clsid, const char* windowName, DWORD style,
                            const platform::ui::CRect& rect, platform::ui::CWnd* parent, UINT id);
    void SetProperty(platform::com::DISPID dispid, const platform::com::Variant& value);
    platform::com::Variant InvokeHelper(platform::com::DISPID dispid,
                                        std::initializer_list<platform::com::Variant> args);
    static platform::com::Variant Handle(platform::gdi::HDC dc);

private:
    platform::com::ComPtr<platform::com::IDispatch> m_control;
};

class CZKPHorizontalScale : public CZKPScaleWnd {
public:
    static const platform::com::CLSID& GetClsid();
    BOOL Create(const char* className, const char* windowName, DWORD style,
                const platform::ui::CRect& rect, platform::ui::CWnd* parent, UINT id,
                void* context = nullptr);

    void SetLabelText(const char* text);
    void SetStatusBarText(BOOL on);
    void SetBackColor(COLORREF colour);
    void SetForeColor(COLORREF colour);
    BOOL EnableScaling(BOOL enable);
    void SetValues(double minimum, double maximum);
    void Initialize(short leftOffset, short rightOffset, BOOL logScale, BOOL autoRedraw,
                    const char* label, short ticSize, short lineWidth);
    void InitCursorType(short type);
    platform::com::Variant GetTICPositions();
    void DrawDirect(platform::gdi::HDC dc, platform::gdi::HDC attribDC, int32_t left, int32_t top,
                    int32_t right, int32_t bottom);
};

class CZKPVerticalScale : public CZKPScaleWnd {
public:
    static const platform::com::CLSID& GetClsid();
    BOOL Create(const char* className, const char* windowName, DWORD style,
                const platform::ui::CRect& rect, platform::ui::CWnd* parent, UINT id,
                void* context = nullptr);

    void SetStatusBarText(BOOL on);
    void SetBackColor(COLORREF colour);
    void SetForeColor(COLORREF colour);
    BOOL EnableScaling(BOOL enable);
    void Initialize(short bottomOffset, short topOffset, BOOL logScale, BOOL autoRedraw,
                    const char* label, const char* label1, short ticSize, short lineWidth);
    void SetValues(double minimum, double maximum, double logMinimum, double logMaximum);
    void InitCursorType(short type);
    void DrawDirect(platform::gdi::HDC dc, platform::gdi::HDC attribDC, int32_t left, int32_t top,
                    int32_t right, int32_t bottom);
};

} // namespace VEXA::PEAKORA
