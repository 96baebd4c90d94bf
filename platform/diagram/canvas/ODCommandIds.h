/*
 * Supplies the numbers by which user interface and controller name a command; it holds constants
 * and no logic. The controller maps them to handlers and switches on them. It also keeps a tool's
 * number as the current tool and passes a command's number along with the undo step it makes.
 * Commands that share a switch therefore need different values.
 */
#pragma once
// The kit's command identifiers (menus, toolbars and accelerators send them to the
// canvas, which routes them to its controller).

#include <cstdint>

namespace platform::diagram::ODCmd {

inline constexpr uint32_t AlignBottom = 44500, AlignCenter = 44501, AlignLeft = 44502,
                          AlignMiddle = 44503, AlignRight = 44504, AlignTop = 44505;
inline constexpr uint32_t AngleCatch = 44506, Back = 44507, Backward = 44508;
inline constexpr uint32_t ClosedCurve = 44514, Ellipse = 44516, Image = 44517, Line = 44518,
                          Polycurve = 44520, Polygon = 44521, Polyline = 44522, Port = 44523,
                          Rectangle = 44524, Select = 44525, Text = 44526, EditVertices = 44528;
inline constexpr uint32_t Forward = 44531, Front = 44533, Grid = 44534, GridProperties = 44535,
                          Group = 44536;
inline constexpr uint32_t NudgeDown = 44540, NudgeLeft = 44541, NudgeRight = 44542, NudgeUp = 44543;
inline constexpr uint32_t PageBounds = 44544, Pan = 44545, Properties = 44546, GridCatch = 44549,
                          Ungroup = 44550;
// Zoom is a tool that waits for the mouse, while the others the controller maps act at once.
// ZoomNormal and Zoom100 have separate numbers but both set 100.
inline constexpr uint32_t Zoom = 44553, Zoom100 = 44554, Zoom200 = 44555, Zoom50 = 44556,
                          Zoom75 = 44557, ZoomCustom = 44558, ZoomNormal = 44561, ZoomToFit = 44560,
                          ZoomToSelection = 44563;
inline constexpr uint32_t SpaceAcross = 44566, SpaceDown = 44567, SameWidth = 44568,
                          SameHeight = 44569, SameSize = 44570, DesignMode = 44571, RunMode = 44572;
inline constexpr uint32_t TabNext = 44593, TabPrevious = 44594;
// The framework's edit commands.
inline constexpr uint32_t EditClear = 57632, EditCopy = 57634, EditCut = 57635, EditPaste = 57637,
                          EditSelectAll = 57642, EditUndo = 57643, EditRedo = 57644;

} // namespace platform::diagram::ODCmd
