// The command table: one line per command object. Identifiers that are not listed have
// no object; their messages go on to the frame, the views and the application.
#include "app/Quantview/commands/CommandFramework.h"

#include "app/Quantview/commands/CalibrationCommands.h"
#include "app/Quantview/commands/EditCommands.h"
#include "app/Quantview/commands/ExportCommand.h"
#include "app/Quantview/commands/FileCommands.h"
#include "app/Quantview/commands/MethodCommands.h"
#include "app/Quantview/commands/ProcessCommands.h"
#include "app/Quantview/commands/SegmentCommands.h"
#include "app/Quantview/commands/ToolsCommands.h"
#include "app/Quantview/commands/ViewCommands.h"

namespace VEXA::PEAKORA {

using namespace CDerivedDocCommands;
using namespace CDerivedBaseViewCommands;

// Maps a command identifier to its command object and keeps no state of its own. Single
// identifiers are matched by the switch, and the two blocks of consecutive identifiers by the
// range tests after it. A new command needs its case here as well as its class; without one
// CCommandCaller::OnCmdMsg gets an empty pointer and answers FALSE. Two cases with the same number
// do not compile, but a case placed inside one of the ranges would silently win over it.
IPKCommandPtr CCommandFactory::GetCommand(platform::ui::UINT nID) const {
    switch (nID) {
    case 1000:
        return CDocCommandFileCloseAll::GetCommand();
    case 1001:
        return CDocCommandFileSaveAll::GetCommand();
    case 1002:
        return CDocCommandFileExportMS::GetCommand();
    case 1003:
        return CBaseViewCommandExportGraphic::GetCommand();
    case 1004:
        return CDocCommandFileProperties::GetCommand();
    case 1022:
        return CDocCommandEditShowAnalysis::GetCommand();
    case 1023:
        return CDocCommandEditEnable::GetCommand();
    case 1025:
        return CDocCommandEditResetColor::GetCommand();
    case 1028:
        return CBaseViewCommandEditBoxSel::GetCommand();
    case 1040:
        return CDocCommandMassListFind::GetCommand();
    case 1041:
        return CBaseViewCommandMassListEdit::GetCommand();
    case 1042:
        return CDocCommandMassListClear::GetCommand();
    case 1060:
        return CDocCommandProcSmoothMS::GetCommand();
    case 1061:
        return CDocCommandProcBaselSubMS::GetCommand();
    case 1062:
        return CDocCommandProcUndoAll::GetCommand();
    case 1080:
        return CBaseViewCommandCalibInternal::GetCommand();
    case 1081:
        // Copy and Replace have neighbouring identifiers, while the third command of
        // CalibrationCommands.h, CDocCommandCalibApplyRaw, is found further down under 1573.
        return CDocCommandCalibCopy::GetCommand();
    case 1082:
        return CDocCommandCalibReplace::GetCommand();
    case 1100:
        return CDocCommandMethodOpen::GetCommand();
    case 1101:
        return CDocCommandMethodSave::GetCommand();
    case 1102:
        return CDocCommandMethodSaveAs::GetCommand();
    case 1103:
        return CDocCommandMethodRun::GetCommand();
    case 1104:
        return CDocCommandMethodParameters::GetCommand();
    case 1105:
        return CDocCommandMethodScript::GetCommand();
    case 1106:
        return CDocCommandMethodDefault::GetCommand();
    case 1125:
        return CBaseViewCommandViewZoomIn::GetCommand();
    case 1126:
        return CBaseViewCommandViewZoomX::GetCommand();
    case 1141:
        return CDocCommandToolsMolbench::GetCommand();
    case 1146:
        return CDocCommandToolsTestAny::GetCommand();
    case 1147:
        return CDocCommandToolsTestMakeSpec::GetCommand();
    case 1148:
        return CDocCommandToolsTestParam::GetCommand();
    case 1507:
        return CDocCommandMethodParamLayout::GetCommand();
    case 1567:
        return CDocCommandZOLTPasteSegments::GetCommand();
    case 1568:
        return CDocCommandZOLTDeleteSegments::GetCommand();
    case 1569:
        return CDocCommandZOLTChangeParameters::GetCommand();
    case 1572:
        return CDocCommandMassListFilterBackgroundPeaks::GetCommand();
    case 1573:
        return CDocCommandCalibApplyRaw::GetCommand();
    case 1574:
        return CDocCommandToolsChainworks::GetCommand();
    case 57601:
        return CDocCommandFileOpen::GetCommand();
    case 57602:
        return CDocCommandFileClose::GetCommand();
    case 57603:
        return CDocCommandFileSave::GetCommand();
    case 57604:
        return CDocCommandFileSaveAs::GetCommand();
    default:
        // Leaves only the switch, not the function: identifiers such as 1530 still have to reach
        // the range tests below.
        break;
    }
    // Both ends belong to the range, which makes 40 identifiers sharing one command class. The
    // identifier is passed along because the class alone does not tell which of the 40 items was
    // chosen. The nearest single cases, 1507 and 1567, lie outside.
    if (nID >= 1522 && nID <= 1561)
        return CDocCommandEditSetColor::GetCommand(nID);
    // Works the same way for 16 identifiers: 57616 is the first entry, 57618 the third and 57631
    // the last. 57632 already falls through to the empty result.
    if (nID >= 57616 && nID <= 57631)
        return CDocCommandFileRecent::GetCommand(nID);
    // An empty pointer is the normal answer for an unlisted identifier, not a failure, so callers
    // must test it before use.
    return {};
}

} // namespace VEXA::PEAKORA
