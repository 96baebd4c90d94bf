#pragma once
// What print-kit documents keep beyond the render call: the pictures of graphic components,
// painted when the kit asks for a user-drawn object, and the temporary picture files of
// image components. Both are kept per kit document and emptied when the kit announces that
// a document's window is gone, and when a document is closed without a preview.
//
// The main frame maps the kit's registered messages to the handlers below:
// ")/$%!VpeUDOPaint" paints, ")/$%!VpeDestroyWindow" empties both caches for the document,
// ")/$%!VpeAutoPageBreak" asks for the current page; the document is the LPARAM, each
// answers 0.

#include "interfaces/ReportComponents.h"
#include "platform/printkit/PrintKit.h"

#include <string>
#include <vector>

namespace VEXA::RENDERWELL {

using platform::com::ComPtr;
using platform::printkit::VpeHandle;

class CUDOCacheItem {
public:
    VpeHandle m_document = nullptr;
    int32_t m_number = 0;
    ComPtr<plugface::IPicture> m_picture;
};

class CUDOCache {
public:
    // Keeps the picture (a reference of its own) for the document's object of that number.
    void Add(VpeHandle document, int32_t number, plugface::IPicture* picture);
    // Paints the first matching picture upright into the object's rectangle on the kit's
    // context; nothing without an entry or a picture.
    void Paint(VpeHandle document, int32_t number);
    // Removes the document's entries, from the last to the first.
    void Purge(VpeHandle document);
    size_t Count(VpeHandle document) const;
    std::vector<CUDOCacheItem> m_items;
};

class CTempFileCache {
public:
    class CTempFileItem {
    public:
        VpeHandle m_document = nullptr;
        std::string m_path;
    };
    void Add(VpeHandle document, const std::string& path);
    // Deletes the document's files and removes their entries, from the last to the first;
    // a file that cannot be deleted raises the framework's file exception, and the entries
    // before it in that order stay.
    void Purge(VpeHandle document);
    size_t Count(VpeHandle document) const;
    std::vector<CTempFileItem> m_items;
};

// The process-wide caches.
CUDOCache& PictureCache();
CTempFileCache& TempFileCache();
// Both caches emptied for the document (its window went, or it was closed after printing).
void PurgeDocument(VpeHandle document);
// The frame's handlers of the kit's messages.
platform::ui::LRESULT OnKitAutoPageBreak(platform::ui::WPARAM, platform::ui::LPARAM document);
platform::ui::LRESULT OnKitUDOPaint(platform::ui::WPARAM, platform::ui::LPARAM document);
platform::ui::LRESULT OnKitDestroyWindow(platform::ui::WPARAM, platform::ui::LPARAM document);

} // namespace VEXA::RENDERWELL
