#pragma once
// The main program's start and end: the command line with its switches, the hand-over
// to a running program, the splash, the error manager's start and end entries, the
// single-document template with the main frame, and the window placement.

#include "app/Quantview/program/QuantviewApp.h"

#include "interfaces/Faultkeeper.h"

#include <functional>
#include <map>
#include <string>

namespace VEXA::PEAKORA {

class CPKSplashWnd;

// The standard parsing plus a table of every switch (upper-cased name, "TRUE" or the
// parameter that follows it).
class CCommandLineInfoEx : public platform::ui::CCommandLineInfo {
public:
    void ParseParam(const char* pszParam, platform::ui::BOOL bFlag,
                    platform::ui::BOOL bLast) override;
    bool GetOption(const std::string& name, std::string& value) const;
    bool GetOption(const std::string& name) const;

private:
    std::map<std::string, std::string> m_options;
    std::string m_pending;
};

class CPeakoraApp : public CQuantviewApp {
public:
    enum ERun { eInteractive, eHandOver, eRegistration, eComStart };
    static constexpr int32_t kClientCode = 0x48200001, kStartedCode = 0x48200002,
                             kStoppedCode = 0x48200003;

    platform::ui::BOOL InitInstance() override;
    int ExitInstance() override;
    // Into the open document when there is one; at start-up the template makes it.
    platform::ui::CDocument* OpenDocumentFile(const char* path) override;

    // Hands the path to a running program; true when one took it (tests give a
    // stand-in, as other programs on the same desktop would answer).
    static std::function<bool(const std::string& path)> s_HandOver;
    // The error manager's connection (tests give a stand-in).
    static std::function<Faultkeeper::IFaultkeeperPtr()> s_ConnectFaultkeeper;
    bool ConnectFaultkeeper();
    // Joins the session bus once; false without one (tests give a stand-in).
    static std::function<bool()> s_JoinObjectBus;
    // Publishes the automation classes; a program started for a client ends with its last
    // client.
    void StartAutomationServer();
    // The start-up splash (not yet made): the picture with the product's version and the
    // release description.
    CPKSplashWnd* NewSplash() const;
    // Another start by a person handed this program its file (or none): a program started
    // for a client becomes the person's (it no longer ends with its clients, its Tools
    // menu lists the macro modules), and its window is shown where it was left.
    void TakeOverByPerson();
    // Writes what the installation needs and the registry lacks (missingOnly: only absent
    // values, not those naming a file that is gone).
    static void RegisterInstallation(bool missingOnly);

    ERun m_eRun = eInteractive;
    bool m_bSplashShown = false;
    // The automation call trace (the application object's `Logging`): off at start, not
    // stored.
    bool m_bAutomationLogging = false;
    // The user took the program over: it no longer ends with its last automation client.
    bool m_bUserControl = false;
    Faultkeeper::IFaultkeeperPtr m_pFaultkeeper;
    // Its interface in the global interface table (0: not there), for other threads.
    uint32_t m_nFaultkeeperCookie = 0;
    platform::ui::CDocTemplate* m_pDocTemplate = nullptr;
};

} // namespace VEXA::PEAKORA
