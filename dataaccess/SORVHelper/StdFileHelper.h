#pragma once
// Questions about paths for the data-access layer: does it exist, is it a folder, which
// kind of container lies there; and folder creation. Paths are Windows paths with "\"
// between the parts, as the layer builds them; texts returned keep that form. Every
// access goes through platform/fs, so names match whatever their case on disk.

#include <string>

#include "dataaccess/SORVGeneric/SORVTypes.h"

namespace VEXA::SORV {

class CFileHelper {
public:
    // The answer of Check.
    enum eFILE_DIR_STATUS : int {
        eFDS_DIRECTORY = 1,
        eFDS_FILE = 2,
        eFDS_NOT_EXIST = 3,
        eFDS_ACCESS_DENIED = 4,
    };

    inline static const std::string s_sBackslash = "\\";
    inline static const std::string s_sWildcard = "*.*";
    inline static const std::string s_sDot = ".";
    inline static const std::string s_sDotDot = "..";
    inline static const std::string s_sUp = s_sDotDot + s_sBackslash;
    inline static const std::string s_sBAF = "ANALYSIS.BAF";
    inline static const std::string s_sYEP = "ANALYSIS.YEP";
    inline static const std::string s_sYOMBA = "FID";

    CFileHelper() = delete;

    // Folder, file, missing or access denied; any other outcome (something that is
    // neither a folder nor a file, or another failure) raises CSORVFileException 130.
    static eFILE_DIR_STATUS Check(const std::string& path);

    // Creates the folder and any missing folders above it. False when the path already
    // exists, has no "\", or a folder cannot be created.
    static bool CreateDirectoryA(const std::string& path);

    // Whether a file of that name (any case) lies in the folder or any folder below it,
    // depth first. A match directly in the folder replaces folder by the file's full
    // path; a match further down leaves it as it was. A folder that cannot be listed is
    // logged as fault 97 (thrown in throwing mode) and answers false.
    static bool HasFile(std::string& folder, const std::string& fileName);

    // 3 for "ANALYSIS.BAF" anywhere in the tree, else 4 for "ANALYSIS.YEP", else 1 for
    // "FID", else 0.
    static eCONTAINER_TYPE GetFileType(const std::string& path);
};

} // namespace VEXA::SORV
