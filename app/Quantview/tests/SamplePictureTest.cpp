// The sample analysis as the program pictures it: opened, peaks found, drawn with its
// scales, shaded peaks and labels into a 1000 x 400 bitmap (kept as a PNG in the build
// tree), and the same drawing recorded into an enhanced metafile and played back. A
// metafile of a dense spectrum keeps the size of its width.
#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/Quantview/drawing/SpectrumDraw.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/Quantview/tests/DrawingTestSupport.h"

namespace VEXA::PEAKORA {
namespace {

using namespace drawtest;
namespace gdi = platform::gdi;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

void SavePng(const Bitmap& bitmap, const std::string& name) {
    const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
    const std::string folder = dir ? dir : DRAWING_PICTURE_DIR;
    platform::fs::CreateDirectories(folder);
    const std::vector<uint8_t> png = const_cast<Bitmap&>(bitmap).dc.Bitmap().ToPng();
    if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

// Pixels whose colour differs by more than a smoothed text edge does.
int Differing(const Bitmap& a, const Bitmap& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const COLORREF p = a.At(x, y), q = b.At(x, y);
            const int d = std::max({std::abs(gdi::GetRValue(p) - gdi::GetRValue(q)),
                                    std::abs(gdi::GetGValue(p) - gdi::GetGValue(q)),
                                    std::abs(gdi::GetBValue(p) - gdi::GetBValue(q))});
            n += d > 96 ? 1 : 0;
        }
    return n;
}

// The picture of a spectrum: one record with its y scale, the x scale below, the curve
// with shaded peaks and labels.
void DrawPicture(gdi::CDC& dc, const CPELTPtr<ISpectrum>& spectrum, int width, int height,
                 int precision, std::pair<double, double> xRange = {0.0, 0.0}) {
    const CPELTPtr<VEXA::PELT::IData1D>& x = spectrum->GetData()->GetXData();
    if (xRange.first == xRange.second)
        xRange = spectrum->GetMinMaxX();
    const std::pair<double, double> yRange =
        spectrum->GetMinMaxYInRange(xRange.first, xRange.second);
    const ITransformXYPtr t =
        MakeTransform(xRange.first, xRange.second, 0, 1, 0.0, yRange.second * 1.15, 1, 0);
    boost::shared_ptr<CDrawSingleSpectrum> curve(new CDrawSingleSpectrum(spectrum, CRect{}, t));
    curve->m_bDrawPeaks = true;
    curve->m_bSelectedPeaksOnly = false;
    curve->m_bDrawLabels = true;
    curve->m_nMassPrecision = precision;
    curve->m_bDrawTitle = true;
    const CPELTPtr<VEXA::PELT::IData1D>& y = spectrum->GetData()->GetYData();
    std::vector<CDrawDataObjectsWithScales::CInfo> infos{
        {curve, y->GetPhysicalUnit()->GetQuantity(), y->GetPhysicalUnit()->GetUnit()}};
    CDrawDataObjectsWithScales picture(CRect{0, 0, width, height}, infos);
    picture.m_dXMin = xRange.first;
    picture.m_dXMax = xRange.second;
    picture.m_strXQuantity = x->GetPhysicalUnit()->GetQuantity();
    picture.m_strXUnit = x->GetPhysicalUnit()->GetUnit();
    picture.Draw(&dc, CRect{0, 0, width, height});
}

class SamplePicture : public DrawingProcess {
protected:
    void SetUp() override {
        DrawingProcess::SetUp();
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
    }
};

TEST_F(SamplePicture, SampleAnalysisWithScalesPeaksAndLabels) {
    std::string error;
    ASSERT_TRUE(suite::tools::WriteSampleAnalysis(dir / "sample",
                                                  suite::test::MakePeptideSpectrum({}), error))
        << error;
    const CPELTPtr<IPKAnalysis> analysis(CReadAnalysis::FromFile(Win(dir / "sample/1/fid")));
    ASSERT_TRUE(analysis);
    const CPELTPtr<ISpectrum> found =
        analysis->MassListFind(analysis->GetItem(0), 0.0, 0.0, 0.0, 0.0);
    ASSERT_TRUE(found && found->GetPeakList());
    ASSERT_GT(found->GetPeakList()->GetSize(), 10u);
    CPELTPtr<IColorObject>(found)->SetColor(gdi::RGB(0, 0, 255));
    const int precision = 1;

    Bitmap direct(1000, 400);
    DrawPicture(direct.dc, found, 1000, 400, precision);
    SavePng(direct, "sample-analysis.png");

    // Curve, shading, labels and scales all reached the bitmap: plenty of the spectrum's
    // colour in the data area, ink in both scale strips.
    const COLORREF colour = ColourOf(found);
    EXPECT_GT(direct.CountOf(CRect{60, 0, 1000, 360}, colour), 3000);
    EXPECT_GT(direct.CountNot(CRect{0, 0, 55, 360}, kWhite), 200);      // y scale and title
    EXPECT_GT(direct.CountNot(CRect{60, 370, 1000, 400}, kWhite), 300); // x scale numbers

    // Around the strongest pattern the isotope peaks are wide enough to be shaded.
    Bitmap zoom(1000, 400);
    DrawPicture(zoom.dc, found, 1000, 400, precision, {2030.0, 2050.0});
    SavePng(zoom, "sample-analysis-zoom.png");
    EXPECT_GT(zoom.CountOf(CRect{60, 0, 1000, 360}, colour), 8000);

    const Replayed played = RecordAndPlay(
        1000, 400, [&](gdi::CDC& dc) { DrawPicture(dc, found, 1000, 400, precision); });
    ASSERT_TRUE(played.bitmap);
    SavePng(*played.bitmap, "sample-analysis-emf.png");
    const int inked = direct.CountNot(direct.All(), kWhite);
    EXPECT_LT(Differing(direct, *played.bitmap), inked / 50) << "of " << inked << " inked pixels";
}

TEST_F(SamplePicture, MetafileOfADenseSpectrumKeepsTheSizeOfItsWidth) {
    auto bytesFor = [](size_t points) {
        std::vector<double> xs(points), ys(points);
        for (size_t i = 0; i < points; ++i) {
            xs[i] = 800.0 + 3200.0 * static_cast<double>(i) / static_cast<double>(points);
            ys[i] = 1000.0 + 800.0 * std::sin(static_cast<double>(i) * 0.001) +
                    static_cast<double>(i * 7919 % 200);
        }
        const CPELTPtr<ISpectrum> spectrum = MakeSpectrum(xs, ys);
        return RecordAndPlay(1000, 400,
                             [&](gdi::CDC& dc) {
                                 CDrawSingleSpectrum single(
                                     spectrum, CRect{0, 0, 1000, 400},
                                     MakeTransform(800, 4000, 0, 1, 0, 2200, 1, 0));
                                 single.Draw(&dc, CRect{0, 0, 1000, 400});
                             })
            .bytes;
    };
    const size_t dense = bytesFor(1000000), sparse = bytesFor(100000);
    // At most two points a column of 4 or 8 bytes each, and the records around them.
    EXPECT_LT(dense, 20000u);
    EXPECT_LT(static_cast<double>(dense), 1.2 * static_cast<double>(sparse));
}

} // namespace
} // namespace VEXA::PEAKORA
