// The File menu's commands on the running frame, answered as a person would: several
// analyses opened from one dialog, a refused one reported while the rest open; Save
// refusing a read-only copy; Save As proposing the next free folder and asking again
// for a taken one; a recent entry whose folder is gone; Close and Close All with the
// document's save question; Properties.
#include "app/Quantview/commands/FileCommands.h"

#include "app/Quantview/tests/CommandTestSupport.h"

#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/AnalysisCore/PKAnalysis.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;
using CDerivedDocCommands::CDocCommandFileSaveAs;

constexpr ui::UINT kOpen = 57601, kClose = 57602, kSave = 57603, kSaveAs = 57604, kCloseAll = 1000,
                   kProperties = 1004, kFirstRecent = 57616;

class FileCommands : public RunningFrame {
protected:
    std::string NameOf(const CDataDescriptor& key) {
        return doc->GetAnalysisText(doc->GetAnalysis(key));
    }
    std::string FolderOf(const CDataDescriptor& key) {
        std::string folder;
        doc->GetAnalysis(key)->GetMetaData()->GetPathName(folder);
        return folder;
    }
    static void MakeFolder(const std::string& native) {
        ASSERT_TRUE(QDir().mkpath(native.c_str()));
    }
};

TEST_F(FileCommands, OpenTakesSeveralAnalysesAtOnceAndReportsARefusedOneAlone) {
    const std::string a = WriteSample("a"), b = WriteSample("b");
    WriteSample("c");
    const std::string notFid = dir / "c/1/acqus";
    ASSERT_TRUE(platform::fs::IsFile(notFid));
    ui::Headless::PushDialogAnswer(ui::IDOK, a + "\n" + notFid + "\n" + b);
    Command(kOpen);

    ASSERT_EQ(1u, ui::Headless::ShownDialogs().size());
    const ui::Headless::ShownDialog shown = ui::Headless::ShownDialogs()[0];
    EXPECT_EQ("open", shown.kind);
    EXPECT_EQ("Open Analysis", shown.title);
    // Both analyses in the tree, the refused file reported once.
    const CDataDescriptorArray open = AllAnalyses();
    ASSERT_EQ(2, open.GetSize());
    EXPECT_EQ(platform::fs::ToSystem(dir / "a"), FolderOf(open[0]));
    EXPECT_EQ(platform::fs::ToSystem(dir / "b"), FolderOf(open[1]));
    EXPECT_EQ(1u, reports.PopUps().size());
    // The next dialog starts in the first path's folder.
    EXPECT_EQ(platform::fs::ToSystem(dir / "a/1"), CRegistryIO::GetLastOpendAnalysisDir());

    // Cancel opens nothing.
    ui::Headless::PushDialogAnswer(ui::IDCANCEL);
    Command(kOpen);
    EXPECT_EQ(2, AllAnalyses().GetSize());
}

// A folder the reader refuses: the person learns the reason from the reader's own
// message, then that the file does not open; a program driving the document only finds
// both in the log.
TEST_F(FileCommands, AFolderThatDoesNotOpenIsReportedWithItsReason) {
    const std::string fid = WriteSample("segments");
    std::string error;
    // Segment spectra are looked for beside the folder, and there are none.
    ASSERT_TRUE(suite::tools::SetAcquisitionRecord(dir / "segments", "SPType", "3", error))
        << error;
    reports.Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, fid);
    Command(kOpen);

    EXPECT_EQ(0, AllAnalyses().GetSize());
    const auto popUps = reports.PopUps();
    ASSERT_EQ(2u, popUps.size());
    EXPECT_EQ(static_cast<int32_t>(0xC830000Eu), popUps[0].code);
    EXPECT_EQ(platform::fs::ToSystem(dir / "segments/1"), popUps[0].inserts[0]);
    EXPECT_EQ("ZOLT Segment", popUps[0].inserts[1]);
    EXPECT_EQ(3, popUps[0].severity);
    EXPECT_EQ(static_cast<int32_t>(0xC8200092u), popUps[1].code);
    EXPECT_EQ(platform::fs::ToSystem(fid), popUps[1].inserts[0]);

    reports.Clear();
    {
        EXCEPTION::CExceptionDialogScope unattended(false);
        EXPECT_THROW(
            doc->OpenAnalysis(platform::fs::ToSystem(fid), CQuantviewDoc::EOpenRequester::Program),
            CPKException);
    }
    EXPECT_TRUE(reports.PopUps().empty());
    const auto logged = reports.program->reports;
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(static_cast<int32_t>(0xC830000Eu), logged.back().code);
}

// A damaged processed part leaves the raw spectrum open; the damage is told once, as a
// warning, and not again when the open analysis is chosen a second time.
TEST_F(FileCommands, ADamagedProcessedPartOpensAndIsReportedOnce) {
    const std::string fid = WriteSample("damaged");
    ASSERT_TRUE(platform::fs::WriteFile(dir / "damaged/1/pdata/1/1r", "\x01\x02\x03\x04"));
    reports.Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, fid);
    Command(kOpen);

    ASSERT_EQ(1, AllAnalyses().GetSize());
    EXPECT_EQ(1u, doc->GetAnalysis(AllAnalyses()[0])->GetSize());
    auto popUps = reports.PopUps();
    ASSERT_EQ(1u, popUps.size());
    EXPECT_EQ(static_cast<int32_t>(0xC820001Eu), popUps[0].code);
    EXPECT_EQ(2, popUps[0].severity);
    // The file as the person finds it on disk, not in the reader's own letter case.
    EXPECT_EQ(platform::fs::ToSystem(dir / "damaged/1/pdata/1/1r"), popUps[0].inserts[0]);

    ui::Headless::PushDialogAnswer(ui::IDOK, fid);
    Command(kOpen);
    EXPECT_EQ(1, AllAnalyses().GetSize());
    EXPECT_EQ(1u, reports.PopUps().size());
}

TEST_F(FileCommands, SaveRefusesAReadOnlyCopyWithOneMessageAndSavesTheOther) {
    Open(WriteSample("writable"));
    const std::string readOnly = WriteSample("readonly");
    std::vector<platform::fs::DirEntry> entries;
    for (const char* sub : {"readonly", "readonly/1"}) {
        entries.clear();
        ASSERT_TRUE(platform::fs::FindFiles(dir / (std::string(sub) + "/*"), entries));
        for (const auto& e : entries) {
            if (e.isDirectory)
                continue;
            ASSERT_TRUE(platform::fs::SetReadOnly(dir / (std::string(sub) + "/" + e.name), true));
        }
    }
    Open(readOnly);
    const CDataDescriptorArray both = AllAnalyses();
    for (const CDataDescriptor& key : both)
        doc->GetAnalysis(key)->GetMetaData()->SetTitle("changed");
    Select(both);
    ui::Headless::Clear();
    Command(kSave);

    const auto boxes = ui::Headless::Shown();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("The analysis '" + NameOf(both[1]) + "' can not be saved, as it is read-only!",
              boxes[0].text);
    EXPECT_NE(0u, boxes[0].type & ui::MB_ICONEXCLAMATION);
    const auto modified = [&](const CDataDescriptor& key) {
        return dynamic_cast<VEXA::PELT::IModified*>(doc->GetAnalysis(key).Get())->IsModified();
    };
    EXPECT_FALSE(modified(both[0]));
    EXPECT_TRUE(reports.PopUps().empty());
}

TEST_F(FileCommands, SaveAsProposesTheNextNumberAndAsksAgainForATakenName) {
    Open(WriteSample("x_1"));
    MakeFolder(dir / "taken");
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, dir / "taken");
    ui::Headless::PushDialogAnswer(ui::IDOK, dir / "x_2");
    Command(kSaveAs);

    const auto dialogs = ui::Headless::ShownDialogs();
    ASSERT_EQ(2u, dialogs.size());
    for (const auto& d : dialogs) {
        EXPECT_EQ("save", d.kind);
        EXPECT_EQ("Save Analysis As", d.title);
        EXPECT_EQ(dir / "x_2", d.initial); // the proposal, in its parent folder
    }
    const auto boxes = ui::Headless::Shown();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Please specify a new directoy name for the analysis x_2.", boxes[0].text);
    EXPECT_TRUE(platform::fs::IsFile(dir / "x_2/1/fid"));
    EXPECT_EQ(platform::fs::ToSystem(dir / "x_2"), FolderOf(AllAnalyses()[0]));
    EXPECT_EQ(platform::fs::ToSystem(dir / "x_2"), CRegistryIO::GetLastOpendAnalysisDir());
    EXPECT_TRUE(reports.PopUps().empty());
}

// A Save As that cannot write: the analysis stays in its folder as saved, with no mark
// and no question, and the person reads why, with the path as this system writes it.
TEST_F(FileCommands, AFailedSaveAsLeavesTheSavedAnalysisAsItWas) {
    Open(WriteSample("saved"));
    const CDataDescriptor key = AllAnalyses()[0];
    const std::string title = doc->GetTitle();
    // Below a plain file no folder can be made, whoever runs the test.
    ASSERT_TRUE(platform::fs::WriteFile(dir / "file", "x"));
    reports.Clear();
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, dir / "file/copy");
    Command(kSaveAs);

    EXPECT_EQ(platform::fs::ToSystem(dir / "saved"), FolderOf(key));
    EXPECT_FALSE(dynamic_cast<VEXA::PELT::IModified*>(doc->GetAnalysis(key).Get())->IsModified());
    EXPECT_EQ(title, doc->GetTitle()) << "no modified mark";
    const auto popUps = reports.PopUps();
    ASSERT_EQ(1u, popUps.size());
    EXPECT_EQ(static_cast<int32_t>(0xC830000Bu), popUps[0].code) << "the data could not be written";
    EXPECT_EQ("the folder could not be created or written", popUps[0].inserts[0])
        << "the reason, not a number";
    EXPECT_TRUE(asked.empty());
}

TEST_F(FileCommands, SaveAsProposals) {
    MakeFolder(dir / "run_8");
    MakeFolder(dir / "sample_1");
    const struct {
        const char* folder;
        const char* proposed;
    } cases[] = {
        {"sample", "sample_2"}, // sample_1 is taken
        {"run_7", "run_9"},     // run_8 is taken
        {"run_0", "run_0_1"},   {"x_abc", "x_abc_1"},
        {"run_", "run__1"},     {"_5", "_6"}, // the position is the whole path's
        {"p_-3", "p_-3_-2"},    {"p_ 12", "p_13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::fs::ToSystem(dir / c.proposed),
                  CDocCommandFileSaveAs::ProposeFolder(platform::fs::ToSystem(dir / c.folder)))
            << c.folder;
}

TEST_F(FileCommands, ARecentEntryWhoseFolderIsGoneIsRemovedAndReported) {
    const std::string gone = WriteSample("gone"), kept = WriteSample("kept");
    Open(gone);
    Open(kept);
    Command(kCloseAll);
    ASSERT_EQ(0, AllAnalyses().GetSize());
    // The latest first.
    ASSERT_EQ(platform::fs::ToSystem(gone), app.GetRecentFileName(1));
    ASSERT_TRUE(QDir((dir / "gone").c_str()).removeRecursively());
    reports.Clear();
    Command(kFirstRecent + 1);

    // Why it does not open (the reader cannot read the raw data that was there), then
    // the recent-file message naming the path.
    const auto popUps = reports.PopUps();
    ASSERT_EQ(2u, popUps.size());
    EXPECT_EQ(static_cast<int32_t>(0xC830000Au), popUps[0].code);
    EXPECT_EQ("factory error", popUps[0].inserts[0]);
    EXPECT_EQ(platform::fs::ToSystem(dir / "gone/1"), popUps[0].inserts[1]); // the folder read
    EXPECT_EQ(static_cast<int32_t>(0xC8200093u), popUps[1].code);
    EXPECT_EQ(gone, popUps[1].inserts[0]);
    EXPECT_EQ(platform::fs::ToSystem(kept), app.GetRecentFileName(0));
    EXPECT_EQ("", app.GetRecentFileName(1));
    EXPECT_EQ(0, AllAnalyses().GetSize());

    // The entry that is there opens.
    Command(kFirstRecent);
    EXPECT_EQ(1, AllAnalyses().GetSize());
}

TEST_F(FileCommands, CloseAndCloseAllAskTheSaveQuestionForChangedAnalysesOnly) {
    Open(WriteSample("one"));
    Open(WriteSample("two"));
    Open(WriteSample("three"));
    CDataDescriptorArray all = AllAnalyses();
    doc->GetAnalysis(all[1])->GetMetaData()->SetTitle("changed");
    const std::string changedName = NameOf(all[1]);
    CDataDescriptorArray first;
    first.Add(all[0]);
    Select(first);
    Command(kClose);
    EXPECT_EQ(2, AllAnalyses().GetSize());
    EXPECT_TRUE(asked.empty());

    Command(kCloseAll);
    ASSERT_EQ(1u, asked.size());
    EXPECT_NE(std::string::npos, asked[0].find("'" + changedName + "'")) << asked[0];
    EXPECT_EQ(0, AllAnalyses().GetSize());
    EXPECT_EQ("", doc->GetTitle());
}

// The sheet of the one selected analysis, with the spectrum pages only when exactly one
// spectrum is selected.
TEST_F(FileCommands, PropertiesShowsTheSheetOfTheSelectedAnalysis) {
    Open(WriteSample("props"));
    const CDataDescriptorArray all = AllAnalyses();
    // A processed child of the raw spectrum, so that two can be selected.
    const VEXA::PELT::CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysis(all[0]));
    analysis->SmoothSpectrum(analysis->GetItem(0));
    frame->GetAnalysisListBarWnd().UpdateAnalysis(doc->GetAnalysis(all[0]), false);
    CDataDescriptorArray spectra;
    doc->GetAllSpectrumDescriptors(all[0].m_nAnalysisPosition, spectra);
    ASSERT_GE(spectra.GetSize(), 2);
    const QString caption = QString::fromStdString(NameOf(all[0]) + " - Analysis Properties");

    // The tabs of the sheet shown, or -1 when none was seen.
    const auto shownTabs = [&] {
        int tabs = -1;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == caption) {
                    const QTabBar* bar = w->findChild<QTabBar*>();
                    tabs = bar ? bar->count() : 0;
                    poll.stop();
                    w->close();
                }
        });
        poll.start(10);
        Command(kProperties);
        return tabs;
    };
    CDataDescriptorArray one;
    one.Add(spectra[spectra.GetSize() - 1]);
    Select(one);
    EXPECT_EQ(3, shownTabs()); // general, spectrum, calibration
    CDataDescriptorArray several;
    several.Add(all[0]);
    several.Add(spectra[spectra.GetSize() - 2]);
    several.Add(spectra[spectra.GetSize() - 1]);
    Select(several);
    EXPECT_EQ(1, shownTabs());
    EXPECT_TRUE(reports.PopUps().empty());
}

// The File menu opened over the frame with one analysis open, as a person sees it.
TEST_F(FileCommands, ScreenshotOfTheFileMenu) {
    Open(WriteSample("shown"));
    frame->RecalcLayout();
    frame->UpdateWindow();
    QMenuBar* bar = frame->GetQWidget()->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QMenu* file = suite::frames::MenuOfBar(*frame, "&File");
    ASSERT_TRUE(file);
    file->popup(bar->mapToGlobal(QPoint(0, bar->height())));
    QDeadlineTimer limit(10000);
    while (!file->isVisible() && !limit.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(file->isVisible());
    ASSERT_TRUE(Item(file, "&Close") && Item(file, "&Save"));
    EXPECT_TRUE(Item(file, "&Close")->isEnabled());
    EXPECT_FALSE(Item(file, "&Save")->isEnabled());
    // The menu lies below the bar, inside the frame's width.
    const QRect frameRect = frame->GetQWidget()->frameGeometry();
    EXPECT_GE(file->geometry().top(), bar->mapToGlobal(QPoint(0, 0)).y());
    EXPECT_LT(file->geometry().left(), frameRect.right());

    QImage image = frame->GetQWidget()->grab().toImage();
    {
        QPainter painter(&image);
        painter.drawPixmap(frame->GetQWidget()->mapFromGlobal(file->geometry().topLeft()),
                           file->grab());
    }
    file->hide();
    if (const char* out = std::getenv("KORVANE_SCREENSHOT_DIR"); out && *out) {
        QDir().mkpath(QString::fromUtf8(out));
        EXPECT_TRUE(image.save(QString::fromUtf8(out) + "/file-menu.png"));
    }
}

} // namespace
