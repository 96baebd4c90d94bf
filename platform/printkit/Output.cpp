// Pages played onto device contexts: printers and PDF files, metafiles, the preview.
#include "platform/printkit/Internal.h"
#include "platform/printkit/Preview.h"

#include "platform/crt/Format.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/gdi/PrinterSetup.h"

#include <algorithm>
#include <map>
#include <strings.h>

namespace platform::printkit {

using namespace platform::gdi;

namespace {

// Kit units (0.1 mm) to device units.
struct Scale {
    // Kit units run 254 to the inch. At 600 dots per inch, 100 units (10 mm) become 100 * 600 /
    // 254, rounded to 236 dots.
    int dpiX, dpiY;
    int X(int v) const { return MulDiv(v, dpiX, 254); }
    int Y(int v) const { return MulDiv(v, dpiY, 254); }
    // Each edge is scaled on its own instead of origin plus size, so two objects that share an
    // edge in kit units also share it on the device.
    CRect R(const CRect& r) const { return {X(r.left), Y(r.top), X(r.right), Y(r.bottom)}; }
};

// Draws the objects of one page: Page::Visit picks the overload by object kind. One player serves
// the whole page, so its font cache is shared by all the page's texts.
class Player {
public:
    Player(VpeDocument* doc, CDC& dc, Scale s) : m_doc(doc), m_dc(dc), m_s(s) {}

    void operator()(const detail::TextOp& t) {
        const CRect r = m_s.R(t.rect);
        // Painted before the check for lines, so a text without lines still shows its background.
        if (t.opaque)
            m_dc.FillSolidRect(r, t.background);
        if (t.lines.empty())
            return;
        // The matching RestoreDC undoes the clip, font, colours and alignment together, so nothing
        // leaks into the next object and no cached font stays selected.
        m_dc.SaveDC();
        if (t.clip)
            m_dc.IntersectClipRect(r);
        m_dc.SelectObject(&FontFor(t.font));
        m_dc.SetTextColor(t.color);
        m_dc.SetBkMode(TRANSPARENT);
        m_dc.SetTextAlign(TA_LEFT | TA_TOP);
        for (size_t i = 0; i < t.lines.size(); ++i) {
            const int y = r.top + MulDiv(static_cast<int>(i) * t.lineHeight, m_s.dpiY, 2540);
            // Only a clipped text ends at its rectangle; any other runs on below it.
            if (y >= r.bottom && t.clip)
                break;
            int x = r.left;
            // The width is measured on the target device with the font drawn there, so right and
            // centred lines meet their edge at this resolution.
            if (t.align == VPE_ALIGN_RIGHT || t.align == VPE_ALIGN_CENTER) {
                const int w = m_dc.GetTextExtent(t.lines[i]).cx;
                x = t.align == VPE_ALIGN_RIGHT ? r.right - w : r.left + (r.Width() - w) / 2;
            }
            m_dc.TextOut(x, y, t.lines[i]);
        }
        m_dc.RestoreDC(-1);
    }

    void operator()(const detail::LineOp& l) {
        // Thin pens are raised to one dot: a pen of 1 at 96 dots per inch scales to 0 and becomes
        // 1.
        CPen pen(PS_SOLID, std::max(1, m_s.X(l.pen)), l.color);
        CPen* old = m_dc.SelectObject(&pen);
        m_dc.MoveTo(m_s.X(l.x1), m_s.Y(l.y1));
        m_dc.LineTo(m_s.X(l.x2), m_s.Y(l.y2));
        // The old pen goes back before the local one is destroyed at the end of the method.
        m_dc.SelectObject(old);
    }

    void operator()(const detail::BoxOp& b) {
        const CRect r = m_s.R(b.rect);
        if (b.opaque)
            m_dc.FillSolidRect(r, b.background);
        m_dc.SaveDC();
        m_dc.SelectStockObject(NULL_PEN);
        // Any negative hatch means none. The order is background, hatch, frame, so that the frame
        // stays on top.
        if (b.hatch >= 0)
            Hatch(r, b.hatch, b.hatchColor);
        if (b.pen > 0) {
            CPen pen(PS_INSIDEFRAME, std::max(1, m_s.X(b.pen)), b.penColor);
            m_dc.SelectObject(&pen);
            // Rectangle also fills its inside; the null brush keeps the background and hatch
            // already drawn.
            m_dc.SelectStockObject(NULL_BRUSH);
            m_dc.Rectangle(r);
        }
        m_dc.RestoreDC(-1);
    }

    void operator()(const detail::PictureOp& p) {
        const CRect r = m_s.R(p.rect);
        CDC source;
        source.CreateCompatibleDC(&m_dc);
        // A bitmap can be selected into only one device context at a time, so it is released again
        // below. The object must hold a bitmap, since it is used without a check.
        CBitmap* old = source.SelectObject(p.bitmap.get());
        const CSize size = p.bitmap->GetSize();
        m_dc.StretchBlt(r.left, r.top, r.Width(), r.Height(), &source, 0, 0, size.cx, size.cy,
                        SRCCOPY);
        source.SelectObject(old);
    }

    void operator()(const detail::UdoOp& u) {
        CRect device = m_s.R(u.rect);
        // The painter receives device coordinates with the context's origins applied, such as the
        // preview's scrolled viewport.
        m_dc.LPtoDP(&device);
        // These fields hold for the length of the Notify call. Afterwards the context pointer is
        // null again, while the parameter and rectangle keep their last values.
        m_doc->udoParam = u.lParam;
        m_doc->udoDc = &m_dc;
        m_doc->udoRect = device;
        // The painter may change the context's state; the next object does not see it.
        m_dc.SaveDC();
        detail::Notify(m_doc, kVpeUDOPaint);
        m_dc.RestoreDC(-1);
        m_doc->udoDc = nullptr;
    }

private:
    // Hatches are drawn as lines 2 mm apart in the hatch colour, so they look alike on the
    // printer, in the preview and in metafiles (the window system's hatch brushes are
    // 8 device pixels apart, a third of a millimetre on a printer).
    void Hatch(const CRect& r, int style, COLORREF colour) {
        m_dc.SaveDC();
        // The diagonals start and end outside the rectangle and rely on this clip.
        m_dc.IntersectClipRect(r);
        CPen pen(PS_SOLID, std::max(1, m_s.X(2)), colour);
        m_dc.SelectObject(&pen);
        // Twenty units are 2 mm, 47 dots at 600 dots per inch. The minimum matters at very low
        // resolutions, where the step would round to 0 and the loops below would not end.
        const int step = std::max(2, m_s.X(20));
        const bool horizontal = style == HS_HORIZONTAL || style == HS_CROSS;
        const bool vertical = style == HS_VERTICAL || style == HS_CROSS;
        const bool down = style == HS_FDIAGONAL || style == HS_DIAGCROSS; // "\"
        const bool up = style == HS_BDIAGONAL || style == HS_DIAGCROSS;   // "/"
        if (horizontal)
            for (int y = r.top; y < r.bottom; y += step)
                m_dc.MoveTo(r.left, y), m_dc.LineTo(r.right, y);
        if (vertical)
            for (int x = r.left; x < r.right; x += step)
                m_dc.MoveTo(x, r.top), m_dc.LineTo(x, r.bottom);
        const int h = r.Height();
        // A diagonal goes as far across as down, so the first starts one height left of the
        // rectangle to reach its lower left corner. With left 0 and height 100 it runs from x =
        // -100 to x = 0.
        if (down)
            for (int x = r.left - h; x < r.right; x += step)
                m_dc.MoveTo(x, r.top), m_dc.LineTo(x + h, r.bottom);
        if (up)
            for (int x = r.left; x < r.right + h; x += step)
                m_dc.MoveTo(x, r.top), m_dc.LineTo(x - h, r.bottom);
        m_dc.RestoreDC(-1);
    }

    // Creates a font on first use at the device's vertical resolution and keeps it in the map. The
    // reference stays valid as long as the player.
    CFont& FontFor(const detail::FontSpec& spec) {
        auto& font = m_fonts[spec];
        if (!font) {
            font = std::make_unique<CFont>();
            const LOGFONT lf = spec.At(m_s.dpiY);
            font->CreateFontIndirect(&lf);
        }
        return *font;
    }

    VpeDocument* m_doc;
    CDC& m_dc;
    Scale m_s;
    std::map<detail::FontSpec, std::unique_ptr<CFont>> m_fonts;
};

// The printer mode for printing the document: the setup's, with the first page's paper.
std::vector<uint8_t> PrintMode(VpeDocument* doc) {
    DEVMODE dm;
    if (!doc->devMode.empty())
        ParseDevMode(doc->devMode.data(), doc->devMode.size(), dm);
    const detail::Page& first = doc->pages.front();
    dm.dmOrientation = static_cast<int16_t>(first.orientation);
    // Page sizes are stored as oriented, the printer mode's as upright paper. A landscape page of
    // 2970 by 2100 therefore gives paper width 2100 and length 2970.
    const bool landscape = first.orientation == VPE_LANDSCAPE;
    dm.dmPaperWidth = static_cast<int16_t>(landscape ? first.height : first.width);
    dm.dmPaperLength = static_cast<int16_t>(landscape ? first.width : first.height);
    // The paper form is switched off so that the explicit width and length count instead.
    dm.dmFields = (dm.dmFields & ~DM_PAPERSIZE) | DM_ORIENTATION | DM_PAPERWIDTH | DM_PAPERLENGTH;
    return EncodeDevMode(dm);
}

} // namespace

// Pages count from 1; a number out of range draws nothing and answers false. The caller sets the
// context's origin beforehand, as the page is drawn from its own corner at 0, 0.
bool VpeDrawPage(VpeHandle doc, int page, CDC& dc, int dpiX, int dpiY) {
    if (page < 1 || static_cast<size_t>(page) > doc->pages.size())
        return false;
    Player player(doc, dc, Scale{dpiX, dpiY});
    doc->pages[static_cast<size_t>(page) - 1].Visit(player);
    return true;
}

int VpePrintDoc(VpeHandle doc, int) {
    // Failures leave through here, so a result of -1 comes with a reason for VpeGetPrintError.
    auto fail = [&](std::string why) {
        doc->printError = std::move(why);
        return -1;
    };
    doc->printError.clear();
    if (VpeIsCancelled(doc))
        return fail("The print was cancelled.");
    DEVNAMES names;
    if (doc->devNames.empty() || !ParseDevNames(doc->devNames.data(), doc->devNames.size(), names))
        return fail("No printer was set up for the document.");
    const bool pdf = strcasecmp(names.device.c_str(), "PDF") == 0 ||
                     strcasecmp(names.driver.c_str(), "PDF") == 0;
    if (pdf && names.output.empty())
        return fail("The PDF printer was given no file name.");
    const std::vector<uint8_t> mode = PrintMode(doc);
    CDC dc;
    if (!dc.CreateDC(names.driver, names.device, names.output, &mode))
        return fail("The printer \"" + names.device + "\" is not available.");
    const int dpiX = dc.GetDeviceCaps(LOGPIXELSX), dpiY = dc.GetDeviceCaps(LOGPIXELSY);
    // Page coordinates start at the paper's corner; the device's at its printable area.
    dc.SetWindowOrg(dc.GetDeviceCaps(PHYSICALOFFSETX), dc.GetDeviceCaps(PHYSICALOFFSETY));
    if (dc.StartDoc(doc->title) <= 0)
        return fail("The printer \"" + names.device + "\" did not start the print.");
    for (int page = 1; page <= VpeGetPageCount(doc); ++page) {
        // Once StartDoc has succeeded, each early exit must abort the job before it returns.
        if (VpeIsCancelled(doc)) {
            dc.AbortDoc();
            return fail("The print was cancelled.");
        }
        // Evaluated left to right: a page that did not start is not drawn, and one that failed to
        // draw is not ended.
        if (dc.StartPage() <= 0 || !VpeDrawPage(doc, page, dc, dpiX, dpiY) || dc.EndPage() <= 0) {
            dc.AbortDoc();
            return fail(platform::crt::Format("The printer \"%s\" failed on page %d.",
                                              names.device.c_str(), page));
        }
    }
    if (dc.EndDoc() <= 0)
        return fail(pdf ? "The PDF file \"" + names.output + "\" could not be written."
                        : "The printer \"" + names.device + "\" did not finish the print.");
    return 0;
}

// Accepts a null document and answers an empty text, as it does after a successful print.
std::string VpeGetPrintError(VpeHandle doc) {
    return doc ? doc->printError : std::string();
}

HENHMETAFILE VpePageToMetafile(VpeHandle doc, int page) {
    if (page < 1 || page > VpeGetPageCount(doc))
        return nullptr;
    const detail::Page& p = doc->pages[static_cast<size_t>(page) - 1];
    CMetaFileDC mf;
    // The frame is in 0.01 mm, ten to a kit unit: a width of 2100 becomes 21000.
    const CRect frame{0, 0, p.width * 10, p.height * 10};
    // The description holds zero bytes between its parts, so its length is given; built from the
    // bare literal, the string would end at the first one.
    if (!mf.CreateEnhanced(nullptr, {}, &frame, std::string("Peakora\0Report page\0\0", 22)))
        return nullptr;
    const int dpiX = mf.GetDeviceCaps(LOGPIXELSX), dpiY = mf.GetDeviceCaps(LOGPIXELSY);
    VpeDrawPage(doc, page, mf, dpiX, dpiY);
    return mf.CloseEnhanced();
}

int VpePreviewDoc(VpeHandle doc, const CRect* rect, int show) {
    // With a preview already open, the call succeeds and ignores the rectangle and the show flag.
    if (doc->preview)
        return 0;
    if (VpeIsCancelled(doc))
        return -1;
    auto* wnd = new CVpePreviewWnd(doc);
    if (!wnd->Open(rect, show != 0)) {
        delete wnd;
        return -1;
    }
    // Set once the window is complete; PostNcDestroy sets it back to null before the window
    // deletes itself.
    doc->preview = wnd;
    return 0;
}

HWND VpeGetWindowHandle(VpeHandle doc) {
    return doc->preview ? doc->preview->m_hWnd : nullptr;
}
CWnd* VpeGetPreviewWindow(VpeHandle doc) {
    return doc->preview;
}

void VpeCloseDoc(VpeHandle doc) {
    if (!doc)
        return;
    // Destroying the preview notifies the parent, which may call back into here. The flag ends
    // that nested call, and also tells PostNcDestroy to leave the deletion to this one.
    if (doc->closing)
        return;
    doc->closing = true;
    // The preview goes first and announces its end while the document still exists.
    if (doc->preview)
        doc->preview->DestroyWindow();
    delete doc;
}

} // namespace platform::printkit
