#pragma once
// The print kit's document: pages as display lists, the attributes of the next output,
// the printer, and the text measurer.

#include "platform/printkit/PrintKit.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::printkit {

class CVpePreviewWnd;

namespace detail {

struct FontSpec {
    std::string face = "Arial";
    int size = 10; // points
    bool bold = false, underline = false, italic = false, strikeout = false;
    bool operator==(const FontSpec&) const = default;
    bool operator<(const FontSpec& o) const {
        return std::tie(face, size, bold, underline, italic, strikeout) <
               std::tie(o.face, o.size, o.bold, o.underline, o.italic, o.strikeout);
    }
    // The font at the given dots per inch.
    platform::gdi::LOGFONT At(int dpiY) const;
};

// Measures in hundredths of a millimetre (2540 dots per inch), each word's width cached.
class Measurer {
public:
    struct Font {
        platform::gdi::CFont font;
        int lineHeight = 0; // 0.01 mm
        int space = 0;
        std::unordered_map<std::string, int> words;
        // Widths of single code points, for breaking a word too wide for its line: the
        // ASCII ones in a table (-1: not measured yet), the others by their bytes.
        int ascii[128];
        std::unordered_map<std::string, int> others;
    };
    // Widths in 0.01 mm.
    int Width(const FontSpec& spec, const std::string& text);
    int LineHeight(const FontSpec& spec) { return Get(spec).lineHeight; }
    // The lines of the text in a width (0.01 mm; negative: no wrapping), and the widest.
    std::vector<std::string> Lines(const FontSpec& spec, const std::string& text, int width,
                                   int& widest);
    // The process's cancel check answered true (VpeSetCancelCheck); asked between lines.
    bool Cancelled();
    bool CancelledNow(); // asks at once

private:
    Font& Get(const FontSpec& spec);
    int WordWidth(Font& font, const std::string& word);
    int CodePointWidth(Font& font, std::string_view codePoint);
    // The word's width when it is at most `width`, else some value above `width`; a long
    // word is not measured whole.
    int FittingWidth(Font& font, const std::string& word, int width);
    // Breaks a word wider than `width` between characters, at least one character a line,
    // handing every full line to `push`; answers the last piece, which the line goes on
    // with, and sets its width. Linear in the word's length.
    template <class Push>
    std::string BreakWord(Font& font, const std::string& word, int width, int& lastWidth,
                          Push&& push);
    platform::gdi::CMemoryDC& Dc();
    std::unique_ptr<platform::gdi::CMemoryDC> m_dc;
    std::map<FontSpec, std::unique_ptr<Font>> m_fonts;
    const Font* m_selected = nullptr;
    bool m_cancelled = false;
    uint32_t m_sinceCheck = 0;
};

struct TextOp {
    CRect rect; // the object: top to bottom as written
    FontSpec font;
    int align = VPE_ALIGN_LEFT;
    COLORREF color = 0;
    bool opaque = false;
    COLORREF background = 0xFFFFFF;
    bool clip = false;  // a fixed bottom cuts the lines below it
    int lineHeight = 0; // 0.01 mm
    std::vector<std::string> lines;
};
struct LineOp {
    int x1, y1, x2, y2;
    int pen;
    COLORREF color;
};
struct BoxOp {
    CRect rect;
    int pen;
    COLORREF penColor;
    bool opaque;
    COLORREF background;
    int hatch;
    COLORREF hatchColor;
};
struct PictureOp {
    CRect rect;
    std::shared_ptr<platform::gdi::CBitmap> bitmap;
};
struct UdoOp {
    CRect rect;
    intptr_t lParam;
};
// A page's display list: the objects of each kind, and the order they were added in.
struct Page {
    int width = 2100, height = 2970; // as oriented
    int orientation = VPE_PORTRAIT;
    int format = -1;
    enum class Kind : uint8_t { Text, Line, Box, Picture, Udo };
    std::vector<std::pair<Kind, uint32_t>> order;
    std::vector<TextOp> texts;
    std::vector<LineOp> lines;
    std::vector<BoxOp> boxes;
    std::vector<PictureOp> pictures;
    std::vector<UdoOp> udos;

    void Add(TextOp op) { Push(Kind::Text, texts, std::move(op)); }
    void Add(LineOp op) { Push(Kind::Line, lines, std::move(op)); }
    void Add(BoxOp op) { Push(Kind::Box, boxes, std::move(op)); }
    void Add(PictureOp op) { Push(Kind::Picture, pictures, std::move(op)); }
    void Add(UdoOp op) { Push(Kind::Udo, udos, std::move(op)); }
    // Calls f with every object in the order added.
    template <class F> void Visit(F&& f) const {
        for (const auto& [kind, i] : order) {
            switch (kind) {
            case Kind::Text:
                f(texts[i]);
                break;
            case Kind::Line:
                f(lines[i]);
                break;
            case Kind::Box:
                f(boxes[i]);
                break;
            case Kind::Picture:
                f(pictures[i]);
                break;
            case Kind::Udo:
                f(udos[i]);
                break;
            }
        }
    }

private:
    template <class T> void Push(Kind kind, std::vector<T>& list, T op) {
        order.emplace_back(kind, static_cast<uint32_t>(list.size()));
        list.push_back(std::move(op));
    }
};

// The documents alive in this process (a closed document is gone from it).
inline int& LiveDocuments() {
    static int count = 0;
    return count;
}

} // namespace detail

struct VpeDocument {
    VpeDocument() { ++detail::LiveDocuments(); }
    ~VpeDocument() { --detail::LiveDocuments(); }
    VpeDocument(const VpeDocument&) = delete;
    VpeDocument& operator=(const VpeDocument&) = delete;

    CWnd* parent = nullptr;
    std::string title;
    int32_t flags = 0;

    std::vector<detail::Page> pages{detail::Page{}};
    size_t current = 0;
    CRect outRect{100, 100, 2000, 2870};
    CRect defOutRect{100, 100, 2000, 2870};
    CRect last{};

    detail::FontSpec font;
    int align = VPE_ALIGN_LEFT;
    COLORREF textColor = 0;
    int pen = 3;
    COLORREF penColor = 0;
    COLORREF background = 0xFFFFFF;
    int backgroundMode = VPE_BKG_TRANSPARENT;
    int hatch = VPE_NO_HATCH;
    COLORREF hatchColor = 0;
    int pictureType = 0;
    bool autoBreak = true;
    bool helpRouting = false;
    bool paperView = false;

    // The printer.
    std::vector<uint8_t> devNames, devMode;
    std::string printError; // why the last VpePrintDoc failed
    int devFormat = -1, devWidth = 2100, devHeight = 2970, devQuality = 600, devYResolution = 600;
    int devColor = VPE_DEV_COLOR;

    // The user-drawn object being painted.
    intptr_t udoParam = 0;
    platform::gdi::CDC* udoDc = nullptr;
    CRect udoRect{};

    CVpePreviewWnd* preview = nullptr;
    bool closing = false;
    detail::Measurer measurer;

    detail::Page& Current() { return pages[current]; }
};

namespace detail {
// Sends a registered kit message to the document's parent (nothing without one).
void Notify(VpeDocument* doc, const char* message);
} // namespace detail

} // namespace platform::printkit
