/*
 * Keeps the collection of open analyses, and holds the tree, title, status bar and list of enabled
 * spectra in step with it. Callers name objects by creation number, and the lookups turn a number
 * into the present place in the collection. Opening adds an analysis, subscribes the document to
 * its events and refreshes the display; closing asks about unsaved changes, tells the views, then
 * unsubscribes and removes it. Changes that affect the display end in UpdateDisplay or
 * RedrawProfileData, which rebuild m_ProfileDescriptors. Frame, tree and application may each be
 * absent, and the steps that need them are then left out.
 */
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/support/PathHelpers.h"

#include "app/Quantview/automation/AutoLinks.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/dialogs/DlgCalibrationFile.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/Calibration.h"
#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/VarTab.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"

#include "toolbox/calibration/CalibrationConstants.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace ui = platform::ui;

using VEXA::PELT::CAnalysisCollection;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::ICreationCounter;
using VEXA::PELT::IData2D;
using VEXA::PELT::IEvent;
using VEXA::PELT::IEventHandler;
using VEXA::PELT::IModified;
using VEXA::PELT::IObject;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

namespace VEXA::PEAKORA {

IMPLEMENT_DYNCREATE(CQuantviewDoc, CDocument)

namespace {

// SetTitle applies this limit last, so it covers the title together with its mark.
constexpr size_t kLongestTitle = 492;
// The marks behind a title (kept here: the string table cannot begin a text with a blank).
constexpr const char* kReadOnlyMark = " (read-only)";
constexpr const char* kModifiedMark = " *";
// The analysis objects' refusal of a method for the analysis's spectra.
const int32_t kWrongMethodType = PKMessageCode(0xC82000AEu);

[[noreturn]] void ThrowCode(uint32_t code, std::string insert1 = {}) {
    throw CPKException(PKMessageCode(code), 3, std::move(insert1), "", "", "", "");
}

// Takes the line from the caller's __LINE__, so the report leads to the failed check.
[[noreturn]] void ThrowInvalidObject(const char* object, int line) {
    throw CPKException(PKMessageCode(0xC82000B4u), 3, object, "QuantviewDoc.cpp", "", "", line);
}

// Works byte by byte and keeps the length, which GetAnalysisByFileName relies on when it uses the
// size of one converted text as an index into another.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A folder in one form for comparing: upper case, "\\" separators, no drive, no
// separator at the end.
std::string FolderKey(std::string folder) {
    // Separators are unified first, so the loop at the end has one kind to strip: "C:/Methods/"
    // becomes "\METHODS".
    std::replace(folder.begin(), folder.end(), '/', '\\');
    if (folder.size() >= 2 && folder[1] == ':')
        folder.erase(0, 2);
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    return Upper(folder);
}

CQuantviewApp* QuantviewApp() {
    return dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
}

IAnalysisListBar* Tree() {
    IQuantviewFrame* frame = GetQuantviewFrame();
    return frame ? frame->GetAnalysisListBar() : nullptr;
}

// Gives 0 for a null object or one without the interface, so lookups can compare without a null
// check.
uint32_t NumberOf(const IObject* object) {
    const auto* counter = dynamic_cast<const ICreationCounter*>(object);
    return counter ? counter->GetCreationID() : CDataDescriptor::s_InvalidPosition;
}

// A null object, or one that cannot tell, counts as unchanged; it then raises no question about
// saving.
bool IsModifiedObject(const IObject* object) {
    const auto* modified = dynamic_cast<const IModified*>(object);
    return modified && modified->IsModified();
}

// A problem the analysis reader found, told through the error manager as any report
// is: a box for a person at the program, a log line while a program drives it. No
// function name: nothing failed in the document.
void ReportOpenProblem(const CPKException& problem) {
    VEXA::PEAKORA::EXCEPTION::ProcessException(problem, {});
}

// Routes a failure of a framework override to the error manager with its context.
template <class Body> bool Routed(const char* context, Body&& body) {
    // Callers read true as a body that ran to its end, and false as a failure that has already
    // been dealt with.
    return VEXA::PEAKORA::EXCEPTION::CallGuarded(context, std::forward<Body>(body));
}

} // namespace

IQuantviewFrame* GetQuantviewFrame() {
    // Null when there is no main window or it is not a Quantview frame, which callers must expect.
    return dynamic_cast<IQuantviewFrame*>(ui::AfxGetMainWnd());
}

std::function<bool()> CQuantviewDoc::s_IsEscapeHeld = [] {
    // The high bit of the key state says that the key is down now; the low bit, a toggle, is
    // masked out.
    return (ui::GetKeyState(static_cast<int>(ui::VK_ESCAPE)) & 0x8000) != 0;
};

// Held in a replaceable function, like the other questions here, so the decision can be answered
// without a message box.
std::function<bool(const std::string&)> CQuantviewDoc::s_ConfirmScriptRun =
    [](const std::string& methodFile) {
        const std::string text = "The analysis is processed with the method '" + methodFile +
                                 "', which is not one of the default methods.\n\nDo you want "
                                 "to run the script of this method now?";
        return ui::MessageBox(ui::AfxGetMainWnd(), text, "Peakora",
                              ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
    };

std::function<void(const std::string&)> CQuantviewDoc::s_TellKindNotProcessed =
    [](const std::string& text) {
        ui::MessageBox(ui::AfxGetMainWnd(), text, "Peakora", ui::MB_OK | ui::MB_ICONINFORMATION);
    };

std::function<int(const std::string&, bool)> CQuantviewDoc::s_AskForSave =
    [](const std::string& text, bool all) {
        CDlgAskForSave dialog(ui::AfxGetMainWnd());
        dialog.SetText(text);
        dialog.SetAllButtons(all);
        // The dialog's result serves directly as the ANSWER_ value that CloseAnalysis and
        // SaveModified test.
        return static_cast<int>(dialog.DoModal());
    };

CQuantviewDoc::CQuantviewDoc() : m_pAnalyses(CAnalysisCollection::Create()) {}

// Analyses are shared through counted pointers and may outlive the document, so its handler has to
// come off; otherwise a later event would reach a destroyed object.
CQuantviewDoc::~CQuantviewDoc() {
    for (const AnalysisPtr& analysis : m_pAnalyses->Vector())
        RemoveEventHandlerFromAnalysis(analysis);
}

CPELTPtr<IEventHandler> CQuantviewDoc::HandlerFace() {
    // The cast names one fixed base as the way to IEventHandler, so adding and removing hand over
    // the same pointer.
    return CPELTPtr<IEventHandler>(static_cast<VEXA::PELT::IModifiedEventHandler*>(this));
}

// ---------------------------------------------------------------- lookups

bool CQuantviewDoc::AnalysisPositionToIndex(const uint32_t& position, uint32_t& index) const {
    // 0 must not reach the walk, where it would match an entry without a number.
    if (position == CDataDescriptor::s_InvalidPosition)
        return false;
    const auto& all = m_pAnalyses->Vector();
    // The remembered index is a hint that is checked on use, because removals shift the entries.
    // If number 7 was last at index 2 and the analysis at index 0 is closed, index 2 is out of
    // range or holds another number, and the walk finds 7 at index 1.
    if (const auto last = m_LastIndexOf.find(position);
        last != m_LastIndexOf.end() && last->second < all.size() &&
        NumberOf(all[last->second].Get()) == position) {
        index = last->second;
        return true;
    }
    for (uint32_t i = 0; i < all.size(); ++i)
        if (NumberOf(all[i].Get()) == position) {
            // Creation numbers are never reused, so the table holds at most one entry per
            // analysis ever opened; it is emptied when it outgrows the open ones.
            if (m_LastIndexOf.size() > 4 * all.size() + 64)
                m_LastIndexOf.clear();
            // Overwrites a stale index for this number, so the next lookup succeeds without a
            // walk.
            m_LastIndexOf[position] = i;
            index = i;
            return true;
        }
    return false;
}

CQuantviewDoc::AnalysisPtr CQuantviewDoc::GetAnalysis(const uint32_t& analysisPosition) const {
    uint32_t index = 0;
    // An unknown number gives a null pointer and no exception; callers for whom that is an error
    // throw by themselves.
    return AnalysisPositionToIndex(analysisPosition, index) ? m_pAnalyses->GetItem(index)
                                                            : AnalysisPtr();
}

CQuantviewDoc::SpectrumPtr CQuantviewDoc::GetSpectrum(const uint32_t& analysisPosition,
                                                      const uint32_t& spectrumPosition) const {
    const AnalysisPtr analysis = GetAnalysis(analysisPosition);
    if (!analysis || spectrumPosition == CDataDescriptor::s_InvalidPosition)
        return {};
    // Both numbers share one 64-bit key, the analysis in the upper half: analysis 3 and spectrum 5
    // give 0x300000005. The widening must come before the shift, which would be undefined on 32
    // bits.
    const uint64_t key = (static_cast<uint64_t>(analysisPosition) << 32) | spectrumPosition;
    // Checked like the analysis index: deleting a spectrum shifts the later ones, so range and
    // number are compared before the remembered place is used.
    if (const auto last = m_LastSpectrumIndexOf.find(key);
        last != m_LastSpectrumIndexOf.end() && last->second < analysis->GetSize() &&
        NumberOf(analysis->GetItem(last->second).Get()) == spectrumPosition)
        return analysis->GetItem(last->second);
    for (uint32_t i = 0; i < analysis->GetSize(); ++i)
        if (NumberOf(analysis->GetItem(i).Get()) == spectrumPosition) {
            // Keeps the table from growing without end. Emptying it costs no more than a fresh
            // walk for the next lookups.
            if (m_LastSpectrumIndexOf.size() > 4096)
                m_LastSpectrumIndexOf.clear();
            m_LastSpectrumIndexOf[key] = i;
            return analysis->GetItem(i);
        }
    return {};
}

CPELTPtr<IData2D> CQuantviewDoc::GetDataFromDescriptor(const CDataDescriptor& key) const {
    const SpectrumPtr spectrum = GetSpectrum(key);
    return spectrum ? spectrum->GetData() : CPELTPtr<IData2D>();
}

// The strict counterpart of the lookups: an object without a number throws, so a key made from the
// result never carries 0.
uint32_t CQuantviewDoc::GetAnalysisPosition(const AnalysisPtr& analysis) const {
    const uint32_t number = NumberOf(analysis.Get());
    if (number == CDataDescriptor::s_InvalidPosition)
        ThrowCode(0xC8200004u);
    return number;
}

uint32_t CQuantviewDoc::GetSpectrumPosition(const SpectrumPtr& spectrum) const {
    const uint32_t number = NumberOf(spectrum.Get());
    if (number == CDataDescriptor::s_InvalidPosition)
        ThrowCode(0xC8200004u);
    return number;
}

CDataDescriptor CQuantviewDoc::GetSpectrumDescriptor(const AnalysisPtr& analysis,
                                                     const SpectrumPtr& spectrum) const {
    return CDataDescriptor(GetAnalysisPosition(analysis), GetSpectrumPosition(spectrum));
}

void CQuantviewDoc::GetAllSpectrumDescriptors(const uint32_t& analysisPosition,
                                              CDataDescriptorArray& out) const {
    // Results are appended to whatever the caller's array holds, and an unknown analysis adds
    // nothing.
    const AnalysisPtr analysis = GetAnalysis(analysisPosition);
    if (!analysis)
        return;
    for (uint32_t i = 0; i < analysis->GetSize(); ++i)
        out.Add(CDataDescriptor(analysisPosition, GetSpectrumPosition(analysis->GetItem(i))));
}

void CQuantviewDoc::GetEnabledSpectraDescriptors(CDataDescriptorArray& out,
                                                 const uint32_t& analysisPosition) const {
    // Reads the prepared list and not the flags of the spectra, so a change of flags shows here
    // after the next FillProfileDescriptorArray. Matches are appended in the order of that list.
    for (const CDataDescriptor& key : m_ProfileDescriptors)
        if (key.m_nAnalysisPosition == analysisPosition)
            out.Add(key);
}

void CQuantviewDoc::GetAllAnalyses(std::vector<AnalysisPtr>& out, bool enabledOnly) {
    for (const AnalysisPtr& analysis : m_pAnalyses->Vector())
        if (!enabledOnly || analysis->IsEnabled())
            out.push_back(analysis);
}

std::string CQuantviewDoc::GetAnalysisPathName(const AnalysisPtr& analysis) const {
    std::string path;
    if (analysis && analysis->GetMetaData())
        analysis->GetMetaData()->GetPathName(path);
    return path;
}

std::string CQuantviewDoc::GetAnalysisText(const AnalysisPtr& analysis) const {
    std::string name;
    if (analysis && analysis->GetMetaData() && analysis->GetMetaData()->GetName(name))
        return name;
    // The text from the string table stands in only when there is no metadata; with metadata the
    // name is returned as GetName left it, even if empty.
    return analysis && analysis->GetMetaData() ? name : LoadQuantviewString(4521);
}

std::string CQuantviewDoc::GetSpectrumText(const SpectrumPtr& spectrum) const {
    std::string name;
    if (spectrum && spectrum->GetMetaData() && spectrum->GetMetaData()->GetName(name))
        return name;
    // Follows the same rule as GetAnalysisText.
    return spectrum && spectrum->GetMetaData() ? name : LoadQuantviewString(4521);
}

bool CQuantviewDoc::CanDeleteSpectrum(const CDataDescriptor& key) const {
    return CanDeleteSpectrum(GetAnalysis(key), GetSpectrum(key));
}

bool CQuantviewDoc::CanDeleteSpectrum(const AnalysisPtr& analysis,
                                      const SpectrumPtr& spectrum) const {
    if (!spectrum)
        return false;
    // A spectrum with a parent may go in any case. One without a parent may go only if it is a
    // pasted one and not the last spectrum of its analysis.
    if (spectrum->GetParentSpectrum())
        return true;
    return spectrum->GetSpectrumType() == VEXA::PELT::eZoltSpectrum && analysis &&
           analysis->GetSize() > 1;
}

bool CQuantviewDoc::DeleteProfileSpectrum(const CDataDescriptor& key, CDataDescriptor& next,
                                          bool deleteChildren) {
    const CPELTPtr<IPKAnalysis> analysis(GetAnalysis(key));
    const SpectrumPtr spectrum = GetSpectrum(key);
    if (!analysis || !spectrum)
        ThrowCode(0xC8200054u);
    // A refusal is an ordinary false, while a key that names nothing has already thrown above.
    if (!CanDeleteSpectrum(AnalysisPtr(analysis), spectrum))
        return false;
    // Views are told while the key still resolves, so they can let go of the spectrum. The hint
    // parameter is not const, hence the cast; receivers must leave the key unchanged.
    UpdateAllViews(nullptr, HINT_SPECTRUM_DELETING, const_cast<CDataDescriptor*>(&key));
    // Read before the deletion and handed to the spectrum that takes its place, so a visible
    // spectrum is followed by a visible one.
    const bool enabled = spectrum->IsEnabled();
    SpectrumPtr following;
    analysis->DeleteSpectrum(spectrum, deleteChildren, following);
    if (following) {
        following->SetEnabled(enabled);
        next = CDataDescriptor(key.m_nAnalysisPosition, NumberOf(following.Get()));
    } else {
        // An empty key tells the caller that there is nothing to select next.
        next = CDataDescriptor();
    }
    // Takes the number of the deleted spectrum out of the enabled list and brings in the following
    // one.
    FillProfileDescriptorArray();
    return true;
}

// Accepts the folder of an analysis or a path that leads into one of its root spectra. With the
// folder "D:\run" and a root spectrum "1", both "D:\run" and "D:\run\1\fid" find the analysis,
// whatever their case.
CQuantviewDoc::AnalysisPtr CQuantviewDoc::GetAnalysisByFileName(const std::string& path) {
    const std::string wanted = Upper(path);
    for (const AnalysisPtr& analysis : m_pAnalyses->Vector()) {
        const std::string folder = Upper(GetAnalysisPathName(analysis));
        if (folder.empty() || wanted.compare(0, folder.size(), folder) != 0)
            continue;
        // The folder is already known to be a prefix, so no further characters means that the two
        // are equal.
        if (wanted.size() <= folder.size())
            return analysis;
        // The next character must be a separator, or "D:\run2" would be taken for something inside
        // "D:\run".
        if (wanted[folder.size()] != '\\' && wanted[folder.size()] != '/')
            continue;
        CPELTPtr<ISpectrumCollection> roots;
        analysis->GetRootSpectra(roots);
        if (!roots)
            continue;
        for (uint32_t i = 0; i < roots->GetSize(); ++i) {
            const SpectrumPtr& root = roots->GetItem(i);
            std::string name;
            if (!root || !root->GetMetaData() || !root->GetMetaData()->GetName(name))
                continue;
            // Built with the separator that the given path uses at this place, so either form of
            // slash can match.
            const std::string inside = folder + wanted[folder.size()] + Upper(name);
            if (wanted.compare(0, inside.size(), inside) == 0)
                return analysis;
        }
    }
    return {};
}

// ---------------------------------------------------------------- selection

CQuantviewDoc::AnalysisPtr CQuantviewDoc::GetSelectedAnalysis(uint32_t* outPosition) const {
    IAnalysisListBar* tree = Tree();
    CDataDescriptorArray selected;
    // Anything other than exactly one selected analysis counts as no selection, which leaves title
    // and status bar empty.
    if (!tree || !tree->GetAllSelectedAnalyses(selected) || selected.GetSize() != 1)
        return {};
    AnalysisPtr analysis = GetAnalysis(selected[0]);
    // Written on success only; on a null result the caller's variable keeps its old value.
    if (analysis && outPosition)
        *outPosition = selected[0].m_nAnalysisPosition;
    return analysis;
}

CQuantviewDoc::SpectrumPtr CQuantviewDoc::GetSelectedProfileSpectrum(CDataDescriptor* out) {
    // Cleared first, so that each failing return leaves an empty key and not one from an earlier
    // call.
    if (out)
        *out = CDataDescriptor();
    IAnalysisListBar* tree = Tree();
    CDataDescriptorArray selected;
    if (!tree || !tree->GetAllSelectedSpectra(selected, 0) || selected.GetSize() != 1)
        return {};
    SpectrumPtr spectrum = GetSpectrum(selected[0]);
    if (spectrum && out)
        *out = selected[0];
    return spectrum;
}

bool CQuantviewDoc::GetRangeSelection(CDataDescriptor key, double& x1, double& x2, double& y1,
                                      double& y2) {
    // The caller gets zeros, not leftovers, when there is no frame or the key lacks a part.
    x1 = x2 = y1 = y2 = 0.0;
    IQuantviewFrame* frame = GetQuantviewFrame();
    if (!key.HasAnalysis() || !key.HasSpectrum() || !frame)
        return false;
    return frame->GetRangeSelection(key, x1, x2, y1, y2);
}

void CQuantviewDoc::SelectData(unsigned flags, const CDataDescriptor& key) {
    if (IAnalysisListBar* tree = Tree()) {
        tree->SelectData(flags, key);
        // The tree is asked to report the change after the new selection has been set.
        tree->SelectionChanged();
    }
}

bool CQuantviewDoc::CheckAnalysesChangedImpl(const CDataDescriptorArray& a,
                                             const CDataDescriptorArray& b) {
    // Asks whether a holds an analysis that b lacks. Neighbouring keys of one analysis are handled
    // as a run: for the analysis numbers 3, 3, 5 against 3, the two 3s cost one search, then 5 is
    // missing and the answer is true.
    for (int i = 0; i < a.GetSize();) {
        const uint32_t position = a[i].m_nAnalysisPosition;
        // An entry without an analysis number says nothing about a change.
        if (position == CDataDescriptor::s_InvalidPosition) {
            ++i;
            continue;
        }
        const bool found = std::any_of(b.begin(), b.end(), [&](const CDataDescriptor& k) {
            return k.m_nAnalysisPosition == position;
        });
        if (!found)
            return true;
        // Moves i past the run; the loop header has no step of its own, so this and the branch
        // above are what ends the loop.
        while (i < a.GetSize() && a[i].m_nAnalysisPosition == position)
            ++i;
    }
    return false;
}

bool CQuantviewDoc::CheckAnalysesChanged(const CDataDescriptorArray& a,
                                         const CDataDescriptorArray& b) {
    // One direction is not enough: from {3} to {3, 5} the first call finds nothing missing, and
    // the second finds 5.
    return CheckAnalysesChangedImpl(a, b) || CheckAnalysesChangedImpl(b, a);
}

void CQuantviewDoc::SelectionChanged(CDataDescriptorArray& oldSelection,
                                     CDataDescriptorArray& newSelection) {
    // An equal selection causes no update, which also spares the views a needless redraw.
    if (oldSelection == newSelection)
        return;
    // A change of analysis renews title, status bar and automation objects too; a change within
    // the same analyses needs just the mass list. The views are told in both cases.
    if (CheckAnalysesChanged(oldSelection, newSelection))
        AnalysisSelectionChanged();
    else if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->MassListSelectionChanged();
    UpdateAllViews(nullptr, HINT_SELECTION);
}

void CQuantviewDoc::AnalysisSelectionChanged() {
    // With no selection, or several analyses selected, the pointer is null and the title becomes
    // empty.
    SetTitle(CPELTPtr<IPKAnalysis>(GetSelectedAnalysis()));
    UpdateStatusBar();
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->MassListSelectionChanged();
    RunAutomationUpdatePass();
}

// ---------------------------------------------------------------- enabling

void CQuantviewDoc::Enable(CDataDescriptorArray& keys) {
    if (keys.IsEmpty())
        return;
    // The list is refilled from the flags by RedrawProfileData at the end.
    m_ProfileDescriptors.RemoveAll();
    IAnalysisListBar* tree = Tree();
    // The first key decides for all: the opposite of its present state is given to each of them,
    // so a mixed selection ends uniform. Without a tree the keys are switched on.
    const bool state = tree ? !tree->IsEnabled(keys[0]) : true;
    for (const CDataDescriptor& key : keys) {
        if (key.HasAnalysis() && key.HasSpectrum()) {
            if (const SpectrumPtr spectrum = GetSpectrum(key)) {
                spectrum->SetEnabled(state);
                if (tree)
                    tree->ModifySpectrum(key, spectrum);
            }
        } else if (key.HasAnalysis()) {
            // No redraw for the single analysis, since one redraw after the loop serves all keys.
            EnableAnalysis(key, state, false);
        }
    }
    RedrawProfileData();
}

// Sets the flag, then brings the tree entry and the mass list in line. Callers that work through
// several keys pass redraw as false and refresh once themselves.
void CQuantviewDoc::EnableAnalysis(const CDataDescriptor& key, bool enabled, bool redraw) {
    const AnalysisPtr analysis = GetAnalysis(key);
    if (!analysis)
        return;
    analysis->SetEnabled(enabled);
    if (IAnalysisListBar* tree = Tree())
        tree->ModifyAnalysis(key, analysis);
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->MassListSelectionChanged();
    if (redraw)
        UpdateDisplay(analysis);
}

// ---------------------------------------------------------------- opening

void CQuantviewDoc::OpenAnalysis(const std::string& path, EOpenRequester requester) {
    AnalysisPtr analysis;
    try {
        analysis = OpenFile(path);
    } catch (const CPKException& refusal) {
        // Spectra of no kind the program processes (an ICR analysis) take no method, so
        // the analysis does not open. A person is told so in words; a program keeps the
        // code it knows.
        const CQuantviewApp* app = QuantviewApp();
        if (refusal.GetMessageId() != kWrongMethodType || requester == EOpenRequester::Program ||
            (app && app->m_bEmbedded))
            throw;
        s_TellKindNotProcessed(platform::crt::Format(
            "'%s' is not opened: its spectra are of a kind that Peakora does not process "
            "(ICR spectra, for example).\n\nPeakora opens analyses of MS spectra, fragment "
            "segments, fragment (PSD) spectra and TOF/TOF spectra.",
            NativeFormOf(path).c_str()));
        // The person has been told, so the caller sees a normal return although nothing was
        // opened.
        return;
    }
    const CPELTPtr<IPKAnalysis> domain(analysis);
    // Comes before the method script, so that a calibration file chosen here is in effect when the
    // script runs.
    if (domain)
        CheckValidZOLTSegmentCalibration(domain);
    if (IQuantviewFrame* frame = GetQuantviewFrame()) {
        // The bars appear before the checks below, so the analysis is already on view if one of
        // them throws.
        frame->ShowAnalysisBars();
        frame->ShowProfileTabWnd(true);
    }
    if (!domain)
        ThrowInvalidObject("PKAnalysis", __LINE__);
    const CPELTPtr<IMethod>& method = domain->GetMethod();
    if (!method)
        ThrowInvalidObject("Method", __LINE__);
    // SendMessage returns after the command has been handled, so a script started by it has been
    // dispatched before OpenAnalysis returns. Without a main window no script runs.
    if (ScriptRunWanted(*method.Get(), requester))
        if (ui::CWnd* main = ui::AfxGetMainWnd())
            main->SendMessage(ui::WM_COMMAND, kRunMethodScriptCommand, 0);
}

// A method that did not come from the analysis's own method file runs its script. One
// that an acquisition named from outside the default-method folder may run code nobody
// here chose: a person who opened the analysis confirms it first (No keeps the method
// attached, without the run). Opens over the bus and runs started for automation have
// nobody to ask and keep the plain run.
bool CQuantviewDoc::ScriptRunWanted(const IMethod& method, EOpenRequester requester) const {
    std::string file = method.GetFilePath();
    // A method that no file named (the program's own default of the spectrum kind) brings
    // no script from outside.
    if (file.empty())
        return true;
    std::string folder;
    // Either kind of slash ends the folder part. A name without one leaves the folder empty, and
    // it is then compared as such with the default folder.
    const size_t separator = file.find_last_of("\\/");
    if (separator != std::string::npos) {
        folder = file.substr(0, separator);
        file.erase(0, separator + 1);
    }
    // The comparison uses the bare file name: a method read from "D:\run\Analysis.PKmethod" is the
    // analysis's own and runs no script.
    if (Upper(file) == Upper("Analysis.PKmethod"))
        return false;
    const CQuantviewApp* app = QuantviewApp();
    const bool nobodyToAsk = requester == EOpenRequester::Program || (app && app->m_bEmbedded);
    if (nobodyToAsk || FolderKey(folder) == FolderKey(CRegistryIO::GetPKDefaultMethodPath()))
        return true;
    // Passes the full path again, because the local copy has been cut down to the file name.
    return s_ConfirmScriptRun(method.GetFilePath());
}

void CQuantviewDoc::CheckValidZOLTSegmentCalibration(const CPELTPtr<IPKAnalysis>& analysis) {
    // Other kinds of spectra carry no segment calibration to check.
    if (!analysis || analysis->GetTypeOfSpectra() != VEXA::PELT::eZoltSegmentSpectrum)
        return;
    for (const SpectrumPtr& spectrum : analysis->Vector()) {
        const CPELTPtr<VEXA::PELT::ICalibrationObject> calibrated(spectrum);
        if (!calibrated || !calibrated->GetCalibration())
            continue;
        // The pointer is owned here and freed on each way out of the loop body, including the
        // continue below.
        const std::unique_ptr<VEXA::QUOR::CCalibrationConstants> constants(
            calibrated->GetCalibration()->GetCalibrator().GetCalibConstants());
        const auto* psd =
            dynamic_cast<const VEXA::QUOR::CPSDCalibrationConstants*>(constants.get());
        // Only constants in scaling mode call for a calibration file; spectra with others are
        // passed over.
        if (!psd || psd->Get_PSDMode() != VEXA::QUOR::CPSDCalibrationConstants::PSD_MODE_SCALING)
            continue;
        std::string name;
        if (!spectrum->GetVarTab() || !spectrum->GetVarTab()->GetZOLTCalibrationFileName(name))
            name.clear();
        CDlgCalibrationFileMissing warning(ui::AfxGetMainWnd());
        // Declining the warning or the file dialog leaves peaks and calibration as they were, and
        // the analysis still opens.
        if (warning.DoModal() == ui::IDOK) {
            ui::CFileDialog dialog(
                ui::TRUE, "psd", name.c_str(), ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY,
                "ZOLT Segment Calibration file (*.psd)|*.psd||", ui::AfxGetMainWnd());
            dialog.m_ofn.lpstrTitle = LoadQuantviewString(4571);
            if (dialog.DoModal() == ui::IDOK) {
                ui::CWaitCursor wait;
                // The peaks were found with the constants the file replaces.
                for (const SpectrumPtr& each : analysis->Vector())
                    if (each && each->GetPeakList())
                        each->GetPeakList()->RemoveAll();
                // Applies the chosen file to the whole analysis, after the peak lists of all its
                // spectra have been emptied.
                analysis->CalibrateWithPSDFile(dialog.GetPathName());
            }
        }
        return; // the first such spectrum decides for the analysis
    }
}

CQuantviewDoc::AnalysisPtr CQuantviewDoc::OpenFile(const std::string& given) {
    // The Linux form a person types and the system form name the same analysis.
    const std::string path = SystemFormOf(given);
    // An analysis that is already open is selected and returned, not read again, so it is in the
    // collection once and has one event handler. OpenAnalysis goes on with it as with a newly read
    // one.
    if (AnalysisPtr open = GetAnalysisByFileName(path)) {
        if (IAnalysisListBar* tree = Tree())
            tree->SelectAnalysis(GetAnalysisPosition(open));
        SetTitle(CPELTPtr<IPKAnalysis>(open));
        return open;
    }
    // Filled by the reader. When nothing could be read the last entry explains why; otherwise all
    // entries are reported at the end.
    std::vector<CPKException> problems;
    AnalysisPtr analysis = CReadAnalysis::FromFile(path, &problems);
    if (!analysis) {
        // The error manager shows one message per box and has no room for a cause, so
        // the reader's reason gets a box of its own; the refusal itself stays the
        // exception its callers know.
        if (!problems.empty())
            ReportOpenProblem(problems.back());
        ThrowCode(0xC8200092u, path);
    }
    CQuantviewApp* app = QuantviewApp();
    // The option is handed over before the analysis is shown, so the first display follows it.
    if (CPELTPtr<IPKAnalysis> domain(analysis); domain && app)
        domain->EnableWQH(app->m_Options.m_bUseWQH);
    // The order counts: UpdateDisplay rebuilds its lists from the collection and updates the tree
    // entry, so both must know the analysis by then.
    m_pAnalyses->Add(analysis);
    AddEventHandlerToAnalysis(analysis);
    if (IAnalysisListBar* tree = Tree())
        tree->AddAnalysis(analysis);
    if (app)
        app->AddToRecentFileListEx(path.c_str());
    UpdateDisplay(analysis);
    if (IAnalysisListBar* tree = Tree()) {
        CDataDescriptorArray enabled;
        // Reads the list that UpdateDisplay has just rebuilt; before that call it would hold
        // nothing of this analysis.
        GetEnabledSpectraDescriptors(enabled, GetAnalysisPosition(analysis));
        tree->DeSelectCurrentSelection();
        tree->SelectItems(enabled);
        tree->SelectionChanged();
    }
    // Sent when the collection goes from none to one, after tree and selection are in place.
    if (m_pAnalyses->GetSize() == 1)
        UpdateAllViews(nullptr, HINT_FIRST_ANALYSIS);
    // What did not read (a damaged processed part, a method file) is told once, over
    // the analysis now shown; it stays open.
    for (const CPKException& problem : problems)
        ReportOpenProblem(problem);
    return analysis;
}

// ---------------------------------------------------------------- closing

int CQuantviewDoc::Ask(const AnalysisPtr& analysis, int answer, bool allButtons) {
    // YES and NO were meant for one analysis, so they lead to a new question for the next. The
    // answers for all, and a cancel, pass through without a dialog.
    if (answer == ANSWER_YES || answer == ANSWER_NO || answer == ANSWER_NOT_ASKED)
        answer = s_AskForSave(AskForSaveText(GetAnalysisText(analysis)), allButtons);
    return answer;
}

int CQuantviewDoc::CloseAnalysis(const uint32_t& analysisPosition, int answer, bool allButtons) {
    const AnalysisPtr analysis = GetAnalysis(analysisPosition);
    // An unknown number changes nothing, and the answer is handed on so that a running series
    // keeps it.
    if (!analysis)
        return answer;
    // Unchanged analyses, and those without metadata, are closed without a question.
    if (IsModifiedObject(analysis.Get()) && analysis->GetMetaData()) {
        answer = Ask(analysis, answer, allButtons);
        // Created after the question, so that the wait cursor covers the saving and not the
        // dialog.
        ui::CWaitCursor wait;
        if (answer == ANSWER_CANCEL)
            return answer;
        // A failing save throws from here, before tree and collection are touched, so the analysis
        // stays open with its changes.
        if (answer == ANSWER_YES || answer == ANSWER_YES_TO_ALL)
            SaveAnalysis(analysis);
    }
    // The tree entry goes while the number still resolves in the document; RemoveAnalysis takes
    // the analysis out next.
    if (IAnalysisListBar* tree = Tree())
        tree->DeleteAnalysis(analysisPosition);
    RemoveAnalysis(analysisPosition);
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->UpdateProfileTabWnd();
    // Title, status bar and mass list may still show the closed analysis and are renewed from the
    // present selection.
    AnalysisSelectionChanged();
    return answer;
}

void CQuantviewDoc::CloseAnalyses(CDataDescriptorArray& keys) {
    // Counted beforehand because the buttons for all make sense only with more than one changed
    // analysis.
    int modified = 0;
    for (const CDataDescriptor& key : keys)
        if (IsModifiedObject(GetAnalysis(key).Get()))
            ++modified;
    int answer = ANSWER_NOT_ASKED;
    // The answer of one call feeds the next. After a cancel the remaining changed analyses stay
    // open, while unchanged ones among the keys are still closed.
    for (const CDataDescriptor& key : keys)
        answer = CloseAnalysis(key.m_nAnalysisPosition, answer, modified > 1);
}

void CQuantviewDoc::CloseAllAnalyses(int answer) {
    IAnalysisListBar* tree = Tree();
    CDataDescriptorArray keys;
    if (tree) {
        // If the tree gives no list, nothing is closed.
        if (!tree->GetAllAnalyses(keys))
            return;
    } else {
        // No frame (a start by automation): the open analyses in their order.
        for (const AnalysisPtr& analysis : m_pAnalyses->Vector())
            keys.Add(CDataDescriptor(NumberOf(analysis.Get())));
    }
    int modified = 0;
    for (const CDataDescriptor& key : keys)
        if (IsModifiedObject(GetAnalysis(key).Get()))
            ++modified;
    // The caller's answer starts the series: with ANSWER_NO_TO_ALL all changed analyses close
    // without a question or a save.
    for (const CDataDescriptor& key : keys)
        answer = CloseAnalysis(key.m_nAnalysisPosition, answer, modified > 1);
}

void CQuantviewDoc::RemoveAnalysis(const uint32_t& analysisPosition) {
    uint32_t index = 0;
    // Unlike CloseAnalysis, this treats an unknown number as an error.
    if (!AnalysisPositionToIndex(analysisPosition, index))
        ThrowInvalidObject("Analysis", __LINE__);
    CDataDescriptor key(analysisPosition);
    // Views and observers hear of the closing while the analysis is still in the collection and
    // its key can be looked up.
    UpdateAllViews(nullptr, HINT_ANALYSIS_CLOSING, &key);
    NotifyAllObservers(0, 0, 0);
    // A copy of the pointer, which keeps the analysis alive while its handler comes off and its
    // place in the collection is given up.
    const AnalysisPtr analysis = m_pAnalyses->GetItem(index);
    RemoveEventHandlerFromAnalysis(analysis);
    m_pAnalyses->RemoveAt(index);
    // Drops the keys of the closed analysis; it must follow the removal, as the list is rebuilt
    // from the collection.
    FillProfileDescriptorArray();
    // Automation objects of the closed analysis answer "The object was deleted." now.
    RunAutomationUpdatePass();
}

// ---------------------------------------------------------------- saving

void CQuantviewDoc::SaveAnalysis(AnalysisPtr analysis) {
    if (!analysis)
        ThrowCode(0xC82000A7u);
    // The steps below follow only a write that did not throw, so the recent files do not gain an
    // entry for a failed save.
    CWriteAnalysis::ToFile(analysis);
    AddAnalysisToRecentFileList(analysis);
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        if (const CPELTPtr<IPKAnalysis> domain(analysis); domain && domain->GetMethod())
            frame->SetStatusBarMethodName(domain->GetMethod()->GetName());
}

void CQuantviewDoc::SaveAnalysisAs(AnalysisPtr analysis, const std::string& folder) {
    if (!analysis)
        ThrowCode(0xC82000A7u);
    if (!analysis->GetMetaData())
        ThrowCode(0xC8200004u);
    // The writer takes the new folder and puts the old one back when the write fails,
    // so the tree and the recent files change only after a write that worked. Taking
    // the folder marks the analysis changed: a saved analysis that stays where it was
    // saved is unchanged again (no mark in the caption, no question at the end).
    const bool wasModified = IsModifiedObject(analysis.Get());
    try {
        CWriteAnalysis::SaveAs(analysis, folder);
    } catch (...) {
        // If the analysis was unchanged before, the mark can only stem from the failed attempt and
        // is taken back. Earlier unsaved changes keep theirs.
        if (!wasModified)
            if (const CPELTPtr<VEXA::PELT::IModified> modified(analysis); modified)
                modified->ResetModified();
        // Written after the flag is settled, so the caption does not keep a mark from the attempt.
        SetTitle(CPELTPtr<IPKAnalysis>(analysis));
        throw;
    }
    AddAnalysisToRecentFileList(analysis);
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        if (const CPELTPtr<IPKAnalysis> domain(analysis); domain && domain->GetMethod())
            frame->SetStatusBarMethodName(domain->GetMethod()->GetName());
    // The tree entry is refreshed because the analysis now has another folder.
    if (IAnalysisListBar* tree = Tree())
        tree->UpdateAnalysis(analysis, false);
}

void CQuantviewDoc::AddAnalysisToRecentFileList(const AnalysisPtr& analysis) {
    std::string folder, name;
    if (!analysis->GetMetaData() || !analysis->GetMetaData()->GetPathName(folder))
        ThrowCode(0xC8200004u);
    // The entry names a file of the first spectrum, so an analysis without spectra is refused.
    if (analysis->GetSize() == 0)
        ThrowCode(0xC8200004u);
    const SpectrumPtr& first = analysis->GetItem(0);
    if (!first || !first->GetMetaData())
        ThrowCode(0xC8200004u);
    first->GetMetaData()->GetName(name);
    // "/" is used only for a folder that has "/" and no "\\". A folder "D:\run" with the first
    // spectrum "1" gives the entry "D:\run\1\fid", a form that GetAnalysisByFileName can find
    // again.
    const char separator =
        folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos ? '/'
                                                                                        : '\\';
    if (CQuantviewApp* app = QuantviewApp())
        app->AddToRecentFileListEx((folder + separator + name + separator + "fid").c_str());
}

// ---------------------------------------------------------------- framework overrides

ui::BOOL CQuantviewDoc::IsModified() {
    // The document counts as changed if its own flag is set or any open analysis has unsaved
    // changes.
    if (CDocument::IsModified())
        return ui::TRUE;
    for (const AnalysisPtr& analysis : m_pAnalyses->Vector())
        if (IsModifiedObject(analysis.Get()))
            return ui::TRUE;
    return ui::FALSE;
}

ui::BOOL CQuantviewDoc::SaveModified() {
    bool carryOn = true;
    const bool handled = Routed("CQuantviewDoc::SaveModified", [&] {
        int modified = 0;
        // Counting stops at two, since all that matters is whether there is more than one.
        for (const AnalysisPtr& analysis : m_pAnalyses->Vector())
            if (IsModifiedObject(analysis.Get()) && ++modified == 2)
                break;
        int answer = ANSWER_NOT_ASKED;
        // A copy: a save must not disturb the walk.
        const std::vector<AnalysisPtr> all = m_pAnalyses->Vector();
        for (const AnalysisPtr& analysis : all) {
            if (!IsModifiedObject(analysis.Get()))
                continue;
            answer = Ask(analysis, answer, modified >= 2);
            ui::CWaitCursor wait;
            // The return leaves the lambda only, so the cancel is carried out through carryOn.
            if (answer == ANSWER_CANCEL) {
                carryOn = false;
                return;
            }
            if (answer == ANSWER_YES || answer == ANSWER_YES_TO_ALL)
                SaveAnalysis(analysis);
        }
    });
    // A failed save counts like a cancel: either one gives FALSE, so the framework does not go on
    // to discard the changes.
    return handled && carryOn ? ui::TRUE : ui::FALSE;
}

ui::BOOL CQuantviewDoc::OnNewDocument() {
    const ui::BOOL result = CDocument::OnNewDocument();
    // Calls the base class directly with an empty text, as a new document has no analysis to name.
    CDocument::SetTitle("");
    return result;
}

ui::BOOL CQuantviewDoc::OnOpenDocument(const char* path) {
    // A null path is passed on as an empty string. A failure is routed to the error manager and
    // reaches the framework as FALSE.
    return Routed("CQuantviewDoc::OnOpenDocument", [&] { OpenAnalysis(path ? path : ""); })
               ? ui::TRUE
               : ui::FALSE;
}

// ---------------------------------------------------------------- display upkeep

void CQuantviewDoc::FillProfileDescriptorArray() {
    // Rebuilt from nothing, in the order of the collection. A spectrum is listed only if both it
    // and its analysis are enabled.
    m_ProfileDescriptors.RemoveAll();
    for (const AnalysisPtr& analysis : m_pAnalyses->Vector()) {
        if (!analysis->IsEnabled())
            continue;
        const uint32_t position = NumberOf(analysis.Get());
        for (uint32_t i = 0; i < analysis->GetSize(); ++i)
            if (const SpectrumPtr& spectrum = analysis->GetItem(i);
                spectrum && spectrum->IsEnabled())
                m_ProfileDescriptors.Add(CDataDescriptor(position, NumberOf(spectrum.Get())));
    }
}

void CQuantviewDoc::UpdateDisplay(AnalysisPtr analysis) {
    if (IAnalysisListBar* tree = Tree()) {
        // A given analysis has just its own entry updated; null updates the entries of all open
        // analyses.
        if (analysis)
            tree->UpdateAnalysis(analysis, true);
        else
            for (const AnalysisPtr& each : m_pAnalyses->Vector())
                tree->UpdateAnalysis(each, true);
    }
    // The title belongs to the selected analysis, which need not be the one passed in.
    SetTitle(CPELTPtr<IPKAnalysis>(GetSelectedAnalysis()));
    RedrawProfileData();
    UpdateStatusBar();
    // Comes last, so that automation objects meet a document whose lists and windows are already
    // current.
    RunAutomationUpdatePass();
}

void CQuantviewDoc::RedrawProfileData() {
    // The list must be refilled before the frame is told.
    FillProfileDescriptorArray();
    if (IQuantviewFrame* frame = GetQuantviewFrame()) {
        frame->UpdateProfileTabWnd();
        frame->MassListSelectionChanged();
    }
}

void CQuantviewDoc::SetTitle(const CPELTPtr<IPKAnalysis>& analysis) {
    std::string title;
    if (analysis) {
        const CPELTPtr<VEXA::PELT::IAnalysisMetaData>& meta = analysis->GetMetaData();
        // The text from the string table replaces the title only when there is no metadata;
        // otherwise what GetTitle left is kept.
        if (!meta || !meta->GetTitle(title))
            title = meta ? title : LoadQuantviewString(4521);
        // The read-only mark has priority, so a changed analysis that cannot be written shows that
        // mark alone.
        if (!analysis->IsWritable())
            title += kReadOnlyMark;
        else if (IsModifiedObject(analysis.Get()))
            title += kModifiedMark;
        if (title.size() > kLongestTitle)
            title.resize(kLongestTitle);
    }
    // A null analysis arrives here with an empty text, which clears the title.
    CDocument::SetTitle(title);
}

void CQuantviewDoc::UpdateStatusBar() {
    IQuantviewFrame* frame = GetQuantviewFrame();
    if (!frame)
        return;
    const CPELTPtr<IPKAnalysis> analysis(GetSelectedAnalysis());
    std::string method, info;
    if (analysis) {
        // Digits for the parent mass when the method or its parameters are absent.
        int precision = 1;
        if (const CPELTPtr<IMethod>& m = analysis->GetMethod()) {
            method = m->GetName();
            if (m->GetParams())
                precision = m->GetParams()->GetDisplayParams().m_iMassPrecision;
        }
        // The first spectrum speaks for the analysis. With a precision of 1, a parent mass of
        // 1570.677 reads "Parent mass = 1570.7".
        if (analysis->GetSize() > 0)
            if (const auto* msms =
                    dynamic_cast<const VEXA::PELT::IMSMSParameter*>(analysis->GetItem(0).Get()))
                info =
                    platform::crt::Format("Parent mass = %.*f", precision, msms->GetParentMass());
    }
    // Both texts are set even when empty, so that nothing of a former selection remains.
    frame->SetStatusBarMethodName(method);
    frame->SetStatusBarInfo(info);
}

void CQuantviewDoc::ApplyOptionChanges() {
    Routed("CQuantviewDoc::ApplyOptionChanges", [&] {
        CQuantviewApp* app = QuantviewApp();
        for (const AnalysisPtr& analysis : m_pAnalyses->Vector()) {
            // The option reaches the analysis before its tree entry is updated, so the entry is
            // drawn from the new state.
            if (const CPELTPtr<IPKAnalysis> domain(analysis); domain && app)
                domain->EnableWQH(app->m_Options.m_bUseWQH);
            if (IAnalysisListBar* tree = Tree())
                tree->UpdateAnalysis(analysis, true);
        }
        SetTitle(CPELTPtr<IPKAnalysis>(GetSelectedAnalysis()));
        UpdateAllViews(nullptr, HINT_SELECTION);
        // Done once after the loop, since it rebuilds the list for all analyses together.
        RedrawProfileData();
    });
}

// ---------------------------------------------------------------- events

void CQuantviewDoc::AddEventHandlerToAnalysis(const AnalysisPtr& analysis) {
    // An analysis without events is skipped here and on removal, so the two calls stay paired.
    if (auto* events = dynamic_cast<IEvent*>(analysis.Get()))
        events->AddEventHandler(HandlerFace());
}

void CQuantviewDoc::RemoveEventHandlerFromAnalysis(const AnalysisPtr& analysis) {
    if (auto* events = dynamic_cast<IEvent*>(analysis.Get()))
        events->RemoveEventHandler(HandlerFace());
}

void CQuantviewDoc::OnModifiedChanged(const CPELTPtr<IObject>& object) {
    // Changes of objects that are not analyses do not touch the title.
    if (dynamic_cast<IAnalysis*>(object.Get()))
        SetTitle(CPELTPtr<IPKAnalysis>(object));
}

void CQuantviewDoc::OnRequestIsOK(const CPELTPtr<IObject>&, bool& ok) {
    // While the flag is off, ok keeps the value the sender gave it, and the keyboard is not looked
    // at.
    if (!m_bAbortQUIL)
        return;
    ok = true;
    // The key is tested first, so the question appears only while Escape is held. Only a Yes turns
    // ok to false; in all other cases the operation goes on.
    if (s_IsEscapeHeld && s_IsEscapeHeld() &&
        ui::AfxMessageBox("Do you want to abort the current operation?",
                          ui::MB_YESNO | ui::MB_ICONSTOP) == ui::IDYES)
        ok = false;
}

void CQuantviewDoc::OnUpdateFromSubject(const CSubject* subject, int code, uint32_t, int32_t) {
    const auto* params = dynamic_cast<const IPKTOFMethodParams*>(subject);
    // The document expects method parameters as the subject; anything else is an error and not
    // just an unknown notice.
    if (!params)
        ThrowCode(0xC8200080u);
    const CPELTPtr<IPKAnalysis> selected(GetSelectedAnalysis());
    // Compares the address, not the contents: only the parameter object of the selected analysis's
    // own method is of interest.
    if (!selected || !selected->GetMethod() || selected->GetMethod()->GetParams().get() != params)
        return;
    if (code != 0)
        return;
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->MassListUpdateTable();
    // Marks the method as changed only after the two filters above, so notices from other methods
    // or with another code leave it alone.
    selected->GetMethod()->SetMethodParamsModified();
    UpdateAllViews(nullptr, HINT_SELECTION);
}

} // namespace VEXA::PEAKORA
