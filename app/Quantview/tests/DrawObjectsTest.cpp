// The general drawing objects on memory bitmaps and metafiles: the data polyline and its
// visible run, the box frame of the stacked display, the composite's slots, and the
// scales that draw through hidden axis-scale controls.
#include "app/Quantview/drawing/DrawObjects.h"

#include "app/Quantview/tests/DrawingTestSupport.h"
#include "platform/gdi/EnhMetaFile.h"

namespace VEXA::PEAKORA {
namespace {

using namespace drawtest;
namespace gdi = platform::gdi;

constexpr COLORREF kRed = 0x0000FF;

CDrawData DataObject(const std::vector<double>& xs, const std::vector<double>& ys,
                     ITransformXYPtr t, int penWidth = 1) {
    CDrawData data(MakeData(xs, ys));
    data.SetTransformXYPtr(std::move(t));
    LOGPEN pen = data.GetLogPen();
    pen.lopnColor = kRed;
    pen.lopnWidth = {penWidth, penWidth};
    data.SetLogPen(pen);
    return data;
}

TEST(DrawData, VisibleRunReachesOneSampleBeforeAndTwoAfter) {
    std::vector<double> xs, ys;
    for (int i = 0; i < 100; ++i) {
        xs.push_back(i);
        ys.push_back(i % 7);
    }
    CDrawData data = DataObject(xs, ys, MakeTransform(40, 60, 0, 200, 0, 10, 100, 0));
    data.CalcPixelCoordinates(CRect{0, 0, 200, 100});
    const std::vector<POINT>& p = data.GetPoints();
    // Samples 39 to 62, one per column: two points each, one for the last.
    ASSERT_EQ(p.size(), 47u);
    EXPECT_EQ(p.front().x, -10);
    EXPECT_EQ(p.back().x, 220);
    EXPECT_EQ(p.back().y, 100 - 10 * (62 % 7));
}

TEST(DrawData, NothingVisibleGivesNoPoints) {
    const ITransformXYPtr t = MakeTransform(0, 100, 0, 100, 0, 100, 100, 0);
    struct Case {
        const char* what;
        std::vector<double> xs, ys;
        int endIndex; // -2: as the data set it
    } const cases[] = {
        {"right of the range", {200, 210, 220}, {1, 2, 3}, -2},
        {"left of the range", {-50, -40}, {1, 2}, -2},
        {"an empty index window", {10, 20, 30}, {1, 2, 3}, -1},
        {"a window beyond the y values", {10, 20, 30}, {1, 2}, 2},
        {"no values", {}, {}, -2},
    };
    for (const Case& c : cases) {
        CDrawData data = DataObject(c.xs, c.ys, t);
        if (c.endIndex != -2) {
            CPELTPtr<VEXA::PELT::IData2D> d = MakeData(c.xs, c.ys);
            d->SetEndIndex(c.endIndex);
            data.SetData(d);
        }
        data.CalcPixelCoordinates(CRect{0, 0, 100, 100});
        EXPECT_TRUE(data.GetPoints().empty()) << c.what;
        Bitmap bitmap(100, 100);
        data.Draw(&bitmap.dc, bitmap.All());
        EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), 0) << c.what;
    }
    CDrawData noTransform = DataObject({10, 20}, {1, 2}, ITransformXYPtr());
    noTransform.CalcPixelCoordinates(CRect{0, 0, 100, 100});
    EXPECT_TRUE(noTransform.GetPoints().empty());
}

TEST(DrawData, ASingleVisibleSampleIsAFilledSquareOfTwiceThePenWidth) {
    for (int width : {1, 3}) {
        // Neighbours far off the range: only the middle sample lands inside.
        CDrawData data =
            DataObject({50.0}, {50.0}, MakeTransform(0, 100, 0, 100, 0, 100, 100, 0), width);
        data.CalcPixelCoordinates(CRect{0, 0, 100, 100});
        ASSERT_EQ(data.GetPoints().size(), 1u);
        Bitmap bitmap(100, 100);
        data.Draw(&bitmap.dc, bitmap.All());
        // The square covers 50 - width .. 50 + width (right and bottom edges outside).
        const CRect core{50 - width, 50 - width, 50 + width, 50 + width};
        EXPECT_EQ(bitmap.CountOf(core, kRed), 4 * width * width) << width;
        CRect around = core;
        around.InflateRect(width, width);
        EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), bitmap.CountOf(around, kRed)) << width;
    }
}

TEST(DrawData, NeverPaintsOutsideTheClipRectangle) {
    std::vector<double> xs, ys;
    for (int i = 0; i <= 1000; ++i) {
        xs.push_back(i / 10.0);
        ys.push_back((i * 37) % 100);
    }
    CDrawData data = DataObject(xs, ys, MakeTransform(0, 100, 0, 200, 0, 100, 100, 0));
    const CRect clip{50, 20, 150, 80};
    data.CalcPixelCoordinates(clip);
    Bitmap bitmap(200, 100);
    data.Draw(&bitmap.dc, clip);
    EXPECT_GT(bitmap.CountOf(clip, kRed), 100);
    EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), bitmap.CountNot(clip, kWhite));
}

TEST(Draw3DFrame, DrawsTheBackWallsOnlyWhenTheAngleHasASine) {
    const CRect box{0, 0, 120, 240};
    for (double angle : {0.0, 1e-20, 180.0}) {
        Bitmap bitmap(121, 241);
        CDraw3DFrame frame(box);
        frame.m_dAngle = angle;
        frame.Draw(&bitmap.dc, bitmap.All());
        EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), 0) << angle;
    }
    // 45 degrees: the front face 90 x 200 at the lower left, 30 pixels deep both ways.
    Bitmap bitmap(121, 241);
    CDraw3DFrame frame(box);
    frame.Draw(&bitmap.dc, bitmap.All());
    const COLORREF black = 0;
    struct {
        int x, y;
        COLORREF want;
        const char* what;
    } const probes[] = {
        {60, 210, black, "back edge of the floor"},   {15, 225, black, "left edge of the floor"},
        {15, 25, black, "top edge of the left wall"}, {60, 10, black, "top edge of the back wall"},
        {30, 100, black, "back-left vertical edge"},  {45, 150, kWhite, "inside the front face"},
        {45, 239, kWhite, "front edge of the floor"}, {5, 150, kWhite, "front-left edge"},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(bitmap.At(p.x, p.y), p.want) << p.what;
    }
}

TEST(DrawObjects, AxisTitlesBracketANonEmptyUnit) {
    struct Case {
        const char *quantity, *unit, *title;
    } const cases[] = {
        {"m/z", "", "m/z"},
        {"Intens.", "a.u.", "Intens. [a.u.]"},
        {"", "Da", " [Da]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeAxisTitle(c.quantity, c.unit), c.title) << c.quantity;
    }
}

TEST(DrawObjects, CompositeSlotsShareTheDataAreaBelowItsTop) {
    Bitmap bitmap(400, 400);
    std::vector<CDrawDataObjectsWithScales::CInfo> infos;
    for (int i = 0; i < 3; ++i)
        infos.emplace_back(IDrawDataObjectPtr(new CDrawDataObject(CRect{}, ITransformXYPtr())),
                           "Intens.", "a.u.");
    CDrawDataObjectsWithScales composite(CRect{10, 100, 390, 400}, infos);
    gdi::CFont font;
    ASSERT_TRUE(composite.m_fontInfo.Create(&bitmap.dc, &font));
    gdi::CFont* old = bitmap.dc.SelectObject(&font);
    const gdi::CSize room = bitmap.dc.GetTextExtent("WW8888");
    bitmap.dc.SelectObject(old);

    std::vector<CRect> slots;
    composite.CalcRectangles(&bitmap.dc, slots);
    ASSERT_EQ(slots.size(), 3u);
    const int bottom = 400 - 2 * room.cy - 1;
    EXPECT_EQ(slots[0].top, 102);
    EXPECT_EQ(slots[2].bottom, bottom);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(slots[i].left, 10 + room.cx + 1);
        EXPECT_EQ(slots[i].right, 388);
        EXPECT_NEAR(slots[i].Height(), (bottom - 102) / 3.0, 1.0) << i;
        if (i > 0) {
            EXPECT_EQ(slots[i].top, slots[i - 1].bottom);
        }
    }
    std::vector<CRect> none;
    CDrawDataObjectsWithScales empty(CRect{0, 0, 100, 100}, {});
    empty.CalcRectangles(&bitmap.dc, none);
    EXPECT_TRUE(none.empty());
    empty.Draw(&bitmap.dc, bitmap.All());
    EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), 0);
}

// --------------------------------------------------------------- with scale controls

using ScaleDrawing = DrawingProcess;

TEST_F(ScaleDrawing, ScalesHoldHiddenControlsOfTheMainWindow) {
    CDrawXScale x(0, 100, "m/z", "", false, CRect{20, 10, 380, 40}, nullptr);
    ASSERT_TRUE(x.HasControl());
    CDrawYScale y(0, 1000, "Intens.", "a.u.", false, CRect{0, 0, 50, 200}, &frame);
    ASSERT_TRUE(y.HasControl());
    // Both are hidden children of their windows.
    frame.ShowWindow(platform::ui::SW_SHOW);
    for (const platform::ui::CWnd* control : {x.GetControlWindow(), y.GetControlWindow()}) {
        EXPECT_EQ(control->GetParent(), &frame);
        EXPECT_FALSE(control->IsWindowVisible());
    }

    // Without a parent and without a main window there is no control and no drawing.
    app.m_pMainWnd = nullptr;
    CDrawXScale orphan(0, 100, "m/z", "", false, CRect{20, 10, 380, 40}, nullptr);
    EXPECT_FALSE(orphan.HasControl());
    Bitmap bitmap(400, 60);
    orphan.Draw(&bitmap.dc, bitmap.All());
    EXPECT_EQ(bitmap.CountNot(bitmap.All(), kWhite), 0);
}

TEST_F(ScaleDrawing, XScaleSpansItsRectangleWithTheTitleAtTheLowerRight) {
    Bitmap bitmap(400, 60);
    CDrawXScale x(0, 100, "m/z", "", false, CRect{20, 10, 380, 50}, nullptr);
    x.Draw(&bitmap.dc, CRect{0, 0, 400, 60});
    // The range spans the rectangle: the ticks of 0 and 100 stand at its two ends, from
    // one pixel below its top.
    EXPECT_NE(bitmap.At(20, 12), kWhite);
    EXPECT_NE(bitmap.At(380, 12), kWhite);
    EXPECT_EQ(bitmap.CountNot(CRect{0, 0, 400, 10}, kWhite), 0);
    // The title ends at the right edge, above the bottom.
    EXPECT_GT(bitmap.CountNot(CRect{340, 30, 380, 50}, kWhite), 10);
    EXPECT_EQ(bitmap.CountNot(CRect{381, 30, 400, 60}, kWhite), 0);
    // The context is left as it was found: no clip region, transparent state restored.
    EXPECT_EQ(bitmap.dc.GetTextAlign(), gdi::TA_LEFT | gdi::TA_TOP);
    CRect box;
    bitmap.dc.GetClipBox(&box);
    EXPECT_EQ(box, bitmap.All());
}

TEST_F(ScaleDrawing, YScaleSpansItsHeightWithARotatedTitle) {
    Bitmap bitmap(120, 300);
    CDrawYScale y(0, 1000, "Intens.", "a.u.", false, CRect{10, 40, 70, 280}, nullptr);
    y.m_fontInfo.m_Angle = 900;
    y.Draw(&bitmap.dc, bitmap.All());
    EXPECT_GT(bitmap.CountNot(CRect{10, 40, 71, 281}, kWhite), 50);
    // The title stands left of the scale, along its top part.
    EXPECT_GT(bitmap.CountNot(CRect{10, 40, 30, 140}, kWhite), 10);
}

TEST_F(ScaleDrawing, ScalesReachMetafiles) {
    auto draw = [](gdi::CDC& dc) {
        CDrawXScale x(0, 100, "m/z", "", false, CRect{20, 10, 380, 50}, nullptr);
        x.Draw(&dc, CRect{0, 0, 400, 60});
    };
    Bitmap direct(400, 60);
    draw(direct.dc);
    const Replayed played = RecordAndPlay(400, 60, draw);
    ASSERT_TRUE(played.bitmap);
    const int inked = direct.CountNot(direct.All(), kWhite);
    EXPECT_GT(inked, 100);
    EXPECT_NEAR(played.bitmap->CountNot(direct.All(), kWhite), inked, inked / 10);
    // The same ticks at the same places.
    EXPECT_NE(played.bitmap->At(20, 12), kWhite);
    EXPECT_NE(played.bitmap->At(380, 12), kWhite);
}

TEST_F(ScaleDrawing, WrappersPassContextHandlesAtFullWidth) {
    CZKPHorizontalScale scale;
    ASSERT_TRUE(scale.Create(nullptr, "", 0, CRect{0, 0, 16, 16}, &frame, 203));
    Bitmap bitmap(300, 40);
    // A handle of this process does not fit into 32 bits; the control still draws.
    EXPECT_GT(reinterpret_cast<uintptr_t>(bitmap.dc.m_hDC), uintptr_t{0xFFFFFFFF});
    scale.Initialize(10, 10, FALSE, FALSE, "", 3, 1);
    scale.SetValues(0, 10);
    scale.DrawDirect(bitmap.dc.m_hDC, bitmap.dc.m_hAttribDC, 0, 0, 300, 40);
    EXPECT_GT(bitmap.CountNot(bitmap.All(), kWhite), 50);

    // A handle that names no context is refused with the control's own description.
    try {
        scale.DrawDirect(reinterpret_cast<gdi::HDC>(uintptr_t{0x7F0000001234}), nullptr, 0, 0, 10,
                         10);
        ADD_FAILURE() << "a dead handle was accepted";
    } catch (COleDispatchException* e) {
        EXPECT_EQ(e->m_strDescription, "The handle is not a device context.");
        e->Delete();
    }
    // A wrapper without a control refuses every call.
    CZKPVerticalScale none;
    try {
        none.SetValues(0, 1, 0, 1);
        ADD_FAILURE() << "a wrapper without a control took a call";
    } catch (COleException* e) {
        EXPECT_EQ(e->m_sc, platform::com::E_FAIL);
        e->Delete();
    }
}

} // namespace
} // namespace VEXA::PEAKORA

namespace VEXA::PEAKORA {
namespace {

using namespace drawtest;
using ScaleDrawingComposite = DrawingProcess;

// The composite with its scales: three slots, a y scale beside each (from the record's y
// range, nothing but the title for a record without a transform) and the x scale under
// the third.
TEST_F(ScaleDrawingComposite, YScalesFollowTheirRecordsAndTheXScaleTheLastSlot) {
    Bitmap bitmap(400, 400);
    auto curve = [&](bool withTransform) {
        return IDrawDataObjectPtr(
            new CDrawDataObject(CRect{}, withTransform ? MakeTransform(0, 100, 0, 1, 0, 1000, 1, 0)
                                                       : ITransformXYPtr()));
    };
    std::vector<CDrawDataObjectsWithScales::CInfo> infos{{curve(true), "Intens.", "a.u."},
                                                         {curve(false), "Intens.", "a.u."},
                                                         {curve(true), "Intens.", "a.u."}};
    CDrawDataObjectsWithScales composite(CRect{0, 100, 400, 400}, infos);
    composite.m_dXMin = 0;
    composite.m_dXMax = 100;
    composite.m_strXQuantity = "m/z";
    composite.m_strXUnit = "";
    composite.Draw(&bitmap.dc, bitmap.All());
    std::vector<CRect> slots;
    composite.CalcRectangles(&bitmap.dc, slots);
    ASSERT_EQ(slots.size(), 3u);
    auto strip = [&](const CRect& slot) {
        return bitmap.CountNot(CRect{0, slot.top + 1, slot.left, slot.bottom - 1}, kWhite);
    };
    const int withRange = strip(slots[0]), withoutRange = strip(slots[1]);
    EXPECT_GT(withRange, 2 * withoutRange);
    EXPECT_EQ(strip(slots[2]), withRange);
    // The x scale stands under the third slot, nothing above the composite.
    EXPECT_GT(bitmap.CountNot(CRect{slots[2].left, slots[2].bottom + 1, 400, 400}, kWhite), 100);
    EXPECT_EQ(bitmap.CountNot(CRect{0, 0, 400, 100}, kWhite), 0);
    // Each slot is framed.
    for (const CRect& slot : slots) {
        EXPECT_EQ(bitmap.At(slot.left + 5, slot.top), 0u);
    }
}

} // namespace
} // namespace VEXA::PEAKORA
