#pragma once
// The main frame as the program's single-document template makes it, for tests that act on
// the running frame; a fragment-segment acquisition written by the folder format's own
// writer, for tests of the segment operations; and the sample analysis opened and displayed,
// for tests of the views.

#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "tests/support/PeptideSpectrum.h"
#include "tools/SampleAnalysis.h"

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/DocView.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace suite::frames {

// The template (made on first use and given to the application), its document and frame,
// the frame the application's main window, shown at the given size.
inline ::testing::AssertionResult MakeTemplateFrame(VEXA::PEAKORA::CQuantviewApp& app,
                                                    platform::ui::CSingleDocTemplate*& docTemplate,
                                                    VEXA::PEAKORA::CQuantviewDoc*& doc,
                                                    VEXA::PEAKORA::CMainFrame*& frame, int width,
                                                    int height) {
    namespace ui = platform::ui;
    using VEXA::PEAKORA::CMainFrame;
    using VEXA::PEAKORA::CQuantviewDoc;
    if (!docTemplate) {
        docTemplate =
            new ui::CSingleDocTemplate(CMainFrame::kMenuResource, RUNTIME_CLASS(CQuantviewDoc),
                                       RUNTIME_CLASS(CMainFrame), nullptr);
        app.AddDocTemplate(docTemplate);
    }
    doc = dynamic_cast<CQuantviewDoc*>(docTemplate->OpenDocumentFile(nullptr));
    if (!doc)
        return ::testing::AssertionFailure() << "the template made no document";
    frame = dynamic_cast<CMainFrame*>(doc->GetViews().front()->GetParentFrame());
    if (!frame)
        return ::testing::AssertionFailure() << "the template made no main frame";
    app.m_pMainWnd = frame;
    // As the program's start does once the frame is its main window.
    frame->ListMacroModules();
    frame->MoveWindow(0, 0, width, height);
    frame->ShowWindow(ui::SW_SHOW);
    frame->RecalcLayout();
    return ::testing::AssertionSuccess();
}

// A fragment-segment acquisition in the native folder: one segment "1SRef" with fragment
// calibration constants over a TOF law; the native path of its raw-data file.
inline std::string WriteSegmentAcquisition(const std::string& folder) {
    namespace SORV = VEXA::SORV;
    namespace QUOR = VEXA::QUOR;
    SORV::YOMBA::RegisterBackend();
    SORV::CSORVErrorHandler::SetErrorThrow(true);
    EXPECT_TRUE(platform::fs::CreateDirectories(folder));
    QUOR::CTOFCalibrationConstants tof;
    tof.m_delay = 5000.0;
    tof.m_timebase = 0.5;
    tof.c0 = 12.5;
    tof.c1 = 1108033.240997230;
    tof.m_calibMode = 2;
    QUOR::CPSDCalibrationConstants psd;
    psd.Init(tof, {0.0, 0.0, 0.05, 0.001}, 20.0, 15.0, 3000.0, 0, 19999);
    boost::shared_ptr<SORV::WRITE::IAnalysis> written;
    SORV::CFactory::CreateAnalysis(written, platform::fs::ToSystem(folder), SORV::eCT_YOMBA, true,
                                   "");
    boost::shared_ptr<SORV::WRITE::ISpectrum> spectrum;
    written->AddSpectrum(spectrum, SORV::eSC_ZOLT_SEGMENT, SORV::CAny(std::string("1SRef")));
    boost::shared_ptr<SORV::WRITE::ISpecData> data;
    spectrum->AddSpecData(data);
    std::vector<double> y(20000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = 100.0 + static_cast<double>(i % 17) + (i % 1000 == 500 ? 5000.0 : 0.0);
    data->SetYValues(y);
    // The records the segment's window comes from, as the acquisition writes them.
    boost::shared_ptr<SORV::WRITE::IVarTab> table;
    spectrum->AddVarTab(table);
    for (const auto& [name, value] : {std::pair<const char*, double>{"Urefl", 15.0},
                                      {"RefFull", 20.0},
                                      {"Parent", 3000.0},
                                      {"PsdLo", 0.85},
                                      {"PsdHi", 1.05}})
        table->SetParameter(SORV::CAny(value), name);
    spectrum->SetCalibrator(boost::make_shared<QUOR::CCalibrator>(psd));
    boost::shared_ptr<SORV::WRITE::IProcessed> processed;
    spectrum->AddProcessed(processed);
    spectrum->Flush();
    return folder + "/1SRef/fid";
}

// The sample analysis (20000 points, six peptides) written into its own folder, opened by
// the document and displayed: its raw spectrum and, when asked, a smoothed copy with the
// peaks found, both enabled. Null when the document did not open it.
inline VEXA::PELT::CPELTPtr<VEXA::PEAKORA::IPKAnalysis>
OpenDisplayedSample(VEXA::PEAKORA::CQuantviewDoc& doc, const std::string& folder, bool smoothed) {
    using VEXA::PELT::CPELTPtr;
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    options.peptides = 6;
    std::string error;
    EXPECT_TRUE(
        suite::tools::WriteSampleAnalysis(folder, suite::test::MakePeptideSpectrum(options), error))
        << error;
    const std::string fid = platform::fs::ToSystem(folder + "/1/fid");
    VEXA::PEAKORA::CWriteAnalysis::ToFile(VEXA::PEAKORA::CReadAnalysis::FromFile(fid));
    doc.OpenAnalysis(fid);
    CPELTPtr<VEXA::PEAKORA::IPKAnalysis> analysis(doc.GetAnalysisByFileName(fid));
    if (!analysis)
        return analysis;
    analysis->UndoAllProcessing();
    CPELTPtr<VEXA::PELT::ISpectrum> raw = analysis->GetItem(0);
    if (smoothed) {
        CPELTPtr<VEXA::PELT::ISpectrum> smooth = analysis->SmoothSpectrum(raw);
        smooth = analysis->MassListFind(smooth, 0.0, 0.0, 0.0, 0.0);
        raw = analysis->GetItem(0);
        raw->SetEnabled(true);
        smooth->SetEnabled(true);
    }
    doc.UpdateDisplay(CPELTPtr<VEXA::PELT::IAnalysis>(analysis));
    return analysis;
}

// The pop-up of the frame's menu bar with this title ("&File"), or null.
inline QMenu* MenuOfBar(platform::ui::CWnd& frame, const QString& title) {
    QMenuBar* bar = frame.GetQWidget() ? frame.GetQWidget()->findChild<QMenuBar*>() : nullptr;
    if (!bar)
        return nullptr;
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

} // namespace suite::frames
