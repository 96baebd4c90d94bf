#pragma once
// The bodies of the edit and colour commands: show or hide the selected analyses or
// spectra in the spectrum views, give the selected spectra a colour of the colour table
// or a fresh colour of their own. The command objects call them with the document
// (null before there is one); each answers whether it handled the command.

#include "app/Quantview/commands/CommandFramework.h"
#include "app/Quantview/document/QuantviewDoc.h"

#include "platform/ui/Window.h"

namespace VEXA::PEAKORA::EditCommands {

// The first colour command; the forty of the colour menu follow it.
inline constexpr unsigned kFirstColorCommand = 1522;
inline constexpr unsigned kColorCommands = 40;

bool UpdateShowAnalysis(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI);
bool ShowAnalysis(CQuantviewDoc* doc);
bool UpdateEnable(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI);
bool Enable(CQuantviewDoc* doc);
// index: the colour table's index (the command minus kFirstColorCommand).
bool UpdateSetColor(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI, unsigned index);
bool SetColor(CQuantviewDoc* doc, unsigned index);
bool UpdateResetColor(CQuantviewDoc* doc, platform::ui::CCmdUI* cmdUI);
bool ResetColor(CQuantviewDoc* doc);

} // namespace VEXA::PEAKORA::EditCommands

namespace VEXA::PEAKORA::CDerivedDocCommands {

class CDocCommandEditShowAnalysis : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandEditShowAnalysis, EditShowAnalysis)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandEditEnable : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandEditEnable, EditEnable)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

// The forty colours of the colour menu; m_nID is the item it serves.
class CDocCommandEditSetColor : public CDocumentCommand {
    PK_RANGE_COMMAND_CLASS(CDocCommandEditSetColor, EditSetColor)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

class CDocCommandEditResetColor : public CDocumentCommand {
    PK_COMMAND_CLASS(CDocCommandEditResetColor, EditResetColor)
public:
    platform::ui::BOOL ExecuteCommand() override;
    platform::ui::BOOL UpdateGUI(platform::ui::CCmdUI* pCmdUI) override;
};

} // namespace VEXA::PEAKORA::CDerivedDocCommands
