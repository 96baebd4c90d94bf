// The spectrum picture from the running main program: the program is started on the
// sample analysis on a bus of this test's own, and the spectrum component's picture,
// played onto a bitmap, has ink around a peak of the sample and none in a gap between
// peaks; the mass list's rows are the sample's peaks in the order asked for.
#include "reporting/components/GraphicComponents.h"
#include "reporting/components/MassListComponent.h"
#include "reporting/components/QVReportComponentsApp.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "interfaces/ReportInterface.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/fs/FileSystem.h"
#include "platform/gdi/EnhMetaFile.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

using namespace VEXA::PKREPORT;
using namespace platform::com;
namespace gdi = platform::gdi;

namespace {

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int RunToEnd(const std::vector<std::string>& args) {
    const pid_t pid = Spawn(args);
    int status = -1;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a name on the session bus (the program publishes its class once its window
// and document exist), or for the program to end first.
bool WaitForBusName(const std::string& name, pid_t program) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QString::fromStdString(name);
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    std::unique_ptr<QSocketNotifier> endWatch;
    if (ended >= 0) {
        endWatch = std::make_unique<QSocketNotifier>(ended, QSocketNotifier::Read);
        QObject::connect(endWatch.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    if (!bus.interface()->isServiceRegistered(service).value())
        loop.exec();
    endWatch.reset();
    if (ended >= 0)
        close(ended);
    return bus.interface()->isServiceRegistered(service).value();
}

struct Played {
    std::unique_ptr<gdi::CBitmap> bitmap;
    int width = 0, height = 0;
    // Pixels that are not white in the rectangle of fractions of the picture.
    int Ink(double left, double top, double right, double bottom) const {
        int ink = 0;
        for (int y = static_cast<int>(top * height); y < static_cast<int>(bottom * height); ++y)
            for (int x = static_cast<int>(left * width); x < static_cast<int>(right * width); ++x)
                ink += bitmap->GetPixel(x, y) != gdi::RGB(255, 255, 255);
        return ink;
    }
};

} // namespace

class SpectrumPictureOverBus : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool bus = suite::test::StartPrivateSessionBus();
        ASSERT_TRUE(bus);
        if (!QCoreApplication::instance()) { // playing the metafile draws its texts with fonts
            static int argc = 1;
            static char name[] = "PKReportComponents_tests";
            static char* argv[] = {name, nullptr};
            static QGuiApplication app(argc, argv);
        }
        ASSERT_FALSE(FAILED(CoInitialize()));
        ASSERT_FALSE(FAILED(platform::combus::Initialize()));
        platform::combus::SetActivationTimeout(120000);
        platform::combus::SetDefaultCallTimeout(120000);

        const std::string sample = dir_.path() + "/analysis";
        ASSERT_EQ(RunToEnd({MAKE_SAMPLE_ANALYSIS, sample}), 0);
        ASSERT_EQ(RunToEnd({MAKE_SAMPLE_ANALYSIS, "--register-definition",
                            dir_.path() + "/parameter-definition.xml"}),
                  0);
        // The error manager the program starts logs beside the test, not into the
        // account's log folder that other runs share.
        VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(
            VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine,
            "SOFTWARE\\Korvane Lumetrik\\KELMAll", "Logfiles", dir_.path() + "/Logs");
        ASSERT_EQ(RunToEnd({FAULTKEEPER_PROGRAM, "-REG"}), 0);
        program_ = Spawn({PEAKORA_PROGRAM, sample + "/1/fid"});
        ASSERT_GT(program_, 0);
        ASSERT_TRUE(WaitForBusName(
            platform::combus::ClassBusName(PKReportIFaceLib::CLSID_PeakoraLS), program_))
            << "the main program ended or did not publish its report-data class";
    }
    void TearDown() override {
        theApp().ReleasePKReport();
        if (program_ > 0) {
            kill(program_, SIGTERM);
            waitpid(program_, nullptr, 0);
        }
    }

    Played Picture(CSpectrumComponent& spectrum, double low, double high, double top) {
        spectrum.PPSetProperty(CSpectrumComponent::kRangeX, Variant("Use Settings"));
        spectrum.PPSetProperty(CSpectrumComponent::kMinMass, Variant(low));
        spectrum.PPSetProperty(CSpectrumComponent::kMaxMass, Variant(high));
        spectrum.PPSetProperty(CSpectrumComponent::kRangeY, Variant("Use Settings"));
        spectrum.PPSetProperty(CSpectrumComponent::kMinIntensity, Variant(0.0));
        spectrum.PPSetProperty(CSpectrumComponent::kMaxIntensity, Variant(top));
        Played out;
        out.width = 600;
        out.height = 400;
        ComPtr<platform::picture::IPicture> picture;
        EXPECT_EQ(spectrum.GCGetGraphic(out.width, out.height, picture.Put()), S_OK);
        if (!picture)
            return out;
        platform::picture::OLE_HANDLE handle = 0;
        picture->get_Handle(&handle);
        out.bitmap = std::make_unique<gdi::CBitmap>();
        out.bitmap->CreateBitmap(out.width, out.height);
        gdi::CDC dc;
        dc.CreateCompatibleDC(nullptr);
        gdi::CBitmap* old = dc.SelectObject(out.bitmap.get());
        dc.FillSolidRect(0, 0, out.width, out.height, gdi::RGB(255, 255, 255));
        const gdi::CRect all(0, 0, out.width, out.height);
        EXPECT_TRUE(gdi::PlayEnhMetaFile(&dc, reinterpret_cast<gdi::HENHMETAFILE>(handle), &all));
        dc.SelectObject(old);
        return out;
    }

    static void Keep(const Played& played, const std::string& name) {
        const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
        if (!dir || !played.bitmap)
            return;
        const auto png = played.bitmap->ToPng();
        platform::fs::CreateDirectories(dir);
        platform::fs::WriteFile(
            std::string(dir) + "/" + name,
            std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }

    suite::test::TempDir dir_;
    suite::test::ScopedEnv registry_{"KORVANE_REGISTRY_DIR", dir_.path() + "/registry"};
    // The program asks at start whether to run its method's script: no.
    suite::test::ScopedEnv headless_{"KORVANE_UI_HEADLESS", std::string("1")};
    suite::test::ScopedEnv answers_{"KORVANE_UI_ANSWERS", std::string("7")};
    suite::test::ScopedEnv platform_{"QT_QPA_PLATFORM", std::string("offscreen")};
    pid_t program_ = -1;
};

TEST_F(SpectrumPictureOverBus, SpectrumPictureHasInkWhereTheSamplesPeaksAre) {
    // The sample is the default synthetic spectrum; its true peaks are known here.
    const auto sample = suite::test::MakePeptideSpectrum();
    ASSERT_GE(sample.peaks.size(), 2u);
    const auto strongest =
        std::max_element(sample.peaks.begin(), sample.peaks.end(),
                         [](const auto& a, const auto& b) { return a.height < b.height; });
    // The widest gap between neighbouring peaks, well away from both patterns.
    double gapLow = 0, gapHigh = 0;
    for (size_t i = 1; i < sample.peaks.size(); ++i)
        if (sample.peaks[i].monoisotopicMass - sample.peaks[i - 1].monoisotopicMass >
            gapHigh - gapLow) {
            gapLow = sample.peaks[i - 1].monoisotopicMass;
            gapHigh = sample.peaks[i].monoisotopicMass;
        }
    ASSERT_GT(gapHigh - gapLow, 60.0);
    const double top = strongest->height * 1.2 + 2000.0;
    const double middle = (gapLow + gapHigh) / 2;

    auto spectrum = MakeObject<CSpectrumComponent>();
    const double mz = strongest->monoisotopicMass;
    const Played peak = Picture(*spectrum, mz - 15, mz + 15, top);
    const Played gap = Picture(*spectrum, middle - 15, middle + 15, top);
    ASSERT_TRUE(peak.bitmap && gap.bitmap);
    Keep(peak, "report-components-spectrum-peak.png");
    Keep(gap, "report-components-spectrum-gap.png");

    // The peak stands in the upper half of the data area near the middle of the picture;
    // in the gap the curve stays down at the baseline.
    const int peakInk = peak.Ink(0.3, 0.1, 0.8, 0.5);
    const int gapInk = gap.Ink(0.3, 0.1, 0.8, 0.5);
    EXPECT_GT(peakInk, 20) << "no peak drawn around m/z " << mz;
    EXPECT_LT(gapInk, peakInk / 4) << "ink in the gap around m/z " << middle;
}

namespace {
std::vector<std::string> Texts(const VARIANT& v) {
    std::vector<std::string> texts;
    if (v.vt != (VT_ARRAY | VT_BSTR))
        return texts;
    for (int32_t i = 0; i < static_cast<int32_t>(SafeArrayCount(v.parray)); ++i) {
        BSTR text = nullptr;
        SafeArrayGetElement(v.parray, &i, &text);
        texts.push_back(BstrToUtf8(text));
        SysFreeString(text);
    }
    return texts;
}
// The m/z column of every row of the component's last answer.
std::vector<double> Masses(CMSPeakListTable& table) {
    std::vector<double> masses;
    int32_t count = 0;
    EXPECT_EQ(table.TCGetNumRows(&count), S_OK);
    for (int32_t row = 0; row < count; ++row) {
        Variant cells, fg, bg;
        EXPECT_EQ(table.TCGetRow(row, &cells, &fg, &bg), S_OK);
        const auto texts = Texts(cells);
        EXPECT_EQ(texts.size(), 2u) << row;
        masses.push_back(texts.empty() ? 0.0 : std::stod(texts[0]));
    }
    return masses;
}
} // namespace

TEST_F(SpectrumPictureOverBus, MassListRowsAreTheSamplesPeaksInTheChosenOrder) {
    auto table = MakeObject<CMSPeakListTable>();
    Variant header, alignment;
    // The main program's own layout and sorting: every row as wide as the header.
    ASSERT_EQ(table->TCGetTableHeader(&header, &alignment), S_OK);
    const auto programHeader = Texts(header);
    ASSERT_FALSE(programHeader.empty());
    int32_t count = 0;
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    ASSERT_GT(count, 0);
    for (int32_t row = 0; row < count; ++row) {
        Variant cells, fg, bg;
        ASSERT_EQ(table->TCGetRow(row, &cells, &fg, &bg), S_OK);
        EXPECT_EQ(Texts(cells).size(), programHeader.size()) << row;
    }

    // Chosen columns m/z and intensity, sorted by m/z here.
    table->PPSetProperty(CMSPeakListTable::kLayoutFromProgram, Variant(false));
    table->PPSetProperty(CMSPeakListTable::kSortingFromProgram, Variant(false));
    table->PPSetProperty(CMSPeakListTable::kSortType, Variant("m/z"));
    SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t id = i + 1;
        SafeArrayPutElement(ids, &i, &id);
    }
    ASSERT_EQ(table->TPSetColumnHeader(Variant::FromArray(ids)), S_OK);
    // Output values start empty, as a caller hands them over.
    VariantClear(&header);
    VariantClear(&alignment);
    ASSERT_EQ(table->TCGetTableHeader(&header, &alignment), S_OK);
    EXPECT_EQ(Texts(header), (std::vector<std::string>{"m/z", "Intens."}));
    const std::vector<double> ascending = Masses(*table);
    ASSERT_EQ(static_cast<int32_t>(ascending.size()), count);
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end()));

    // The sample's strongest peak is in the list.
    const auto sample = suite::test::MakePeptideSpectrum();
    const auto strongest =
        std::max_element(sample.peaks.begin(), sample.peaks.end(),
                         [](const auto& a, const auto& b) { return a.height < b.height; });
    EXPECT_TRUE(
        std::any_of(ascending.begin(), ascending.end(),
                    [&](double mz) { return std::abs(mz - strongest->monoisotopicMass) < 1.0; }))
        << "no peak near m/z " << strongest->monoisotopicMass;

    table->PPSetProperty(CMSPeakListTable::kSortOrder, Variant("Descending"));
    VariantClear(&header);
    VariantClear(&alignment);
    ASSERT_EQ(table->TCGetTableHeader(&header, &alignment), S_OK);
    const std::vector<double> descending = Masses(*table);
    EXPECT_TRUE(
        std::equal(ascending.begin(), ascending.end(), descending.rbegin(), descending.rend()));
}
