// The picture components against a report-data server of the test: the request records
// they send (byte by byte at the record's offsets), the answered metafile as the picture,
// and the metafile deleted on every path where no picture takes it.
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/QVReportComponentsApp.h"
#include "reporting/components/tests/FakeReportServer.h"

#include <gtest/gtest.h>

#include <set>

using namespace report_components_test;
using namespace VEXA::PKREPORT;
using platform::picture::IPicture;

namespace {

// A plain function pointer can carry no state, so the deletion hook and the tests share this
// function-local set. It outlives each test, which is why SetUp clears it.
std::set<platform::gdi::HENHMETAFILE>& Deleted() {
    static std::set<platform::gdi::HENHMETAFILE> deleted;
    return deleted;
}
// Takes the place of the app's delete function. It notes the handle and then really deletes the
// metafile, so afterwards a test may compare the handle's value but not use it.
platform::gdi::BOOL RecordDeletion(platform::gdi::HENHMETAFILE m) {
    Deleted().insert(m);
    return platform::gdi::DeleteEnhMetaFile(m);
}
// Matches the signature of OleCreatePictureIndirect and fails without touching the metafile, which
// leaves the component as its owner and obliged to delete it.
HRESULT RefusePicture(const platform::picture::PICTDESC*, const IID&, bool, void** out) {
    *out = nullptr;
    return E_OUTOFMEMORY;
}

class GraphicComponentsTest : public FakeServerTest {
protected:
    // The hooks are static members of the app, shared by all its components, so they are set per
    // test and put back in TearDown.
    void SetUp() override {
        FakeServerTest::SetUp();
        Deleted().clear();
        CQVReportComponentsApp::s_DeleteMetaFile = &RecordDeletion;
    }
    // s_CreatePicture is restored here although one test alone replaces it. An assertion that
    // leaves that test early then can't pass the refusal on to the next one.
    void TearDown() override {
        CQVReportComponentsApp::s_DeleteMetaFile = &platform::gdi::DeleteEnhMetaFile;
        CQVReportComponentsApp::s_CreatePicture = &platform::picture::OleCreatePictureIndirect;
        FakeServerTest::TearDown();
    }
    // The record the component sent for one picture.
    template <class T> std::array<uint8_t, 64> Sent(T& component) {
        // The picture dies with this scope and takes its metafile along; the bytes returned are
        // the fake server's own copy of the record.
        ComPtr<IPicture> picture;
        EXPECT_EQ(component.GCGetGraphic(300, 200, picture.Put()), S_OK);
        EXPECT_FALSE(script.graphics.empty());
        // EXPECT does not leave the function, so the empty case must be caught before back() is
        // called. The caller then compares against zeros.
        return script.graphics.empty() ? std::array<uint8_t, 64>{} : script.graphics.back();
    }
};

} // namespace

TEST_F(GraphicComponentsTest, SpectrumRecordCarriesTheSettingsAtTheirOffsets) {
    auto spectrum = MakeObject<CSpectrumComponent>();
    auto fresh = Sent(*spectrum);
    EXPECT_EQ(At<int32_t>(fresh, 0), 1);
    // The kind fills bytes 0 to 3 and the settings start at 8. The fake copies all 64 bytes, gaps
    // included, so the record has to be zeroed before it is filled for this check to hold.
    EXPECT_EQ(At<int32_t>(fresh, 4), 0);  // padding
    EXPECT_EQ(At<int32_t>(fresh, 8), 0);  // overlaid
    EXPECT_EQ(At<int32_t>(fresh, 12), 0); // no labels
    EXPECT_EQ(At<int32_t>(fresh, 16), 0); // no peaks
    EXPECT_EQ(At<int32_t>(fresh, 20), 0); // total X range
    EXPECT_EQ(At<double>(fresh, 24), 0.0);
    EXPECT_EQ(At<double>(fresh, 32), 5000.0);
    EXPECT_EQ(At<int32_t>(fresh, 40), 0); // total Y range
    EXPECT_EQ(At<int32_t>(fresh, 44), 0); // padding
    EXPECT_EQ(At<double>(fresh, 48), 0.0);
    EXPECT_EQ(At<double>(fresh, 56), 10000.0);

    spectrum->PPSetProperty(CSpectrumComponent::kView, Variant("List"));
    spectrum->PPSetProperty(CSpectrumComponent::kDrawLabels, Variant(true));
    spectrum->PPSetProperty(CSpectrumComponent::kDrawPeaks, Variant(true));
    spectrum->PPSetProperty(CSpectrumComponent::kRangeX, Variant("Use Settings"));
    spectrum->PPSetProperty(CSpectrumComponent::kMinMass, Variant(812.25));
    spectrum->PPSetProperty(CSpectrumComponent::kMaxMass, Variant(3500.5));
    spectrum->PPSetProperty(CSpectrumComponent::kRangeY, Variant("Use Settings"));
    spectrum->PPSetProperty(CSpectrumComponent::kMinIntensity, Variant(-20.0));
    spectrum->PPSetProperty(CSpectrumComponent::kMaxIntensity, Variant(1.5e5));
    auto changed = Sent(*spectrum);
    // The view travels as a number: overlaid 0, stacked 1, list 2.
    EXPECT_EQ(At<int32_t>(changed, 8), 2);
    // True goes out as -1 in a 32-bit field, not as 1.
    EXPECT_EQ(At<int32_t>(changed, 12), -1);
    EXPECT_EQ(At<int32_t>(changed, 16), -1);
    EXPECT_EQ(At<int32_t>(changed, 20), 1);
    // The chosen doubles have exact binary forms, so plain equality is right here: the values must
    // pass through without rounding or clamping, the negative intensity below included.
    EXPECT_EQ(At<double>(changed, 24), 812.25);
    EXPECT_EQ(At<double>(changed, 32), 3500.5);
    EXPECT_EQ(At<int32_t>(changed, 40), 1);
    EXPECT_EQ(At<double>(changed, 48), -20.0);
    EXPECT_EQ(At<double>(changed, 56), 1.5e5);

    // Stacked in the other case is no choice: overlaid.
    spectrum->PPSetProperty(CSpectrumComponent::kView, Variant("stacked"));
    // The view was "List" (2) before this, so 0 shows that an unknown text falls back to the first
    // choice and does not keep the previous one.
    EXPECT_EQ(At<int32_t>(Sent(*spectrum), 8), 0);
    spectrum->PPSetProperty(CSpectrumComponent::kView, Variant("Stacked"));
    EXPECT_EQ(At<int32_t>(Sent(*spectrum), 8), 1);
}

TEST_F(GraphicComponentsTest, ViewSendsFitToFrameAndTheLegendOnlyItsKind) {
    auto view = MakeObject<CDisplayComponent>();
    auto fit = Sent(*view);
    EXPECT_EQ(At<int32_t>(fit, 0), 0);
    // Offset 8 holds the fit flag here and the view choice in a spectrum record. The kind at
    // offset 0 (view 0, spectrum 1, legend 2) tells which meaning applies.
    EXPECT_EQ(At<int32_t>(fit, 8), -1);
    view->PPSetProperty(CDisplayComponent::kFitViewToFrame, Variant(false));
    EXPECT_EQ(At<int32_t>(Sent(*view), 8), 0);

    auto legend = MakeObject<CSpectrumLegend>();
    const auto kind = Sent(*legend);
    EXPECT_EQ(At<int32_t>(kind, 0), 2);
    // Checked byte by byte because a legend has no fields after its kind: stray bytes anywhere
    // from 4 to 63 would show.
    for (size_t offset = 4; offset < 64; ++offset)
        EXPECT_EQ(kind[offset], 0) << offset;
    // The legend offers no settings.
    ComPtr<plugface::IProperties> none;
    EXPECT_EQ(legend->QueryInterface(plugface::IProperties::kIid, none.PutVoid()), E_NOINTERFACE);
}

TEST_F(GraphicComponentsTest, PictureIsTheAnsweredMetafileAtTheRequestedSize) {
    auto spectrum = MakeObject<CSpectrumComponent>();
    ComPtr<IPicture> picture;
    ASSERT_EQ(spectrum->GCGetGraphic(1234, 567, picture.Put()), S_OK);
    ASSERT_TRUE(picture);
    ASSERT_EQ(script.sizes.back(), std::make_pair(1234, 567));
    platform::picture::OLE_HANDLE handle = 0;
    ASSERT_EQ(picture->get_Handle(&handle), S_OK);
    // The same handle must come back, not a copy, since the ownership checks compare handles.
    EXPECT_EQ(reinterpret_cast<platform::gdi::HENHMETAFILE>(handle), script.metafiles.back());
    int16_t type = 0;
    picture->get_Type(&type);
    EXPECT_EQ(type, platform::picture::PICTYPE_ENHMETAFILE);
    platform::gdi::ENHMETAHEADER header;
    // A readable header shows the metafile is still alive while the picture holds it. The fake
    // draws it with the frame (0, 0, w, h), so the frame's extent repeats the requested 1234 by
    // 567.
    ASSERT_TRUE(platform::gdi::GetEnhMetaFileHeader(script.metafiles.back(), &header));
    EXPECT_EQ(header.rclFrame.right - header.rclFrame.left, 1234);
    EXPECT_EQ(header.rclFrame.bottom - header.rclFrame.top, 567);
    EXPECT_TRUE(Deleted().empty()); // the picture owns it
    // Each request goes to the one cached server and asks anew.
    ComPtr<IPicture> again;
    ASSERT_EQ(spectrum->GCGetGraphic(10, 10, again.Put()), S_OK);
    // One server created but two records received: the app keeps the server between calls, while
    // the answer is fetched again for each picture.
    EXPECT_EQ(script.created, 1);
    EXPECT_EQ(script.graphics.size(), 2u);
}

TEST_F(GraphicComponentsTest, EveryFailureReturnsNoPictureAndDeletesTheMetafile) {
    auto view = MakeObject<CDisplayComponent>();
    // A null picture pointer is refused before the server is made.
    EXPECT_EQ(view->GCGetGraphic(10, 10, nullptr), E_POINTER);
    EXPECT_EQ(script.created, 0);

    struct Case {
        const char* what;
        HRESULT serverResult;
        uint32_t tymed;
        bool refusePicture;
        HRESULT expected;
    };
    // The fake builds a metafile and hands it out even when it answers a failure or names another
    // medium, so in each case there is a handle to be deleted. A server failure comes back
    // unchanged, whereas a wrong medium arrives with S_OK and has to be turned into E_FAIL by the
    // component.
    const Case cases[] = {
        {"server fails", E_INVALIDARG, TYMED_ENHMF, false, E_INVALIDARG},
        {"medium of another kind", S_OK, 1, false, E_FAIL},
        {"picture cannot be made", S_OK, TYMED_ENHMF, true, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.graphicResult = c.serverResult;
        script.graphicTymed = c.tymed;
        CQVReportComponentsApp::s_CreatePicture =
            c.refusePicture ? &RefusePicture : &platform::picture::OleCreatePictureIndirect;
        // Starting from a non-null value proves that the component itself writes the null.
        IPicture* picture = reinterpret_cast<IPicture*>(1);
        EXPECT_EQ(view->GCGetGraphic(40, 30, &picture), c.expected);
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(Deleted().count(script.metafiles.back()), 1u);
    }
}

TEST_F(GraphicComponentsTest, WithoutTheMainProgramTheCreationFailureComesBack) {
    // Releases the cached server and revokes the class, so the next request has to create one and
    // fails. The base version is called by name to leave the deletion hooks in place.
    FakeServerTest::TearDown();
    ComPtr<IPicture> picture;
    EXPECT_EQ(MakeObject<CSpectrumLegend>()->GCGetGraphic(10, 10, picture.Put()),
              REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(picture);
    // Registers the class again, because the fixture's own TearDown still runs after this and
    // expects a registration to revoke.
    FakeServerTest::SetUp();
}
