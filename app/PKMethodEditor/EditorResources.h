#pragma once
// The method editor's texts (PKMethodEditor.strings, ids 28500 to 28624) and its dialog
// templates (PKMethodEditor.rc), and the base of its pages.

#include "platform/resource/Resource.h"
#include "platform/ui/Dialog.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace VEXA::PKMETHODEDITOR {

const platform::resource::StringTable& PKMethodEditorStrings();
std::string_view PKMethodEditorResources();

inline std::string LoadEditorString(uint32_t id) {
    return PKMethodEditorStrings().Load(id);
}

// Registers the templates, and the texts for the window layer's string lookups (tab
// captions); once per process, before the first page or dialog is made.
void LoadEditorResources();

// The message code a page throws when its data exchange fails: the framework's
// validation message has been shown, so the sheet shows nothing more and stays open.
inline constexpr int32_t kDataExchangeFailed = static_cast<int32_t>(0xC8200082);
[[noreturn]] void ThrowDataExchangeFailed();

// A page of the method sheet. Text updates and clicks count as the user's only while
// the page is not filling its own controls, so that opening a page marks nothing.
class CMethodEditorPage : public platform::ui::CPropertyPage {
public:
    CMethodEditorPage(platform::ui::UINT nIDTemplate, platform::ui::UINT nIDCaption = 0);

    // True once the user changed something through the controls since the page was
    // loaded; a page that was not changed writes nothing back.
    bool IsChangedByUser() const { return m_bUserChanged; }

protected:
    platform::ui::BOOL OnInitDialog() override;
    // Marks the page modified when the change is the user's.
    void OnSetModifiedFlag();
    // Loads the controls from the members without counting it as a change.
    void LoadControls();
    // Stores the controls into the members; throws 0xC8200082 when a value is refused.
    void StoreControls();
    bool IsFilling() const { return !m_bReady || m_iFilling > 0; }
    // While one lives, the page fills its own controls.
    struct CFilling {
        explicit CFilling(CMethodEditorPage& page) : m_Page(page) { ++m_Page.m_iFilling; }
        ~CFilling() { --m_Page.m_iFilling; }
        CMethodEditorPage& m_Page;
    };

    bool m_bUserChanged = false;

private:
    bool m_bReady = false;
    int m_iFilling = 0;
};

} // namespace VEXA::PKMETHODEDITOR
