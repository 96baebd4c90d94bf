// Every kind of analysis the sample writer makes, as a person meets it in the main
// program: opened from its raw-data file, drawn, processed (smoothed), and its raw spectra showing
// the mass range of their kind (a fragment segment its window, 0.85 to 1.05 times the
// voltage ratio times the parent mass; every other kind its whole axis, which for the
// mass spectra runs from 100 below the lowest pattern to 200 above the highest).
#include "app/Quantview/tests/CommandTestSupport.h"

#include "analysis/objects/SpectrumKinds.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

using namespace VEXA::PEAKORA;
using namespace suite::commands;
using suite::tools::SampleKind;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;

constexpr ui::UINT kViewSpectrum = 1023, kSmooth = 1060, kPaste = 1567;

class SpectrumKindsRoad : public RunningFrame {
protected:
    // The writer's sample of that kind in dir/<name>, saved once so that it brings its
    // own method; the native path of its raw-data file.
    std::string WriteKind(const std::string& name, SampleKind kind) {
        suite::test::PeptideSpectrumOptions options;
        options.points = 8000;
        options.peptides = 6;
        options.icr = kind == SampleKind::Icr;
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(
            dir / name, suite::test::MakePeptideSpectrum(options), kind, error))
            << error;
        const std::string fid = dir / (name + "/1/fid");
        // The format keeps no ICR spectrum written by the system: that sample opens with
        // the default method.
        if (kind != SampleKind::Icr)
            CWriteAnalysis::ToFile(CReadAnalysis::FromFile(platform::fs::ToSystem(fid)));
        return fid;
    }
    CPELTPtr<ISpectrumCollection> Raw(const CDataDescriptor& key) {
        CPELTPtr<ISpectrumCollection> raw;
        doc->GetAnalysis(key)->GetRawSpectra(raw);
        return raw;
    }
    // The masses at the ends of the spectrum's data window, and the spacing of points there.
    struct Range {
        double low, high, step;
    };
    // The picture, kept when KORVANE_SCREENSHOT_DIR names a folder.
    static void Keep(const QPixmap& picture, const std::string& name) {
        EXPECT_FALSE(picture.isNull()) << name;
        if (const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR")) {
            platform::fs::CreateDirectories(folder);
            picture.save(QString::fromStdString(std::string(folder) + "/" + name));
        }
    }
    static Range RawRange(const CPELTPtr<ISpectrum>& spectrum) {
        const auto& data = spectrum->GetData();
        const std::vector<double>& x = data->GetXData()->Vector();
        const auto start = static_cast<size_t>(data->GetStartIndex());
        const auto end = static_cast<size_t>(data->GetEndIndex());
        const double step = std::max(std::fabs(x[std::min(start + 1, x.size() - 1)] - x[start]),
                                     std::fabs(x[end] - x[end > 0 ? end - 1 : 0]));
        return {x[start], x[end], step};
    }
};

TEST_F(SpectrumKindsRoad, EachKindOpensDrawsProcessesAndShowsTheRangeOfItsKind) {
    struct Case {
        const char* name;
        SampleKind kind;
        VEXA::PELT::_ESpectrumType type;
        size_t spectra;
        bool massAxis; // the sample's mass axis, 700 to 4200 (its patterns 800 to 4000)
    } cases[] = {
        {"tof", SampleKind::Tof, VEXA::PELT::eMSSpectrum, 1, true},
        {"linear", SampleKind::TofLinear, VEXA::PELT::eMSSpectrum, 1, true},
        {"fragment", SampleKind::Fragment, VEXA::PELT::eZoltSpectrum, 1, false},
        {"toftof", SampleKind::TofTof, VEXA::PELT::eVrekSpectrum, 1, false},
        {"segments", SampleKind::Segments, VEXA::PELT::eZoltSegmentSpectrum,
         suite::tools::kSegmentVoltages.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(WriteKind(c.name, c.kind));
        const CDataDescriptorArray analyses = AllAnalyses();
        ASSERT_EQ(analyses.GetSize(), 1);
        const CPELTPtr<IPKAnalysis> analysis(doc->GetAnalysis(analyses[0]));
        ASSERT_TRUE(analysis);
        EXPECT_EQ(analysis->GetTypeOfSpectra(), c.type);
        const CPELTPtr<ISpectrumCollection> raw = Raw(analyses[0]);
        ASSERT_EQ(raw->GetSize(), c.spectra);
        for (uint32_t i = 0; i < raw->GetSize(); ++i) {
            const CPELTPtr<ISpectrum>& spectrum = raw->GetItem(i);
            const Range range = RawRange(spectrum);
            EXPECT_LT(range.low, range.high) << "a range, not a point";
            if (c.kind != SampleKind::Segments) {
                const std::vector<double>& x = spectrum->GetData()->GetXData()->Vector();
                EXPECT_EQ(range.low, x.front());
                EXPECT_EQ(range.high, x.back());
                if (c.massAxis) {
                    EXPECT_NEAR(range.low, 700.0, range.step);
                    EXPECT_NEAR(range.high, 4200.0, range.step);
                }
                continue;
            }
            const double r =
                suite::tools::kSegmentVoltages[i] / suite::tools::kFullReflectorVoltage;
            const double parent = suite::tools::kSegmentParentMass;
            EXPECT_NEAR(range.low, 0.85 * r * parent, range.step) << i;
            EXPECT_NEAR(range.high, 1.05 * r * parent, range.step) << i;
        }
        if (c.kind == SampleKind::Segments) {
            // Opened from the spectrum that names the kind, no segment is shown yet: the
            // person checks both in the tree (View Spectrum on the selected items).
            // The tree lists the segments' processed parts, the analysis's results.
            CPELTPtr<ISpectrumCollection> results;
            doc->GetAnalysis(analyses[0])->GetResultSpectra(results);
            ASSERT_EQ(results->GetSize(), c.spectra);
            CDataDescriptorArray segments;
            for (uint32_t i = 0; i < results->GetSize(); ++i)
                segments.Add(
                    doc->GetSpectrumDescriptor(doc->GetAnalysis(analyses[0]), results->GetItem(i)));
            // The analysis's node opened (its "+"), the segments chosen, View Spectrum.
            for (int i = 0; i < segments.GetSize(); ++i)
                frame->GetAnalysisListBarWnd().ExpandSingleSpectrumData(segments[i]);
            Select(segments);
            Command(kViewSpectrum);
            for (uint32_t i = 0; i < results->GetSize(); ++i) {
                EXPECT_TRUE(results->GetItem(i)->IsEnabled()) << i;
                // The processed part keeps its segment's window.
                const Range range = RawRange(results->GetItem(i));
                EXPECT_NEAR(range.low, RawRange(raw->GetItem(i)).low, range.step) << i;
                EXPECT_NEAR(range.high, RawRange(raw->GetItem(i)).high, range.step) << i;
            }
        }
        // Drawn and processed as the menu does it, without a message.
        Select(analyses);
        Keep(frame->GetQWidget()->grab(), std::string("kind-") + c.name + ".png");
        Select(doc->GetProfileDescriptors());
        Command(kSmooth);
        EXPECT_EQ(Raw(analyses[0])->GetSize(), c.spectra) << "the raw spectra stay";
        EXPECT_GT(CPELTPtr<VEXA::PELT::IAnalysis>(analysis)->GetSize(), c.spectra) << "smoothed";
        Keep(frame->GetQWidget()->grab(), std::string("kind-") + c.name + "-smoothed.png");
        if (c.kind == SampleKind::Segments) {
            // The pasted spectrum joins the two windows: from the lower window's start to
            // the upper one's end.
            Select(analyses);
            Command(kPaste);
            const CDataDescriptorArray now = AllAnalyses();
            ASSERT_EQ(now.GetSize(), 2);
            const CPELTPtr<ISpectrumCollection> pasted = Raw(now[1]);
            ASSERT_EQ(pasted->GetSize(), 1u);
            const Range joined = RawRange(pasted->GetItem(0));
            const double parent = suite::tools::kSegmentParentMass;
            const double full = suite::tools::kFullReflectorVoltage;
            EXPECT_NEAR(joined.low, 0.85 * suite::tools::kSegmentVoltages[1] / full * parent, 2.0);
            EXPECT_NEAR(joined.high, 1.05 * suite::tools::kSegmentVoltages[0] / full * parent, 2.0);
            Keep(frame->GetQWidget()->grab(), "kind-segments-pasted.png");
        }
        EXPECT_TRUE(reports.PopUps().empty())
            << (reports.PopUps().empty() ? 0 : reports.PopUps().front().code);
        doc->CloseAllAnalyses(CQuantviewDoc::ANSWER_NO_TO_ALL);
    }
}

// The ICR sample reads as spectra of no particular kind, which take no processing
// method: a person who opens it is told so in words, naming the folder, and nothing of it
// shows; a program keeps the refusal's code.
TEST_F(SpectrumKindsRoad, AnIcrAnalysisIsRefusedWithItsReason) {
    const std::string fid = WriteKind("icr", SampleKind::Icr);
    std::vector<std::string> told;
    const auto keep = CQuantviewDoc::s_TellKindNotProcessed;
    CQuantviewDoc::s_TellKindNotProcessed = [&](const std::string& text) { told.push_back(text); };
    EXPECT_NO_THROW(Open(fid));
    CQuantviewDoc::s_TellKindNotProcessed = keep;
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(fid), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("ICR"), std::string::npos) << told[0];
    EXPECT_EQ(AllAnalyses().GetSize(), 0);
    EXPECT_TRUE(reports.PopUps().empty()) << "no error box besides the words";

    uint32_t code = 0;
    try {
        doc->OpenAnalysis(platform::fs::ToSystem(fid), CQuantviewDoc::EOpenRequester::Program);
    } catch (const CPKException& refusal) {
        code = static_cast<uint32_t>(refusal.GetMessageId());
    }
    EXPECT_EQ(code, 0xC82000AEu); // "Wrong method type."
    EXPECT_EQ(AllAnalyses().GetSize(), 0);
}

} // namespace
