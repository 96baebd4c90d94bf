#pragma once
// The hand-overs of the Tools menu and the test bench.
//
// Molbench (1141): the analysis of the one selected spectrum is saved when it has
// changes, then the spectrum-interpretation program's object (the running one, else a
// new one over the object bus) gets method 3, "Load1r" with the processed-data file
// (system form, "<analysis>\<spectrum>\pdata\1\1r") of each root spectrum in collection
// order, and method 2. Chainworks (1574): the analysis is saved when it has changes and
// the registered polymer program is started once per root spectrum, with the peak-list
// file ("...\pdata\1\peaklist.xml", native form) as its one argument: no shell and no
// quoting, so any character of a folder name arrives as it is.
//
// The test commands (1146, 1147) hand the selected spectrum's points and the ten test
// parameters (1148) to a function of the test library and add what it gives back as a
// child spectrum. The library is loaded only from the program's own folder
// ("QVExTest.so" beside the program), never by a bare name that the current folder or
// an analysis folder could answer.
//
// Refusals (CPKException, severity 3): 0xC82000A7 no analysis; 0xC8200045 no
// interpretation program to reach; 0xC8200004 an analysis without metadata or folder. A
// failing call of the program is thrown as its COM error. A polymer program that cannot
// be started, a missing library or function are told in a message box.

#include "app/Quantview/commands/CommandFramework.h"

#include "analysis/objects/SpectrumCollection.h"
#include "platform/com/Types.h"

#include <array>
#include <string>

namespace VEXA::PEAKORA::CDerivedDocCommands {

// The interpretation program's automation class and the members used.
inline constexpr platform::com::CLSID CLSID_Molgauge =
    platform::com::MakeGuid("31BC9284-4B5D-11D5-A41C-00E0293CC5A7");
inline constexpr platform::com::DISPID DISPID_Molgauge_Load1r = 1;
inline constexpr platform::com::DISPID DISPID_Molgauge_AfterLoad = 2;
inline constexpr platform::com::DISPID DISPID_Molgauge_BeforeLoad = 3;

class CDocCommandToolsMolbench : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandToolsMolbench, ToolsMolbench)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

private:
    void ExportSpectrumToMolbench(VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis> analysis);
};

class CDocCommandToolsChainworks : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandToolsChainworks, ToolsChainworks)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

private:
    void ExportPeakListToChainworks(VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis> analysis);
};

class CDocCommandTestBase : public CDocumentCommand {
public:
    // The library file the test commands load.
    static std::string GetTestLibraryPath();
    // The folder it is loaded from; empty: the running program's folder.
    inline static std::string s_LibraryFolder;

protected:
    void ToolsTest(const char* functionName);
    // What the two test runs share: the run of one test function on the selected spectrum,
    // enabled with exactly one spectrum selected.
    platform::ui::BOOL RunTest(const char* functionName);
    platform::ui::BOOL UpdateTest(platform::ui::CCmdUI* pCmdUI);

    // Handed to every test function; all 0.0 at start, kept for the run only.
    inline static std::array<double, 10> m_TestParameter{};
};

class CDocCommandToolsTestAny : public CDocCommandTestBase {
    PK_COMMAND_CLASS(CDocCommandToolsTestAny, ToolsTestAny)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandToolsTestMakeSpec : public CDocCommandTestBase {
    PK_COMMAND_CLASS(CDocCommandToolsTestMakeSpec, ToolsTestMakeSpec)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandToolsTestParam : public CDocCommandTestBase {
    PK_COMMAND_CLASS(CDocCommandToolsTestParam, ToolsTestParam)
public:
    platform::ui::BOOL ExecuteCommand() override;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
