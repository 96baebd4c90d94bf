/*
 * Wraps an enhanced metafile in a reference-counted IPicture. OleCreatePictureIndirect checks the
 * description, builds the object and asks it for the wanted interface. The constructor takes the
 * size from the metafile's header once, and Render uses that size to work out where the whole
 * picture lies in the target context before it plays the metafile there.
 */
#include "platform/picture/Picture.h"

#include <algorithm>
#include <cmath>

namespace platform::picture {

using namespace platform::com;
using namespace platform::gdi;

namespace {

constexpr HRESULT CTL_E_INVALIDPROPERTYVALUE = MakeHResult(0x800A017Cu);

class MetafilePicture final : public ComObject<IPicture> {
public:
    MetafilePicture(HENHMETAFILE mf, bool own) : m_mf(mf), m_own(own) {
        ENHMETAHEADER header;
        // When the header cannot be read, width and height keep their initial 0.
        if (GetEnhMetaFileHeader(mf, &header)) {
            m_width = header.rclFrame.right - header.rclFrame.left;
            m_height = header.rclFrame.bottom - header.rclFrame.top;
        }
    }
    ~MetafilePicture() override {
        if (m_own)
            DeleteEnhMetaFile(m_mf);
    }

    HRESULT get_Handle(OLE_HANDLE* handle) override {
        return Out(handle, reinterpret_cast<OLE_HANDLE>(m_mf));
    }
    HRESULT get_hPal(OLE_HANDLE* palette) override { return Out(palette, OLE_HANDLE{0}); }
    HRESULT get_Type(int16_t* type) override { return Out(type, PICTYPE_ENHMETAFILE); }
    HRESULT get_Width(int32_t* width) override { return Out(width, m_width); }
    HRESULT get_Height(int32_t* height) override { return Out(height, m_height); }

    HRESULT Render(HDC hdc, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t xSrc,
                   int32_t ySrc, int32_t cxSrc, int32_t cySrc, const CRect*) override {
        if (!hdc)
            return E_INVALIDARG;
        // The source extents are divisors below. Negative extents are allowed; the usual upright
        // call passes a negative cySrc.
        if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0)
            return CTL_E_INVALIDPROPERTYVALUE;
        // Where the whole picture lands when the source rectangle fills the destination
        // (HIMETRIC y grows upwards; the picture's top is at its height).
        auto mapX = [&](double hx) { return x + (hx - xSrc) * cx / cxSrc; };
        auto mapY = [&](double hy) { return y + (hy - ySrc) * cy / cySrc; };
        // A 4000 x 2000 picture drawn into 200 x 100 at (0, 0) with source (0, 2000, 4000, -2000)
        // gives left 0, right 200, top (2000 - 2000) * 100 / -2000 = 0 and bottom (0 - 2000) * 100
        // / -2000 = 100.
        const double left = mapX(0), right = mapX(m_width), top = mapY(m_height), bottom = mapY(0);
        CRect whole{static_cast<int>(std::lround(std::min(left, right))),
                    static_cast<int>(std::lround(std::min(top, bottom))),
                    static_cast<int>(std::lround(std::max(left, right))),
                    static_cast<int>(std::lround(std::max(top, bottom)))};
        CDC dc;
        dc.Attach(hdc);
        const int saved = dc.SaveDC();
        // A source rectangle that covers part of the picture makes the whole larger than the
        // destination; the clip keeps the rest from being drawn outside it. The min and max calls
        // allow for negative cx and cy.
        dc.IntersectClipRect(std::min(x, x + cx), std::min(y, y + cy), std::max(x, x + cx),
                             std::max(y, y + cy));
        const BOOL ok = dc.PlayMetaFile(m_mf, whole);
        // The context belongs to the caller: it gets its old clip back, and dc lets go of it
        // before going out of scope.
        dc.RestoreDC(saved);
        dc.Detach();
        return ok ? S_OK : E_FAIL;
    }

    HRESULT set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT get_CurDC(HDC* dc) override { return Out(dc, HDC{nullptr}); }
    HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_KeepOriginalFormat(int32_t* keep) override { return Out(keep, int32_t{1}); }
    HRESULT put_KeepOriginalFormat(int32_t) override { return S_OK; }
    HRESULT PictureChanged() override { return S_OK; }
    HRESULT SaveAsFile(void*, int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT get_Attributes(uint32_t* attributes) override {
        return Out(attributes, uint32_t{0x2});
    } // scalable

private:
    // Shared by the getters, so that a null out pointer is answered with E_POINTER in one place.
    template <class T, class V> static HRESULT Out(T* out, V value) {
        if (!out)
            return E_POINTER;
        *out = static_cast<T>(value);
        return S_OK;
    }

    HENHMETAFILE m_mf;
    bool m_own;
    int32_t m_width = 0, m_height = 0;
};

} // namespace

HRESULT OleCreatePictureIndirect(const PICTDESC* desc, const IID& riid, bool fOwn, void** picture) {
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    // The out pointer is already null here, so a refused description leaves the caller with no
    // stale interface. No object exists yet, and the metafile stays with the caller even when fOwn
    // is set.
    if (!desc || desc->picType != PICTYPE_ENHMETAFILE || !desc->hemf)
        return E_INVALIDARG;
    ComPtr<MetafilePicture> object;
    try {
        object = ComPtr<MetafilePicture>(new MetafilePicture(desc->hemf, fOwn));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The caller's reference is the one QueryInterface adds; the local pointer drops its own on
    // return.
    return object->QueryInterface(riid, picture);
}

} // namespace platform::picture
