// A small host of the method editor for the tests: it stands where the main program
// stands (in the bin folder, registered with the error manager as "Peakora"), reads a
// method file, calls QVMethodEditShowSheet with its own connection to the error manager
// and acts on the sheet from a timer of its main window. What it sees goes to standard
// output; a method that came back modified is written back to its file.
//
//   method_editor_host <method file | -> <start page> <action>...
//
// "-" passes an empty pointer. Actions, in order: "precision=N" types N into the display
// page (opening it), "ok", "cancel". Output lines: "title=", "tabs=" (captions joined by
// "|"), "active=" (the tab shown first), "sheets=" (how many were shown), "modified=".

#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/PKMethodEditor/MethodEditorEntry.h"
#include "app/PKMethodEditor/MethodSheet.h"
#include "platform/com/Apartment.h"
#include "platform/combus/Bus.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "services/faultkeeper/client/BusFaultkeeper.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ui = platform::ui;
using namespace VEXA::PKMETHODEDITOR;

namespace {

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class CMainWindow : public ui::CWnd {
public:
    std::vector<std::string> m_Actions;
    int m_iSheets = 0;

    void OnTimer(uintptr_t nIDEvent) override {
        auto* sheet = dynamic_cast<CQVMethodEditSheet*>(GetLastActivePopup());
        if (!sheet || !sheet->IsWindowVisible())
            return;
        KillTimer(nIDEvent);
        ++m_iSheets;
        Say("title=" + sheet->GetWindowText());
        std::string tabs;
        for (int i = 0; i < sheet->GetTabControl()->GetItemCount(); ++i)
            tabs += (i ? "|" : "") + sheet->GetTabControl()->GetItemText(i);
        Say("tabs=" + tabs);
        Say("active=" + std::to_string(sheet->GetActiveIndex()));
        for (const std::string& action : m_Actions) {
            if (action.rfind("precision=", 0) == 0) {
                sheet->SetActivePage(sheet->PagePosition(ePageDisplay));
                sheet->m_DisplayPage.SetDlgItemText(CQVMethodEditDisplayPage::IDC_MASSPRECISION,
                                                    action.substr(10).c_str());
            } else if (action == "ok" || action == "cancel") {
                const int id = action == "ok" ? ui::IDOK : ui::IDCANCEL;
                ui::GetDlgItemAs<ui::CButton>(sheet, id)->Click();
            }
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    ui::InitUi(argc, argv);
    platform::com::CoInitialize();
    if (platform::com::FAILED(platform::combus::Initialize()))
        return 3;
    Faultkeeper::IFaultkeeperPtr faultkeeper = Faultkeeper::ConnectFaultkeeper();
    if (!faultkeeper)
        return 4;
    const std::string program = platform::resource::ModuleFileName(nullptr);
    faultkeeper->RegisterClient(0, static_cast<int32_t>(0x48200001),
                                program.substr(0, program.rfind('/')) + "/Peakora");

    ui::CWinApp app("Peakora");
    CMainWindow main;
    if (!main.CreateEx(0, nullptr, "Peakora", ui::WS_OVERLAPPEDWINDOW, ui::CRect{0, 0, 800, 600},
                       nullptr, 0))
        return 5;
    main.ShowWindow(ui::SW_SHOW);
    app.m_pMainWnd = &main;
    for (int i = 3; i < argc; ++i)
        main.m_Actions.push_back(argv[i]);

    const std::string path = argv[1];
    VEXA::PEAKORA::CPELTPtr<VEXA::PEAKORA::IMethod> method;
    boost::shared_ptr<VEXA::PEAKORA::IPKTOFMethodParams> params;
    if (path != "-") {
        if (!VEXA::PEAKORA::CReadMethod::FromFile(path, method))
            return 6;
        params = method->GetParams();
    }
    main.SetTimer(1, 10);
    QVMethodEditShowSheet(params, "Run1", method ? method->GetName() : std::string("Method"),
                          std::stoi(argv[2]), nullptr, faultkeeper);
    main.KillTimer(1);
    Say("sheets=" + std::to_string(main.m_iSheets));
    const bool modified = params && params->IsModified();
    Say(std::string("modified=") + (modified ? "1" : "0"));
    if (modified)
        VEXA::PEAKORA::CWriteMethod::ToFileAsXML(method);
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
    faultkeeper->DeRegisterClient();
    faultkeeper.reset();
    platform::combus::Shutdown();
    Say("done");
    return 0;
}
