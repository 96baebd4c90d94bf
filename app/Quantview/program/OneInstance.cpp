#include "app/Quantview/program/OneInstance.h"
#include "app/Quantview/program/QuantviewStartup.h"

#include "platform/crt/Format.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TopLevelWindows.h"

#include <cstring>
#include <utility>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

std::function<void(size_t)> COneInstance::s_ReportTooLongPath = [](size_t length) {
    ui::MessageBox(
        ui::AfxGetMainWnd(),
        platform::crt::Format("Another start of Peakora handed over a path of %u characters. "
                              "Paths longer than %u characters cannot be opened this way; "
                              "nothing was opened.",
                              static_cast<unsigned>(length), static_cast<unsigned>(kLongestPath)),
        "Peakora", ui::MB_OK | ui::MB_ICONEXCLAMATION);
};

COneInstance::COneInstance(std::string className, ui::UINT isMeMessage, ui::UINT openMessage,
                           uint32_t copyDataId)
    : m_sClassName(std::move(className)), m_nIsMeMessage(isMeMessage), m_nOpenMessage(openMessage),
      m_nCopyDataId(copyDataId) {}

ui::HWND COneInstance::FindOtherInstance() {
    m_hFoundWnd = nullptr;
    struct Search {
        COneInstance* self;
        ui::HWND found = nullptr;
    } search{this};
    ui::EnumWindows(
        [](ui::HWND hwnd, ui::LPARAM data) -> ui::BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[512];
            if (ui::GetClassName(hwnd, name, sizeof name) <= 0 || s->self->m_sClassName != name)
                return ui::TRUE;
            if (ui::SendMessage(hwnd, s->self->m_nIsMeMessage, 0, 0) == 0)
                return ui::TRUE;
            s->found = hwnd;
            return ui::FALSE;
        },
        reinterpret_cast<ui::LPARAM>(&search));
    m_hFoundWnd = search.found;
    return m_hFoundWnd;
}

ui::HWND COneInstance::OpenOtherInstance(const std::string& path, bool activate) {
    ui::HWND other = FindOtherInstance();
    if (!other)
        return nullptr;
    ui::COPYDATASTRUCT copy;
    copy.dwData = m_nCopyDataId;
    copy.cbData = static_cast<ui::DWORD>(path.size());
    copy.lpData = path.empty() ? nullptr : path.data();
    if (ui::SendMessage(other, ui::WM_COPYDATA, 0, reinterpret_cast<ui::LPARAM>(&copy)) == 0)
        return nullptr;
    if (activate)
        ui::ActivateTopLevelWindow(other);
    return other;
}

ui::BOOL COneInstance::HookMainWindow(ui::CWnd* mainWindow) {
    if (!mainWindow || !mainWindow->m_hWnd)
        return ui::FALSE;
    HookWindow(mainWindow->m_hWnd);
    // Without a session bus the program runs alone; later starts then do not find it.
    ui::PublishTopLevelWindow(mainWindow);
    return ui::TRUE;
}

ui::LRESULT COneInstance::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == m_nIsMeMessage)
        return 1;
    if (message == ui::WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const ui::COPYDATASTRUCT*>(lParam);
        if (copy && copy->dwData == m_nCopyDataId) {
            // A longer path would arrive cut and could name another folder: it is
            // refused as a whole, and the sender still ends (this program answered).
            m_nRefusedLength = copy->cbData > kLongestPath ? copy->cbData : 0;
            if (m_nRefusedLength > 0)
                m_sReceivedPath.clear();
            else
                m_sReceivedPath.assign(static_cast<const char*>(copy->lpData),
                                       copy->lpData ? copy->cbData : 0);
            // Opened (or refused, with a box that waits for the person) from the posted
            // message, so that the sender is answered at once and ends.
            if (ui::CWnd* main = ui::AfxGetMainWnd())
                main->PostMessage(m_nOpenMessage, 0, 0);
            return 1;
        }
    }
    // The hand-over comes from a person's start: a hidden program started for a client
    // would otherwise take the file and show nothing.
    if (message == m_nOpenMessage)
        if (auto* app = dynamic_cast<CPeakoraApp*>(ui::AfxGetApp()))
            app->TakeOverByPerson();
    if (message == m_nOpenMessage && m_nRefusedLength > 0) {
        if (s_ReportTooLongPath)
            s_ReportTooLongPath(std::exchange(m_nRefusedLength, 0));
    } else if (message == m_nOpenMessage && !m_sReceivedPath.empty()) {
        if (ui::CWinApp* app = ui::AfxGetApp())
            app->OpenDocumentFile(m_sReceivedPath.c_str());
    }
    return CSubclassWnd::WindowProc(message, wParam, lParam);
}

} // namespace VEXA::PEAKORA
