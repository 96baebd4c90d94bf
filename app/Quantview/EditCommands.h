#pragma once
// The bodies of the edit and colour commands: show or hide the selected analyses or
// spectra in the spectrum views, give the selected spectra a colour of the colour table
// or a fresh colour of their own. The command objects call them with the document
// (null before there is one); each answers whether it handled the command.

#include "app/Quantview/QuantviewDoc.h"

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
