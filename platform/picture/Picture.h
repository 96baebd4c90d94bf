#pragma once
// OLE pictures over enhanced metafiles: the IPicture that component servers hand out for
// graphics and that the report engine renders into its pages.
//
// A picture's size is its metafile's frame in HIMETRIC (0.01 mm). Render draws it into a
// rectangle of the context's logical units; the source rectangle is in HIMETRIC with y
// growing upwards, so (0, height, width, -height) draws the whole picture upright, as the
// usual callers pass it. A picture made with fOwn deletes its metafile with its last
// reference.

#include "platform/com/Unknown.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/EnhMetaFile.h"

#include <cstdint>

namespace platform::picture {

using platform::com::HRESULT;
using platform::com::IID;
using platform::com::IUnknown;
using platform::com::MakeGuid;

using OLE_HANDLE = uintptr_t;
inline constexpr int16_t PICTYPE_UNINITIALIZED = -1, PICTYPE_NONE = 0, PICTYPE_BITMAP = 1,
                         PICTYPE_METAFILE = 2, PICTYPE_ICON = 3, PICTYPE_ENHMETAFILE = 4;

struct IPicture : IUnknown {
    static constexpr IID kIid = MakeGuid("7BF80980-BF32-101A-8BBB-00AA00300CAB");
    using BaseInterface = IUnknown;
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0; // the HENHMETAFILE
    virtual HRESULT get_hPal(OLE_HANDLE* palette) = 0;
    virtual HRESULT get_Type(int16_t* type) = 0;
    virtual HRESULT get_Width(int32_t* width) = 0;   // HIMETRIC
    virtual HRESULT get_Height(int32_t* height) = 0; // HIMETRIC
    virtual HRESULT Render(platform::gdi::HDC dc, int32_t x, int32_t y, int32_t cx, int32_t cy,
                           int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
                           const platform::gdi::CRect* bounds) = 0;
    virtual HRESULT set_hPal(OLE_HANDLE palette) = 0;
    virtual HRESULT get_CurDC(platform::gdi::HDC* dc) = 0;
    virtual HRESULT SelectPicture(platform::gdi::HDC in, platform::gdi::HDC* out,
                                  OLE_HANDLE* handle) = 0;
    virtual HRESULT get_KeepOriginalFormat(int32_t* keep) = 0;
    virtual HRESULT put_KeepOriginalFormat(int32_t keep) = 0;
    virtual HRESULT PictureChanged() = 0;
    virtual HRESULT SaveAsFile(void* stream, int32_t saveMemCopy, int32_t* size) = 0;
    virtual HRESULT get_Attributes(uint32_t* attributes) = 0;
};

struct PICTDESC {
    uint32_t cbSizeofstruct = sizeof(PICTDESC);
    int16_t picType = PICTYPE_ENHMETAFILE;
    platform::gdi::HENHMETAFILE hemf = nullptr;
};

// A picture of an enhanced metafile (PICTYPE_ENHMETAFILE; other types answer
// E_INVALIDARG), asked for riid.
HRESULT OleCreatePictureIndirect(const PICTDESC* desc, const IID& riid, bool fOwn, void** picture);

} // namespace platform::picture
