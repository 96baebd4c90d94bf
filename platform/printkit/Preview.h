#pragma once
// The print kit's preview: a modeless window of whole pages that owns its document.
// Page Down / Page Up (and Home / End) turn the pages.

#include "platform/printkit/Internal.h"

namespace platform::printkit {

class CVpePreviewWnd : public CWnd {
public:
    explicit CVpePreviewWnd(VpeDocument* doc) : m_doc(doc) {}
    bool Open(const CRect* rect, bool show);
    int GetPage() const { return m_page; }
    void SetPage(int page);

protected:
    void OnPaint() override;
    platform::ui::BOOL OnEraseBkgnd() override { return platform::ui::TRUE; }
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat,
                   platform::ui::UINT flags) override;
    void OnDestroy() override;
    void PostNcDestroy() override;

private:
    VpeDocument* m_doc;
    int m_page = 1;
    bool m_announced = false;
};

} // namespace platform::printkit
