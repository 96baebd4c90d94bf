// The document's operations that change analyses: smoothing, baseline subtraction and
// peak finding on one spectrum, undoing all processing, calibrating, pasting the
// segments of a fragment-segment acquisition, deleting the segment data from disk,
// exporting one spectrum as text and marking background peaks. Each resolves its keys,
// lets the domain analysis do the numerical work and brings the display up to date.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/document/Trash.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/views/AnalysisListBar.h"
#include "app/Quantview/views/BaseView.h"

#include "analysis/AnalysisCore/MassControlListFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"
#include "analysis/objects/ExportFilters.h"
#include "analysis/objects/VarTab.h"
#include "app/support/PKException.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <unistd.h>

namespace ui = platform::ui;

using VEXA::PELT::CAnalysisMetaData;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IAnalysisMetaData;
using VEXA::PELT::ICreationCounter;
using VEXA::PELT::IMassControlList;
using VEXA::PELT::ISpectrum;

namespace VEXA::PEAKORA {

namespace {

constexpr const char* kZoltDirExtension = ".ZOLT";

// Uses severity 3 and fills the first two inserts. Being noreturn, it can end a switch branch or a
// failed check without a return value after it.
[[noreturn]] void Throw(uint32_t code, std::string insert1 = {}, std::string insert2 = {}) {
    throw CPKException(PKMessageCode(code), 3, std::move(insert1), std::move(insert2), "", "", "");
}

// The line comes from the caller's __LINE__, so the report points at the check that failed and not
// at this helper.
[[noreturn]] void ThrowInvalidObject(const char* object, int line) {
    throw CPKException(PKMessageCode(0xC82000B4u), 3, object, "DocProcessing.cpp", "", "", line);
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
    // Without this check, text.end() - end.size() would point before the start of a text shorter
    // than the ending.
    if (text.size() < end.size())
        return false;
    return std::equal(end.begin(), end.end(), text.end() - end.size(), [](char a, char b) {
        // The cast to unsigned char matters: toupper is undefined for the negative values that a
        // plain char above 0x7F can have.
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    });
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    // With equal lengths, a matching ending covers the whole text.
    return a.size() == b.size() && EndsWithIgnoringCase(a, b);
}

// Gives an empty string for a null analysis or one without metadata, so callers can append to the
// result without a check of their own.
std::string PathNameOf(const CPELTPtr<IAnalysis>& analysis) {
    std::string path;
    if (analysis && analysis->GetMetaData())
        analysis->GetMetaData()->GetPathName(path);
    return path;
}

bool HasPeaks(const CPELTPtr<ISpectrum>& spectrum) {
    return spectrum && spectrum->GetPeakList() && spectrum->GetPeakList()->GetSize() != 0;
}

// Null when there is no frame, as in a start without a main window; each caller tests the result
// and leaves out its tree update.
IAnalysisListBar* Tree() {
    IQuantviewFrame* frame = GetQuantviewFrame();
    return frame ? frame->GetAnalysisListBar() : nullptr;
}

// The native form of a folder of the analyses, exactly as stored (no case change, no
// cut); nothing when it has none or names no absolute place.
std::optional<std::string> NativeFolder(const std::string& folder) {
    // A zero character inside the path would end it early once it is passed on as a C string, and
    // so name a different folder.
    if (folder.empty() || folder.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> native = platform::fs::ToNative(folder);
    // A relative path is refused because its meaning would depend on the current directory of the
    // process.
    if (!native || native->empty() || (*native)[0] != '/')
        return std::nullopt;
    // DeleteZOLTSegmentSpectra appends "/" to the result for a prefix test, so no separator may
    // remain at the end: "/data/run//" becomes "/data/run". The size test stops the loop at the
    // root.
    while (native->size() > 1 && native->back() == '/')
        native->pop_back();
    // The root itself is refused, so it can't be handed on as a folder to move to the trash.
    if (*native == "/")
        return std::nullopt;
    return native;
}

} // namespace

// Does nothing until another function is assigned. PasteZOLTSegmentSpectra calls it with the
// pasted analysis after the method has been attached.
std::function<void(CQuantviewDoc&, const CPELTPtr<IPKAnalysis>&)> CQuantviewDoc::s_RunMethodScript =
    [](CQuantviewDoc&, const CPELTPtr<IPKAnalysis>&) {};

std::function<bool(const std::string&)> CQuantviewDoc::s_ConfirmMoveToTrash =
    [](const std::string& folder) {
        // Names the folder as the analysis stores it, not in its native form, so the person sees
        // the path known from the program.
        const std::string text = "Do you really want to move the folder '" + folder +
                                 "' with all of its contents to the trash?";
        return ui::MessageBox(ui::AfxGetMainWnd(), text, "Peakora",
                              ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
    };

// ---------------------------------------------------------------- spectra

CDataDescriptor CQuantviewDoc::ProcessSpectrum(const CDataDescriptor& key,
                                               const eSpectrumOperation& operation,
                                               const double& startMass, const double& endMass,
                                               const double& minIntensity,
                                               const double& maxIntensity) {
    const CPELTPtr<IPKAnalysis> analysis(GetAnalysis(key));
    SpectrumPtr spectrum = GetSpectrum(key);
    if (!analysis || !spectrum)
        Throw(0xC8200054u);
    // Read before the switch, because the operation replaces the local spectrum with its result
    // and the peaks of the source could no longer be asked for.
    const bool hadPeaks = HasPeaks(spectrum);
    switch (operation) {
    case eSmoothing:
        // The result takes the place of the source in this variable, so the peak search, and the
        // key returned at the end, refer to the processed spectrum.
        spectrum = analysis->SmoothSpectrum(spectrum);
        break;
    case eBaselineSubtraction:
        spectrum = analysis->SubtractBaselineFromSpectrum(spectrum);
        break;
    case ePeakFinding:
        // Nothing to compute beforehand; the search after the switch works on the spectrum that
        // the key names.
        break;
    default:
        Throw(0xC820006Au);
    }
    // A processed spectrum is peak-picked again only when its source had peaks.
    if (operation == ePeakFinding || hadPeaks)
        spectrum = analysis->MassListFind(spectrum, startMass, endMass, minIntensity, maxIntensity);
    AbortQUIL(false);
    // UpdateDisplay also rebuilds the list of enabled spectra, so the display is current before
    // the caller gets the new key.
    UpdateDisplay(AnalysisPtr(analysis));
    // Throws 0xC8200004 when the operation gave no spectrum, since a null object has no creation
    // number.
    return GetSpectrumDescriptor(AnalysisPtr(analysis), spectrum);
}

// ---------------------------------------------------------------- analyses

CPELTPtr<IPKAnalysis> CQuantviewDoc::ProcessAnalysis(CPELTPtr<IPKAnalysis> analysis,
                                                     const eAnalysisOperation& operation) {
    if (!analysis)
        Throw(0xC820006Cu);
    // The analysis to refresh and return. It stays the one passed in except after pasting, where
    // PasteInto may answer with another analysis.
    CPELTPtr<IPKAnalysis> worked = analysis;
    switch (operation) {
    case eUndoAllProcessing:
        analysis->UndoAllProcessing();
        // The list holds creation numbers of enabled spectra and must match what the undo left.
        // UpdateDisplay refills it as well, but only after it has updated the tree.
        FillProfileDescriptorArray();
        break;
    case eCalibrate:
        // Applies what CopyCalibration put into the buffer earlier.
        analysis->Calibrate(m_CalibrationBuffer.GetCalibration());
        break;
    case ePasteZOLTSegments:
        worked = PasteInto(analysis);
        break;
    case eCalibrateRaw:
        analysis->CalibrateRaw();
        break;
    default:
        Throw(0xC820006Bu);
    }
    UpdateDisplay(AnalysisPtr(worked));
    // The hint follows the display update, so views find the tree and the spectrum list current.
    // It is sent even when the segments gave no spectrum.
    if (operation == ePasteZOLTSegments)
        UpdateAllViews(nullptr, HINT_SEGMENTS_PASTED);
    return worked;
}

// The segments of A joined into a fragment spectrum, put into the pasted analysis of A
// (made when none is open); A itself when the segments gave no spectrum.
CPELTPtr<IPKAnalysis> CQuantviewDoc::PasteInto(const CPELTPtr<IPKAnalysis>& analysis) {
    const SpectrumPtr pasted = analysis->PasteZOLTSegmentSpectra();
    if (!pasted)
        return analysis;
    // FillProfileDescriptorArray lists enabled spectra only, so without this the pasted spectrum
    // would not be in the profile list.
    pasted->SetEnabled(true);
    // Pasting the same segments again finds the analysis made the first time and adds one more
    // spectrum to it, instead of opening a second analysis with the same path.
    CPELTPtr<IPKAnalysis> target(GetPastedZOLTAnalysis(AnalysisPtr(analysis)));
    if (target) {
        target->Add(pasted);
        FillProfileDescriptorArray();
        if (IAnalysisListBar* tree = Tree())
            tree->UpdateAnalysis(AnalysisPtr(target), false);
    } else {
        target = CPKAnalysis::Create();
        CPELTPtr<IAnalysisMetaData> metaData;
        // A clone, so that setting the path below leaves the metadata of the segment analysis as
        // it is.
        if (analysis->GetMetaData())
            metaData = CPELTPtr<IAnalysisMetaData>(analysis->GetMetaData().Clone());
        if (!metaData)
            metaData = CAnalysisMetaData::Create();
        // Segments stored at "D:\run" give "D:\run.ZOLT". GetPastedZOLTAnalysis looks for this
        // very name on the next paste, so both must build it in the same way.
        metaData->SetPathName(PathNameOf(AnalysisPtr(analysis)) + kZoltDirExtension);
        target->SetMetaData(metaData);
        target->Add(pasted);
        // Asked once the spectrum is in the analysis. The kind selects both the method object and
        // the default method file that is read into it, so the two fit each other.
        const VEXA::PELT::_ESpectrumType kind = target->GetTypeOfSpectra();
        CPELTPtr<IMethod> method = CPKMethodFactory::Create()->CreateMethod(kind);
        CReadMethod::FromFile(CReadMethod::GetDefaultMethodFullName(kind), method);
        target->SetMethod(method);
        target->SetEnabled(true);
        const AnalysisPtr added(target);
        m_pAnalyses->Add(added);
        // Goes with membership in m_pAnalyses: RemoveAnalysis and the destructor take the handler
        // off the analyses they find there.
        AddEventHandlerToAnalysis(added);
        FillProfileDescriptorArray();
        if (IAnalysisListBar* tree = Tree())
            tree->AddAnalysis(added);
    }
    const CDataDescriptor key = GetSpectrumDescriptor(AnalysisPtr(target), pasted);
    // Expanding is asked of the concrete bar and not of the interface, hence the cast; with no
    // bar, or one of another class, the step is left out.
    if (auto* tree = dynamic_cast<CAnalysisListBar*>(Tree()))
        tree->ExpandSingleSpectrumData(key);
    return target;
}

void CQuantviewDoc::UndoAllProcessing(const CDataDescriptor& key) {
    const CPELTPtr<IPKAnalysis> analysis(GetAnalysis(key));
    if (!analysis)
        Throw(0xC8200054u);
    // The returned pointer is not needed, since undoing works on the analysis itself.
    ProcessAnalysis(analysis, eUndoAllProcessing);
}

CQuantviewDoc::AnalysisPtr CQuantviewDoc::PasteZOLTSegmentSpectra(const CDataDescriptor& key,
                                                                  CPELTPtr<IMethod> method) {
    const CPELTPtr<IPKAnalysis> analysis(GetAnalysis(key));
    if (!analysis)
        Throw(0xC8200054u);
    // Only an analysis of fragment segments can be pasted; other kinds are refused before anything
    // changes.
    if (analysis->GetTypeOfSpectra() != VEXA::PELT::eZoltSegmentSpectrum)
        Throw(0xC8200004u);
    const CPELTPtr<IPKAnalysis> pasted = ProcessAnalysis(analysis, ePasteZOLTSegments);
    // PasteInto hands back its own argument when the segments gave no spectrum. The caller then
    // gets null, and neither the method nor the script is applied.
    if (!pasted || pasted == analysis)
        return {};
    // A given method replaces the one the analysis holds, for example the default that PasteInto
    // read; null keeps that one. This must come before the script run, which works with the
    // attached method.
    if (method)
        pasted->SetMethod(method);
    if (s_RunMethodScript)
        s_RunMethodScript(*this, pasted);
    return AnalysisPtr(pasted);
}

// ---------------------------------------------------------------- segment folders

std::string CQuantviewDoc::GetPathOfPastedSpectra(const CPELTPtr<IPKAnalysis>& analysis) const {
    // A null analysis is treated as eSpectrum, which lands in the default branch and throws like
    // any other unsuitable kind.
    switch (analysis ? analysis->GetTypeOfSpectra() : VEXA::PELT::eSpectrum) {
    case VEXA::PELT::eZoltSpectrum:
        return PathNameOf(AnalysisPtr(analysis));
    case VEXA::PELT::eZoltSegmentSpectrum:
        // The pasted data lies beside the segments under a longer name: "D:\run" leads to
        // "D:\run.ZOLT".
        return PathNameOf(AnalysisPtr(analysis)) + kZoltDirExtension;
    default:
        Throw(0xC8200004u);
    }
}

std::string CQuantviewDoc::GetPathOfSegmentSpectra(const CPELTPtr<IPKAnalysis>& analysis) const {
    switch (analysis ? analysis->GetTypeOfSpectra() : VEXA::PELT::eSpectrum) {
    case VEXA::PELT::eZoltSegmentSpectrum:
        return PathNameOf(AnalysisPtr(analysis));
    case VEXA::PELT::eZoltSpectrum: {
        const std::string path = PathNameOf(AnalysisPtr(analysis));
        const std::string extension = kZoltDirExtension;
        // Undoes what GetPathOfPastedSpectra appends, in upper or lower case: "D:\run.zolt" has 11
        // characters, less 5 leaves "D:\run". A path that is nothing but the extension is refused,
        // as it would leave an empty folder name.
        if (path.size() > extension.size() && EndsWithIgnoringCase(path, extension))
            return path.substr(0, path.size() - extension.size());
        Throw(0xC8200004u);
    }
    default:
        Throw(0xC8200004u);
    }
}

CQuantviewDoc::AnalysisPtr
CQuantviewDoc::GetPastedZOLTAnalysis(const AnalysisPtr& segmentAnalysis) const {
    if (!segmentAnalysis || !segmentAnalysis->GetMetaData())
        return {};
    // The link between the two analyses is the path name alone, so it holds for an analysis read
    // from disk as well as for one made by PasteInto.
    const std::string wanted = PathNameOf(segmentAnalysis) + kZoltDirExtension;
    for (const AnalysisPtr& analysis : m_pAnalyses->Vector()) {
        if (analysis == segmentAnalysis)
            continue;
        const CPELTPtr<IPKAnalysis> domain(analysis);
        // The kind is tested along with the name, so an analysis of another kind that happens to
        // be stored under this path is passed over.
        if (domain && domain->GetTypeOfSpectra() == VEXA::PELT::eZoltSpectrum &&
            analysis->GetMetaData() && EqualIgnoringCase(PathNameOf(analysis), wanted))
            return analysis;
    }
    return {};
}

bool CQuantviewDoc::CanDeleteSegmentSpectra(const CPELTPtr<IPKAnalysis>& analysis) const {
    if (!analysis)
        return false;
    // Segment data may go only when the pasted folder exists on disk. For a kind that is neither
    // segments nor pasted spectra the path call throws 0xC8200004 instead of giving false.
    const std::optional<std::string> pasted = NativeFolder(GetPathOfPastedSpectra(analysis));
    return pasted && platform::fs::IsDirectory(*pasted);
}

void CQuantviewDoc::DeleteZOLTSegmentSpectra(const CDataDescriptor& key) {
    const CPELTPtr<IPKAnalysis> analysis(GetAnalysis(key));
    if (!analysis)
        Throw(0xC8200054u);
    const VEXA::PELT::_ESpectrumType kind = analysis->GetTypeOfSpectra();
    // Checked first, so both path calls below get a kind they have a branch for.
    if (kind != VEXA::PELT::eZoltSegmentSpectrum && kind != VEXA::PELT::eZoltSpectrum)
        Throw(0xC8200004u);
    const std::string segments = GetPathOfSegmentSpectra(analysis);
    const std::string pasted = GetPathOfPastedSpectra(analysis);
    // The command can start from either analysis. Started from the pasted one, the segment
    // analysis is looked up by its path and is null when it is not open.
    const AnalysisPtr toClose = kind == VEXA::PELT::eZoltSegmentSpectrum
                                    ? AnalysisPtr(analysis)
                                    : GetAnalysisByFileName(segments);

    // Exactly this folder or none: a path without a native form is refused rather than
    // changed into one that might name another folder.
    const std::optional<std::string> folder = NativeFolder(segments);
    if (!folder)
        Throw(0xC82000B7u, segments, std::to_string(EINVAL));
    // Asked before anything is changed, so a No leaves disk and document as they were. An unset
    // function counts as No.
    if (!s_ConfirmMoveToTrash || !s_ConfirmMoveToTrash(segments))
        return;

    // A process that stands inside the folder moves to the pasted spectra.
    if (char here[PATH_MAX]; ::getcwd(here, sizeof here)) {
        const std::string current = here;
        // The added "/" keeps neighbours apart: "/data/run2" begins with "/data/run" but does not
        // lie inside it.
        if (current == *folder || current.starts_with(*folder + "/"))
            if (const std::optional<std::string> to = NativeFolder(pasted);
                !to || ::chdir(to->c_str()) != 0)
                (void)::chdir("/");
    }
    int number = 0;
    std::string reason;
    // The move comes before the closing, so a failure throws while the analysis is still open and
    // listed.
    if (!MoveToTrash(*folder, number, reason))
        Throw(0xC82000B7u, segments, std::to_string(number));

    // ANSWER_NO_TO_ALL makes CloseAnalysis skip both the question and the save, which would write
    // to a folder that has just been moved away.
    if (toClose)
        CloseAnalysis(GetAnalysisPosition(toClose), ANSWER_NO_TO_ALL, false);
    if (CQuantviewApp* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp())) {
        // The folder's own entries, not those of folders whose names begin alike.
        const char separator =
            segments.find('\\') == std::string::npos && segments.find('/') != std::string::npos
                ? '/'
                : '\\';
        // Expects the folder with a separator behind it. A path that contains "/" and no "\\" gets
        // "/", any other gets "\\", to fit the way the entries are written.
        app->RemoveFromRecentFileListEx((segments + separator).c_str());
    }
}

// ---------------------------------------------------------------- calibration

void CQuantviewDoc::CopyCalibration(const CPELTPtr<IPKAnalysis>& analysis) {
    if (!analysis)
        Throw(0xC8200071u);
    // Fills the buffer that eCalibrate applies and AssureValidCalibration tests.
    m_CalibrationBuffer.SetCalibration(analysis);
}

bool CQuantviewDoc::AssureValidCalibration(const CPELTPtr<IPKAnalysis>& analysis) {
    if (!analysis)
        ThrowInvalidObject("Analysis", __LINE__);
    // The voltages are read from the first spectrum, so the analysis must hold at least one; its
    // values stand for the whole analysis.
    if (analysis->GetSize() == 0 || !analysis->GetItem(0))
        ThrowInvalidObject("Spectrum", __LINE__);
    double source1 = 0.0, source2 = 0.0, lens = 0.0, reflector = 0.0;
    if (const auto& table = analysis->GetItem(0)->GetVarTab()) {
        // Set back to 0 after a failed read, so that a value the getter may have left behind does
        // not enter the comparison. The other three voltages are treated alike.
        if (!table->GetSourceVoltage1(source1))
            source1 = 0.0;
        if (!table->GetSourceVoltage2(source2))
            source2 = 0.0;
        if (!table->GetLensVoltage(lens))
            lens = 0.0;
        if (!table->GetReflectorVoltage(reflector))
            reflector = 0.0;
    }
    // Without a variable table all four voltages are compared as 0.
    return m_CalibrationBuffer.IsValid(source1, source2, lens, reflector);
}

// ---------------------------------------------------------------- export and peaks

void CQuantviewDoc::DeselectDrawTool() {
    // Views of other classes have no draw tool to drop and are skipped.
    for (ui::CView* view : GetViews())
        if (auto* spectra = dynamic_cast<CBaseView*>(view))
            spectra->DeselectDrawObject();
}

void CQuantviewDoc::FileExportSpectrum(const std::string& path, const SpectrumPtr& spectrum) {
    // These defaults hold when the running application is not a CQuantviewApp; otherwise its
    // options may replace them.
    int massDigits = VEXA::PELT::kDefaultMassDigits;
    int intensityDigits = VEXA::PELT::kDefaultIntensityDigits;
    if (CQuantviewApp* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp()))
        app->m_Options.GetExportPrecision(massDigits, intensityDigits);
    FileExportSpectrum(path, spectrum, massDigits, intensityDigits);
}

void CQuantviewDoc::FileExportSpectrum(const std::string& path, const SpectrumPtr& spectrum,
                                       int massDigits, int intensityDigits) {
    VEXA::PELT::CExportSpectrumAsASCIIFilter::Create(path, massDigits, intensityDigits)
        ->Filter(CPELTPtr<VEXA::PELT::IObject>(spectrum));
}

void CQuantviewDoc::FilterBackgroundPeaks(const CDataDescriptorArray& keys,
                                          const std::string& path) {
    // Read once and before any spectrum is touched, so an unusable file leaves all peak lists
    // unchanged.
    const CPELTPtr<IMassControlList> list = CReadMassControlList::FromFile(path);
    if (!list)
        Throw(0xC82000B3u, path);
    // Keys that name nothing, and spectra without a peak list, are skipped without an error, so
    // one stale key does not stop the rest.
    for (const CDataDescriptor& key : keys)
        if (const SpectrumPtr spectrum = GetSpectrum(key); spectrum && spectrum->GetPeakList())
            spectrum->GetPeakList()->FilterBackgroundPeaks(list);
    // One table update after the loop covers all the spectra that were filtered.
    if (IQuantviewFrame* frame = GetQuantviewFrame())
        frame->MassListUpdateTable();
}

} // namespace VEXA::PEAKORA
