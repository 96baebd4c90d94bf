#pragma once
// The application framework's exception base and its message box.
//
// Framework exceptions are thrown as pointers to heap objects; the catcher reports them
// and then calls Delete. ReportError shows the exception's text in the framework
// message box. The window layer installs the box that the user sees; a program that has
// none (tests, console runs) gets the text on the standard error stream and the box's
// default button as the answer.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::framework {

// Message-box types (buttons in the low four bits) and the buttons' answers.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_TYPEMASK = 0xF;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The button a box of the type answers when nobody is asked: its default button.
int DefaultButton(uint32_t type);

// Shows the text in the framework's message box and returns the pressed button.
using MessageBoxHandler = std::function<int(const std::string& text, uint32_t type)>;
// Installs the box (an empty handler restores the console box); returns the old one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
int ShowMessageBox(const std::string& text, uint32_t type);

class CException {
public:
    CException() = default;
    CException(const CException&) = default;
    CException& operator=(const CException&) = default;
    virtual ~CException() = default;

    // The name under which the class is declared to the framework.
    virtual const char* GetRuntimeClassName() const { return "CException"; }

    // Copies the exception's text into the buffer, cut to maxChars including the
    // terminating zero, and sets *helpContext to 0 when given. The base knows no text
    // and answers false.
    virtual bool GetErrorMessage(char* buffer, uint32_t maxChars,
                                 uint32_t* helpContext = nullptr) const;

    // Shows the text of GetErrorMessage in the message box; an exception without a
    // text shows the framework's "no error message" text. Returns the pressed button.
    // messageId names a text of the caller's own resources, which this base cannot
    // reach: a derived class that passes one gives that text from GetErrorMessage.
    virtual int ReportError(uint32_t type = MB_OK, uint32_t messageId = 0);

    // Ends a heap-allocated exception after it was handled.
    void Delete() { delete this; }
};

// The text the base shows for an exception that gives none.
inline constexpr const char* kNoErrorMessageAvailable = "No error message is available.";

// Copies text into a caller's buffer of maxChars characters, cut so that the
// terminating zero fits; nothing is written when maxChars is 0.
void CopyToBuffer(const std::string& text, char* buffer, uint32_t maxChars);

} // namespace platform::framework
