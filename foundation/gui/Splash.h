#pragma once
// The suite's splash screen: a borderless, centred window that shows one bitmap until a
// timer runs out or the user clicks or presses a key; CSplashWnd adds a rotated red tag.
// The bitmap is held as a device-independent bitmap (CSplashImage, CSplashDib).

#include "platform/ui/PaintDC.h"
#include "platform/ui/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::KIV::GUI {

using platform::ui::BOOL;
using platform::ui::DWORD;
using platform::ui::FALSE;
using platform::ui::TRUE;
using platform::ui::UINT;

// A device-independent bitmap: information header (40 bytes), colour table and bits,
// rows padded to 4 bytes, read and written in the bitmap-file format.
class CSplashImage {
public:
    virtual ~CSplashImage() = default;
    // From the bytes of a bitmap file; false (and the previous image kept) when they are
    // not one ("BM" first, a 40-byte header, 1/4/8/24-bit, uncompressed).
    BOOL LoadFromBytes(const std::vector<uint8_t>& file);
    std::vector<uint8_t> ToBytes() const;
    BOOL IsEmpty() const { return m_bits.empty(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitsPerPixel() const { return m_bpp; }
    // Colours of the colour table: 2, 16 or 256 for 1, 4 and 8 bits, none for deeper.
    int NumColors() const;
    // The logical palette (red, green, blue per entry; missing entries black); empty for
    // 24-bit images. False when there is nothing to make it from.
    BOOL CreatePalette();
    const std::vector<uint32_t>& Palette() const { return m_palette; }

protected:
    std::vector<uint8_t> m_header;     // the 40-byte information header
    std::vector<uint8_t> m_colorTable; // 4 bytes a colour
    std::vector<uint8_t> m_bits;
    int m_width = 0, m_height = 0, m_bpp = 0;
    std::vector<uint32_t> m_palette;
};

class CSplashDib : public CSplashImage {
public:
    BOOL LoadImage(const std::string& path);
    BOOL SaveImage(const std::string& path) const;
};

class CSplash : public platform::ui::CWnd {
public:
    enum { kTimerId = 1245 };
    CSplash(UINT bitmapId, UINT displayMs, BOOL waiting, BOOL alwaysOnTop);
    ~CSplash() override;

    virtual BOOL Create(platform::ui::CWnd* parent = nullptr,
                        DWORD style = platform::ui::WS_POPUP | platform::ui::WS_VISIBLE,
                        DWORD exStyle = 0);
    virtual void SetTaskbarTitle(const std::string& title);
    virtual void Dismiss();
    virtual BOOL EnableTimer();
    virtual BOOL EnableTimer(UINT displayMs);
    virtual void DisableParent(BOOL disable);
    virtual void SetAlwaysOnTop(BOOL onTop);
    virtual void AllowUserDismiss(BOOL allow) { m_userDismiss = allow != 0; }
    virtual void PostSplashDraw(platform::ui::CPaintDC& dc, const platform::ui::CRect& client);
    virtual BOOL CanClose() { return TRUE; }

    BOOL PreTranslateMessage(platform::ui::MSG* msg) override;

    UINT DisplayTime() const { return m_displayMs; }
    BOOL IsWaiting() const { return m_waiting; }
    uintptr_t TimerId() const { return m_timer; }
    const CSplashDib& Image() const { return m_image; }

protected:
    void OnTimer(uintptr_t id) override;
    void OnClose() override;
    void OnPaint() override;
    void PostNcDestroy() override { delete this; }
    // Closes through a posted close message when CanClose agrees.
    void CloseIfAllowed();

    platform::ui::CWnd* m_hiddenOwner = nullptr;
    platform::ui::HWND m_parent = nullptr;
    bool m_userDismiss = true;
    bool m_parentDisabled = false;
    uintptr_t m_timer = 0;
    bool m_alwaysOnTop;
    int m_bitmapHeight = 0, m_bitmapWidth = 0;
    bool m_waiting;
    UINT m_displayMs;
    UINT m_bitmapId;
    std::string m_taskbarTitle;
    bool m_taskbarTitleSet = false;
    CSplashDib m_image;
};

class CSplashWnd : public CSplash {
public:
    CSplashWnd(UINT bitmapId, UINT displayMs, BOOL waiting, BOOL alwaysOnTop)
        : CSplash(bitmapId, displayMs, waiting, alwaysOnTop) {}
    void SetOtherText(const std::string& text) { m_otherText = text; }
    const std::string& GetOtherText() const { return m_otherText; }
    void SuppressNotice(bool suppress) { m_noNotice = suppress; }
    void PostSplashDraw(platform::ui::CPaintDC& dc, const platform::ui::CRect& client) override;
    // True only while no other window (a message box included) is owned by the splash.
    BOOL CanClose() override;

    // Where the rotated tag starts for a client size and a text extent (step list D).
    static platform::ui::CPoint TagOrigin(int width, int height, int cx, int cy);

private:
    bool m_noNotice = false;
    std::string m_otherText;
};

} // namespace VEXA::KIV::GUI
