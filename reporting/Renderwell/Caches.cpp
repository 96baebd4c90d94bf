/*
 * Holds two lists keyed by document handle, one of pictures and one of file paths, and the
 * handlers that turn the kit's messages into calls on them. Entries are added while a document is
 * built, looked up by a scan in the order of adding, and dropped together by PurgeDocument. The
 * handlers get the document as a message parameter and cast it back to a handle, so they find the
 * lists through PictureCache and TempFileCache.
 */
#include "reporting/Renderwell/Caches.h"

#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>

namespace VEXA::RENDERWELL {

using namespace platform::printkit;

// Duplicates are not looked for: a second picture under the same document and number is kept, but
// Paint goes on finding the first.
void CUDOCache::Add(VpeHandle document, int32_t number, plugface::IPicture* picture) {
    m_items.push_back(CUDOCacheItem{document, number, ComPtr<plugface::IPicture>(picture)});
}

void CUDOCache::Paint(VpeHandle document, int32_t number) {
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const CUDOCacheItem& i) {
        return i.m_document == document && i.m_number == number;
    });
    if (it == m_items.end())
        return;
    platform::gdi::CDC* dc = VpeGetUDODC(document);
    CRect r;
    VpeGetUDODrawRect(document, &r);
    if (!it->m_picture || !dc)
        return;
    // The rectangle is in device units: one logical unit a device unit, no offset.
    dc->SetMapMode(platform::gdi::MM_ANISOTROPIC);
    // Set after the mapping mode, because GDI ignores extents in its fixed-scale modes.
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(0, 0);
    dc->SetWindowExt(1, 1);
    dc->SetViewportExt(1, 1);
    int32_t width = 0, height = 0;
    it->m_picture->get_Width(&width);
    it->m_picture->get_Height(&height);
    // A picture's own y axis points up, so the source starts at its full height and runs by the
    // negative height. For a picture 1000 by 500 the source is (0, 500) with extents 1000 and
    // -500, which puts its top edge at r.top.
    it->m_picture->Render(dc->m_hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, height,
                          width, -height, nullptr);
}

void CUDOCache::Purge(VpeHandle document) {
    // Going down, an erase moves only entries already looked at. The test comes before the
    // decrement, so an empty list ends at once and the unsigned index never wraps inside the body.
    for (size_t i = m_items.size(); i-- > 0;)
        if (m_items[i].m_document == document)
            m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
}

size_t CUDOCache::Count(VpeHandle document) const {
    return static_cast<size_t>(
        std::count_if(m_items.begin(), m_items.end(),
                      [&](const CUDOCacheItem& i) { return i.m_document == document; }));
}

void CTempFileCache::Add(VpeHandle document, const std::string& path) {
    m_items.push_back({document, path});
}

void CTempFileCache::Purge(VpeHandle document) {
    for (size_t i = m_items.size(); i-- > 0;) {
        if (m_items[i].m_document != document)
            continue;
        // A file that is already gone counts as deleted. The entry is erased only after this, so
        // when the exception is thrown the path is still listed and a later Purge tries it again.
        if (platform::fs::Exists(m_items[i].m_path) && !platform::fs::RemoveFile(m_items[i].m_path))
            platform::framework::CFileException::ThrowOsError(platform::fs::LastError(),
                                                              m_items[i].m_path);
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

size_t CTempFileCache::Count(VpeHandle document) const {
    return static_cast<size_t>(
        std::count_if(m_items.begin(), m_items.end(),
                      [&](const CTempFileItem& i) { return i.m_document == document; }));
}

CUDOCache& PictureCache() {
    static CUDOCache cache;
    return cache;
}

CTempFileCache& TempFileCache() {
    static CTempFileCache cache;
    return cache;
}

// The pictures go first, so they are released even when a temporary file cannot be deleted and the
// exception leaves this function.
void PurgeDocument(VpeHandle document) {
    PictureCache().Purge(document);
    TempFileCache().Purge(document);
}

platform::ui::LRESULT OnKitAutoPageBreak(platform::ui::WPARAM, platform::ui::LPARAM document) {
    VpeGetCurrentPage(reinterpret_cast<VpeHandle>(document));
    return 0;
}

platform::ui::LRESULT OnKitUDOPaint(platform::ui::WPARAM, platform::ui::LPARAM document) {
    auto doc = reinterpret_cast<VpeHandle>(document);
    // The object's lParam carries the number under which its picture was added.
    PictureCache().Paint(doc, static_cast<int32_t>(VpeGetUDOlParam(doc)));
    return 0;
}

platform::ui::LRESULT OnKitDestroyWindow(platform::ui::WPARAM, platform::ui::LPARAM document) {
    PurgeDocument(reinterpret_cast<VpeHandle>(document));
    return 0;
}

} // namespace VEXA::RENDERWELL
