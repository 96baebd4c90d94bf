// The toolbar strip: one 16 x 15 picture per component, in the order of the component
// table, drawn in the 16 colours of the classic palette on the button face.
#include "reporting/components/QVReportComponents.h"

#include "platform/gdi/DC.h"

#include <memory>
#include <vector>

namespace VEXA::PKREPORT {

namespace gdi = platform::gdi;
using gdi::CDC;
using gdi::COLORREF;
using gdi::CPoint;
using gdi::RGB;

namespace {

constexpr int kImageWidth = 16, kImageHeight = 15;
// The drawing's grey tones; the standard 3D colours take their places.
constexpr COLORREF kFace = RGB(192, 192, 192), kShadow = RGB(128, 128, 128), kBlack = RGB(0, 0, 0),
                   kWhite = RGB(255, 255, 255), kBlue = RGB(0, 0, 128), kRed = RGB(128, 0, 0),
                   kGreen = RGB(0, 128, 0), kTeal = RGB(0, 128, 128);

class Pen {
public:
    Pen(CDC& dc, int x0, COLORREF colour) : m_dc(dc), m_x0(x0), m_pen(gdi::PS_SOLID, 1, colour) {
        m_old = m_dc.SelectObject(&m_pen);
    }
    ~Pen() { m_dc.SelectObject(m_old); }
    Pen(const Pen&) = delete;
    Pen& operator=(const Pen&) = delete;
    // A polyline in the image's own coordinates.
    void Line(std::initializer_list<CPoint> points) {
        std::vector<CPoint> moved(points);
        for (CPoint& p : moved)
            p.x += m_x0;
        m_dc.Polyline(moved.data(), static_cast<int>(moved.size()));
    }

private:
    CDC& m_dc;
    int m_x0;
    gdi::CPen m_pen;
    gdi::CPen* m_old = nullptr;
};

void Box(CDC& dc, int x0, int l, int t, int r, int b, COLORREF fill, COLORREF frame) {
    dc.FillSolidRect(x0 + l, t, r - l, b - t, fill);
    Pen pen(dc, x0, frame);
    pen.Line({{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}, {l, t}});
}

// A small spectrum: axes and three peaks.
void Peaks(CDC& dc, int x0, int l, int t, int r, int b, COLORREF colour) {
    {
        Pen axes(dc, x0, kBlack);
        axes.Line({{l, t}, {l, b}, {r, b}});
    }
    Pen curve(dc, x0, colour);
    const int w = r - l;
    curve.Line({{l + 1, b - 1},
                {l + w / 4, b - 1},
                {l + w / 4 + 1, t + 3},
                {l + w / 4 + 2, b - 1},
                {l + w / 2, b - 1},
                {l + w / 2 + 1, t + 1},
                {l + w / 2 + 2, b - 1},
                {l + 3 * w / 4, b - 1},
                {l + 3 * w / 4 + 1, t + 6},
                {l + 3 * w / 4 + 2, b - 1},
                {r, b - 1}});
}

void Grid(CDC& dc, int x0, int columns, COLORREF header) {
    Box(dc, x0, 1, 1, 15, 14, kWhite, kBlack);
    dc.FillSolidRect(x0 + 2, 2, 12, 3, header);
    Pen pen(dc, x0, kShadow);
    for (int y = 7; y < 13; y += 3)
        pen.Line({{2, y}, {14, y}});
    for (int c = 1; c < columns; ++c) {
        const int x = 1 + c * 14 / columns;
        pen.Line({{x, 5}, {x, 13}});
    }
}

void Arrow(CDC& dc, int x0) {
    Pen pen(dc, x0, kRed);
    // Down and on to the next one.
    pen.Line({{11, 8}, {11, 12}, {16, 12}});
    pen.Line({{13, 10}, {15, 12}, {12, 15}});
}

void Draw(CDC& dc, int index) {
    const int x0 = index * kImageWidth;
    switch (index) {
    case 0: // View: the main program's window with its spectrum
        Box(dc, x0, 0, 1, 16, 14, kWhite, kBlack);
        dc.FillSolidRect(x0 + 1, 2, 14, 2, kBlue);
        Peaks(dc, x0, 2, 5, 14, 12, kBlue);
        break;
    case 1: // Spectrum
        Peaks(dc, x0, 1, 1, 15, 13, kBlue);
        break;
    case 2: { // Legend: three coloured line samples with their texts
        Box(dc, x0, 0, 1, 16, 14, kWhite, kBlack);
        const COLORREF colours[] = {kBlue, kRed, kGreen};
        for (int i = 0; i < 3; ++i) {
            const int y = 4 + 3 * i;
            Pen sample(dc, x0, colours[i]);
            sample.Line({{2, y}, {6, y}});
            Pen text(dc, x0, kShadow);
            text.Line({{8, y}, {14, y}});
        }
        break;
    }
    case 3: // Mass List: a table of peaks
        Grid(dc, x0, 3, kBlue);
        break;
    case 4: { // File Info: a page of text
        Box(dc, x0, 2, 0, 14, 15, kWhite, kBlack);
        Pen text(dc, x0, kTeal);
        for (int y = 3; y < 13; y += 2)
            text.Line({{4, y}, {y % 4 ? 12 : 10, y}});
        break;
    }
    case 5: { // Spectrum Parameter: one value in a field
        Box(dc, x0, 0, 4, 16, 11, kWhite, kBlack);
        Pen text(dc, x0, kBlue);
        text.Line({{2, 7}, {6, 7}});
        text.Line({{8, 7}, {13, 7}});
        text.Line({{2, 8}, {6, 8}});
        break;
    }
    case 6: // Spectrum Parameter Table
        Grid(dc, x0, 2, kTeal);
        break;
    case 7: // Spectra Iterator: spectra one behind the other, with the step arrow
        Peaks(dc, x0, 4, 0, 14, 6, kShadow);
        Peaks(dc, x0, 1, 4, 11, 11, kBlue);
        Arrow(dc, x0);
        break;
    case 8: // Analyses Iterator: pages one behind the other, with the step arrow
        Box(dc, x0, 5, 0, 14, 9, kWhite, kShadow);
        Box(dc, x0, 1, 3, 10, 13, kWhite, kBlack);
        {
            Pen text(dc, x0, kTeal);
            text.Line({{3, 6}, {8, 6}});
            text.Line({{3, 9}, {7, 9}});
        }
        Arrow(dc, x0);
        break;
    default:
        break;
    }
}

} // namespace

gdi::HBITMAP MakeToolbarBitmap() {
    const int count = static_cast<int>(kComponents.size());
    // The caller owns the handle and ends the bitmap with DeleteObject; the wrapper that
    // carries it is kept here and dropped once its bitmap is gone.
    static std::vector<std::unique_ptr<gdi::CBitmap>> handedOut;
    std::erase_if(handedOut, [](const auto& b) { return b->GetSafeHandle() == nullptr; });
    auto bitmap = std::make_unique<gdi::CBitmap>();
    if (!bitmap->CreateBitmap(count * kImageWidth, kImageHeight))
        return nullptr;
    CDC dc;
    if (!dc.CreateCompatibleDC(nullptr))
        return nullptr;
    gdi::CBitmap* old = dc.SelectObject(bitmap.get());
    dc.FillSolidRect(0, 0, count * kImageWidth, kImageHeight, kFace);
    for (int i = 0; i < count; ++i)
        Draw(dc, i);
    // The standard 3D colours take the places of the drawing's greys.
    const COLORREF face = gdi::GetSysColor(gdi::COLOR_BTNFACE);
    const COLORREF shadow = gdi::GetSysColor(gdi::COLOR_BTNSHADOW);
    if (face != kFace || shadow != kShadow)
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < count * kImageWidth; ++x) {
                const COLORREF c = dc.GetPixel(x, y);
                if (c == kFace)
                    dc.SetPixelV(x, y, face);
                else if (c == kShadow)
                    dc.SetPixelV(x, y, shadow);
            }
    dc.SelectObject(old);
    gdi::HBITMAP handle = bitmap->GetSafeHandle();
    handedOut.push_back(std::move(bitmap));
    return handle;
}

} // namespace VEXA::PKREPORT
