#pragma once
// The application object and the message loop: idle processing with a count, the
// pre-translation chain, modal loops nested in handlers, the command line parsed switch
// by switch, and the MFC-style profile kept in the registry.

#include "platform/ui/Window.h"

#include <string>

namespace platform::ui {

class CDocTemplate;
class CDocument;
class CRecentFileList;

// Whether an argument is a switch: "-" and a name, or "/" and a name that holds no "/"
// and no "." ("/nologo" is a switch; "/data/run/1/fid" and "/x.layout" are paths).
bool IsCommandLineSwitch(const std::string& arg);

// The command line as the framework parses it. ParseParam sees every parameter once:
// a switch without its "/" or "-", with bFlag set.
class CCommandLineInfo {
public:
    enum {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
        FileDDE,
        AppRegister,
        AppUnregister,
        FileNothing = -1
    };
    virtual ~CCommandLineInfo() = default;
    virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    int m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strPrinterName;
    std::string m_strDriverName;
    std::string m_strPortName;

private:
    void ParseParamFlag(const char* pszParam);
    void ParseParamNotFlag(const char* pszParam);
    void ParseLast(BOOL bLast);
};

class CWinApp : public CCmdTarget {
public:
    // The one application object of the process; it registers itself.
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitApplication() { return TRUE; }
    virtual BOOL InitInstance() { return TRUE; }
    // The base returns the quit message's exit code.
    virtual int ExitInstance();
    // The main loop: runs until the quit message, returns its exit code.
    virtual int Run();
    // Called when the loop has nothing to do, with 0 after each message and counting up
    // while it returns true; the base updates the command states of the main window
    // (count 0) and returns false after that.
    virtual BOOL OnIdle(long lCount);
    // Every message taken from the queue and every key and mouse input passes here
    // before it is dispatched; true eats it. The base asks the target window's chain.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // Messages posted without window (PostThreadMessage).
    virtual void OnThreadMessage(const MSG& msg);
    // Every AfxMessageBox of the program passes here (MFC's DoMessageBox): the base shows
    // the box with the application's name as caption. A program that must not show boxes
    // (a server started for clients) answers them itself.
    virtual int DoMessageBox(const std::string& prompt, UINT type, UINT idPrompt);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void ParseCommandLine(CCommandLineInfo& info);
    // The program's arguments (without the program itself).
    void SetCommandLine(const std::vector<std::string>& args) { args_ = args; }
    const std::vector<std::string>& CommandLine() const { return args_; }

    // Profile: "Software\Korvane Lumetrik\<program>\<section>" in the user hive.
    UINT GetProfileInt(const char* section, const char* entry, int nDefault);
    BOOL WriteProfileInt(const char* section, const char* entry, int nValue);
    std::string GetProfileString(const char* section, const char* entry, const char* def = nullptr);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    // Sets the program name the profile lives under (SetRegistryKey's role).
    void SetRegistryKey(const char* program);

    // Wait cursor: nonzero shows it, zero removes it again.
    void DoWaitCursor(int nCode);

    // Documents. The application owns its templates.
    void AddDocTemplate(CDocTemplate* pTemplate);
    const std::vector<CDocTemplate*>& GetDocTemplates() const { return templates_; }
    // Activates the document of that path when it is open (compared ignoring case), else
    // opens it with the first template; null when that failed.
    virtual CDocument* OpenDocumentFile(const char* path);
    // File New with the first template; File Open asks for a file first.
    void OnFileNew();
    void OnFileOpen();
    virtual BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);

    // The recent-file list ("Recent File List", "File1".."FileN") read from the profile;
    // ExitInstance writes it back.
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    void SaveStdProfileSettings();
    virtual void AddToRecentFileList(const std::string& path);
    // The MRU commands: open the file (an entry that fails to open leaves the list).
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);
    CRecentFileList* m_pRecentFileList = nullptr;

    CWnd* m_pMainWnd = nullptr;
    std::string m_pszAppName;
    std::string m_pszExeName;
    int m_nCmdShow = SW_SHOWNORMAL;

private:
    std::vector<std::string> args_;
    std::vector<CDocTemplate*> templates_;
    int waitCount_ = 0;
    int exitCode_ = 0;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Starts the toolkit (once per process; the arguments may be empty) and binds the
// layer's message machinery to the calling thread, which becomes the window thread.
void InitUi(int argc = 0, char** argv = nullptr);
BOOL IsUiThread();
// The program entry of a windowed program: InitUi, the program's icon, InitApplication,
// InitInstance, Run (or ExitInstance when initialisation fails); returns the exit code.
int AfxWinMain(int argc, char** argv);
// Every top-level window of the process shows the program's icon: "korvane-<program>.svg"
// (else the suite's main icon) of the shipped data beside the bin folder.
void SetProgramIcon(const std::string& program);

// A message loop of its own, as modal windows run one. It calls idle(count) while it
// has nothing to do (false stops the idle calls until the next message) and returns
// when EndLoop is called for it or a quit message arrives (then quitRequested() is true
// and the quit is passed on to the outer loop).
class CMessageLoop {
public:
    CMessageLoop() = default;
    int Run(const std::function<BOOL(long)>& idle);
    void EndLoop(int result);
    bool running() const { return running_; }
    bool quitRequested() const { return quit_; }

private:
    friend struct LoopStack;
    bool running_ = false;
    bool done_ = false;
    bool quit_ = false;
    int result_ = 0;
    CMessageLoop* outer_ = nullptr;
};

// Handles what is pending without waiting (for long operations that keep the window
// responsive, and for tests). Returns when the queue is empty.
void PumpMessages();
// Runs the loop for at least the given time, then returns.
void PumpMessagesFor(int milliseconds);

} // namespace platform::ui
