/*
 * Reads and writes the program's settings through CRegistryHelper, naming root, key and value on
 * each call and keeping no copy of what was read. The constants spell the keys and value names;
 * small helpers fix the root or turn a stored location into a folder, and most getters build on
 * them. Setters write under HKCU, while several getters look there first and fall back to HKLM
 * when the user's value is empty or 0. Relative folders are placed under GetAppDataPath.
 */
#include "app/support/RegistryIO.h"

#include "app/support/AppSupportStrings.h"
#include "app/support/PathHelpers.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"

#include <cstdlib>

using VEXA::KIV::GENERIC::CFileHelper;
using VEXA::KIV::GENERIC::CFileSpec;
using VEXA::KIV::WINGENERIC::CRegistryHelper;

// Built in this order during static initialisation, each after those it is built from.
namespace VEXA::PEAKORA {

// A key text carries no root: SUBKEY_HKLMPEAKORA and SUBKEY_HKCUPEAKORA hold the same string, and
// the argument passed beside it chooses the root. A static initialiser in another source file
// cannot count on these strings being built yet.
const std::string SUBKEY_HKLMPEAKORA = CRegistryHelper::KELMUserKey() + "\\Peakora";
const std::string SUBKEY_HKLMSORV = CRegistryHelper::KELMUserKey() + "\\SORV";
const std::string SUBKEY_HKCUPEAKORA = CRegistryHelper::KELMUserKey() + "\\Peakora";
const std::string SUBKEY_HKLMLOCATIONS = CRegistryHelper::KELMUserKey() + "\\Locations";
const std::string SUBKEY_HKLMPACKAGES = CRegistryHelper::KELMUserKey() + "\\Packages";
const std::string SUBKEY_HKLMTOF = CRegistryHelper::KELMUserKey() + "\\TOF";
const std::string SUBKEY_HKLMWINDOWS_APP_PATHS =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
const std::string SUBKEY_HKLMTOFLOCATIONSPUBLIC = SUBKEY_HKLMTOF + "\\Locations\\Public";
const std::string SUBKEY_VARTABDEFFILES = SUBKEY_HKLMSORV + "\\VarTabDefinitionFiles";
const std::string SUBKEY_HKLMPKLOCATIONS = SUBKEY_HKLMPEAKORA + "\\Locations";
const std::string SUBKEY_HKCULOCATIONS = SUBKEY_HKCUPEAKORA + "\\Locations";
const std::string SUBKEY_CURRENTSETTINGS = SUBKEY_HKLMPEAKORA + "\\Settings";
const std::string SUBKEY_PKPACKAGES = SUBKEY_HKLMPACKAGES + "\\Peakora";
const std::string SUBKEY_DISPLAY = SUBKEY_HKLMPEAKORA + "\\Display";

} // namespace VEXA::PEAKORA

const std::string SUBKEY_LAYOUTSMITH_APPPATH =
    VEXA::PEAKORA::SUBKEY_HKLMWINDOWS_APP_PATHS + "\\Layoutsmith.exe";
const std::string SUBKEY_MOLBENCH_APPPATH =
    VEXA::PEAKORA::SUBKEY_HKLMWINDOWS_APP_PATHS + "\\Molbench";
const std::string SUBKEY_CHAINWORKS_APPPATH =
    VEXA::PEAKORA::SUBKEY_HKLMWINDOWS_APP_PATHS + "\\Chainworks";

namespace VEXA::PEAKORA {

const std::string ENTRY_APPDATA_PATH = "AppData";
const std::string ENTRY_YOMBAVARTABDEFFILE = "TOF";
// The spelling, "Opend" included, is the stored value name: changing it would leave values written
// under the present name unread.
const std::string ENTRY_PKMETHODLOCATION = "PeakoraLastOpendMethod";
const std::string ENTRY_PKMETHODDEFAULTLOCATION = "PeakoraDefaultMethods";
const std::string ENTRY_DEFAULTPKMETHOD_MS = "PeakoraDefaultMethodNameMS";
const std::string ENTRY_DEFAULTPKMETHOD_ZOLTSEG = "PeakoraDefaultMethodNameZOLTSeg";
const std::string ENTRY_DEFAULTPKMETHOD_ZOLT = "PeakoraDefaultMethodNameZOLT";
const std::string ENTRY_DEFAULTPKMETHOD_VREK = "PeakoraDefaultMethodNameVrek";
const std::string ENTRY_LASTPKMETHOD = "PeakoraLastOpendMethodName";

} // namespace VEXA::PEAKORA

const std::string ENTRY_LASTANALYSISDIR = "PeakoraLastOpendAnalysisDir";

namespace VEXA::PEAKORA {

const std::string ENTRY_VERSIONDESCRIPTION = "VersionDescription";
const std::string ENTRY_PKREPORTLAYOUTSLOCATION = "PeakoraReportLayouts";
const std::string ENTRY_LASTPKREPORTLAYOUT = "PeakoraLastReportLayout";
const std::string ENTRY_PKMACROSLOCATION = "PeakoraMacros";
const std::string ENTRY_PKMACROMODULESLOCATION = "PeakoraMacroModules";
const std::string ENTRY_BATCHRUNSEQUENCE = "BatchrunSequences";
const std::string ENTRY_MASSCONTROLLISTSLOCATION = "MassControlLists";
const std::string ENTRY_CARROWHOLD_URL = "CarrowholdURL";
const std::string ENTRY_CARROWHOLD_LOGIN = "CarrowholdLogin";
const std::string ENTRY_CARROWHOLD_TIMEOUT = "CarrowholdTimeout";
const std::string ENTRY_CARROWHOLD_REPLYLIMIT = "CarrowholdReplyLimit";
const std::string ENTRY_RECALIBRATIONCOLUMN0 = "RecalibrationColumn0";
const std::string ENTRY_RECALIBRATIONCOLUMN1 = "RecalibrationColumn1";
const std::string ENTRY_RECALIBRATIONCOLUMN2 = "RecalibrationColumn2";
const std::string ENTRY_RECALIBRATIONCOLUMN3 = "RecalibrationColumn3";
const std::string ENTRY_RECALIBRATIONZOOM = "RecalibrationZoom";
const std::string ENTRY_RECALIBRATIONERRORUNIT = "RecalibrationErrorUnit";
const std::string ENTRY_BOXSELECTION = "Box Selection";

} // namespace VEXA::PEAKORA

namespace VEXA::QVSUPPORT {

const std::string SUBKEY_HKLMTOF = CRegistryHelper::KELMUserKey() + "\\TOF";
const std::string SUBKEY_HKLMLOCATIONS = CRegistryHelper::KELMUserKey() + "\\Locations";
const std::string SUBKEY_PUBLICTOFLOCATION = SUBKEY_HKLMTOF + "\\Locations\\Public";
const std::string ENTRY_APPDATA_PATH = "AppData";
const std::string ENTRY_REFERENCEMASSLISTLOCATION = "ReferenceMassLists";

namespace {

// The per-user data folder of the desktop, which takes the place of the shared
// program-files folder of the original platform.
std::string DesktopDataFolder() {
    // An empty variable counts as an unset one. With XDG_DATA_HOME unset and HOME "/home/u" the
    // folder lies under "/home/u/.local/share"; with both missing, the empty result sends
    // GetAppDataPath on to its fixed folder.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/korvane-lumetrik";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/korvane-lumetrik";
    return {};
}

} // namespace

// Takes the first non-empty answer of three: the machine-wide registry value, the desktop's data
// folder, the fixed folder. The fallback is not written back, so a value entered later takes
// effect on the next call.
std::string CQVSupportRegistryIO::GetAppDataPath() {
    std::string folder = CRegistryHelper::GetStringValue(
        CRegistryHelper::eLocalMachine, SUBKEY_HKLMLOCATIONS, ENTRY_APPDATA_PATH, "", false);
    if (folder.empty())
        folder = DesktopDataFolder();
    if (folder.empty())
        folder = "C:\\VEXASystemData";
    // Callers append "\" and a name themselves, so a separator left at the end would be doubled.
    return CFileHelper::RemoveTrailingDirSeparator(folder);
}

// With the application-data folder "C:\Data", the location "Methods" becomes "C:\Data\Methods" and
// "D:\Methods" is returned unchanged. An empty location counts as relative too and gives
// "C:\Data\", the folder itself with a separator at its end.
std::string CQVSupportRegistryIO::RelativeToAppData(const std::string& location) {
    return IsSubPathName(location) ? GetAppDataPath() + "\\" + location : location;
}

std::string CQVSupportRegistryIO::GetRefMassListPath() {
    return RelativeToAppData(
        CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, SUBKEY_PUBLICTOFLOCATION,
                                        ENTRY_REFERENCEMASSLISTLOCATION, "", true));
}

} // namespace VEXA::QVSUPPORT

namespace VEXA::PEAKORA {

namespace {

using QVSUPPORT::CQVSupportRegistryIO;
constexpr auto HKLM = CRegistryHelper::eLocalMachine;
constexpr auto HKCU = CRegistryHelper::eCurrentUser;

// A getter that has a second root to try passes writeDefault as false for the first, so that
// looking for a user's value asks for none to be created.
std::string Text(CRegistryHelper::regtype root, const std::string& key, const std::string& value,
                 const std::string& defaultValue, bool writeDefault) {
    return CRegistryHelper::GetStringValue(root, key, value, defaultValue, writeDefault);
}

// Reads machine-wide locations only. An empty one comes back as the application-data folder, so a
// caller that must tell "not set" apart has to test the text first, as GetBatchrunRunLocation
// does.
std::string Location(const std::string& key, const std::string& value) {
    return CQVSupportRegistryIO::RelativeToAppData(Text(HKLM, key, value, "", true));
}

// Reads the user's root only. The cast undoes the one in the width setters, so a width of -1,
// handed on as 4294967295, comes back as -1.
int32_t Number(const std::string& key, const std::string& value, uint32_t defaultValue) {
    return static_cast<int32_t>(CRegistryHelper::GetNumValue(HKCU, key, value, defaultValue, true));
}

std::string FileNameOf(const std::string& fullPath) {
    return CFileSpec(fullPath).GetFilenameExtension();
}

} // namespace

std::string CRegistryIO::GetPKDefaultMethodPath() {
    return Location(SUBKEY_HKLMPKLOCATIONS, ENTRY_PKMETHODDEFAULTLOCATION);
}

// Joins the default-method folder with the user's file name or, failing that, the machine's. The
// machine's name is not tested for an existing file. With neither name set the result is the
// folder and a separator, so a non-empty result does not prove that a method is configured.
std::string CRegistryIO::GetPKDefaultMethodFullName(const std::string& valueName) {
    const std::string folder = GetPKDefaultMethodPath();
    std::string name = Text(HKCU, SUBKEY_CURRENTSETTINGS, valueName, "", false);
    // The setters keep the file name alone. A method chosen as "D:\mine\x.m" is thus looked for as
    // "x.m" in the default folder, and the machine's choice steps in when it is not there.
    if (name.empty() || !platform::fs::IsFile(folder + "\\" + name))
        name = Text(HKLM, SUBKEY_CURRENTSETTINGS, valueName, "", false);
    return folder + "\\" + name;
}

std::string CRegistryIO::GetPKDefaultMSMethodFullName() {
    return GetPKDefaultMethodFullName(ENTRY_DEFAULTPKMETHOD_MS);
}
std::string CRegistryIO::GetPKDefaultZOLTSegMethodFullName() {
    return GetPKDefaultMethodFullName(ENTRY_DEFAULTPKMETHOD_ZOLTSEG);
}
std::string CRegistryIO::GetPKDefaultZOLTMethodFullName() {
    return GetPKDefaultMethodFullName(ENTRY_DEFAULTPKMETHOD_ZOLT);
}
std::string CRegistryIO::GetPKDefaultVrekMethodFullName() {
    return GetPKDefaultMethodFullName(ENTRY_DEFAULTPKMETHOD_VREK);
}

// Joins the two values that SetLastOpendPeakoraMethodFullName writes, using the folder as stored,
// without the application-data folder in front. Only a missing folder gives an empty result; a
// missing name leaves a separator at the end.
std::string CRegistryIO::GetLastOpendPeakoraMethodFullName() {
    const std::string folder = Text(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_PKMETHODLOCATION, "", false);
    if (folder.empty())
        return {};
    return folder + "\\" + Text(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_LASTPKMETHOD, "", false);
}

std::string CRegistryIO::GetLastOpendAnalysisDir() {
    return Text(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_LASTANALYSISDIR, "", true);
}

std::string CRegistryIO::GetYombaVarTabDefFile() {
    return Text(HKLM, SUBKEY_VARTABDEFFILES, ENTRY_YOMBAVARTABDEFFILE, "", true);
}

std::string CRegistryIO::GetPeakoraReportLayoutsPath() {
    return Location(SUBKEY_HKLMPKLOCATIONS, ENTRY_PKREPORTLAYOUTSLOCATION);
}

std::string CRegistryIO::GetLastPeakoraReportLayoutName() {
    return Text(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_LASTPKREPORTLAYOUT, "", true);
}

std::string CRegistryIO::GetPeakoraMacrosPath() {
    return Location(SUBKEY_HKLMPKLOCATIONS, ENTRY_PKMACROSLOCATION);
}

std::string CRegistryIO::GetPeakoraMacroModulesPath() {
    return Location(SUBKEY_HKLMPKLOCATIONS, ENTRY_PKMACROMODULESLOCATION);
}

std::string CRegistryIO::GetBatchrunRunLocation() {
    // Not set means no folder: the result files of the interpretation program are then
    // named without one, not put into the application-data folder.
    if (Text(HKLM, SUBKEY_HKLMTOFLOCATIONSPUBLIC, ENTRY_BATCHRUNSEQUENCE, "", true).empty())
        return {};
    return Location(SUBKEY_HKLMTOFLOCATIONSPUBLIC, ENTRY_BATCHRUNSEQUENCE);
}

std::string CRegistryIO::GetMassControlListsLocation() {
    return Location(SUBKEY_HKLMTOFLOCATIONSPUBLIC, ENTRY_MASSCONTROLLISTSLOCATION);
}

// The user's address wins over the machine's. Storing an empty address through SetCarrowholdURL
// therefore brings the machine's back.
std::string CRegistryIO::GetCarrowholdURL() {
    std::string address = Text(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_CARROWHOLD_URL, "", false);
    if (address.empty())
        address = Text(HKLM, SUBKEY_HKLMTOFLOCATIONSPUBLIC, ENTRY_CARROWHOLD_URL, "", true);
    return address;
}

// Goes through the user's value, the machine's and a fixed name, so the result is never empty.
std::string CRegistryIO::GetCarrowholdLogin() {
    std::string login = Text(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_CARROWHOLD_LOGIN, "", false);
    if (login.empty())
        login = Text(HKLM, SUBKEY_HKLMTOFLOCATIONSPUBLIC, ENTRY_CARROWHOLD_LOGIN, "", false);
    return login.empty() ? "TOFUser" : login;
}

// 0 means not set under both roots, so it cannot ask for "no limit". A user's 30 wins whatever the
// machine holds; a user's 0 with a machine's 100000 gives 86400; 0 in both gives 60.
int32_t CRegistryIO::GetCarrowholdTimeout() {
    uint32_t seconds = CRegistryHelper::GetNumValue(HKCU, SUBKEY_HKCULOCATIONS,
                                                    ENTRY_CARROWHOLD_TIMEOUT, 0, false);
    if (seconds == 0)
        seconds = CRegistryHelper::GetNumValue(HKLM, SUBKEY_HKLMTOFLOCATIONSPUBLIC,
                                               ENTRY_CARROWHOLD_TIMEOUT, 0, false);
    // A limit beyond a day is taken as a day; the request layer counts milliseconds.
    constexpr uint32_t kDay = 24 * 60 * 60;
    // The cut comes before the cast, which keeps the result positive, and 86400 seconds make
    // 86400000 milliseconds, which still fits a signed 32-bit number.
    return seconds == 0 ? 60 : static_cast<int32_t>(seconds > kDay ? kDay : seconds);
}

// As with the timeout, 0 means not set, but a stored number of bytes is returned without an upper
// cut. With neither value set the limit is 16777216 bytes.
uint32_t CRegistryIO::GetCarrowholdReplyLimit() {
    uint32_t bytes = CRegistryHelper::GetNumValue(HKCU, SUBKEY_HKCULOCATIONS,
                                                  ENTRY_CARROWHOLD_REPLYLIMIT, 0, false);
    if (bytes == 0)
        bytes = CRegistryHelper::GetNumValue(HKLM, SUBKEY_HKLMTOFLOCATIONSPUBLIC,
                                             ENTRY_CARROWHOLD_REPLYLIMIT, 0, false);
    return bytes == 0 ? 16u << 20 : bytes;
}

int32_t CRegistryIO::GetReCalibDlgColumnWidth0() {
    return Number(SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN0, 190);
}
int32_t CRegistryIO::GetReCalibDlgColumnWidth1() {
    return Number(SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN1, 90);
}
int32_t CRegistryIO::GetReCalibDlgColumnWidth2() {
    return Number(SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN2, 90);
}
int32_t CRegistryIO::GetReCalibDlgColumnWidth3() {
    return Number(SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN3, 80);
}

std::string CRegistryIO::GetReCalibDlgLastZoom() {
    return Text(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONZOOM, "1 %", true);
}

// Only a stored 1 is true; 0 and a number such as 2 are both false. The default of 1 makes true
// the answer for a user without a value.
bool CRegistryIO::GetReCalibDlgLastErrorUnit() {
    return Number(SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONERRORUNIT, 1) == 1;
}

bool CRegistryIO::GetDefaultMouseMode() {
    return Number(SUBKEY_DISPLAY, ENTRY_BOXSELECTION, 1) == 1;
}

// The machine-wide number selects the text: 1, 2 and 3 load strings 20152, 20153 and 20154.
// Callers must expect an empty text for 0, the default, and for numbers above 3.
std::string CRegistryIO::GetVersionDescription() {
    const uint32_t kind = CRegistryHelper::GetNumValue(HKLM, SUBKEY_CURRENTSETTINGS,
                                                       ENTRY_VERSIONDESCRIPTION, 0, true);
    switch (kind) {
    case 1:
        return QVSUPPORT::LoadAppSupportString(20152);
    case 2:
        return QVSUPPORT::LoadAppSupportString(20153);
    case 3:
        return QVSUPPORT::LoadAppSupportString(20154);
    default:
        return {};
    }
}

// Asks for no default to be written, here and in the next two getters, so looking for a program
// that is not installed adds nothing to the App Paths key.
std::string CRegistryIO::GetLayoutsmithAppPath() {
    return Text(HKLM, SUBKEY_LAYOUTSMITH_APPPATH, "", "", false);
}
std::string CRegistryIO::GetMolbenchAppPath() {
    return Text(HKLM, SUBKEY_MOLBENCH_APPPATH, "", "", false);
}
std::string CRegistryIO::GetChainworksAppPath() {
    return Text(HKLM, SUBKEY_CHAINWORKS_APPPATH, "", "", false);
}

void CRegistryIO::SetLastOpendAnalysisDir(const std::string& folder) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_LASTANALYSISDIR,
                                    CFileHelper::RemoveTrailingDirSeparator(folder));
}

// Splits the path over two keys: "C:\Methods\a.m" stores "C:\Methods" with the locations and "a.m"
// with the settings. The getter puts the separator back, so it is taken off here.
void CRegistryIO::SetLastOpendPeakoraMethodFullName(const std::string& fullPath) {
    const CFileSpec spec(fullPath);
    const std::string folder = spec.GetFullSpecNoFilename();
    // A bare file name has no folder part; the folder stored before then stays and is joined with
    // the new name.
    if (!folder.empty())
        CRegistryHelper::SetStringValue(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_PKMETHODLOCATION,
                                        CFileHelper::RemoveTrailingDirSeparator(folder));
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_LASTPKMETHOD,
                                    spec.GetFilenameExtension());
}

void CRegistryIO::SetLastPeakoraReportLayoutName(const std::string& fullPath) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_LASTPKREPORTLAYOUT,
                                    FileNameOf(fullPath));
}

// This and the next three setters change the user's choice only. The machine's name under HKLM
// stays as the fallback of GetPKDefaultMethodFullName.
void CRegistryIO::SetPKDefaultMSMethodFullName(const std::string& fullPath) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_DEFAULTPKMETHOD_MS,
                                    FileNameOf(fullPath));
}
void CRegistryIO::SetPKDefaultZOLTSegMethodFullName(const std::string& fullPath) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_DEFAULTPKMETHOD_ZOLTSEG,
                                    FileNameOf(fullPath));
}
void CRegistryIO::SetPKDefaultZOLTMethodFullName(const std::string& fullPath) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_DEFAULTPKMETHOD_ZOLT,
                                    FileNameOf(fullPath));
}
void CRegistryIO::SetPKDefaultVrekMethodFullName(const std::string& fullPath) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_DEFAULTPKMETHOD_VREK,
                                    FileNameOf(fullPath));
}

void CRegistryIO::SetCarrowholdURL(const std::string& address) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_CARROWHOLD_URL, address);
}

void CRegistryIO::SetCarrowholdLogin(const std::string& login) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_CARROWHOLD_LOGIN, login);
}

// A negative number is stored as 0 and so reads as not set. A number beyond a day, such as 100000,
// is stored uncut and cut to 86400 by the getter.
void CRegistryIO::SetCarrowholdTimeout(int32_t seconds) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_HKCULOCATIONS, ENTRY_CARROWHOLD_TIMEOUT,
                                 static_cast<uint32_t>(seconds < 0 ? 0 : seconds));
}

void CRegistryIO::SetReCalibDlgColumnWidth0(int32_t width) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN0,
                                 static_cast<uint32_t>(width));
}
void CRegistryIO::SetReCalibDlgColumnWidth1(int32_t width) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN1,
                                 static_cast<uint32_t>(width));
}
void CRegistryIO::SetReCalibDlgColumnWidth2(int32_t width) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN2,
                                 static_cast<uint32_t>(width));
}
void CRegistryIO::SetReCalibDlgColumnWidth3(int32_t width) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONCOLUMN3,
                                 static_cast<uint32_t>(width));
}

void CRegistryIO::SetReCalibDlgLastZoom(const std::string& zoom) {
    CRegistryHelper::SetStringValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONZOOM, zoom);
}

// Writes exactly the 1 that the getter compares with; another number for true would read back as
// false.
void CRegistryIO::SetReCalibDlgLastErrorUnit(bool unit) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_CURRENTSETTINGS, ENTRY_RECALIBRATIONERRORUNIT,
                                 unit ? 1 : 0);
}

void CRegistryIO::SetDefaultMouseMode(bool boxSelection) {
    CRegistryHelper::SetNumValue(HKCU, SUBKEY_DISPLAY, ENTRY_BOXSELECTION, boxSelection ? 1 : 0);
}

} // namespace VEXA::PEAKORA
