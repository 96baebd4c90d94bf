// The engine's exception texts, and the caches that keep pictures and temporary files of
// print-kit documents until the kit announces a document's window is gone.
#include "reporting/Renderwell/Caches.h"
#include "reporting/Renderwell/ReportException.h"

#include "platform/com/ComError.h"
#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/picture/Picture.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

using namespace VEXA::RENDERWELL;
using namespace platform::printkit;
using namespace platform::gdi;
using platform::com::ComPtr;

namespace {

// The text is taken inside the catch-all handler, while the exception is still the current one, so
// pointers and plain integers can be thrown as well. When f returns normally, the marker text
// comes back and matches no expected text.
std::string TextOf(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        return CurrentExceptionText();
    }
    return "(nothing thrown)";
}

// A picture filled with one colour.
ComPtr<plugface::IPicture> Solid(COLORREF colour) {
    CMetaFileDC mf;
    const CRect frame{0, 0, 1000, 1000};
    EXPECT_TRUE(mf.CreateEnhanced(nullptr, {}, &frame, "test"));
    mf.FillSolidRect(CRect{0, 0, 40, 40}, colour);
    platform::picture::PICTDESC desc;
    desc.hemf = mf.CloseEnhanced();
    ComPtr<plugface::IPicture> p;
    // CloseEnhanced has ended the recording and put the handle into desc; the true argument makes
    // the picture its owner, so nothing is deleted here.
    platform::picture::OleCreatePictureIndirect(&desc, plugface::IPicture::kIid, true, p.PutVoid());
    return p;
}

// The window that owns the test documents. It binds the kit's three registered messages to the
// engine's handlers; without them no cached picture would be painted and no end of a preview would
// reach the caches.
class Frame : public platform::ui::CWnd {
public:
    Frame() {
        CreateEx(0, nullptr, "Renderwell", platform::ui::WS_OVERLAPPED, CRect{0, 0, 100, 100},
                 nullptr, 0);
        using platform::ui::RegisterWindowMessage;
        MapMessageFn(RegisterWindowMessage(kVpeAutoPageBreak), OnKitAutoPageBreak);
        MapMessageFn(RegisterWindowMessage(kVpeUDOPaint), OnKitUDOPaint);
        MapMessageFn(RegisterWindowMessage(kVpeDestroyWindow), OnKitDestroyWindow);
    }
};

// Each channel may differ by less than 40, so an expected green of 160 accepts 121 to 199. White
// paper fails against red, since its green and blue are 255 away.
bool Near(QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) < 40 && std::abs(qGreen(c) - g) < 40 &&
           std::abs(qBlue(c) - b) < 40;
}

} // namespace

TEST(EngineExceptions, EachKindHasItsText) {
    EXPECT_EQ(TextOf([] { REPORT_THROW("The VPE document cannot be created."); }),
              "The VPE document cannot be created.");
    // The number in the text is the distance from 0x80040200, so 0x80040205 gives 5.
    EXPECT_EQ(
        TextOf([] { throw platform::com::ComError(platform::com::MakeHResult(0x80040205u)); }),
        "COM exception 'IDispatch error #5' occured.");
    EXPECT_EQ(
        TextOf([] { throw platform::com::ComError(platform::com::MakeHResult(0x8123ABCDu)); }),
        "COM exception 'Unknown error 0x8123ABCD' occured.");
    // This exception is thrown as a pointer. The expected text is built from an equal exception,
    // so the test does not fix its wording.
    EXPECT_EQ(TextOf([] {
                  throw new platform::framework::CFileException(
                      platform::framework::CFileException::fileNotFound, -1, "a.layout");
              }),
              [] {
                  char b[513] = {};
                  platform::framework::CFileException(
                      platform::framework::CFileException::fileNotFound, -1, "a.layout")
                      .GetErrorMessage(b, 512);
                  return std::string(b);
              }());
    EXPECT_EQ(TextOf([] { throw 42; }), "Unsupported Exception occured.");
    // Addresses are padded to at least eight digits, and longer ones are kept whole, as the twelve
    // digits below show.
    EXPECT_EQ(FaultText(0xC0000094, 0x401000),
              "A integer division by zero occured\n(0xC0000094 at 0x00401000)");
    EXPECT_EQ(FaultText(0x12345678, 0x7F00AA001000ull),
              "A unknown SEH Exception occured\n(0x12345678 at 0x7F00AA001000)");
}

TEST(EngineCaches, PreviewsPaintTheirOwnPicturesAndTheirEndEmptiesTheCaches) {
    suite::test::TempDir dir;
    Frame frame;
    VpeHandle first = VpeOpenDoc(&frame, "first", 16);
    VpeHandle second = VpeOpenDoc(&frame, "second", 16);
    // The same picture number in both documents, a different picture in each.
    PictureCache().Add(first, 1, Solid(RGB(255, 0, 0)).Get());
    PictureCache().Add(second, 1, Solid(RGB(0, 160, 0)).Get());
    for (VpeHandle doc : {first, second}) {
        // The last argument is the number under which the picture was added. The object spans 200
        // to 1000 both ways, so its middle is at 600, where centre samples.
        VpeCreateUDO(doc, 200, 200, 1000, 1000, 1);
        const std::string file = dir / (std::string(doc == first ? "a" : "b") + ".tif");
        ASSERT_TRUE(platform::fs::WriteFile(file, std::string_view("x")));
        TempFileCache().Add(doc, file);
        ASSERT_EQ(VpePreviewDoc(doc, nullptr, 1), 0);
    }
    auto centre = [](VpeHandle doc) {
        platform::ui::CWnd* preview = VpeGetPreviewWindow(doc);
        const QImage shot = preview->GetQWidget()->grab().toImage();
        CRect client;
        preview->GetClientRect(&client);
        // The A4 page, 2100 by 2970 tenths of a millimetre, is fitted with ten pixels free on each
        // side and centred. A client of 1070 by 1505 gives scale 0.5, 127 dpi, a page of 1050 by
        // 1485 pixels starting at 10, 10, and a sample at 310, 310.
        const double scale =
            std::min((client.Width() - 20) / 2100.0, (client.Height() - 20) / 2970.0);
        const int dpi = static_cast<int>(scale * 254.0);
        const int x0 = (client.Width() - MulDiv(2100, dpi, 254)) / 2,
                  y0 = (client.Height() - MulDiv(2970, dpi, 254)) / 2;
        return shot.pixel(x0 + MulDiv(600, dpi, 254), y0 + MulDiv(600, dpi, 254));
    };
    EXPECT_TRUE(Near(centre(first), 255, 0, 0));
    EXPECT_TRUE(Near(centre(second), 0, 160, 0));
    EXPECT_TRUE(Near(centre(first), 255, 0, 0)) << "painting again uses the same cached picture";

    // Closing one preview empties only its document's entries and deletes its files.
    VpeGetPreviewWindow(first)->DestroyWindow();
    // No event loop runs in between, so the notice of the window's end must have been handled
    // before DestroyWindow returned.
    EXPECT_EQ(PictureCache().Count(first), 0u);
    EXPECT_EQ(TempFileCache().Count(first), 0u);
    EXPECT_FALSE(platform::fs::Exists(dir / "a.tif"));
    EXPECT_EQ(PictureCache().Count(second), 1u);
    EXPECT_TRUE(platform::fs::Exists(dir / "b.tif"));
    VpeGetPreviewWindow(second)->DestroyWindow();
    EXPECT_EQ(PictureCache().Count(second), 0u);
    EXPECT_FALSE(platform::fs::Exists(dir / "b.tif"));

    // A printed document without a preview is emptied when it closes.
    VpeHandle printed = VpeOpenDoc(&frame, "printed", 16);
    PictureCache().Add(printed, 3, Solid(RGB(0, 0, 0)).Get());
    // No preview window exists whose end could announce this document, so the purge is called
    // directly, while the handle is still open.
    PurgeDocument(printed);
    VpeCloseDoc(printed);
    EXPECT_EQ(PictureCache().Count(printed), 0u);
}

int main(int argc, char** argv) {
    // The zero keeps a platform the caller has already chosen. The variable must be set before the
    // user interface starts, because Qt reads it when its application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::InitUi(argc, argv);
    platform::ui::Headless::Enable(true);
    return RUN_ALL_TESTS();
}
