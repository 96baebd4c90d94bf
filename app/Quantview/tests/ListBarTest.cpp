// The analysis list bar in a frame with the document, driven as a person drives it, and
// the small controls it and the table windows are made of.
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/ColorMenu.h"
#include "app/Quantview/views/QVListCtrl.h"
#include "app/Quantview/views/TabWnd.h"
#include "app/Quantview/views/TableWnd.h"
#include "platform/fs/FileSystem.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PasteSpecial.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::KIV::WINGENERIC::CRegistryHelper;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ISpectrum;
namespace ui = platform::ui;
using HTREEITEM = ui::HTREEITEM;

// Drives the analysis list bar through a real document and checks the tree, the selection, the
// check boxes, the clipboard and deletion, then the colour menu, the table window and the tab
// control on their own. The list bar fixture writes three sample analyses, opens them in the
// document and lets the document fill the bar, which sits in a small frame that records what it is
// told. Clicks go to the tree as mouse messages, and the results are read back from the bar, the
// analyses and the frame's records. Nodes are addressed by descriptors of document positions, so a
// key holds only while its analysis and spectrum stay in the document. The bar must have its
// document, and the application its main window, before the first analysis is opened.
std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

// The main frame as the bar and the document see it, with the bar as its child.
class BarFrame : public ui::CWnd, public IQuantviewFrame {
public:
    IAnalysisListBar* GetAnalysisListBar() override { return &bar; }
    void ShowAnalysisBars() override {}
    void ShowProfileTabWnd(bool) override {}
    void UpdateProfileTabWnd() override {}
    // Reports that no range is selected and leaves the four output values untouched.
    bool GetRangeSelection(const CDataDescriptor&, double&, double&, double&, double&) override {
        return false;
    }
    // The document tells the mass list about every selection change it hears of.
    void MassListSelectionChanged() override { ++selectionChanges; }
    void MassListUpdateTable() override {}
    void SetStatusBarMethodName(const std::string& name) override { methodPane = name; }
    void SetStatusBarInfo(const std::string&) override {}

    CAnalysisListBar bar;
    // Tests compare this count before and after an action, since opening the samples may already
    // have raised it.
    int selectionChanges = 0;
    // Holds the last name sent to the status bar, so a paste can be checked against the target
    // method's name.
    std::string methodPane;

protected:
    // The command number is the low word of wParam. The run-script command is answered as handled
    // without running anything, so no method script starts in these tests; every other command
    // takes the normal route.
    ui::BOOL OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) override {
        if ((wParam & 0xFFFF) == CQuantviewDoc::kRunMethodScriptCommand)
            return ui::TRUE;
        return CWnd::OnCommand(wParam, lParam);
    }
};

class ListBarTest : public ::testing::Test {
protected:
    // Each step is asserted, because the later ones need the earlier windows. The analyses come
    // last, when the bar, the document and the main window are already joined.
    void SetUp() override {
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
        ui::InitUi();
        // In this mode message boxes and dialogs take their answers from a queue and are recorded.
        // The state outlives a single test, so it is cleared here and switched off again in
        // TearDown.
        ui::Headless::Enable(true);
        ui::Headless::Clear();
        // The window is created without the visible style; a test that needs it on the screen
        // shows it itself.
        ASSERT_TRUE(frame.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW,
                                   ui::CRect{0, 0, 400, 500}, nullptr, 0));
        ASSERT_TRUE(frame.bar.Create(&frame));
        frame.bar.MoveWindow(0, 0, 300, 460);
        frame.bar.SetDocument(&doc);
        app.m_pMainWnd = &frame;
        // The order fixes the indexes the tests use: run1 is 0, run2 is 1 and run3 is 2.
        for (const char* name : {"run1", "run2", "run3"})
            analyses.push_back(Open(name));
    }
    void TearDown() override {
        // The members are destroyed in reverse order, the document before the frame and the frame
        // before the application. Cutting both links here keeps the bar from holding a dead
        // document and the application from holding a dead window.
        frame.bar.SetDocument(nullptr);
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        ui::Headless::Enable(false);
    }

    // Writes a sample under its own folder, opens it in the document and strips it to the raw
    // spectrum. The result is null when the document does not know the file afterwards, and the
    // name must be new within the test because it is the folder's name.
    CPELTPtr<IPKAnalysis> Open(const std::string& name) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 4000;
        options.peptides = 4;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), error))
            << error;
        const std::string fid = Win(dir / (name + "/1/fid"));
        CWriteAnalysis::ToFile(CReadAnalysis::FromFile(fid)); // brings its own method
        doc.OpenAnalysis(fid);
        // The sample comes processed; the tests start from its raw spectrum alone.
        CPELTPtr<IPKAnalysis> analysis(doc.GetAnalysisByFileName(fid));
        if (analysis) {
            analysis->UndoAllProcessing();
            // Undoing works on the analysis; this update then brings the tree into line with it,
            // as the tests also do after smoothing.
            doc.UpdateDisplay(CPELTPtr<IAnalysis>(analysis));
        }
        return analysis;
    }

    uint32_t Position(const CPELTPtr<IPKAnalysis>& analysis) const {
        return doc.GetAnalysisPosition(CPELTPtr<IAnalysis>(analysis));
    }
    // The first argument is an index into analyses, not a document position; both halves of the
    // key are looked up in the document at the time of the call.
    CDataDescriptor Key(int analysis, const CPELTPtr<ISpectrum>& spectrum) const {
        return CDataDescriptor(Position(analyses[static_cast<size_t>(analysis)]),
                               doc.GetSpectrumPosition(spectrum));
    }
    // After Open the raw spectrum is item 0, and smoothing adds further items without displacing
    // it.
    CDataDescriptor Raw(int analysis) const {
        return Key(analysis, analyses[static_cast<size_t>(analysis)]->GetItem(0));
    }
    // Gives null when the tree shows no node for the key, which tests use to prove that a spectrum
    // is hidden.
    HTREEITEM Node(const CDataDescriptor& key) const { return frame.bar.FindNode(key); }
    CQVTreeCtrl& Tree() { return frame.bar.GetTree(); }

    // A press of the left button on the item's text (or its check box), with the keys.
    void Click(HTREEITEM item, ui::UINT keys = 0, bool onCheckBox = false) {
        // The last argument asks for the rectangle of the text alone, so positions to its left can
        // be worked out from its edge.
        ui::CRect text;
        ASSERT_TRUE(Tree().GetItemRect(item, &text, ui::TRUE));
        // The check box lies to the left of the item's own picture, so the point steps back over
        // one image width and 8 pixels more. A click on the text lands 3 pixels inside it.
        const int x = onCheckBox ? text.left - ui::CTreeCtrl::ImageSize - 8 : text.left + 3;
        const ui::CPoint at{x, (text.top + text.bottom) / 2};
        ui::UINT flags = 0;
        // Proves that the point really meets the wanted item before anything is sent; otherwise a
        // changed layout would click a neighbour and fail somewhere less clear.
        ASSERT_EQ(Tree().HitTest(at, &flags), item);
        if (onCheckBox) {
            ASSERT_NE(flags & ui::TVHT_ONITEMSTATEICON, 0u);
        }
        // The release carries only the modifier keys, because the left button is no longer down by
        // then.
        Tree().SendMessage(ui::WM_LBUTTONDOWN, ui::MK_LBUTTON | keys, ui::MAKELPARAM(at.x, at.y));
        Tree().SendMessage(ui::WM_LBUTTONUP, keys, ui::MAKELPARAM(at.x, at.y));
    }
    CDataDescriptorArray Selected() {
        CDataDescriptorArray keys;
        // Asks for analyses and spectra alike; the final false also lets in spectra that are
        // switched off.
        frame.bar.GetAllSelectedItems(keys, CAnalysisListBar::kAll, nullptr, false);
        return keys;
    }
    // Keeps the order given, so a comparison with the result checks the order too unless both
    // sides are sorted first.
    static CDataDescriptorArray Keys(std::initializer_list<CDataDescriptor> list) {
        CDataDescriptorArray keys;
        for (const CDataDescriptor& key : list)
            keys.Add(key);
        return keys;
    }

    suite::test::TempDir dir;
    // Must stand before the application and after the directory: the registry folder is then
    // redirected while the application is built, and stays so until it is gone.
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    CQuantviewApp app;
    BarFrame frame;
    CQuantviewDoc doc;
    std::vector<CPELTPtr<IPKAnalysis>> analyses;
};

TEST_F(ListBarTest, TreeShowsTheWorkedOnSpectraAndMarksAmbiguousResults) {
    const CPELTPtr<IPKAnalysis>& a = analyses[0];
    // A descriptor made from an analysis position alone names the analysis node rather than one of
    // its spectra.
    HTREEITEM node = Node(CDataDescriptor(Position(a)));
    ASSERT_TRUE(node);
    EXPECT_EQ(Tree().GetItemText(node), doc.GetAnalysisText(CPELTPtr<IAnalysis>(a)));
    HTREEITEM raw = Tree().GetChildItem(node);
    ASSERT_TRUE(raw);
    EXPECT_FALSE(Tree().GetNextSiblingItem(raw)) << "one spectrum node while the raw has no child";
    EXPECT_EQ(frame.bar.GetItemDescriptor(raw), Raw(0));
    // The state image number sits in the bits from 12 upwards, so a state of 0x2000 shifts down to
    // 2, the checked box; 1 is the unchecked one.
    EXPECT_EQ(Tree().GetItemState(raw, ui::TVIS_STATEIMAGEMASK) >> 12, 2u) << "enabled: checked";
    // This pointer is kept so that the raw spectrum can still be asked for its colour after its
    // node has left the tree.
    CPELTPtr<IColorObject> rawColour(a->GetItem(0));
    ASSERT_TRUE(rawColour && rawColour->GetColorItem()) << "the tree gave the spectrum its colour";
    int image = 0, selectedImage = 0;
    Tree().GetItemImage(raw, image, selectedImage);
    // The node's picture follows from the spectrum's colour index, so tree and spectrum must agree
    // on the colour.
    EXPECT_EQ(image, frame.bar.ColorImage(rawColour->GetColorIndex()));

    const CPELTPtr<ISpectrum> smoothed = a->SmoothSpectrum(a->GetItem(0));
    doc.UpdateDisplay(CPELTPtr<IAnalysis>(a));
    HTREEITEM child = Tree().GetChildItem(node);
    ASSERT_TRUE(child);
    EXPECT_EQ(frame.bar.GetItemDescriptor(child), Key(0, smoothed)) << "the child replaces the raw";
    EXPECT_FALSE(Tree().GetNextSiblingItem(child));
    EXPECT_FALSE(Node(Raw(0)));
    EXPECT_FALSE(rawColour->GetColorItem()) << "the hidden raw spectrum gave its colour back";
    EXPECT_EQ(Tree().GetItemState(child, ui::TVIS_BOLD), 0u) << "a single descendant is not bold";

    // A second result candidate below the same root: the result is ambiguous.
    a->SmoothSpectrum(a->GetItem(0));
    doc.UpdateDisplay(CPELTPtr<IAnalysis>(a));
    // Only the numbers are checked: two result nodes below the analysis, exactly one of them bold.
    int bold = 0, shown = 0;
    for (HTREEITEM item = Tree().GetChildItem(node); item; item = Tree().GetNextSiblingItem(item)) {
        ++shown;
        bold += Tree().GetItemState(item, ui::TVIS_BOLD) ? 1 : 0;
    }
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(bold, 1);
}

TEST_F(ListBarTest, ClicksSelectWithTheirKeysAndTellTheDocumentOnlyOfChanges) {
    const CDataDescriptor r0 = Raw(0), r1 = Raw(1), r2 = Raw(2);
    const CDataDescriptor a0(r0.m_nAnalysisPosition), a1(r1.m_nAnalysisPosition),
        a2(r2.m_nAnalysisPosition);
    // All three analyses are opened so that their spectra are rows of the tree, which the ranges
    // and the mouse clicks below need.
    Tree().Expand(Node(a0), ui::TVE_EXPAND);
    Tree().Expand(Node(a1), ui::TVE_EXPAND);
    Tree().Expand(Node(a2), ui::TVE_EXPAND);
    struct Case {
        const char* name;
        unsigned keys; // mouse-key flags of the view click
        CDataDescriptor key;
        CDataDescriptorArray expected;
    };
    // Each case starts from r0 alone selected (r0 is the caret).
    const std::vector<Case> cases = {
        {"plain", 0, r1, Keys({r1})},
        {"shift: the range from the caret", 4, r1, Keys({r0, a1, r1})},
        {"control adds", 8, r2, Keys({r0, r2})},
        {"control and shift add the range", 12, r1, Keys({r0, a1, r1})},
    };
    // With everything expanded the rows run a0, r0, a1, r1, a2, r2. A range from the caret r0 to
    // r1 therefore takes in the analysis node a1 between them, but not a0, which lies above the
    // caret.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A click without keys replaces the whole selection, so nothing from the case before is
        // carried over.
        frame.bar.SelectData(0, r0);
        frame.bar.SelectionChanged();
        frame.bar.SelectData(c.keys, c.key);
        frame.bar.SelectionChanged();
        CDataDescriptorArray selected = Selected();
        CDataDescriptorArray expected = c.expected;
        // The cases are about which items are selected, not about their order, so both sides are
        // sorted.
        selected.Sort();
        expected.Sort();
        EXPECT_EQ(selected, expected);
        EXPECT_TRUE(Tree().IsSelected(Node(c.key)));
    }

    // The same through the mouse: a plain click on an analysis selects its spectra too.
    Click(Node(a2));
    EXPECT_TRUE(Tree().IsSelected(Node(r2)));
    EXPECT_TRUE(frame.bar.IsSelected(r2));
    EXPECT_EQ(Selected(), Keys({a2, r2}));
    // The control key adds r0 while the analysis a2 and its spectrum stay selected.
    Click(Node(r0), ui::MK_CONTROL);
    EXPECT_TRUE(frame.bar.IsSelected(r0));
    EXPECT_TRUE(frame.bar.IsSelected(r2));

    // An unchanged selection does not reach the document again.
    const int before = frame.selectionChanges;
    // Called twice on purpose: neither call finds a difference from the selection last reported,
    // so the frame's count must stand still.
    frame.bar.SelectionChanged();
    frame.bar.SelectionChanged();
    EXPECT_EQ(frame.selectionChanges, before);
    Click(Node(r1));
    // The click drops a2, r2 and r0 and selects r1, yet the document hears of it once, not once
    // for each item.
    EXPECT_EQ(frame.selectionChanges, before + 1);
}

// The bar keeps its answers about the selection while the tree stands still: every kind of
// change of the tree must show in the next answer.
TEST_F(ListBarTest, SelectionAnswersFollowEveryChangeOfTheTree) {
    const CDataDescriptor r0 = Raw(0), r1 = Raw(1);
    for (const CDataDescriptor& key : {r0, r1})
        Tree().Expand(Node(CDataDescriptor(key.m_nAnalysisPosition)), ui::TVE_EXPAND);
    Click(Node(r0));
    Click(Node(r1), ui::MK_CONTROL);
    CDataDescriptorArray keys;
    bool several = false;
    // The last argument restricts the answer to spectra that are switched on, and the flag tells
    // whether more than one was found.
    ASSERT_TRUE(frame.bar.GetAllSelectedItems(keys, CAnalysisListBar::kSpectra, &several, true));
    EXPECT_EQ(keys, Keys({r0, r1}));
    EXPECT_TRUE(several);
    EXPECT_FALSE(frame.bar.IsOnlyOneSpectrumSelected(true));
    const CDataDescriptor a0(r0.m_nAnalysisPosition), a1(r1.m_nAnalysisPosition);
    // Only spectra were clicked; their analyses are reported all the same.
    ASSERT_TRUE(frame.bar.GetAllSelectedAnalyses(keys));
    EXPECT_EQ(keys, Keys({a0, a1}));

    // A spectrum switched off (its check box image).
    analyses[1]->GetItem(0)->SetEnabled(false);
    // The analysis is changed first and the bar is then told, so that the node's check box follows
    // the spectrum's new state.
    frame.bar.ModifySpectrum(r1, analyses[1]->GetItem(0));
    ASSERT_TRUE(frame.bar.GetAllSelectedItems(keys, CAnalysisListBar::kSpectra, &several, true));
    EXPECT_EQ(keys, Keys({r0}));
    EXPECT_FALSE(several);
    // Both spectra are still selected, but r1 is off: counting enabled ones gives one, counting
    // all gives two.
    EXPECT_TRUE(frame.bar.IsOnlyOneSpectrumSelected(true));
    EXPECT_FALSE(frame.bar.IsOnlyOneSpectrumSelected(false));

    // The selection changed on the tree itself.
    Tree().SetItemSelected(Node(r0), ui::FALSE);
    // Only r1 remains selected and it is switched off, so the answer depends on whether disabled
    // spectra count. No SelectionChanged call comes between, so the bar must notice the tree's
    // change by itself.
    EXPECT_FALSE(frame.bar.IsAnySpectrumSelected(true));
    EXPECT_TRUE(frame.bar.IsAnySpectrumSelected(false));
    ASSERT_TRUE(frame.bar.GetAllSelectedAnalyses(keys));
    // The analysis counts as selected through r1 even though that spectrum is off.
    EXPECT_EQ(keys, Keys({a1}));

    // The selected spectrum's analysis leaves the tree.
    frame.bar.DeleteAnalysis(r1.m_nAnalysisPosition);
    // The only selected node went with its analysis, so even the answer that includes disabled
    // spectra must now be empty.
    EXPECT_FALSE(frame.bar.IsAnySpectrumSelected(false));
    EXPECT_TRUE(Selected().IsEmpty());
    EXPECT_FALSE(frame.bar.GetAllSelectedAnalyses(keys));
}

TEST_F(ListBarTest, CheckBoxSwitchesTheClickedOrEverySelectedSpectrum) {
    const CDataDescriptor r0 = Raw(0), r1 = Raw(1), r2 = Raw(2);
    for (const CDataDescriptor& key : {r0, r1, r2})
        Tree().Expand(Node(CDataDescriptor(key.m_nAnalysisPosition)), ui::TVE_EXPAND);
    // The two selected spectra begin in different states, r0 on and r1 off, which is what makes
    // the group switch below decisive.
    analyses[1]->GetItem(0)->SetEnabled(false);
    frame.bar.ModifySpectrum(r1, analyses[1]->GetItem(0));
    Click(Node(r0));
    Click(Node(r1), ui::MK_CONTROL);
    ASSERT_TRUE(Tree().IsSelected(Node(r0)) && Tree().IsSelected(Node(r1)));

    // An unselected spectrum: only that one.
    Click(Node(r2), 0, true);
    // The click on the box also leaves the selection of r0 and r1 as it was; the next step relies
    // on that.
    EXPECT_FALSE(frame.bar.IsEnabled(r2));
    EXPECT_TRUE(frame.bar.IsEnabled(r0));
    EXPECT_FALSE(analyses[2]->GetItem(0)->IsEnabled());
    // A selected one: all selected get the opposite of the first one's state.
    Click(Node(r1), 0, true);
    // The first selected spectrum is r0 and it is on, so both are switched off. Had the clicked r1
    // decided, both would now be on.
    EXPECT_FALSE(frame.bar.IsEnabled(r0));
    EXPECT_FALSE(frame.bar.IsEnabled(r1));
    EXPECT_FALSE(analyses[0]->GetItem(0)->IsEnabled());
    EXPECT_EQ(Tree().GetItemState(Node(r0), ui::TVIS_STATEIMAGEMASK) >> 12, 1u) << "unchecked";
}

TEST_F(ListBarTest, MethodCopyAndPasteUnderTheThreeFormats) {
    const CPELTPtr<IMethod>& source = analyses[0]->GetMethod();
    const CPELTPtr<IMethod>& target = analyses[1]->GetMethod();
    source->SetScript("Sub Main\r\n  ' copied\r\nEnd Sub"); // as the method file keeps it
    const std::string targetFile = target->GetFilePath();
    // The paths must differ to begin with, or the later check that the target keeps its own file
    // would prove nothing.
    ASSERT_NE(targetFile, source->GetFilePath());

    frame.bar.SelectAnalysis(Position(analyses[0]));
    frame.bar.OnEditCopy();
    std::vector<uint8_t> method, params, script;
    ASSERT_TRUE(ui::GetClipboardData(CAnalysisListBar::MethodFormat(), method));
    ASSERT_TRUE(ui::GetClipboardData(CAnalysisListBar::MethodParamsFormat(), params));
    ASSERT_TRUE(ui::GetClipboardData(CAnalysisListBar::MethodScriptFormat(), script));
    EXPECT_FALSE(method.empty());
    // All three formats carry the same bytes; what a paste takes over is decided by the format
    // chosen, not by the data.
    EXPECT_EQ(method, params);
    EXPECT_EQ(method, script);

    frame.bar.SelectAnalysis(Position(analyses[1]));
    frame.bar.OnEditPaste();
    EXPECT_EQ(target->GetScript(), source->GetScript());
    EXPECT_EQ(target->GetXML(), source->GetXML()) << "parameters and script";
    EXPECT_EQ(target->GetFilePath(), targetFile) << "a later save keeps to the target's own file";
    EXPECT_EQ(frame.methodPane, target->GetName()) << "the status bar shows the pasted name";

    // Paste Special with the script format: only the script.
    target->SetName("Own method");
    // The target gets a name and a script unlike the source's, so the checks can tell what was
    // replaced from what was left alone.
    target->SetScript("Sub Main\nEnd Sub");
    // The clipboard still holds the first copy, so the source has to be copied again after this
    // change.
    source->SetScript("Sub Main\r\n  ' second\r\nEnd Sub");
    frame.bar.SelectAnalysis(Position(analyses[0]));
    frame.bar.OnEditCopy();
    frame.bar.SelectAnalysis(Position(analyses[1]));
    // The answer is queued first because the dialog is opened and finished inside the next call.
    ui::Headless::PushDialogAnswer(ui::IDOK, "Method Script");
    frame.bar.OnEditPasteSpecial();
    const std::vector<ui::Headless::ShownDialog> shown = ui::Headless::ShownDialogs();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, "pastespecial");
    EXPECT_EQ(shown.back().initial, "Method\nMethod Parameters\nMethod Script");
    EXPECT_EQ(target->GetScript(), source->GetScript());
    // A whole-method paste would have brought the source's name along; the kept name shows that
    // only the script was taken.
    EXPECT_EQ(target->GetName(), "Own method");
    EXPECT_EQ(target->GetFilePath(), targetFile);
}

TEST_F(ListBarTest, DeleteAsksThePluralQuestionAndDeletesOnlyProcessedSpectra) {
    const CPELTPtr<IPKAnalysis>& a = analyses[0];
    const CPELTPtr<ISpectrum> smoothed = a->SmoothSpectrum(a->GetItem(0));
    doc.UpdateDisplay(CPELTPtr<IAnalysis>(a));
    const CDataDescriptor processed = Key(0, smoothed), raw = Raw(1);
    // The selection mixes a processed spectrum of one analysis with the raw spectrum of another;
    // the flag 8 adds the second to the first.
    frame.bar.SelectData(0, processed);
    frame.bar.SelectData(8, raw);
    frame.bar.SelectionChanged();
    ASSERT_EQ(a->GetSize(), 2u);
    // Queued before the command, since the question is asked and answered within it.
    ui::Headless::PushAnswer(ui::IDYES);
    frame.bar.OnEditDelete();
    const std::vector<ui::Headless::ShownBox> boxes = ui::Headless::Shown();
    // Two spectra are selected but only one question may appear.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are you sure you want to delete the selected spectra?");
    EXPECT_EQ(a->GetSize(), 1u) << "the processed spectrum went";
    EXPECT_EQ(analyses[1]->GetSize(), 1u) << "the raw spectrum stays";
    EXPECT_TRUE(Node(Raw(0))) << "the raw spectrum is shown again";
    EXPECT_TRUE(Node(raw));
}

TEST(ColorMenu, TheStandardTableInRowsOfEight) {
    struct Case {
        size_t n;
        int rows, columns;
    };
    // Rows are the number of colours over eight, rounded up: 40 gives 5, 8 gives 1 and 17 gives 3.
    // No colours give an empty grid.
    for (const Case& c :
         std::vector<Case>{{40, 5, 8}, {9, 2, 4}, {8, 1, 8}, {17, 3, 5}, {0, 0, 0}}) {
        // Starting from -1 shows that both values are written in every case, including the one for
        // zero colours.
        int rows = -1, columns = -1;
        CColorMenu::GridOf(c.n, rows, columns);
        EXPECT_EQ(rows, c.rows) << c.n;
        EXPECT_EQ(columns, c.columns) << c.n;
    }
    const CPELTPtr<IColorManager> manager = CColorManager::Create();
    std::vector<CPELTPtr<IColorItem>> table;
    manager->GetStandardColorTable(table);
    ASSERT_EQ(table.size(), 40u);
    CColorMenu menu;
    ASSERT_TRUE(menu.Create(manager, CColorMenu::kFirstColorCommand));
    ASSERT_EQ(menu.GetMenuItemCount(), 40u);
    // Column by column: position p holds row p % 5 of column p / 5, that is table item
    // column + 8 x row; each column starts with a break.
    for (int p = 0; p < 40; ++p) {
        // For example p = 7 is column 1, row 2, which is table item 1 + 8 x 2 = 17.
        const CPELTPtr<IColorItem>& item = table[static_cast<size_t>(p / 5 + 8 * (p % 5))];
        EXPECT_EQ(menu.GetMenuItemID(p), 1522 + item->GetColorIndex()) << p;
        EXPECT_EQ(menu.GetItemData(menu.GetMenuItemID(p)), item->GetColor()) << p;
        // Breaks fall at positions 5, 10 and so on up to 35: seven breaks for eight columns, as
        // the first column needs none.
        const bool breaks = (menu.GetMenuState(static_cast<ui::UINT>(p), ui::MF_BYPOSITION) &
                             ui::MF_MENUBREAK) != 0;
        EXPECT_EQ(breaks, p % 5 == 0 && p > 0) << p;
    }
    ui::MEASUREITEMSTRUCT mis;
    menu.MeasureItem(&mis);
    // 72 / 16 is 4.5, so the expected width shows that the quotient is rounded and not cut off.
    EXPECT_EQ(mis.itemWidth, 5u);   // 18 x 4 / 16
    EXPECT_EQ(mis.itemHeight, 18u); // 18 x 8 / 8
}

// A table over the mass list's layout.
class CLayoutTable : public CTableWnd {
public:
    VEXA::PKMETHODPARAMS::CQVMethodLayoutParams* GetLayoutParams() const override {
        return &layout;
    }
    using CTableWnd::InsertColumns;
    // Mutable because the const GetLayoutParams hands out a pointer through which the table writes
    // its column widths back.
    mutable VEXA::PKMETHODPARAMS::CQVMethodMassListLayoutParams layout;
};

TEST(TableWindow, CopiesRowsAsTextAndKeepsSaneColumnWidths) {
    ui::InitUi();
    ui::CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", ui::WS_OVERLAPPEDWINDOW,
                               ui::CRect{0, 0, 400, 300}, nullptr, 0));
    // The list is a descendant of this window and counts as visible only once the owner is shown.
    owner.ShowWindow(ui::SW_SHOW);
    CLayoutTable table;
    ASSERT_TRUE(table.CreateEx(0, nullptr, "Mass List", ui::WS_CHILD | ui::WS_VISIBLE,
                               ui::CRect{0, 0, 380, 200}, &owner, 1501));
    CQVListCtrl& list = table.GetListCtrl();
    ASSERT_TRUE(list.m_hWnd && list.IsWindowVisible());
    EXPECT_FALSE(list.PutData()) << "an empty table copies nothing";

    // Neither 1 nor 300 is accepted as a width: both columns fall back to 80, and the corrected
    // values are also written to the layout. The 120 set later is kept.
    table.layout.m_aColumnWidths = {1, 300};
    table.LayoutChanged(); // the first save after creation changes nothing
    ASSERT_EQ(list.GetColumnCount(), 2);
    EXPECT_EQ(list.GetColumnWidth(0), 80);
    EXPECT_EQ(list.GetColumnWidth(1), 80);
    EXPECT_EQ(table.layout.m_aColumnWidths, (std::vector<int32_t>{80, 80}));
    list.SetColumnWidth(0, 120);
    // Setting the width changes the list alone; this message makes the table carry the new widths
    // into the layout.
    table.SendMessage(CQVListCtrl::kColumnResized, 0, 0);
    EXPECT_EQ(table.layout.m_aColumnWidths, (std::vector<int32_t>{120, 80}));

    std::vector<std::string> headers;
    table.layout.GetSelectedHeaderNames(headers);
    ASSERT_EQ(headers.size(), 2u);
    list.InsertItem(0, "1000.5");
    list.SetItemText(0, 1, "12345678901234"); // longer than ten: not cut
    list.InsertItem(1, "2000.25");
    list.SetItemText(1, 1, "7");
    // Right-aligns a cell in ten characters and ends it with a tab, so "7" becomes nine spaces,
    // the digit and the tab. The size test comes first because 10 minus a longer unsigned length
    // would wrap to a huge count.
    auto pad = [](const std::string& s) {
        return std::string(s.size() < 10 ? 10 - s.size() : 0, ' ') + s + "\t";
    };
    const std::string header = pad(headers[0]) + pad(headers[1]) + "\r\n";
    const std::string row0 = pad("1000.5") + "12345678901234\t\r\n";
    const std::string row1 = pad("2000.25") + pad("7") + "\r\n";
    EXPECT_EQ(list.GetHeader(), header);
    struct Case {
        std::vector<int> select;
        std::string text;
    };
    // With nothing selected every row is copied. Otherwise the rows come in the order they were
    // selected, so choosing 1 and then 0 puts row 1 first.
    for (const Case& c : std::vector<Case>{
             {{}, header + row0 + row1}, {{1}, header + row1}, {{1, 0}, header + row1 + row0}}) {
        list.DeselectAll();
        for (int row : c.select)
            list.SelectRange(row, row);
        const std::unique_ptr<ui::COleDataSource> source = list.PutData();
        ASSERT_TRUE(source);
        const std::vector<uint8_t>* block = source->GetData(ui::CF_TEXT);
        ASSERT_TRUE(block);
        // The block is five bytes longer than the text; the comparison below therefore covers only
        // the part before them.
        EXPECT_EQ(block->size(), c.text.size() + 5);
        EXPECT_EQ(std::string(block->begin(), block->begin() + static_cast<long>(c.text.size())),
                  c.text);
    }
    table.EditCopy();
    std::string copied;
    ASSERT_TRUE(ui::GetClipboardText(copied));
    // The last case's selection, row 1 and then row 0, is still in place, hence this order.
    EXPECT_EQ(copied, header + row1 + row0);
    table.DestroyWindow();
    owner.DestroyWindow();
}

} // namespace

namespace {

TEST(TabWindow, TabsTakeTheSystemColoursAndFollowTheirChange) {
    ui::InitUi();
    ui::CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", ui::WS_OVERLAPPEDWINDOW,
                               ui::CRect{0, 0, 300, 200}, nullptr, 0));
    VEXA::PEAKORA::CTabWnd tabs;
    ASSERT_TRUE(tabs.Create(&owner));
    auto* control = dynamic_cast<VEXA::PEAKORA::CTabControl*>(tabs.GetTabControl());
    ASSERT_TRUE(control && control->m_hWnd);
    // Reads the system colours at each call, so the same check serves before and after the change
    // message.
    auto expectSystemLooks = [&] {
        for (int look :
             {ui::CTabControl::Normal, ui::CTabControl::Active, ui::CTabControl::Inactive}) {
            EXPECT_EQ(control->GetTabBrushColor(look), ui::GetSysColor(ui::COLOR_BTNFACE)) << look;
            EXPECT_EQ(control->GetTabPenColor(look), ui::GetSysColor(ui::COLOR_3DDKSHADOW)) << look;
            EXPECT_EQ(control->GetTabPenWidth(look), 1) << look;
            EXPECT_EQ(control->GetTabTextColor(look), ui::GetSysColor(ui::COLOR_BTNTEXT)) << look;
        }
        EXPECT_EQ(control->GetShadowPenColor(), ui::GetSysColor(ui::COLOR_BTNSHADOW));
    };
    expectSystemLooks();
    // The system colours do not really change here. These two overrides give the message something
    // to undo; without them the second check would pass even if the message were ignored.
    control->SetTabBrush(ui::CTabControl::Active, ui::RGB(1, 2, 3));
    control->SetTabTextColor(ui::CTabControl::Normal, ui::RGB(4, 5, 6));
    // Sent to all descendants because the tab control is a child of the tab window and not of the
    // owner itself.
    owner.SendMessageToDescendants(ui::WM_SYSCOLORCHANGE);
    expectSystemLooks();
    owner.DestroyWindow();
}

// The bar as a person sees it, with its colour menu open. With KORVANE_SCREENSHOT_DIR set
// (the run under xvfb-run does) the pictures are kept there.
class ListBarScreenshots : public ListBarTest {
protected:
    static void Keep(QWidget* w, const char* name) {
        ASSERT_TRUE(w && w->isVisible()) << name;
        // The widget paints itself into the picture, so nothing on the screen that covers it can
        // get in.
        const QImage image = w->grab().toImage();
        ASSERT_FALSE(image.isNull()) << name;
        // With the variable unset or empty nothing is saved, but the checks for visibility and a
        // usable picture have still been made.
        if (const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR"); dir && *dir) {
            QDir().mkpath(QString::fromUtf8(dir));
            EXPECT_TRUE(image.save(QString::fromUtf8(dir) + "/" + name + ".png")) << name;
        }
    }
};

TEST_F(ListBarScreenshots, TreeAndColourMenu) {
    const CPELTPtr<IPKAnalysis>& a = analyses[0];
    // Two smoothed copies of the same raw spectrum make the result ambiguous, so the picture
    // includes a bold node.
    a->SmoothSpectrum(a->GetItem(0));
    a->SmoothSpectrum(a->GetItem(0));
    doc.UpdateDisplay(CPELTPtr<IAnalysis>(a));
    analyses[2]->GetItem(0)->SetEnabled(false);
    frame.bar.ModifySpectrum(Raw(2), analyses[2]->GetItem(0));
    for (const CPELTPtr<IPKAnalysis>& each : analyses)
        Tree().Expand(Node(CDataDescriptor(Position(each))), ui::TVE_EXPAND);
    // The fixture's frame starts hidden, and Keep accepts only a visible widget.
    frame.ShowWindow(ui::SW_SHOW);
    Click(Node(CDataDescriptor(Position(analyses[1]))));
    // Lets pending layout and paint events run before the picture is taken.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(Tree().IsSelected(Node(Raw(1)))) << "the analysis brings its spectrum";
    Keep(frame.bar.GetQWidget(), "analysis-list");

    // The pop-up and the colour menu found below are reached through plain pointers into this
    // menu, so it has to stay alive until both are finished with.
    std::unique_ptr<ui::CMenu> menu = frame.bar.MakeContextMenu();
    ASSERT_TRUE(menu);
    ui::CMenu* popup = menu->GetSubMenu(0);
    ASSERT_TRUE(popup);
    // The entry is searched by its text, so the test does not depend on its place in the menu; -1
    // means it was not found.
    int colourPosition = -1;
    for (ui::UINT i = 0; i < popup->GetMenuItemCount(); ++i)
        if (popup->GetMenuString(i, ui::MF_BYPOSITION) == "Set &Color")
            colourPosition = static_cast<int>(i);
    ASSERT_GE(colourPosition, 0);
    ui::CMenu* colours = popup->GetSubMenu(colourPosition);
    ASSERT_TRUE(dynamic_cast<CColorMenu*>(colours)) << "the colour menu keeps drawing its items";
    EXPECT_EQ(colours->GetMenuItemCount(), 40u);
    // Has to be set up before the menu opens, as tracking does not return while the pop-up is up.
    // The timer fires inside that wait, takes the picture and closes the pop-up, which lets the
    // test go on.
    QTimer::singleShot(100, [&] {
        QWidget* shown = QApplication::activePopupWidget();
        ASSERT_TRUE(shown);
        Keep(shown, "colour-menu");
        shown->close();
    });
    // The flag makes a choice come back as the return value instead of going to the frame as a
    // command; nothing is chosen here, so the value is not used.
    colours->TrackPopupMenu(ui::TPM_RETURNCMD, 40, 40, &frame);

    // The paste-special dialog over a copied method.
    frame.bar.SelectAnalysis(Position(analyses[0]));
    // Puts the method on the clipboard under its three formats, so the dialog has matching entries
    // to offer.
    frame.bar.OnEditCopy();
    ui::COlePasteSpecialDialog dialog(ui::PSF_SELECTPASTE, nullptr, &frame);
    dialog.AddFormat(CAnalysisListBar::MethodFormat(), "Method\nMethod");
    dialog.AddFormat(CAnalysisListBar::MethodParamsFormat(),
                     "Method Parameters\nMethod Parameters");
    dialog.AddFormat(CAnalysisListBar::MethodScriptFormat(), "Method Script\nMethod Script");
    // Created without a modal loop, so the test can inspect the controls and take the picture
    // while the dialog is open.
    ASSERT_TRUE(dialog.Create(ui::COlePasteSpecialDialog::IDD, &frame));
    dialog.ShowWindow(ui::SW_SHOW);
    for (const int id : {static_cast<int>(ui::IDOK), static_cast<int>(ui::IDCANCEL),
                         static_cast<int>(ui::COlePasteSpecialDialog::IDC_LIST)})
        EXPECT_TRUE(dialog.GetDlgItem(id)->IsWindowEnabled()) << id;
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    Keep(dialog.GetQWidget(), "paste-special");
    // The dialog names the frame as its parent and must be gone before TearDown destroys that
    // window.
    dialog.DestroyWindow();
}

} // namespace
