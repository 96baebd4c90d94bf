#pragma once
// The main program's commands as objects. Every menu, toolbar and accelerator command
// that has an object is a class of its own with one shared instance, made on first use
// and kept for the whole run; the instance decides its item's state at idle
// (UpdateGUI) and does the work (ExecuteCommand). For both, TRUE means "handled": the
// routing of that message stops. The factory maps a command identifier to its object
// with one switch (CommandFactory.cpp) and allocates nothing after first use. The
// command caller stands first in the main frame's routing: it hands each command
// message to its object and turns every exception a command lets escape into one
// error-manager report, after which the message counts as handled. Identifiers without
// an object fall through to the frame, the views and the application, so an item whose
// command does not exist yet is disabled by the framework's automatic disabling.
//
// Main thread only; the instances are neither locked nor atomic.
//
// Refusals: an instance that cannot be made throws CPKException 0xC82000A4 (a
// command), 0xC82000AB (the factory) or 0xC82000AA (the caller), severity 3.

#include "app/support/PKException.h"
#include "platform/ui/Window.h"

#include <boost/shared_ptr.hpp>

#include <new>

namespace VEXA::PEAKORA {

class CQuantviewDoc;
class CBaseView;
class CAnalysisListBar;
class CDataDescriptorArray;

class IPKCommand {
public:
    virtual ~IPKCommand() = default;
    virtual platform::ui::BOOL ExecuteCommand() = 0;
    virtual platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) = 0;
};

using IPKCommandPtr = boost::shared_ptr<IPKCommand>;

namespace COMMAND {
inline constexpr int32_t kCommandCreationFailed = PKMessageCode(0xC82000A4);
inline constexpr int32_t kCallerCreationFailed = PKMessageCode(0xC82000AA);
inline constexpr int32_t kFactoryCreationFailed = PKMessageCode(0xC82000AB);

// The one instance in slot, made by make (which answers a new object or null) when the
// slot is still empty; an empty slot after that throws `code` (with the file and line
// as inserts when a file is given).
template <class Make>
IPKCommandPtr Once(IPKCommandPtr& slot, Make&& make, int32_t code = kCommandCreationFailed) {
    if (!slot)
        slot.reset(make());
    if (!slot)
        throw CPKException(code, 3, "", "", "", "", "");
    return slot;
}
} // namespace COMMAND

// The boilerplate every concrete command carries: a private constructor, the one
// instance in m_p<Short> and GetCommand. The range commands also keep m_nID, the
// identifier of the latest request, which their operations read.
#define PK_COMMAND_CLASS(Class, Short)                                                             \
public:                                                                                            \
    ~Class() override = default;                                                                   \
    static IPKCommandPtr GetCommand() {                                                            \
        return COMMAND::Once(m_p##Short, [] { return new (std::nothrow) Class; });                 \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Class() = default;                                                                             \
    inline static IPKCommandPtr m_p##Short;

#define PK_RANGE_COMMAND_CLASS(Class, Short)                                                       \
public:                                                                                            \
    ~Class() override = default;                                                                   \
    static IPKCommandPtr GetCommand(platform::ui::UINT nID) {                                      \
        IPKCommandPtr command =                                                                    \
            COMMAND::Once(m_p##Short, [] { return new (std::nothrow) Class; });                    \
        m_nID = nID;                                                                               \
        return command;                                                                            \
    }                                                                                              \
                                                                                                   \
private:                                                                                           \
    Class() = default;                                                                             \
    inline static IPKCommandPtr m_p##Short;                                                        \
    inline static unsigned m_nID = 0;

// Base of the document commands: the document is the active document of the main
// window (null without a window or a document). The default state is enabled.
class CDocumentCommand : public IPKCommand {
public:
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

protected:
    CQuantviewDoc* GetDocument() const;
    // The main frame's analysis tree (null without the frame).
    CAnalysisListBar* GetAnalysisListBar() const;
    // The analyses selected in the tree, in tree order: false (nothing for the command to
    // do) without the tree or without a selected analysis.
    bool GetSelectedAnalyses(CDataDescriptorArray& keys) const;
};

// Base of the view commands: the active view of the main window when it is a spectrum
// view. The default does not decide, so the views' own handlers do.
class CBaseViewCommand : public IPKCommand {
public:
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;

protected:
    CBaseView* GetBaseView() const;
};

class CCommandFactory {
public:
    virtual ~CCommandFactory() = default;
    static boost::shared_ptr<CCommandFactory> GetCommandFactory();
    // The command of an identifier; empty for identifiers without a command object.
    IPKCommandPtr GetCommand(platform::ui::UINT nID) const;

private:
    CCommandFactory() = default;
    inline static boost::shared_ptr<CCommandFactory> m_pCommandFactory;
};

class CCommandCaller : public platform::ui::CCmdTarget {
public:
    static boost::shared_ptr<CCommandCaller> GetCommandCaller();
    // 0 for a handler query, an identifier without an object, or a notification code
    // other than CN_COMMAND and CN_UPDATE_COMMAND_UI; else the command's answer, or 1
    // after an exception was reported.
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                                platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    CCommandCaller() = default;
    // The object of an identifier: the factory's (a derived caller may serve others).
    virtual IPKCommandPtr FindCommand(platform::ui::UINT nID) const;

private:
    inline static boost::shared_ptr<CCommandCaller> m_pCommandCaller;
};

} // namespace VEXA::PEAKORA
