/*
 * Runs the database bar: it keeps the server address in the settings, builds a login page from it
 * and uploads a spectrum. Create and OnNewAddress both go through ShowLoginPage, which reads the
 * stored setting, so a new address has to be saved before the page is shown. An upload ends in
 * UpdateResponseData, which fills four strings that UpdateData then copies to the controls. The
 * paths of the login folder and page are kept until RemoveLoginPage clears them, and both window
 * destruction and the destructor call it.
 */
#include "app/Quantview/database/CarrowholdDialogBar.h"

#include "app/Quantview/database/PKHtmlView.h"
#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/frame/MainFrm.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"

#include "analysis/AnalysisCore/CarrowholdConnection.h"
#include "app/support/RegistryIO.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Resource.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace VEXA::PEAKORA {

std::string_view CarrowholdLoginPage(); // CarrowholdLogin.html, compiled in

namespace ui = platform::ui;
using ui::CRect;

namespace {

enum : uint32_t {
    IDS_GELSPOT_ID = 4583,
    IDS_MALDISPOT_ID = 4582,
    IDS_MSDATA_ID = 4581,
    IDS_INSERTED = 4584,
    IDS_UPDATED = 4585,
    IDS_UNKNOWN_ACTION = 4586,
    IDS_ERROR = 4587,
};

// ---- the login page

// Text for a value between double quotes of an HTML attribute.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (char c : text) {
        // One pass over the input means the & of an inserted entity is not escaped again: a&"b
        // becomes a&amp;&quot;b.
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Text for a script string between double quotes inside a <script> element: quotes,
// backslashes, markup characters (so that "</script>" cannot end the element), control
// characters and the two line separators the script language counts as line ends.
std::string EscapeScript(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and pass the test for
        // control characters below 0x20.
        const auto c = static_cast<unsigned char>(text[i]);
        // The two separators are the UTF-8 sequences E2 80 A8 and E2 80 A9. The length check comes
        // before the reads of the next two bytes, so a sequence cut off at the end is copied as
        // ordinary bytes.
        const bool separator = c == 0xE2 && i + 2 < text.size() &&
                               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                                static_cast<unsigned char>(text[i + 2]) == 0xA9);
        if (separator) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Together with the loop's own step this consumes all three bytes.
            i += 2;
        } else if (c < 0x20 || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' ||
                   c == '&' || c == 0x7F) {
            out += platform::crt::Format("\\u%04x", static_cast<unsigned>(c));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---- the button pictures: 16 x 16, 256 colours, on the button face

std::vector<uint8_t> Bitmap16(bool (*inside)(int x, int y), platform::gdi::COLORREF colour,
                              platform::gdi::COLORREF face) {
    // The picture is built as a complete BMP file in memory: 14 bytes of file header, 40 of info
    // header and 1024 of palette put the pixels at 1078, and 256 pixels make 1334 bytes in all.
    constexpr int n = 16, paletteSize = 256 * 4, offset = 14 + 40 + paletteSize;
    std::vector<uint8_t> b(offset + n * n, 0);
    // BMP fields are little-endian, so the lowest byte goes first whatever the byte order of the
    // machine.
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, offset);
    put32(14, 40);
    put32(18, n);
    // A positive height means the rows are stored bottom-up, which the pixel loop below relies on.
    put32(22, n);
    // One plane and 8 bits per pixel are 16-bit fields; their high bytes are already zero.
    b[26] = 1;
    b[28] = 8;
    put32(34, n * n);
    put32(46, 256);
    // Palette entries are blue, green, red, 0.
    for (auto [index, c] : {std::pair{0, face}, std::pair{1, colour}}) {
        // A COLORREF keeps red in its low byte, so blue comes from bits 16 to 23. Only entries 0
        // (face) and 1 (arrow) are set, because the pixels use no others.
        b[54 + index * 4] = static_cast<uint8_t>((c >> 16) & 0xFF);
        b[54 + index * 4 + 1] = static_cast<uint8_t>((c >> 8) & 0xFF);
        b[54 + index * 4 + 2] = static_cast<uint8_t>(c & 0xFF);
    }
    // The top row, y = 0, goes to 1078 + 15 * 16 = 1318, the last 16 bytes. A row of 16 bytes is
    // already a multiple of four and needs no padding.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            b[offset + static_cast<size_t>((n - 1 - y) * n + x)] =
                inside(x, y) ? 1 : 0; // bottom-up rows
    return b;
}

// An arrow pointing right: a shaft and a head.
bool SendArrow(int x, int y) {
    const int d = std::abs(y - 7);
    if (x >= 2 && x <= 8 && (y == 6 || y == 7 || y == 8))
        return true;
    // The head narrows by one pixel for each row away from y = 7: there it spans x = 8 to 14, at y
    // = 2 and y = 12 only 8 and 9.
    return x >= 8 && d <= 5 && x <= 14 - d;
}

// An arrow that rises from the bottom left and curves to the right, its head at the top.
bool GoArrow(int x, int y) {
    const int d = std::abs(y - 4);
    if (x >= 10 && d <= 3 && x <= 14 - d)
        return true; // the head
    if (y >= 3 && y <= 5 && x >= 7 && x <= 10)
        return true; // the shaft along the top
    if (x >= 2 && x <= 4 && y >= 8 && y <= 14)
        return true; // the shaft rising
    // A quarter ring around (7, 8) joins the shafts: at y = 8 it covers x = 2 to 4, the width of
    // the rising shaft, and at x = 7 it covers y = 3 to 5, the height of the top one.
    const double r = std::hypot(x - 7.0, y - 8.0);
    return x <= 7 && y <= 8 && r >= 2.6 && r <= 5.6; // the bend between them
}

void RegisterButtonBitmaps() {
    const platform::gdi::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
    for (auto [id, inside, colour] :
         {std::tuple{static_cast<ui::UINT>(CCarrowholdDialogBar::IDB_SEND), &SendArrow,
                     static_cast<platform::gdi::COLORREF>(platform::gdi::RGB(0x00, 0x40, 0xD0))},
          std::tuple{static_cast<ui::UINT>(CCarrowholdDialogBar::IDB_GO), &GoArrow,
                     static_cast<platform::gdi::COLORREF>(platform::gdi::RGB(0x00, 0x90, 0x20))}}) {
        // A picture already registered under the number is kept, so a second bar does not replace
        // it, and the face colour stays the one read at the first registration.
        if (ui::HasImageResource(id))
            continue;
        const std::vector<uint8_t> bytes = Bitmap16(inside, colour, face);
        ui::RegisterImageResource(id, bytes.data(), bytes.size());
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length test must come first, since std::equal reads as many characters of the text as
    // the prefix has. tolower needs the unsigned cast because negative values other than EOF are
    // undefined for it.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::function<std::string_view()> CCarrowholdDialogBar::s_LoginPageTemplate = [] {
    return CarrowholdLoginPage();
};

CCarrowholdDialogBar::CCarrowholdDialogBar() {
    MapCommand(IDC_SEND, &CCarrowholdDialogBar::OnSendToCarrowhold);
    MapUpdateUI(IDC_SEND, &CCarrowholdDialogBar::OnUpdateSendToCarrowhold);
    MapCommand(IDC_GO, &CCarrowholdDialogBar::OnNewAddress);
    // Enter in a dialog sends IDOK, so pressing it in the address field works like the Go button.
    MapCommand(ui::IDOK, &CCarrowholdDialogBar::OnNewAddress);
    MapUpdateUI(IDC_GO, &CCarrowholdDialogBar::OnUpdateNewAddress);
}

// The window is destroyed here, while the object is still of this class, so that OnDestroy below
// runs. RemoveLoginPage is called again for a bar that wrote a page without having a window; after
// OnDestroy it finds empty paths and does nothing.
CCarrowholdDialogBar::~CCarrowholdDialogBar() {
    if (m_hWnd)
        DestroyWindow();
    RemoveLoginPage();
}

ui::BOOL CCarrowholdDialogBar::Create(CMainFrame* frame, ui::UINT style) {
    // The frame is stored first because GetDocument and GetHtmlView go through it.
    m_pFrame = frame;
    LoadQuantviewResources();
    // The pictures must be registered before AttachButton refers to their numbers.
    RegisterButtonBitmaps();
    if (!CDialogBar::Create(frame, IDD, style, IDD))
        return ui::FALSE;
    m_btnSend.AttachButton(IDC_SEND, ui::CBitmapButton::AlignRight, IDB_SEND, this);
    m_btnGo.AttachButton(IDC_GO, ui::CBitmapButton::AlignLeft, IDB_GO, this);
    m_btnSend.SetCoolLook(ui::TRUE);
    m_btnGo.SetCoolLook(ui::TRUE);
    // Without an active document there is no HTML view, and the bar is made without showing a
    // page.
    if (CPKHtmlView* html = GetHtmlView())
        ShowLoginPage(*html);
    // The field shows the setting as stored, not the normalised address, so the user edits what
    // was typed.
    SetDlgItemText(IDC_ADDRESS, CRegistryIO::GetCarrowholdURL().c_str());
    UpdateData(ui::FALSE);
    // The controls take their places for the bar's first size.
    CRect r;
    GetClientRect(&r);
    OnSize(0, r.Width(), r.Height());
    return ui::TRUE;
}

int CCarrowholdDialogBar::OnCreate(ui::CREATESTRUCT* cs) {
    if (CDialogBar::OnCreate(cs) == -1)
        return -1;
    EnableToolTips(ui::TRUE);
    return 0;
}

void CCarrowholdDialogBar::DoDataExchange(ui::CDataExchange* pDX) {
    CDialogBar::DoDataExchange(pDX);
    // UpdateData(FALSE) copies these four strings to the controls. The address field is not among
    // them, so showing a reply leaves a half-typed address alone.
    ui::DDX_Text(pDX, IDC_RESPONSE, m_strResponse);
    ui::DDX_Text(pDX, IDC_MSDATA, m_strMSData);
    ui::DDX_Text(pDX, IDC_MALDISPOT, m_strMaldiSpot);
    ui::DDX_Text(pDX, IDC_GELSPOT, m_strGelSpot);
}

// ---------------------------------------------------------------- address and page

std::string CCarrowholdDialogBar::NormaliseCarrowholdURL(const std::string& setting) {
    // A setting that names its scheme is taken as it is; "http" elsewhere in it (a host
    // called "httpd", a path) does not make it one.
    if (StartsWithNoCase(setting, "http://") || StartsWithNoCase(setting, "https://"))
        return setting;
    // The path is added only to a setting without a scheme; one with a scheme has to bring its own
    // path.
    return "http://" + setting + "/carrowhold";
}

std::string CCarrowholdDialogBar::GetCarrowholdURL() const {
    return NormaliseCarrowholdURL(CRegistryIO::GetCarrowholdURL());
}

std::string CCarrowholdDialogBar::FillLoginPage(std::string_view page, const std::string& address,
                                                const std::string& user,
                                                const std::string& password) {
    // The places in the page's order: two script sources (attributes), then the
    // address, the login name and the password as script strings.
    const std::array<std::string, 5> values = {EscapeHtml(address), EscapeHtml(address),
                                               EscapeScript(address), EscapeScript(user),
                                               EscapeScript(password)};
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < page.size(); ++i) {
        // Values go straight to the output and are not scanned again, so a %s inside a login name
        // stays as it is. A sixth place in the page would be dropped, since only five values
        // exist.
        if (page[i] == '%' && i + 1 < page.size() && page[i + 1] == 's') {
            if (next < values.size())
                out += values[next];
            ++next;
            ++i;
        } else if (page[i] == '%' && i + 1 < page.size() && page[i + 1] == '%') {
            // A doubled percent sign stands for one, so width:100%% in the page gives width:100%.
            // A single one before another character, or at the very end, is copied unchanged.
            out += '%';
            ++i;
        } else {
            out += page[i];
        }
    }
    return out;
}

std::string CCarrowholdDialogBar::GetLoginURL() {
    const std::string address = GetCarrowholdURL();
    const std::string_view page = s_LoginPageTemplate ? s_LoginPageTemplate() : std::string_view();
    // Answering the plain address is the signal ShowLoginPage looks for to open the server
    // directly.
    if (page.empty())
        return address;
    const std::string text = FillLoginPage(page, address, CRegistryIO::GetCarrowholdLogin(), "");
    // The page goes into a folder only the user may enter, made once per bar: another
    // account can neither read the page nor put a file of its own in its place.
    if (m_strLoginFolder.empty() || !platform::fs::IsDirectory(m_strLoginFolder)) {
        // Both paths are forgotten before a new folder is tried, so a failure leaves them empty
        // instead of pointing at a folder that is gone.
        m_strLoginFolder.clear();
        m_strLoginPage.clear();
        std::string folder;
        if (!platform::fs::CreatePrivateTempDirectory("pkchlogin-", folder))
            return address;
        m_strLoginFolder = folder;
    }
    // The file name is fixed, so a later address overwrites the same page and the folder never
    // gathers old ones.
    const std::string path = m_strLoginFolder + "/pkchlogin.html";
    if (!platform::fs::ReplaceFile(path, text))
        return address;
    m_strLoginPage = path;
    return path;
}

void CCarrowholdDialogBar::ShowLoginPage(CPKHtmlView& html) {
    // The page loads its scripts from the server and asks it for the login key: shown as
    // a page of the server's address, the browser lets it reach that server (and no
    // other); a local page may not. Without the page the server's address itself.
    const std::string page = GetLoginURL();
    // If the page could not be made, both strings are equal and NavigateAs is skipped. If
    // NavigateAs itself fails, the view is sent to the page's local path instead.
    if (page == GetCarrowholdURL() || !html.NavigateAs(page, GetCarrowholdURL()))
        html.NavigateToURL(page);
}

void CCarrowholdDialogBar::RemoveLoginPage() {
    // The file goes before its folder, because a directory normally has to be empty to be removed.
    // Clearing the paths afterwards makes a second call do nothing.
    if (!m_strLoginPage.empty())
        platform::fs::RemoveFile(m_strLoginPage);
    if (!m_strLoginFolder.empty())
        platform::fs::RemoveDirectory(m_strLoginFolder);
    m_strLoginPage.clear();
    m_strLoginFolder.clear();
}

// ---------------------------------------------------------------- commands

CQuantviewDoc* CCarrowholdDialogBar::GetDocument() const {
    return m_pFrame ? m_pFrame->GetActiveQuantviewDocument() : nullptr;
}

CPKHtmlView* CCarrowholdDialogBar::GetHtmlView() const {
    return m_pFrame && GetDocument() ? m_pFrame->GetHtmlView() : nullptr;
}

// Only the strings change here; the controls keep their old text until the next UpdateData(FALSE).
void CCarrowholdDialogBar::ClearResponse() {
    m_strResponse.clear();
    m_strMSData.clear();
    m_strMaldiSpot.clear();
    m_strGelSpot.clear();
}

void CCarrowholdDialogBar::OnSendToCarrowhold() {
    EXCEPTION::CallGuarded("CCarrowholdDialogBar::OnSendToCarrowhold", [this] {
        // The old answer is wiped from the screen before the upload blocks, so it cannot be
        // mistaken for the new one. The returns below leave only the lambda, with the four lines
        // empty.
        ClearResponse();
        UpdateData(ui::FALSE);
        CQuantviewDoc* doc = GetDocument();
        if (!doc)
            return;
        const CQuantviewDoc::AnalysisPtr analysis = doc->GetSelectedAnalysis();
        if (!analysis)
            return;
        // Unsaved changes are stored before the upload. An analysis that does not offer IModified
        // is sent without this step.
        if (const auto* modified = dynamic_cast<const VEXA::PELT::IModified*>(analysis.Get());
            modified && modified->IsModified())
            doc->SaveAnalysis(analysis);
        CPELTPtr<VEXA::PELT::ISpectrumCollection> results;
        analysis->GetResultSpectra(results);
        if (!results || results->GetSize() == 0)
            return;
        // Only the first result spectrum is sent, however many there are; the check above
        // guarantees that it exists.
        const CQuantviewDoc::SpectrumPtr spectrum = results->GetItem(0);
        auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
        const std::string product = app ? app->GetProductName() : std::string();
        const std::string version = app ? app->GetProgramVersionString() : std::string();
        // A connection is made for each upload from the current setting, so a changed address
        // takes effect with the next one. Product and version are empty when the application
        // object is of another class.
        const CPELTPtr<ICarrowholdConnection> connection =
            CCarrowholdConnection::Create(GetCarrowholdURL(), product, version);
        const CPELTPtr<ICarrowholdResult> reply = connection->SendSpectrum(analysis, spectrum);
        UpdateResponseData(doc->GetSpectrumText(spectrum), reply);
    });
}

void CCarrowholdDialogBar::OnUpdateSendToCarrowhold(ui::CCmdUI* pCmdUI) {
    CQuantviewDoc* doc = GetDocument();
    pCmdUI->Enable(doc && doc->GetSelectedAnalysis() ? ui::TRUE : ui::FALSE);
}

void CCarrowholdDialogBar::OnNewAddress() {
    EXCEPTION::CallGuarded("CCarrowholdDialogBar::OnNewAddress", [this] {
        const std::string address = GetDlgItemText(IDC_ADDRESS);
        // An empty field is ignored and the stored address stays.
        if (address.empty())
            return;
        // The setting is written first because ShowLoginPage takes the address from there, not
        // from the field.
        CRegistryIO::SetCarrowholdURL(address);
        if (CPKHtmlView* html = GetHtmlView()) {
            ShowLoginPage(*html);
            // The frame needs no test here: GetHtmlView gives a view only when the frame is set.
            m_pFrame->ShowProfileTabWnd(false);
        }
    });
}

void CCarrowholdDialogBar::OnUpdateNewAddress(ui::CCmdUI* pCmdUI) {
    pCmdUI->Enable(ui::TRUE);
}

void CCarrowholdDialogBar::UpdateResponseData(const std::string& spectrumText,
                                              const CPELTPtr<ICarrowholdResult>& result) {
    ClearResponse();
    if (!GetDocument())
        return;
    using platform::crt::Format;
    // An error fills only the response line and leaves the three number lines empty. A null reply
    // matches neither branch, so all four stay empty.
    if (result && result->IsError()) {
        std::string message;
        int code = 0;
        result->GetErrorMessage(message);
        result->GetErrorCode(code);
        m_strResponse = Format(LoadQuantviewString(IDS_ERROR), message, code);
    } else if (result) {
        int id = 0;
        // A line is filled only when the reply has that number; otherwise it stays empty as
        // cleared above, so the reused id never shows a value from the line before.
        if (result->GetMSDataID(id))
            m_strMSData = Format(LoadQuantviewString(IDS_MSDATA_ID), id);
        if (result->GetMaldiSpotID(id))
            m_strMaldiSpot = Format(LoadQuantviewString(IDS_MALDISPOT_ID), id);
        if (result->GetGelSpotID(id)) {
            int number = 0;
            std::string gel;
            result->GetGelSpotNumber(number);
            result->GetGelSpotGelName(gel);
            m_strGelSpot = Format(LoadQuantviewString(IDS_GELSPOT_ID), id, number, gel);
        }
        // The start value matters: a reply that sets no action falls through to the text for an
        // unknown action.
        EMSDataActionType action = eMSDataActionUnknown;
        result->GetMSDataAction(action);
        const uint32_t text = action == eMSDataActionInsert   ? IDS_INSERTED
                              : action == eMSDataActionUpdate ? IDS_UPDATED
                                                              : IDS_UNKNOWN_ACTION;
        m_strResponse = Format(LoadQuantviewString(text), spectrumText);
    }
    UpdateData(ui::FALSE);
}

// ---------------------------------------------------------------- window

void CCarrowholdDialogBar::OnSize(ui::UINT nType, int cx, int cy) {
    CDialogBar::OnSize(nType, cx, cy);
    CWnd* line = GetDlgItem(IDC_LINE);
    CWnd* go = GetDlgItem(IDC_GO);
    CWnd* edit = GetDlgItem(IDC_ADDRESS);
    // GetWindowRect answers screen coordinates while MoveWindow expects those of the parent's
    // client area, hence the conversion.
    auto placeOf = [this](CWnd* wnd) {
        CRect r;
        wnd->GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    };
    if (line) {
        const CRect r = placeOf(line);
        line->MoveWindow(0, r.top, cx, r.Height());
    }
    // A size message can arrive before the controls exist, so each is tested before it is moved.
    if (!go || !edit)
        return;
    const CRect g = placeOf(go);
    const CRect e = placeOf(edit);
    // Narrower than the field's left edge and two buttons: both stay where they are.
    if (cx <= e.left + 2 * g.Width())
        return;
    // The button sits at the right edge and the field ends two pixels before it. With cx = 300, a
    // button 30 wide and a field starting at 50, the button goes to 270 and the field is 218 wide,
    // ending at 268.
    go->MoveWindow(cx - g.Width(), g.top, g.Width(), g.Height());
    edit->MoveWindow(e.left, e.top, cx - g.Width() - 2 - e.left, e.Height());
}

void CCarrowholdDialogBar::OnNcPaint() {
    // This device context covers the whole window with its origin at the window's corner, so the
    // rectangle below is moved from screen coordinates to 0, 0.
    ui::CWindowDC dc(this);
    CRect r;
    GetWindowRect(&r);
    r = CRect{0, 0, r.Width(), r.Height()};
    // Three frames in the face colour from the outer edge inwards, then an etched edge.
    ui::CBrush face(ui::GetSysColor(ui::COLOR_BTNFACE));
    for (int i = 0; i < 3; ++i)
        dc.FrameRect(CRect{r.left + i, r.top + i, r.right - i, r.bottom - i}, &face);
    ui::CPen shadow(platform::gdi::PS_SOLID, 1, ui::GetSysColor(ui::COLOR_BTNSHADOW));
    ui::CPen light(platform::gdi::PS_SOLID, 1, ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
    // The previous pen is kept and selected again at the end, because the two local pens are
    // destroyed before the device context and must not be selected in it then.
    auto* old = dc.SelectObject(&shadow);
    // LineTo leaves out its end point, so a line to r.right still ends on the last pixel. Shadow
    // takes row 0 and the left column, highlight row 1 and the right column.
    dc.MoveTo(r.left, r.top);
    dc.LineTo(r.right, r.top);
    dc.MoveTo(r.left, r.top + 2);
    dc.LineTo(r.left, r.bottom);
    dc.SelectObject(&light);
    dc.MoveTo(r.left, r.top + 1);
    dc.LineTo(r.right, r.top + 1);
    dc.MoveTo(r.right - 1, r.top + 2);
    dc.LineTo(r.right - 1, r.bottom);
    dc.SelectObject(old);
}

bool CCarrowholdDialogBar::SwallowsSystemCommand(ui::UINT nID) {
    // The low four bits say where the command came from (a drag on the caption is
    // 0xF012); only moving the bar is refused, closing and the rest go on.
    return (nID & 0xFFF0) == ui::SC_MOVE;
}

// With the drag value 0xF012 the mask gives 0xF010, which is SC_MOVE, and the command ends here;
// closing, 0xF060, goes on to the base class.
void CCarrowholdDialogBar::OnSysCommand(ui::UINT nID, ui::LPARAM lParam) {
    if (!SwallowsSystemCommand(nID))
        CDialogBar::OnSysCommand(nID, lParam);
}

// The base class is not called: closing asks the frame to hide the database view instead of
// destroying the bar here.
void CCarrowholdDialogBar::OnClose() {
    if (m_pFrame)
        m_pFrame->ShowCarrowholdView(false);
}

// The page is removed as soon as the window goes, even if the bar object lives on; GetLoginURL
// makes a new folder when asked again.
void CCarrowholdDialogBar::OnDestroy() {
    RemoveLoginPage();
    CDialogBar::OnDestroy();
}

} // namespace VEXA::PEAKORA
