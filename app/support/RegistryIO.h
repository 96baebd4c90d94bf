#pragma once
// The main program's machine-wide locations and remembered user choices in the
// registry, below the maker's base key. Key paths carry no root: each accessor says
// whether it works below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER. Locations that are
// not complete paths are taken relative to the application-data folder.
//
// Registry failures (no connection, a key that cannot be created or opened, a value
// that cannot be written) reach the caller as CKivSuppException; a missing value is
// never one: it yields the default.

#include <cstdint>
#include <string>

namespace VEXA::PEAKORA {

extern const std::string SUBKEY_HKLMPEAKORA;
extern const std::string SUBKEY_HKLMSORV;
extern const std::string SUBKEY_HKCUPEAKORA;
extern const std::string SUBKEY_HKLMLOCATIONS;
extern const std::string SUBKEY_HKLMPACKAGES;
extern const std::string SUBKEY_HKLMTOF;
extern const std::string SUBKEY_HKLMWINDOWS_APP_PATHS;
extern const std::string SUBKEY_HKLMTOFLOCATIONSPUBLIC;
extern const std::string SUBKEY_VARTABDEFFILES;
extern const std::string SUBKEY_HKLMPKLOCATIONS;
extern const std::string SUBKEY_HKCULOCATIONS;
extern const std::string SUBKEY_CURRENTSETTINGS;
extern const std::string SUBKEY_PKPACKAGES;
extern const std::string SUBKEY_DISPLAY;

extern const std::string ENTRY_APPDATA_PATH;
extern const std::string ENTRY_YOMBAVARTABDEFFILE;
extern const std::string ENTRY_PKMETHODLOCATION;
extern const std::string ENTRY_PKMETHODDEFAULTLOCATION;
extern const std::string ENTRY_DEFAULTPKMETHOD_MS;
extern const std::string ENTRY_DEFAULTPKMETHOD_ZOLTSEG;
extern const std::string ENTRY_DEFAULTPKMETHOD_ZOLT;
extern const std::string ENTRY_DEFAULTPKMETHOD_VREK;
extern const std::string ENTRY_LASTPKMETHOD;
extern const std::string ENTRY_VERSIONDESCRIPTION;
extern const std::string ENTRY_PKREPORTLAYOUTSLOCATION;
extern const std::string ENTRY_LASTPKREPORTLAYOUT;
extern const std::string ENTRY_PKMACROSLOCATION;
extern const std::string ENTRY_PKMACROMODULESLOCATION;
extern const std::string ENTRY_BATCHRUNSEQUENCE;
extern const std::string ENTRY_MASSCONTROLLISTSLOCATION;
extern const std::string ENTRY_CARROWHOLD_URL;
extern const std::string ENTRY_CARROWHOLD_LOGIN;
extern const std::string ENTRY_CARROWHOLD_TIMEOUT;
extern const std::string ENTRY_CARROWHOLD_REPLYLIMIT;
extern const std::string ENTRY_RECALIBRATIONCOLUMN0;
extern const std::string ENTRY_RECALIBRATIONCOLUMN1;
extern const std::string ENTRY_RECALIBRATIONCOLUMN2;
extern const std::string ENTRY_RECALIBRATIONCOLUMN3;
extern const std::string ENTRY_RECALIBRATIONZOOM;
extern const std::string ENTRY_RECALIBRATIONERRORUNIT;
extern const std::string ENTRY_BOXSELECTION;

class CRegistryIO {
public:
    static std::string GetPKDefaultMethodPath();
    // The default method of a spectrum kind: the per-user name when that file exists,
    // else the per-machine name, in the default-method folder.
    static std::string GetPKDefaultMethodFullName(const std::string& valueName);
    static std::string GetPKDefaultMSMethodFullName();
    static std::string GetPKDefaultZOLTSegMethodFullName();
    static std::string GetPKDefaultZOLTMethodFullName();
    static std::string GetPKDefaultVrekMethodFullName();
    static std::string GetLastOpendPeakoraMethodFullName();
    static std::string GetLastOpendAnalysisDir();
    static std::string GetYombaVarTabDefFile();
    static std::string GetPeakoraReportLayoutsPath();
    static std::string GetLastPeakoraReportLayoutName();
    static std::string GetPeakoraMacrosPath();
    static std::string GetPeakoraMacroModulesPath();
    static std::string GetBatchrunRunLocation();
    static std::string GetMassControlListsLocation();
    static std::string GetCarrowholdURL();
    // The login the database upload sends: the user's value, else the machine's, else
    // "TOFUser".
    static std::string GetCarrowholdLogin();
    // The time limit of one database upload in seconds: the user's value, else the
    // machine's, else 60. A value of 0 counts as not set: an upload always has a limit.
    static int32_t GetCarrowholdTimeout();
    // The largest reply of the proteomics database taken, in bytes: HKCU's value, else
    // HKLM's, else 16 MiB (a reply holds a few rows; this leaves room for thousands).
    static uint32_t GetCarrowholdReplyLimit();
    static int32_t GetReCalibDlgColumnWidth0();
    static int32_t GetReCalibDlgColumnWidth1();
    static int32_t GetReCalibDlgColumnWidth2();
    static int32_t GetReCalibDlgColumnWidth3();
    static std::string GetReCalibDlgLastZoom();
    static bool GetReCalibDlgLastErrorUnit();
    static bool GetDefaultMouseMode();
    // "Pre-Release", "Beta-Release", "Alpha-Release" or the empty text.
    static std::string GetVersionDescription();
    static std::string GetLayoutsmithAppPath();
    static std::string GetMolbenchAppPath();
    static std::string GetChainworksAppPath();

    static void SetLastOpendAnalysisDir(const std::string& folder);
    static void SetLastOpendPeakoraMethodFullName(const std::string& fullPath);
    static void SetLastPeakoraReportLayoutName(const std::string& fullPath);
    static void SetPKDefaultMSMethodFullName(const std::string& fullPath);
    static void SetPKDefaultZOLTSegMethodFullName(const std::string& fullPath);
    static void SetPKDefaultZOLTMethodFullName(const std::string& fullPath);
    static void SetPKDefaultVrekMethodFullName(const std::string& fullPath);
    static void SetCarrowholdURL(const std::string& address);
    static void SetCarrowholdLogin(const std::string& login);
    static void SetCarrowholdTimeout(int32_t seconds);
    static void SetReCalibDlgColumnWidth0(int32_t width);
    static void SetReCalibDlgColumnWidth1(int32_t width);
    static void SetReCalibDlgColumnWidth2(int32_t width);
    static void SetReCalibDlgColumnWidth3(int32_t width);
    static void SetReCalibDlgLastZoom(const std::string& zoom);
    static void SetReCalibDlgLastErrorUnit(bool unit);
    static void SetDefaultMouseMode(bool boxSelection);
};

} // namespace VEXA::PEAKORA

extern const std::string ENTRY_LASTANALYSISDIR;
extern const std::string SUBKEY_LAYOUTSMITH_APPPATH;
extern const std::string SUBKEY_MOLBENCH_APPPATH;
extern const std::string SUBKEY_CHAINWORKS_APPPATH;

namespace VEXA::QVSUPPORT {

extern const std::string SUBKEY_HKLMTOF;
extern const std::string SUBKEY_HKLMLOCATIONS;
extern const std::string SUBKEY_PUBLICTOFLOCATION;
extern const std::string ENTRY_APPDATA_PATH;
extern const std::string ENTRY_REFERENCEMASSLISTLOCATION;

class CQVSupportRegistryIO {
public:
    // The folder against which every relative location is resolved: the registry's
    // "AppData" value, else ${XDG_DATA_HOME:-$HOME/.local/share}/korvane-lumetrik, else
    // "C:\VEXASystemData"; without a trailing separator.
    static std::string GetAppDataPath();
    // A location value resolved against the application-data folder when it is not a
    // complete path.
    static std::string RelativeToAppData(const std::string& location);
    static std::string GetRefMassListPath();
};

} // namespace VEXA::QVSUPPORT
