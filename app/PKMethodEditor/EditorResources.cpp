/*
 * Hands the editor's templates and texts to the window layer and keeps the change tracking shared
 * by the pages. The base constructor registers the resources, so they exist before a page window
 * is created. A ready flag and a nesting counter tell the page's own updates from the user's.
 */
#include "app/PKMethodEditor/EditorResources.h"

#include "app/support/PKException.h"
#include "platform/ui/Resource.h"

#include <mutex>

namespace ui = platform::ui;

namespace VEXA::PKMETHODEDITOR {

namespace {

// Builds a quoted script literal, escaping what would end or break it: say "hi" becomes "say
// \"hi\"".
std::string ScriptText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

} // namespace

void LoadEditorResources() {
    static std::once_flag once;
    // If loading throws, call_once leaves the flag unset and the next caller tries again.
    std::call_once(once, [] {
        ui::LoadResourceScript(PKMethodEditorResources());
        std::string strings = "STRINGTABLE\n";
        for (uint32_t id = 28500; id <= 28624; ++id) {
            std::string text;
            // Ids without a text are left out of the table, so gaps in the range are harmless.
            if (PKMethodEditorStrings().Find(id, text))
                strings += std::to_string(id) + " " + ScriptText(text) + "\n";
        }
        ui::LoadResourceScript(strings + "END\n");
    });
}

void ThrowDataExchangeFailed() {
    throw PEAKORA::CPKException(kDataExchangeFailed, 3, "", "", "", "", "");
}

CMethodEditorPage::CMethodEditorPage(ui::UINT nIDTemplate, ui::UINT nIDCaption)
    : CPropertyPage(nIDTemplate, nIDCaption) {
    LoadEditorResources();
}

ui::BOOL CMethodEditorPage::OnInitDialog() {
    ++m_iFilling;
    CPropertyPage::OnInitDialog();
    --m_iFilling;
    m_bReady = true;
    return ui::TRUE;
}

void CMethodEditorPage::OnSetModifiedFlag() {
    if (IsFilling())
        return;
    m_bUserChanged = true;
    SetModified(ui::TRUE);
}

void CMethodEditorPage::LoadControls() {
    // A counter, not a flag, lets this run inside a CFilling scope without ending that scope
    // early.
    ++m_iFilling;
    UpdateData(ui::FALSE);
    --m_iFilling;
}

void CMethodEditorPage::StoreControls() {
    if (!UpdateData(ui::TRUE))
        ThrowDataExchangeFailed();
}

} // namespace VEXA::PKMETHODEDITOR
