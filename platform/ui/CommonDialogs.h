#pragma once
// The common dialogs: file open and save (native paths returned, as a person types and
// reads them), colour and font. In the headless mode they take scripted answers
// (MessageBox.h).

#include "platform/ui/Window.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

inline constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4,
                       OFN_NOCHANGEDIR = 0x8, OFN_ALLOWMULTISELECT = 0x200,
                       OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                       OFN_CREATEPROMPT = 0x2000, OFN_EXPLORER = 0x80000, OFN_LONGNAMES = 0x200000,
                       OFN_ENABLESIZING = 0x800000;

struct OPENFILENAME {
    DWORD Flags = 0;
    std::string lpstrInitialDir;
    std::string lpstrTitle;
    int nFilterIndex = 1;
};

class CFileDialog {
public:
    // filter: "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||" as the framework takes it.
    CFileDialog(BOOL bOpenFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;

    // IDOK or IDCANCEL. With OFN_OVERWRITEPROMPT a save over an existing file asks
    // first; with OFN_FILEMUSTEXIST an open of a missing file is refused.
    virtual intptr_t DoModal();
    std::string GetPathName() const;
    std::string GetFileName() const;
    std::string GetFileExt() const;
    std::string GetFileTitle() const;
    std::string GetFolderPath() const;
    // Multiple selection.
    const std::vector<std::string>& GetPathNames() const { return paths_; }

    OPENFILENAME m_ofn;

    // The filter in the toolkit's form ("Text Files (*.txt);;All Files (*)").
    static std::string ToolkitFilter(const std::string& filter);

private:
    bool open_;
    std::string defExt_;
    std::string fileName_;
    std::string filter_;
    CWnd* parent_;
    std::vector<std::string> paths_;
};

class CColorDialog {
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);
    intptr_t DoModal();
    COLORREF GetColor() const { return color_; }
    void SetCurrentColor(COLORREF c) { color_ = c; }

private:
    COLORREF color_;
    CWnd* parent_;
};

class CFontDialog {
public:
    explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = 0, CWnd* parent = nullptr);
    intptr_t DoModal();
    const LOGFONT& GetLogFont() const { return font_; }
    std::string GetFaceName() const { return font_.lfFaceName; }
    // In tenths of a point.
    int GetSize() const { return sizeTenths_; }
    BOOL IsBold() const { return font_.lfWeight >= 700; }
    BOOL IsItalic() const { return font_.lfItalic != 0; }

private:
    LOGFONT font_;
    int sizeTenths_ = 80;
    CWnd* parent_;
};

// The input box of macros and dialogs: a prompt, a one-line text that starts with
// defaultText; the entered text, or nullopt when cancelled. Callable from any thread (it
// runs on the window thread). Headless kind "input": IDOK with the text, or IDCANCEL.
std::optional<std::string> InputBox(CWnd* owner, const std::string& prompt,
                                    const std::string& title, const std::string& defaultText);

} // namespace platform::ui
