// The mass list, processing, edit, colour and export commands on the running frame, sent as the
// menus and keys send them: what the tree selects and shows, what the views draw, what
// the mass list lists and which menu items are enabled afterwards.
#include "app/Quantview/commands/ProcessCommands.h"
#include "app/Quantview/commands/EditCommands.h"

#include "app/Quantview/tests/CommandTestSupport.h"

#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/MassListWnd.h"

#include "analysis/AnalysisCore/ColorObject.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;

// The tests send these ids as bare numbers, so they do not follow a menu that is renumbered: a
// changed id makes the tests that send it fail until the number here is changed too.
constexpr ui::UINT kShowAnalysis = 1022, kViewSpectrum = 1023, kDefaultColour = 1025, kFind = 1040,
                   kClear = 1042, kSmooth = 1060, kBaseline = 1061, kUndoAll = 1062,
                   kFilterBackground = 1572;
// The Windows virtual-key code of F5. Key() puts it in the wParam of a WM_KEYDOWN.
constexpr ui::UINT kF5 = 0x74;

// Tests here follow one pattern: select keys in the tree, send a command with Command() or a key
// with Key(), then read the result back through SelectedSpectra(), Peaks() and Enabled(). The
// commands work on the tree's selection, so a test has to select before it sends.
class ProcessCommands : public RunningFrame {
protected:
    // Two sample analyses open back at their raw spectra (the sample brings a processed
    // one with peaks), which are selected in the tree.
    CDataDescriptorArray OpenTwo(const std::string& prefix = "") {
        // The prefix keeps file names apart when one test opens several pairs: the prefix "1060"
        // gives the samples "1060a" and "1060b".
        Open(WriteSample(prefix + "a"));
        Open(WriteSample(prefix + "b"));
        // This has to happen before the descriptors are read, because the keys returned are later
        // compared with the results of processing and must name the raw spectra.
        for (const CDataDescriptor& key : AllAnalyses())
            doc->UndoAllProcessing(key);
        // GoogleTest's ASSERT macros need a function returning void, so a wrong count is recorded
        // here as a failure but the helper still goes on and returns what it found.
        const CDataDescriptorArray shown = doc->GetProfileDescriptors();
        EXPECT_EQ(shown.GetSize(), 2);
        Select(shown);
        return shown;
    }
    // Reads the selection from the tree and not from the document, so a comparison with
    // doc->GetProfileDescriptors() checks the two against each other.
    CDataDescriptorArray SelectedSpectra() {
        CDataDescriptorArray keys;
        Tree().GetAllSelectedSpectra(keys, false);
        return keys;
    }
    CAnalysisListBar& Tree() { return frame->GetAnalysisListBarWnd(); }
    // A missing spectrum and a missing peak list both count as 0, so a result of 0 does not tell
    // an emptied list from one that was never made.
    size_t Peaks(const CDataDescriptor& key) {
        const CPELTPtr<ISpectrum> s = doc->GetSpectrum(key);
        return s && s->GetPeakList() ? s->GetPeakList()->GetSize() : 0;
    }
    // Whether the menu shows the item enabled (the idle update as the pop-up opens).
    bool Enabled(const QString& menu, const QString& item) {
        // The item is looked up by its full menu text, with the ampersand of the mnemonic. A text
        // that matches nothing is recorded as a failure and gives false, so a misspelt item cannot
        // slip through an EXPECT_FALSE(Enabled(...)).
        QAction* action = Item(OpenMenu(menu), item);
        EXPECT_TRUE(action) << item.toStdString();
        return action && action->isEnabled();
    }
    // Follows the order of a message loop: the application sees the key first, and the tree
    // control gets it only if PreTranslateMessage returns false. Sending it regardless could let a
    // key that was taken as an accelerator act twice.
    void Key(ui::UINT key) {
        ui::CWnd* target = &Tree().GetTree();
        ui::MSG msg{target->m_hWnd, ui::WM_KEYDOWN, key, 0};
        if (!app.PreTranslateMessage(&msg))
            target->SendMessage(ui::WM_KEYDOWN, key, 0);
    }
};

TEST_F(ProcessCommands, SmoothAndBaselineOnTwoAnalysesMakeChildrenThatTheTreeThenSelects) {
    // Both commands run in one test, each on a newly opened pair. The trace names the command in a
    // failure message, since the checks are the same for both.
    for (ui::UINT command : {kSmooth, kBaseline}) {
        SCOPED_TRACE(command);
        const CDataDescriptorArray raw = OpenTwo(std::to_string(command));
        Command(command);
        const CDataDescriptorArray selected = SelectedSpectra();
        ASSERT_EQ(selected.GetSize(), 2);
        // Pairs the results by index, so the tree has to return the selected children in the order
        // in which their raw spectra were opened.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(selected[i].m_nAnalysisPosition, raw[i].m_nAnalysisPosition);
            // The analysis position stays and the rest of the key differs: the result is a further
            // spectrum within the same analysis, and the raw one remains as its parent.
            EXPECT_NE(selected[i], raw[i]);
            const CPELTPtr<ISpectrum> child = doc->GetSpectrum(selected[i]);
            ASSERT_TRUE(child);
            EXPECT_EQ(child->GetParentSpectrum(), doc->GetSpectrum(raw[i]));
            // In the tree in place of the raw spectrum, and drawn by the views.
            EXPECT_TRUE(Tree().FindNode(selected[i]));
            EXPECT_FALSE(Tree().FindNode(raw[i]));
        }
        EXPECT_EQ(doc->GetProfileDescriptors(), selected);
        EXPECT_TRUE(reports.PopUps().empty());
        // The answer is passed along with the call, so closing the changed analyses needs no
        // dialog. Nothing may stay open, because OpenTwo() in the next round expects exactly two
        // shown spectra.
        doc->CloseAllAnalyses(CQuantviewDoc::ANSWER_NO_TO_ALL);
        ASSERT_TRUE(AllAnalyses().IsEmpty());
    }
}

TEST_F(ProcessCommands, FindGivesPeakListsTheMassListShowsAndClearEmptiesThem) {
    OpenTwo();
    Select(CDataDescriptorArray(doc->GetProfileDescriptors()));
    // The raw spectra have no peaks and no processing yet. Checking for disabled first gives the
    // later checks for enabled their meaning.
    EXPECT_FALSE(Enabled("Mass &List", "&Clear"));
    EXPECT_FALSE(Enabled("&Process", "&Undo All Processing"));
    // Finding is started by its key here and by the command id in the tests below, so both ways in
    // are covered. The tree must then select the spectra that carry the new peaks.
    Key(kF5);
    const CDataDescriptorArray found = SelectedSpectra();
    ASSERT_EQ(found.GetSize(), 2);
    for (const CDataDescriptor& key : found)
        EXPECT_GT(Peaks(key), 0u);
    // One spectrum selected: the mass list lists its peaks.
    CDataDescriptorArray one;
    one.Add(found[0]);
    Select(one);
    EXPECT_EQ(frame->GetMassListWnd().GetListCtrl().GetItemCount(),
              static_cast<int>(Peaks(found[0])));
    EXPECT_TRUE(Enabled("Mass &List", "&Clear"));
    EXPECT_TRUE(Enabled("&Process", "&Undo All Processing"));

    // Only found[0] is selected at this point. The peaks of found[1] have to survive, which shows
    // that Clear works on the selection and not on every shown spectrum.
    Command(kClear);
    EXPECT_EQ(Peaks(found[0]), 0u);
    EXPECT_GT(Peaks(found[1]), 0u);
    EXPECT_EQ(frame->GetMassListWnd().GetListCtrl().GetItemCount(), 0);
    EXPECT_FALSE(Enabled("Mass &List", "&Clear"));
}

TEST_F(ProcessCommands, FindWithinTheMarkedRangeKeepsThePeaksOutside) {
    OpenTwo();
    Command(kFind);
    const CDataDescriptor key = SelectedSpectra()[0];
    const CPELTPtr<ISpectrum> spectrum = doc->GetSpectrum(key);
    // At least three peaks are needed, so that one lies between the first and the last and can be
    // removed and found again.
    ASSERT_TRUE(spectrum && spectrum->GetPeakList() && spectrum->GetPeakList()->GetSize() >= 3);
    double first = 0, last = 0;
    spectrum->GetPeakList()->GetItem(0)->GetMass(first);
    spectrum->GetPeakList()->GetItem(spectrum->GetPeakList()->GetSize() - 1)->GetMass(last);
    // Only the middle is searched again after it was emptied.
    const double low = first + 1.0, high = last - 1.0;
    // If the first peak were at 500 and the last at 2000, this would empty 501 to 1999. The count
    // of 2 afterwards also proves that no other peak lies within 1.0 of either end, where it would
    // have survived.
    spectrum->GetPeakList()->RemovePeaksInRange(low, high);
    ASSERT_EQ(spectrum->GetPeakList()->GetSize(), 2u);
    // The limits are handed straight to the document and not marked in a view, so this covers
    // searching within a range, not how a range is read from a selection.
    doc->ProcessSpectrum(key, CQuantviewDoc::ePeakFinding, low, high, 0, 0);
    // The pointer was taken before the search and already sees the new peaks: the search fills the
    // list of the same spectrum and makes no further one.
    EXPECT_GT(spectrum->GetPeakList()->GetSize(), 2u);
    double firstAgain = 0;
    spectrum->GetPeakList()->GetItem(0)->GetMass(firstAgain);
    // Compared exactly, without a tolerance, because a peak outside the range has to keep its mass
    // unchanged.
    EXPECT_EQ(firstAgain, first);
}

TEST_F(ProcessCommands, UndoAllUndoesTheProcessedAnalysisAndSelectsItsShownSpectra) {
    const CDataDescriptorArray raw = OpenTwo();
    CDataDescriptorArray first;
    first.Add(raw[0]);
    // With one raw spectrum selected, Smooth adds a child to the first analysis alone. The second
    // stays unprocessed and serves as the contrast for the undo.
    Select(first);
    Command(kSmooth);
    // Both analyses selected; only the first was processed.
    CDataDescriptorArray both;
    // A descriptor built from the analysis position alone stands for the whole analysis and not
    // for one of its spectra.
    both.Add(CDataDescriptor(raw[0].m_nAnalysisPosition));
    both.Add(CDataDescriptor(raw[1].m_nAnalysisPosition));
    Select(both);
    Command(kUndoAll);
    // The smoothed child is gone and the raw spectrum is the one left in the analysis.
    EXPECT_EQ(doc->GetAnalysis(raw[0])->GetSize(), 1u);
    // Both analyses were selected before the undo, but the selection shrinks to the spectrum of
    // the one that had something to undo.
    EXPECT_EQ(SelectedSpectra(), first);
    EXPECT_TRUE(Tree().FindNode(raw[0]));
    EXPECT_FALSE(Enabled("&Process", "&Undo All Processing"));
}

TEST_F(ProcessCommands, FilterBackgroundPeaksMarksExactlyTheListsMassesAndReportsABadFile) {
    OpenTwo();
    Command(kFind);
    CDataDescriptorArray one;
    one.Add(SelectedSpectra()[0]);
    Select(one);
    const CDataDescriptor key = one[0];
    // Held across the command, so the flags read afterwards come from this very list.
    const CPELTPtr<VEXA::PELT::IPeakList> list = doc->GetSpectrum(key)->GetPeakList();
    ASSERT_GE(list->GetSize(), 3u);
    std::string text = "<peak_list>";
    std::vector<double> masses;
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        double m = 0;
        list->GetItem(i)->GetMass(m);
        masses.push_back(m);
    }
    // std::to_string writes six decimals, so a mass of 1046.5423871 goes into the file as
    // 1046.542387, and the tolerance absorbs the difference. The check i < 3 further down also
    // relies on the fourth mass lying outside the tolerance of the third.
    for (size_t i = 0; i < 3; ++i)
        text += "<peak m_z=\"" + std::to_string(masses[i]) +
                "\" tolerance=\"5\" background=\"true\" calibrant=\"false\" lock=\"false\" "
                "label=\"x\"/>";
    text += "</peak_list>";
    const std::string file = dir / "three.mcl";
    ASSERT_TRUE(platform::fs::WriteFile(file, text));
    // The answer must be queued before the command is sent, because the file dialog opens and
    // closes while Command() is still running.
    ui::Headless::PushDialogAnswer(ui::IDOK, file);
    Command(kFilterBackground);
    ASSERT_EQ(ui::Headless::ShownDialogs().size(), 1u);
    EXPECT_EQ(ui::Headless::ShownDialogs()[0].title, "Open Mass Control List");
    // Filtering marks peaks and removes none, so the count stays and each index still belongs to
    // the mass collected above.
    EXPECT_EQ(list->GetSize(), masses.size());
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        bool flag = false;
        list->GetItem(i)->GetBackgroundFlag(flag);
        EXPECT_EQ(flag, i < 3) << i;
    }

    const std::string bad = dir / "bad.mcl";
    // This is well-formed XML without a peak_list element, so the file is refused for what it
    // contains and not because it cannot be parsed.
    ASSERT_TRUE(platform::fs::WriteFile(bad, "<nothing/>"));
    ui::Headless::PushDialogAnswer(ui::IDOK, bad);
    // Drops the reports of the first run, so that the count of one below belongs to the bad file
    // alone.
    reports.Clear();
    Command(kFilterBackground);
    const std::vector<Report> shown = reports.PopUps();
    ASSERT_EQ(shown.size(), 1u);
    // The top bit of this code is set, so it would be negative in a signed 32-bit type. The cast
    // makes the comparison unsigned on both sides.
    EXPECT_EQ(static_cast<uint32_t>(shown[0].code), 0xC82000B3u);
    EXPECT_NE(shown[0].inserts[0].find("bad.mcl"), std::string::npos);
}

TEST_F(ProcessCommands, WithoutAnAnalysisTheCommandsThatNeedOneAreDisabled) {
    EXPECT_FALSE(Enabled("Mass &List", "&Find"));
    EXPECT_FALSE(Enabled("Mass &List", "&Clear"));
    EXPECT_FALSE(Enabled("Mass &List", "Filter Background Peaks..."));
    EXPECT_FALSE(Enabled("&Process", "S&mooth Mass Spectrum"));
    EXPECT_FALSE(Enabled("&Process", "Su&btract Mass Spectrum Baseline"));
    EXPECT_FALSE(Enabled("&Process", "&Undo All Processing"));
    EXPECT_FALSE(Enabled("&Edit", "&View Analysis"));
    EXPECT_FALSE(Enabled("&Edit", "View &Spectrum"));
    EXPECT_FALSE(Enabled("&Edit", "Default C&olor"));
    // The counter-check: with an analysis open and its spectra selected, three of the same items
    // become enabled, so the results above cannot come from items that are disabled at all times.
    Open(WriteSample("a"));
    Select(CDataDescriptorArray(doc->GetProfileDescriptors()));
    EXPECT_TRUE(Enabled("Mass &List", "&Find"));
    EXPECT_TRUE(Enabled("&Process", "S&mooth Mass Spectrum"));
    EXPECT_TRUE(Enabled("&Edit", "View &Spectrum"));
}

TEST_F(ProcessCommands, InsHidesAndShowsSpectraAndViewAnalysisTheWholeAnalysis) {
    const CDataDescriptorArray raw = OpenTwo();
    QAction* view = Item(OpenMenu("&Edit"), "View &Spectrum");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isChecked());
    // The key switches both selected spectra off at once, which leaves the document with no shown
    // spectrum although both analyses are still open.
    Key(ui::VK_INSERT);
    EXPECT_TRUE(doc->GetProfileDescriptors().IsEmpty());
    EXPECT_FALSE(Tree().IsEnabled(raw[0]));
    // The menu has to be opened again, because the check mark is brought up to date as the pop-up
    // opens.
    view = Item(OpenMenu("&Edit"), "View &Spectrum");
    EXPECT_FALSE(view->isChecked());
    Key(ui::VK_INSERT);
    // The second press works only if hidden spectra stay selected in the tree. They also have to
    // come back in their old order, since the arrays are compared as a whole.
    EXPECT_EQ(doc->GetProfileDescriptors(), raw);

    CDataDescriptorArray analysis;
    analysis.Add(CDataDescriptor(raw[1].m_nAnalysisPosition));
    Select(analysis);
    Command(kShowAnalysis);
    // The switch belongs to the analysis here and not to its spectrum. Its spectra leave the shown
    // set, while the other analysis is untouched.
    EXPECT_FALSE(doc->GetAnalysis(raw[1])->IsEnabled());
    ASSERT_EQ(doc->GetProfileDescriptors().GetSize(), 1);
    EXPECT_EQ(doc->GetProfileDescriptors()[0], raw[0]);
    Command(kShowAnalysis);
    EXPECT_EQ(doc->GetProfileDescriptors(), raw);
}

TEST_F(ProcessCommands, SetColourGivesTheTableColourAndDefaultColourAFreshOne) {
    const CDataDescriptorArray raw = OpenTwo();
    Command(1545);
    for (const CDataDescriptor& key : raw) {
        // The colour is reached through another interface of the spectrum object, and the
        // assertion stops the test if the spectrum does not offer it.
        const CPELTPtr<IColorObject> colour{doc->GetSpectrum(key)};
        ASSERT_TRUE(colour);
        EXPECT_EQ(colour->GetColorIndex(), 23u);
        int image = 0, selectedImage = 0;
        // The tree icon has to follow the colour: index 23 on the spectrum must go with the image
        // that the bar keeps for index 23.
        Tree().GetTree().GetItemImage(Tree().FindNode(key), image, selectedImage);
        EXPECT_EQ(image, Tree().ColorImage(23));
    }
    // The check mark only with exactly one spectrum selected, on its colour's item.
    CDataDescriptorArray one;
    one.Add(raw[0]);
    Select(one);
    // Stands in for a menu item and records the check state that the handler sets. The start value
    // -1 tells a handler that never called SetCheck from one that cleared the mark. Enable does
    // nothing, because no real item is behind the probe.
    struct Probe : ui::CCmdUI {
        int checked = -1;
        void SetCheck(int c) override { checked = c; }
        void Enable(ui::BOOL) override {}
    };
    for (ui::UINT id : {1545u, 1527u}) {
        Probe probe;
        probe.m_nID = id;
        // The code -1 is MFC's CN_UPDATE_COMMAND_UI: it asks for the state of the item and does
        // not run the command, so the colours stay as they are.
        frame->OnCmdMsg(id, -1, &probe, nullptr);
        EXPECT_EQ(probe.checked, id == 1545u ? 1 : 0) << id;
    }
    Select(raw);
    Probe two;
    two.m_nID = 1545;
    frame->OnCmdMsg(1545, -1, &two, nullptr);
    // Both spectra still have colour 23, yet the item is unchecked, so it is the number of
    // selected spectra that decides here and not a difference in colour.
    EXPECT_EQ(two.checked, 0);

    Command(kDefaultColour);
    const CPELTPtr<IColorObject> a{doc->GetSpectrum(raw[0])}, b{doc->GetSpectrum(raw[1])};
    // Both had index 23 before, so different indices show that the command picks a colour for each
    // spectrum and does not give one to the whole selection.
    EXPECT_NE(a->GetColorIndex(), b->GetColorIndex());
    EXPECT_TRUE(reports.PopUps().empty());
}

} // namespace

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;

class ExportCommand : public RunningFrame {};

TEST_F(ExportCommand, WritesTheOptionsPrecisionsAndAsksBeforeReplacingAFile) {
    constexpr ui::UINT kExport = 1002;
    Open(WriteSample("a"));
    Open(WriteSample("b"));
    // The two precisions differ on purpose to the check below: a mix-up of the mass and intensity
    // settings would fail the pattern for the first line.
    app.m_Options.m_nPrecisionX = 1;
    app.m_Options.m_nPrecisionY = 0;
    // Two spectra of two analyses: nothing to export, no dialog.
    Select(CDataDescriptorArray(doc->GetProfileDescriptors()));
    Command(kExport);
    EXPECT_TRUE(ui::Headless::ShownDialogs().empty());

    CDataDescriptorArray one;
    one.Add(doc->GetProfileDescriptors()[0]);
    Select(one);
    const std::string file = dir / "spectrum.txt";
    ui::Headless::PushDialogAnswer(ui::IDOK, file);
    Command(kExport);
    ASSERT_EQ(ui::Headless::ShownDialogs().size(), 1u);
    EXPECT_EQ(ui::Headless::ShownDialogs()[0].kind, "save");
    EXPECT_EQ(ui::Headless::ShownDialogs()[0].title, "Export Mass Spectrum");
    std::string text;
    ASSERT_TRUE(platform::fs::ReadFile(file, text));
    const size_t points = doc->GetSpectrum(one[0])->GetData()->GetXData()->Vector().size();
    ASSERT_GT(points, 0u);
    // As many line ends as points means that the last line is ended too and that the file has no
    // header line.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), points);
    // "mass intensity" with one and no decimals, CR LF after each.
    const QString first = QString::fromStdString(text.substr(0, text.find('\n') + 1));
    // A line such as "1046.5 230" followed by CR LF fits. The anchors also rule out further
    // columns, a second decimal and a decimal point in the intensity.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d \\d+\\r\\n$").match(first).hasMatch())
        << first.toStdString();

    // The dialog asks before it replaces: No keeps the file, Yes replaces it.
    ASSERT_TRUE(platform::fs::WriteFile(file, "older"));
    // Clears what the first export left in the record of shown dialogs and message boxes, so the
    // count below starts from zero.
    ui::Headless::Clear();
    ui::Headless::PushDialogAnswer(ui::IDOK, file);
    // The answers are used up in turn: the dialog is accepted, the question is answered with No,
    // and the dialog then needs a second answer, Cancel, to end the command without writing.
    ui::Headless::PushAnswer(ui::IDNO);
    ui::Headless::PushDialogAnswer(ui::IDCANCEL);
    Command(kExport);
    ASSERT_EQ(ui::Headless::Shown().size(), 1u);
    EXPECT_NE(ui::Headless::Shown()[0].text.find("already exists"), std::string::npos);
    ASSERT_TRUE(platform::fs::ReadFile(file, text));
    EXPECT_EQ(text, "older");
    ui::Headless::PushDialogAnswer(ui::IDOK, file);
    ui::Headless::PushAnswer(ui::IDYES);
    Command(kExport);
    ASSERT_TRUE(platform::fs::ReadFile(file, text));
    EXPECT_NE(text, "older");

    // A folder that cannot be written (a file stands in its place, whoever runs the
    // test): the command caller reports the write failure once.
    const std::string blocked = dir / "blocked";
    ASSERT_TRUE(platform::fs::WriteFile(blocked, "a file"));
    reports.Clear();
    // "blocked" is an ordinary file, so no path below it can be created, even by a user with full
    // rights. The dialog accepts the name and the failure arises on writing.
    ui::Headless::PushDialogAnswer(ui::IDOK, blocked + "/spectrum.txt");
    Command(kExport);
    const std::vector<Report> shown = reports.PopUps();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(shown[0].code), 0xC830000Bu);
}

} // namespace

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;

class ProcessCommandsScreenshots : public RunningFrame {};

// The frame after Smooth and Find on two analyses and colour 1545 on one result: the tree
// shows the children with their colour icons, the views draw them.
TEST_F(ProcessCommandsScreenshots, SmoothedAndColouredAnalyses) {
    const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!shots || !*shots || QGuiApplication::platformName() != "xcb")
        GTEST_SKIP() << "pictures only under xvfb-run";
    Open(WriteSample("a"));
    Open(WriteSample("b"));
    for (const CDataDescriptor& key : AllAnalyses())
        doc->UndoAllProcessing(key);
    Select(CDataDescriptorArray(doc->GetProfileDescriptors()));
    Command(1060);
    Command(1040);
    // The second is drawn over the first (the samples are alike): it takes the colour.
    CDataDescriptorArray second;
    second.Add(doc->GetProfileDescriptors()[1]);
    Select(second);
    Command(1545);
    // Lets the pending paint messages run before the picture is taken, as the screen could
    // otherwise still show the state before the colour command.
    ui::PumpMessages();
    EXPECT_TRUE(reports.PopUps().empty());
    EXPECT_TRUE(frame->GetAnalysisListBarWnd().IsWindowVisible());
    // Window id 0 takes the whole screen, so the picture shows the frame together with anything
    // lying over it.
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_TRUE(shot.save(QString::fromStdString(std::string(shots) + "/process-commands.png")));
}

} // namespace
