// Pictures over metafiles render exactly as the metafile plays.
#include "platform/picture/Picture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace platform::picture;
using namespace platform::gdi;
using platform::com::ComPtr;

namespace {

// The red line runs through the blue box, so the pixels also depend on the order in which the
// records play.
HENHMETAFILE Drawing() {
    CMetaFileDC mf;
    const CRect frame{0, 0, 4000, 2000}; // 40 x 20 mm
    EXPECT_TRUE(mf.CreateEnhanced(nullptr, {}, &frame, "Peakora"));
    CBrush blue(RGB(0, 0, 255));
    mf.SelectObject(&blue);
    mf.Rectangle(10, 10, 90, 60);
    CPen red(PS_SOLID, 3, RGB(255, 0, 0));
    mf.SelectObject(&red);
    mf.MoveTo(0, 75);
    mf.LineTo(150, 0);
    return mf.CloseEnhanced();
}

// Goes row by row, so equal vectors mean equal colours at the same places.
std::vector<COLORREF> Pixels(CMemoryDC& dc, int w, int h) {
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(dc.GetPixel(x, y));
    return out;
}

} // namespace

TEST(MetafilePicture, RendersAsTheMetafilePlaysAtEverySize) {
    HENHMETAFILE mf = Drawing();
    ASSERT_NE(mf, nullptr);
    PICTDESC desc;
    desc.hemf = mf;
    ComPtr<IPicture> picture;
    // With fOwn true the picture deletes mf at the end, so the test must not delete it and may
    // play it directly only while the picture lives.
    ASSERT_EQ(OleCreatePictureIndirect(&desc, IPicture::kIid, true, picture.PutVoid()),
              platform::com::S_OK);
    int32_t width = 0, height = 0;
    picture->get_Width(&width);
    picture->get_Height(&height);
    EXPECT_EQ(width, 4000);
    EXPECT_EQ(height, 2000);
    int16_t type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(type, PICTYPE_ENHMETAFILE);

    // 200 x 100 keeps the frame's 2:1 shape; 73 x 41 does not, so the two axes scale differently
    // and the edges need rounding.
    for (auto [w, h] : {std::pair{200, 100}, std::pair{73, 41}}) {
        SCOPED_TRACE(w);
        CMemoryDC rendered(nullptr, w, h), played(nullptr, w, h);
        rendered.FillSolidRect(CRect{0, 0, w, h}, RGB(255, 255, 255));
        played.FillSolidRect(CRect{0, 0, w, h}, RGB(255, 255, 255));
        // The source starts at the full height and runs down by it, which puts the picture's top
        // at y = 0.
        ASSERT_EQ(picture->Render(rendered.m_hDC, 0, 0, w, h, 0, height, width, -height, nullptr),
                  platform::com::S_OK);
        played.PlayMetaFile(mf, CRect{0, 0, w, h});
        const auto a = Pixels(rendered, w, h);
        EXPECT_EQ(a, Pixels(played, w, h));
        // Two blank contexts would compare equal too, so some pure blue must be present.
        EXPECT_NE(std::count(a.begin(), a.end(), RGB(0, 0, 255)), 0) << "something was drawn";
    }
    EXPECT_EQ(picture->Render(nullptr, 0, 0, 10, 10, 0, height, width, -height, nullptr),
              platform::com::E_INVALIDARG);
    PICTDESC bitmap;
    bitmap.picType = PICTYPE_BITMAP;
    void* none = nullptr;
    EXPECT_EQ(OleCreatePictureIndirect(&bitmap, IPicture::kIid, false, &none),
              platform::com::E_INVALIDARG);
}

int main(int argc, char** argv) {
    // The last argument 0 keeps a value already set in the environment. This has to come before
    // the application object, which reads the variable when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
