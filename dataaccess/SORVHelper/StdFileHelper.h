#pragma once
// Questions about paths for the data-access layer: does it exist, is it a folder, which
// kind of container lies there; and folder creation. Paths are Windows paths with "\"
// between the parts, as the layer builds them; texts returned keep that form. Every
// access goes through platform/fs, so names match whatever their case on disk.

#include <cstdlib>
#include <set>
#include <string>

#include "dataaccess/SORVGeneric/SORVTypes.h"

namespace VEXA::SORV {

// Orders folder paths so that numbered folders come in numeric order: by the integer
// value of the last component (the text after the last "\", read as atoi reads: 0 when
// it starts with no digits), then, for equal values, by the plain bytes of the paths.
// So "2" comes before "10", and "0_A1" before "1".
struct numeric_string_less {
    static int LastComponentValue(const std::string& path) {
        const std::string::size_type slash = path.rfind('\\');
        const char* last = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        return std::atoi(last);
    }
    bool operator()(const std::string& left, const std::string& right) const {
        const int a = LastComponentValue(left);
        const int b = LastComponentValue(right);
        if (a != b)
            return a < b;
        return left < right;
    }
};

using NumericPathSet = std::set<std::string, numeric_string_less>;
using PlainPathSet = std::set<std::string>;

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

    // Adds every folder at any depth below folder, folder itself included, that directly
    // holds a file of that name (any case). One trailing "\" of folder is dropped; an
    // empty folder adds nothing. Linked folders are not walked, so link loops end. A
    // folder that cannot be listed ends its part of the search and is logged as fault
    // 97; the folders found so far stay.
    static void GetPathOf(NumericPathSet& paths, const std::string& folder,
                          const std::string& fileName);
    static void GetPathOf(PlainPathSet& paths, const std::string& folder,
                          const std::string& fileName);

    // 3 for "ANALYSIS.BAF" anywhere in the tree, else 4 for "ANALYSIS.YEP", else 1 for
    // "FID", else 0.
    static eCONTAINER_TYPE GetFileType(const std::string& path);

    // The path without one trailing "\".
    static std::string MakeStandardPath(const std::string& path);

    // The number of files of that name (any case) in the folder and every folder below
    // it; folders are never counted. Linked folders are not walked, so link loops end.
    // A folder that cannot be listed is logged as fault 97 (thrown in throwing mode) and
    // adds nothing.
    static int GetNumberOfFiles(const std::string& folder, const std::string& fileName);

    // The path with each component that exists spelt as it stands on disk ("pdata\1\1r"
    // where the layer asked for "PDATA\1\1R"), so that a message names what the user finds.
    // The prefix that does not exist, the drive and the separators stay as given.
    static std::string AsOnDisk(const std::string& path);

private:
    template <class TSet>
    static void CollectPathOf(TSet& paths, const std::string& folder, const std::string& wanted);
};

} // namespace VEXA::SORV
