#pragma once
// The protein-database bar of the main frame (dialog template 118): it sends the
// selected analysis's first result spectrum to the proteomics database server
// (CCarrowholdConnection) and shows the server's answer in four lines; it writes the login
// page of the server's web application, which the frame shows in its HTML view while the
// bar is shown.
//
// The server address is the CarrowholdURL setting; one that does not start with "http://"
// or "https://" (in any case) becomes "http://" + setting + "/carrowhold", so an empty
// setting gives "http:///carrowhold". The login page is written into a folder of its own
// that only the user may enter, made when the page is first written and removed with the
// page when the pages close or the bar goes; the address and the login name are escaped
// for the places of the page they fill (HTML attribute, script string).
//
// Main thread only; an upload blocks until the server answers or the time limit passes.

#include "analysis/AnalysisCore/CarrowholdResult.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/DialogBar.h"

#include <functional>
#include <string>
#include <string_view>

namespace VEXA::PEAKORA {

class CMainFrame;
class CPKHtmlView;
class CQuantviewDoc;

class CCarrowholdDialogBar : public platform::ui::CDialogBar {
public:
    enum : platform::ui::UINT {
        IDD = 118,
        IDC_SEND = 2144,
        IDC_ADDRESS = 2145,
        IDC_RESPONSE = 2150,
        IDC_GO = 2151,
        IDC_LINE = 2152,
        IDC_MSDATA = 2153,
        IDC_MALDISPOT = 2154,
        IDC_GELSPOT = 2155,
        IDB_GO = 375,
        IDB_SEND = 376,
        IDR_LOGIN_PAGE = 120,
    };
    // The style the frame makes the bar with: top, a border below, prompts and tips.
    static constexpr platform::ui::DWORD kStyle =
        platform::ui::CBRS_ALIGN_TOP | platform::ui::CBRS_BORDER_BOTTOM |
        platform::ui::CBRS_TOOLTIPS | platform::ui::CBRS_FLYBY;
    static_assert(kStyle == 0x2830);

    CCarrowholdDialogBar();
    ~CCarrowholdDialogBar() override;

    platform::ui::BOOL Create(CMainFrame* frame, platform::ui::UINT style);

    // The normalised server address (see above).
    std::string GetCarrowholdURL() const;
    static std::string NormaliseCarrowholdURL(const std::string& setting);
    // Writes the login page and answers its native path; without the page template the
    // server address itself, and the address as well when the page cannot be written.
    std::string GetLoginURL();
    // Shows the login page in the view as a page of the server's address.
    void ShowLoginPage(CPKHtmlView& html);
    // Removes the login page and its folder (the next GetLoginURL makes new ones).
    void RemoveLoginPage();
    // The path of the page written last, empty when there is none.
    const std::string& GetLoginPagePath() const { return m_strLoginPage; }

    // Fills the four lines from the server's reply and shows them.
    void UpdateResponseData(const std::string& spectrumText,
                            const CPELTPtr<ICarrowholdResult>& result);

    CQuantviewDoc* GetDocument() const;
    CPKHtmlView* GetHtmlView() const;

    // The four lines as the bar holds them.
    const std::string& GetResponse() const { return m_strResponse; }
    const std::string& GetMSData() const { return m_strMSData; }
    const std::string& GetMaldiSpot() const { return m_strMaldiSpot; }
    const std::string& GetGelSpot() const { return m_strGelSpot; }
    platform::ui::SECBitmapButton& GetSendButton() { return m_btnSend; }
    platform::ui::SECBitmapButton& GetGoButton() { return m_btnGo; }

    // The login page template with its five "%s" places (resource 120); empty when the
    // program has none. Tests replace it.
    static std::function<std::string_view()> s_LoginPageTemplate;
    // The system commands the bar swallows: moving it by its caption.
    static bool SwallowsSystemCommand(platform::ui::UINT nID);

    void DoDataExchange(platform::ui::CDataExchange* pDX) override;

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(platform::ui::UINT nType, int cx, int cy) override;
    void OnNcPaint() override;
    void OnSysCommand(platform::ui::UINT nID, platform::ui::LPARAM lParam) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    void OnSendToCarrowhold();
    void OnUpdateSendToCarrowhold(platform::ui::CCmdUI* pCmdUI);
    void OnNewAddress();
    void OnUpdateNewAddress(platform::ui::CCmdUI* pCmdUI);
    void ClearResponse();
    // The page filled for the address and login name.
    static std::string FillLoginPage(std::string_view page, const std::string& address,
                                     const std::string& user, const std::string& password);

    std::string m_strResponse;
    std::string m_strMSData;
    std::string m_strMaldiSpot;
    std::string m_strGelSpot;
    CMainFrame* m_pFrame = nullptr;
    platform::ui::SECBitmapButton m_btnSend;
    platform::ui::SECBitmapButton m_btnGo;
    std::string m_strLoginFolder;
    std::string m_strLoginPage;
};

} // namespace VEXA::PEAKORA
