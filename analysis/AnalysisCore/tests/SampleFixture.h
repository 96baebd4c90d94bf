#pragma once
// Analyses made by code for the domain tests: the synthetic peptide sample written by
// the acquisition-folder writer, read with the sample's parameter definition named in a
// private registry.

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/objects/PELTException.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <gtest/gtest.h>

#include <string>

namespace domain::test {

using VEXA::KIV::WINGENERIC::CRegistryHelper;
using namespace VEXA::PEAKORA;

// The system form of a native path ("/tmp/a" is "C:\tmp\a").
inline std::string Win(const std::string& path) {
    return platform::fs::ToSystem(path);
}

class SampleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir / "definition.xml"));
    }

    // The sample analysis in dir/<name>; answers the path of its raw-data file.
    std::string MakeSample(const std::string& name, int32_t points = 20000, int peptides = 12) {
        suite::test::PeptideSpectrumOptions options;
        options.points = points;
        options.peptides = peptides;
        sample = suite::test::MakePeptideSpectrum(options);
        std::string error;
        EXPECT_TRUE(suite::tools::WriteSampleAnalysis(dir / name, sample, error)) << error;
        return Win(dir / (name + "/1/fid"));
    }

    CPELTPtr<IPKAnalysis> Open(const std::string& fid,
                               std::vector<CPKException>* problems = nullptr) {
        return CPELTPtr<IPKAnalysis>(CReadAnalysis::FromFile(fid, problems));
    }

    // The default MS method named in the registry.
    void SetDefaultMSMethod(const std::string& folder, const std::string& name) {
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_HKLMPKLOCATIONS,
                                        ENTRY_PKMETHODDEFAULTLOCATION, Win(folder));
        CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_CURRENTSETTINGS,
                                        ENTRY_DEFAULTPKMETHOD_MS, name);
    }

    suite::test::TempDir dir;
    suite::test::ScopedEnv registry{"KORVANE_REGISTRY_DIR", dir / "registry"};
    suite::test::PeptideSpectrum sample;
};

// The code of the CPKException the call throws, 0 for none.
template <class Call> uint32_t PKCodeOf(Call&& call) {
    try {
        call();
    } catch (const CPKException& e) {
        return static_cast<uint32_t>(e.GetMessageId());
    }
    return 0;
}

} // namespace domain::test
