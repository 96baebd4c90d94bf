#pragma once
// What the drawing tests share: spectra made from values, peaks, maps, white bitmaps and
// pixel queries, and a process set up as the program runs its drawings: a main window
// and the axis-scale control library registered (from the build tree) in a private
// registry.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/DomainSpectra.h"
#include "analysis/AnalysisCore/PeakListTable.h"
#include "analysis/objects/Data1D.h"
#include "analysis/objects/Data2D.h"
#include "analysis/objects/Peak.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/ValueMap.h"
#include "analysis/objects/VarTab.h"
#include "app/Quantview/drawing/Transform.h"
#include "app/Quantview/tests/ScaleControls.h"
#include "platform/com/Activation.h"
#include "platform/com/ClassStore.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/EnhMetaFile.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/support/TempDir.h"

namespace VEXA::PEAKORA::drawtest {

using platform::gdi::CMemoryDC;
using platform::gdi::COLORREF;
using platform::gdi::CRect;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;

inline constexpr COLORREF kWhite = 0xFFFFFF;

inline CTransformLinearDI Linear(double sMin, double sMax, int dMin, int dMax) {
    CTransformLinearDI t;
    t.SetSourceRange(sMin, sMax);
    t.SetDestinationRange(dMin, dMax);
    return t;
}

// x values xMin..xMax over the pixels left..right, y values yMin..yMax over bottom..top.
inline ITransformXYPtr MakeTransform(double xMin, double xMax, int left, int right, double yMin,
                                     double yMax, int bottom, int top) {
    return ITransformXYPtr(
        new CTransformXY(Linear(xMin, xMax, left, right), Linear(yMin, yMax, bottom, top)));
}

inline CPELTPtr<VEXA::PELT::IData2D> MakeData(const std::vector<double>& xs,
                                              const std::vector<double>& ys) {
    CPELTPtr<VEXA::PELT::IData1D> x = VEXA::PELT::CData1D::Create();
    CPELTPtr<VEXA::PELT::IData1D> y = VEXA::PELT::CData1D::Create();
    x->Vector() = xs;
    y->Vector() = ys;
    CPELTPtr<VEXA::PELT::IData2D> data = VEXA::PELT::CData2D::Create();
    data->SetXData(x);
    data->SetYData(y);
    return data;
}

// A domain MS spectrum of these values in the colour of the manager nearest to colour.
inline CPELTPtr<ISpectrum> MakeSpectrum(const std::vector<double>& xs,
                                        const std::vector<double>& ys, COLORREF colour = 0x0000FF) {
    CPELTPtr<ISpectrum> spectrum = CPKMSSpectrum::Create();
    spectrum->SetData(MakeData(xs, ys));
    CPELTPtr<IColorObject>(spectrum)->SetColor(colour);
    return spectrum;
}

inline COLORREF ColourOf(const CPELTPtr<ISpectrum>& spectrum) {
    return CPELTPtr<IColorObject>(spectrum)->GetColor();
}

inline CPELTPtr<VEXA::PELT::IPeak> AddPeak(const CPELTPtr<ISpectrum>& spectrum, double mass,
                                           double intensity, double start, double end,
                                           bool selected = true) {
    CPELTPtr<VEXA::PELT::IPeak> peak =
        VEXA::PELT::CPeak::Create(VEXA::PELT::kStandardFinderDefault, nullptr);
    peak->SetMass(mass);
    peak->SetIntensity(intensity);
    peak->SetStartIndex(start);
    peak->SetEndIndex(end);
    CPELTPtr<VEXA::PELT::IValueMap>(peak)->SetBoolValue(CPKPeakConstants::s_sSelected, selected);
    spectrum->GetPeakList()->Add(peak);
    return peak;
}

// A white bitmap context of that size.
struct Bitmap {
    CMemoryDC dc;
    int width, height;
    Bitmap(int w, int h) : dc(nullptr, w, h), width(w), height(h) {
        dc.FillSolidRect(CRect{0, 0, w, h}, kWhite);
    }
    COLORREF At(int x, int y) const { return const_cast<CMemoryDC&>(dc).GetPixel(x, y); }
    // Pixels in the rectangle for which the test holds.
    int Count(const CRect& r, const std::function<bool(COLORREF)>& test) const {
        int n = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, height); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, width); ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    int CountNot(const CRect& r, COLORREF c) const {
        return Count(r, [c](COLORREF p) { return p != c; });
    }
    int CountOf(const CRect& r, COLORREF c) const {
        return Count(r, [c](COLORREF p) { return p == c; });
    }
    CRect All() const { return CRect{0, 0, width, height}; }
    // The rows of column x painted in colour c, top to bottom.
    std::vector<int> RowsOf(int x, COLORREF c) const {
        std::vector<int> rows;
        for (int y = 0; y < height; ++y)
            if (At(x, y) == c)
                rows.push_back(y);
        return rows;
    }
};

// A drawing recorded into an enhanced metafile whose frame is the whole bitmap (for a
// reference context of the bitmap's resolution), played back onto a fresh white bitmap.
struct Replayed {
    std::unique_ptr<Bitmap> bitmap;
    size_t bytes = 0;
};
inline Replayed RecordAndPlay(int width, int height,
                              const std::function<void(platform::gdi::CDC&)>& draw) {
    using namespace platform::gdi;
    CMemoryDC reference(nullptr, width, height);
    const CRect frame{
        0, 0,
        MulDiv(width, reference.GetDeviceCaps(HORZSIZE) * 100, reference.GetDeviceCaps(HORZRES)),
        MulDiv(height, reference.GetDeviceCaps(VERTSIZE) * 100, reference.GetDeviceCaps(VERTRES))};
    Replayed out;
    CMetaFileDC meta;
    if (!meta.CreateEnhanced(&reference, "", &frame, std::string("Peakora\0picture", 16)))
        return out;
    draw(meta);
    HENHMETAFILE emf = meta.CloseEnhanced();
    if (!emf)
        return out;
    out.bytes = GetEnhMetaFileBytes(emf).size();
    out.bitmap = std::make_unique<Bitmap>(width, height);
    const CRect whole{0, 0, width, height};
    PlayEnhMetaFile(&out.bitmap->dc, emf, &whole);
    DeleteEnhMetaFile(emf);
    return out;
}

// The process as the program draws: a main window, and the scale controls registered
// in a private registry so that they are created by class identifier.
class DrawingProcess : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::InitUi();
        ASSERT_TRUE(scales.Register());
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", platform::ui::WS_OVERLAPPEDWINDOW,
                                   CRect{0, 0, 400, 300}, nullptr, 0));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override {
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        scales.Release();
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::frames::ScaleControls scales;
    platform::ui::CWinApp app{"Peakora"};
    platform::ui::CWnd frame;
};

} // namespace VEXA::PEAKORA::drawtest
