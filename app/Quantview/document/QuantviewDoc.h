#pragma once
// The one document of the main program: every open analysis. Analyses enter (open),
// leave (close) and are written (save) only here, and the windows' keys turn back into
// objects here. After each change the document brings the frame up to date: the spectra
// the views draw, the title, the status bar and the tree. It listens to the analyses'
// modified changes (for the title) and answers a running isotope-pattern search's
// requests to go on.

#include "app/Quantview/document/DataDescriptor.h"
#include "app/Quantview/frame/QuantviewFrame.h"

#include "analysis/AnalysisCore/CalibrationBuffer.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/EventHandlers.h"
#include "analysis/objects/Events.h"
#include "app/support/Observer.h"
#include "platform/ui/DocView.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace VEXA::PEAKORA {

class CQuantviewDoc : public platform::ui::CDocument,
                      public CObserver,
                      public CSubject,
                      public VEXA::PELT::CEventHandler,
                      public VEXA::PELT::IModifiedEventHandler,
                      public VEXA::PELT::IRequestEventHandler {
public:
    DECLARE_DYNCREATE(CQuantviewDoc)

    using AnalysisPtr = VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>;
    using SpectrumPtr = VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>;

    // Update hints the document sends.
    enum : int {
        HINT_SELECTION = 0,
        HINT_SEGMENTS_PASTED = 2,
        HINT_FIRST_ANALYSIS = 5,
        HINT_ANALYSIS_CLOSING = 9,
        HINT_SPECTRUM_DELETING = 10
    };
    // Answers of the save question that travel from one analysis to the next.
    enum : int {
        ANSWER_NOT_ASKED = -1,
        ANSWER_CANCEL = 2,
        ANSWER_YES = 6,
        ANSWER_NO = 7,
        ANSWER_YES_TO_ALL = 98,
        ANSWER_NO_TO_ALL = 99
    };
    // The command that runs the script of an analysis's method.
    static constexpr unsigned kRunMethodScriptCommand = 1103;

    CQuantviewDoc();
    ~CQuantviewDoc() override;

    // Lookups (linear, by creation numbers; empty when not open).
    AnalysisPtr GetAnalysis(const uint32_t& analysisPosition) const;
    AnalysisPtr GetAnalysis(const CDataDescriptor& key) const {
        return GetAnalysis(key.m_nAnalysisPosition);
    }
    SpectrumPtr GetSpectrum(const uint32_t& analysisPosition,
                            const uint32_t& spectrumPosition) const;
    SpectrumPtr GetSpectrum(const CDataDescriptor& key) const {
        return GetSpectrum(key.m_nAnalysisPosition, key.m_nSpectrumPosition);
    }
    VEXA::PELT::CPELTPtr<VEXA::PELT::IData2D>
    GetDataFromDescriptor(const CDataDescriptor& key) const;
    // Throw CPKException 0xC8200004 for an empty object.
    uint32_t GetAnalysisPosition(const AnalysisPtr& analysis) const;
    uint32_t GetSpectrumPosition(const SpectrumPtr& spectrum) const;
    CDataDescriptor GetSpectrumDescriptor(const AnalysisPtr& analysis,
                                          const SpectrumPtr& spectrum) const;
    void GetAllSpectrumDescriptors(const uint32_t& analysisPosition,
                                   CDataDescriptorArray& out) const;
    void GetEnabledSpectraDescriptors(CDataDescriptorArray& out,
                                      const uint32_t& analysisPosition) const;
    void GetAllAnalyses(std::vector<AnalysisPtr>& out, bool enabledOnly);
    AnalysisPtr GetAnalysisByFileName(const std::string& path);
    std::string GetAnalysisText(const AnalysisPtr& analysis) const;
    // The spectrum's name, or "unknown" without metadata.
    std::string GetSpectrumText(const SpectrumPtr& spectrum) const;
    const CDataDescriptorArray& GetProfileDescriptors() const { return m_ProfileDescriptors; }
    const VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysisCollection>& GetAnalyses() const {
        return m_pAnalyses;
    }
    CCalibrationBuffer& GetCalibrationBuffer() { return m_CalibrationBuffer; }

    // Selection (the tree owns it).
    AnalysisPtr GetSelectedAnalysis(uint32_t* outPosition = nullptr) const;
    SpectrumPtr GetSelectedProfileSpectrum(CDataDescriptor* out = nullptr);
    bool GetRangeSelection(CDataDescriptor key, double& x1, double& x2, double& y1, double& y2);
    void SelectData(unsigned flags, const CDataDescriptor& key);
    void SelectionChanged(CDataDescriptorArray& oldSelection, CDataDescriptorArray& newSelection);
    void AnalysisSelectionChanged();

    // Enabling: every key gets the opposite of the tree's state of the first one.
    void Enable(CDataDescriptorArray& keys);
    void EnableAnalysis(const CDataDescriptor& key, bool enabled, bool redraw);

    // Who asked for an open: a person (menus, recent files, the command line) or a
    // program over the bus (automation, the process queue), which nobody watches.
    enum class EOpenRequester { Person, Program };

    // Opening, closing, saving; failures are CPKExceptions.
    void OpenAnalysis(const std::string& path, EOpenRequester requester = EOpenRequester::Person);
    AnalysisPtr OpenFile(const std::string& path);
    int CloseAnalysis(const uint32_t& analysisPosition, int answer, bool allButtons);
    void CloseAnalyses(CDataDescriptorArray& keys);
    void CloseAllAnalyses(int answer);
    void RemoveAnalysis(const uint32_t& analysisPosition);
    void SaveAnalysis(AnalysisPtr analysis);
    // Into another folder; the analysis keeps its identity. A failed write leaves the
    // analysis in its old folder, and the tree and the recent files unchanged.
    void SaveAnalysisAs(AnalysisPtr analysis, const std::string& folder);

    // Only processing results and pasted fragment spectra (while another spectrum
    // remains) may be deleted; the raw spectra of an acquisition stay.
    bool CanDeleteSpectrum(const CDataDescriptor& key) const;
    bool CanDeleteSpectrum(const AnalysisPtr& analysis, const SpectrumPtr& spectrum) const;
    // False (nothing changed) when the spectrum may not be deleted; next names the
    // spectrum that follows it, enabled when the deleted one was, or (0, 0).
    bool DeleteProfileSpectrum(const CDataDescriptor& key, CDataDescriptor& next,
                               bool deleteChildren);

    // Processing of the selection (DocProcessing.cpp). Failures are CPKExceptions;
    // nothing done before a failure is rolled back.
    enum eSpectrumOperation : int { eSmoothing = 0, eBaselineSubtraction = 1, ePeakFinding = 2 };
    enum eAnalysisOperation : int {
        eUndoAllProcessing = 0,
        eCalibrate = 1,
        ePasteZOLTSegments = 2,
        eCalibrateRaw = 3
    };
    // The key of the spectrum that carries the result. start = end = 0: the whole range.
    CDataDescriptor ProcessSpectrum(const CDataDescriptor& key, const eSpectrumOperation& operation,
                                    const double& startMass, const double& endMass,
                                    const double& minIntensity, const double& maxIntensity);
    // The analysis worked on (for the paste the pasted analysis).
    VEXA::PELT::CPELTPtr<IPKAnalysis> ProcessAnalysis(VEXA::PELT::CPELTPtr<IPKAnalysis> analysis,
                                                      const eAnalysisOperation& operation);
    void UndoAllProcessing(const CDataDescriptor& key);
    // The pasted analysis (empty when the segments gave no spectrum); its method's
    // script is run through s_RunMethodScript.
    AnalysisPtr PasteZOLTSegmentSpectra(const CDataDescriptor& key,
                                        VEXA::PELT::CPELTPtr<IMethod> method);
    // Moves exactly the segment folder of the analysis to the user's trash after
    // s_ConfirmMoveToTrash agreed; a folder that has no native form is refused.
    void DeleteZOLTSegmentSpectra(const CDataDescriptor& key);
    bool CanDeleteSegmentSpectra(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis) const;
    void CopyCalibration(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    bool AssureValidCalibration(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    // The spectrum as text with the options' precisions; an existing file is replaced
    // (the export command asks first).
    void FileExportSpectrum(const std::string& path, const SpectrumPtr& spectrum);
    // The same with the given numbers of decimals (0 to 16) for m/z and intensity.
    void FileExportSpectrum(const std::string& path, const SpectrumPtr& spectrum, int massDigits,
                            int intensityDigits);
    // Marks the background peaks of the keys' peak lists from a mass control list file;
    // a file that is no such list throws 0xC82000B3 with the path and changes nothing.
    void FilterBackgroundPeaks(const CDataDescriptorArray& keys, const std::string& path);

    // How the segment paste runs the pasted analysis's method script (the script run
    // dialog, once there is one); by default nothing runs.
    static std::function<void(CQuantviewDoc& doc,
                              const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis)>
        s_RunMethodScript;
    // The question before a folder goes to the trash (a Yes/No box by default).
    static std::function<bool(const std::string& folder)> s_ConfirmMoveToTrash;

    // Framework overrides.
    platform::ui::BOOL IsModified() override;
    platform::ui::BOOL SaveModified() override;
    platform::ui::BOOL OnNewDocument() override;
    platform::ui::BOOL OnOpenDocument(const char* path) override;

    // Display upkeep.
    void UpdateDisplay(AnalysisPtr analysis);
    void RedrawProfileData();
    // Every spectrum view drops its selected drawing object.
    void DeselectDrawTool();
    void SetTitle(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    using CDocument::SetTitle;
    void UpdateStatusBar();
    void ApplyOptionChanges();

    // Events and requests.
    void AbortQUIL(bool abort) { m_bAbortQUIL = abort; }
    void OnRequestIsOK(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>& object, bool& ok) override;
    void OnModifiedChanged(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>& object) override;
    void OnModified(const VEXA::PELT::CPELTPtr<VEXA::PELT::IObject>&) override {}
    void OnUpdateFromSubject(const CSubject* subject, int code, uint32_t wParam,
                             int32_t lParam) override;

    // The handler faces count no references: registrations neither keep the document
    // alive nor delete it.
    VEXA::PELT::CPELTPtr<VEXA::PELT::IObject> Clone() const override { return {}; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 0; }
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }

    // Whether Escape is held now; replaceable for tests and by the frame.
    static std::function<bool()> s_IsEscapeHeld;
    // How the document asks the save question (the dialog by default); replaceable so
    // that the frame can parent it.
    static std::function<int(const std::string& text, bool allButtons)> s_AskForSave;

    // How the document asks whether the script of a method from outside the
    // default-method folder may run (a Yes/No box by default); replaceable for the frame.
    static std::function<bool(const std::string& methodFile)> s_ConfirmScriptRun;
    // How a person is told that an analysis holds spectra of no kind the program
    // processes (an information box by default); replaceable for tests.
    static std::function<void(const std::string& text)> s_TellKindNotProcessed;

protected:
    // A fragment-segment analysis whose segment constants need a calibration file asks
    // for one; the peaks go only once a file was chosen (they belong to the old constants).
    void CheckValidZOLTSegmentCalibration(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    // Whether an open runs the script of the analysis's method (asking a person first
    // when the method comes from outside the default-method folder).
    bool ScriptRunWanted(const IMethod& method, EOpenRequester requester) const;

private:
    // The folders of a fragment-segment acquisition: S and S + ".ZOLT".
    std::string GetPathOfPastedSpectra(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis) const;
    std::string GetPathOfSegmentSpectra(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis) const;
    AnalysisPtr GetPastedZOLTAnalysis(const AnalysisPtr& segmentAnalysis) const;
    VEXA::PELT::CPELTPtr<IPKAnalysis> PasteInto(const VEXA::PELT::CPELTPtr<IPKAnalysis>& analysis);
    bool AnalysisPositionToIndex(const uint32_t& position, uint32_t& index) const;
    std::string GetAnalysisPathName(const AnalysisPtr& analysis) const;
    void FillProfileDescriptorArray();
    void AddEventHandlerToAnalysis(const AnalysisPtr& analysis);
    void RemoveEventHandlerFromAnalysis(const AnalysisPtr& analysis);
    static bool CheckAnalysesChanged(const CDataDescriptorArray& a, const CDataDescriptorArray& b);
    static bool CheckAnalysesChangedImpl(const CDataDescriptorArray& a,
                                         const CDataDescriptorArray& b);
    void AddAnalysisToRecentFileList(const AnalysisPtr& analysis);
    int Ask(const AnalysisPtr& analysis, int answer, bool allButtons);
    VEXA::PELT::CPELTPtr<VEXA::PELT::IEventHandler> HandlerFace();

    CDataDescriptorArray m_ProfileDescriptors;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysisCollection> m_pAnalyses;
    CCalibrationBuffer m_CalibrationBuffer;
    bool m_bAbortQUIL = false;
    // Where an analysis was found last, by its creation number; checked on every use, so a
    // changed collection only costs the linear walk again.
    mutable std::unordered_map<uint32_t, uint32_t> m_LastIndexOf;
    // The same for spectra, by analysis and spectrum creation numbers.
    mutable std::unordered_map<uint64_t, uint32_t> m_LastSpectrumIndexOf;
};

} // namespace VEXA::PEAKORA
