/*
 * Breaks a path into drive, folder, file name and extension, each kept in a normal form, and
 * supplies the path, string and wildcard helpers used for this. A full path is split, its pieces
 * go through the setters, and last of all a network host moves from the folder into the drive.
 * Built-in locations are first turned into text and then take the same route. Comparisons that
 * ignore case rest on ToLower. Wildcard matching recurses at a "*", with its helpers moving the
 * caller's pattern and text positions by reference.
 */
#include "foundation/KivGeneric/FileSpec.h"

#include "foundation/KivGeneric/Fingerprint.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace VEXA::KIV::GENERIC {

namespace {

// The search goes on behind the inserted text, so a replacement is not examined again: "//" to "/"
// turns "///" into "//". The search text must not be empty, or a nonempty replacement would be
// inserted without end.
std::string ReplaceAll(std::string text, const std::string& find, const std::string& with) {
    size_t pos = 0;
    while ((pos = text.find(find, pos)) != std::string::npos) {
        text.replace(pos, find.size(), with);
        pos += with.size();
    }
    return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Moves the host of a network directory ("\\server\share\dir\") into the drive.
void MoveHostToDrive(std::string& drive, std::string& path) {
    if (!StartsWith(path, "\\\\"))
        return;
    std::string rest = path.substr(2);
    // For "\\server\share\dir\" the separator is at 6 in rest, which makes the drive "\\server"
    // and leaves "\share\dir\" as the path. A drive held before is overwritten.
    size_t i = rest.find('\\');
    if (i == std::string::npos)
        return;
    drive = path.substr(0, i + 2);
    path = rest.substr(i);
}

std::string ExecutablePath() {
    char buffer[4096];
    // readlink adds no terminating zero, so the text is built from the returned length. On failure
    // the empty result makes SetFullSpec leave the object as it was.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

// A value of the user's shell folders ("Desktop", "Favorites"), at most 260 bytes.
bool ShellFolderValue(const char* name, std::string& value) {
    namespace reg = platform::registry;
    reg::HKEY key = nullptr;
    // Reading needs no more than query access; a read-only user hive still answers.
    if (reg::OpenKey(reg::HKEY_CURRENT_USER,
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     reg::KEY_QUERY_VALUE, &key) != reg::kErrorSuccess)
        return false;
    uint8_t data[260];
    uint32_t size = sizeof data;
    uint32_t type = 0;
    const int32_t rc = reg::QueryValue(key, name, &type, data, &size);
    reg::CloseKey(key);
    if (rc != reg::kErrorSuccess || (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ))
        return false;
    // The size may count a terminating zero, or the data may have none. Copying first and then
    // cutting at the first zero handles both, since c_str() always ends in one.
    value.assign(reinterpret_cast<const char*>(data), size);
    value.resize(std::strlen(value.c_str()));
    return !value.empty();
}

// The XDG desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop.
std::string XdgDesktop() {
    return platform::fs::XdgUserDirectory("DESKTOP", "Desktop");
}

} // namespace

// A location that cannot be determined raises nothing here; the parts simply stay empty. UnLock
// gives back the memory reserved by Initialise and does not change the contents.
CFileSpec::CFileSpec(FS_BUILTINS builtin) {
    Initialise();
    SetFullSpec(builtin);
    UnLock();
}

CFileSpec::CFileSpec(const std::string& path) {
    Initialise();
    SetFullSpec(path);
}

void CFileSpec::Initialise() {
    m_Drive.reserve(3);
    m_Path.reserve(260);
    m_Filename.reserve(256);
    m_Extension.reserve(256);
}

void CFileSpec::UnLock() {
    m_Drive.shrink_to_fit();
    m_Path.shrink_to_fit();
    m_Filename.shrink_to_fit();
    m_Extension.shrink_to_fit();
}

// Returns without touching the parts when the location is unknown, so an object used before keeps
// its old path.
void CFileSpec::SetFullSpec(FS_BUILTINS builtin) {
    std::string text;
    switch (builtin) {
    case FS_EXECUTABLE:
    case FS_EXECUTABLE_DIR:
        text = ExecutablePath();
        if (text.empty())
            return;
        SetFullSpec(text);
        if (builtin == FS_EXECUTABLE_DIR) {
            SetFilename("");
            SetExtension("");
        }
        return;
    case FS_TEMP_DIR:
        SetFullSpec(platform::fs::TempDirectory());
        return;
    case FS_DESKTOP:
    case FS_FAVORITES:
        if (!ShellFolderValue(builtin == FS_DESKTOP ? "Desktop" : "Favorites", text)) {
            // Favourites have no counterpart among the XDG folders.
            if (builtin == FS_FAVORITES)
                return;
            text = XdgDesktop();
            if (text.empty())
                return;
        }
        // The separator at the end makes the split take the last name as a folder and not as a
        // file name.
        if (text.back() != '\\' && text.back() != '/')
            text += '\\';
        SetFullSpec(text);
        return;
    case FS_TEMP_FILE:
        // This creates a real file on disk, and nothing here removes it again.
        if (platform::fs::CreateTempFile(platform::fs::TempDirectory(), "~", text))
            SetFullSpec(text);
        return;
    default:
        return;
    }
}

void CFileSpec::SetFullSpec(const std::string& path) {
    std::string drive, dir, name, ext;
    platform::crt::SplitPath(path, &drive, &dir, &name, &ext);
    SetDrive(drive);
    SetPath(dir);
    SetFilename(name);
    SetExtension(ext);
    // Must come after SetPath, which turns mixed separators into "\": a folder "\\server/share/"
    // is first stored as "\\server\share\" and only then can the host be cut off. SetPath called
    // alone leaves the host in the folder.
    MoveHostToDrive(m_Drive, m_Path);
}

void CFileSpec::SetFilenameExtension(const std::string& text) {
    std::string name, ext;
    platform::crt::SplitPath(text, nullptr, nullptr, &name, &ext);
    SetFilename(name);
    SetExtension(ext);
}

void CFileSpec::AddPath(const std::string& path) {
    // The stored folder ends in "\" and the addition may begin with one; SetPath folds the pair,
    // so "\a\" and "\b" give "\a\b\".
    SetPath(m_Path + path);
}

void CFileSpec::SetFilename(const std::string& filename) {
    m_Filename = filename;
    m_Filename.shrink_to_fit();
}

void CFileSpec::SetDrive(const std::string& drive) {
    struct Rule {
        const char* pattern;
        size_t cut;
        bool addColon;
    };
    static const Rule rules[] = {
        {"*:", 0, false}, {"*: ", 1, false}, {"*://", 2, false}, {"*:// ", 3, false},
        {"*//", 2, true}, {"*// ", 3, true}, {"*:/", 1, false},  {"*:/ ", 2, false},
        {"*/", 1, true},  {"*/ ", 2, true},  {"*:\\", 1, false}, {"*:\\ ", 2, false},
    };
    for (const Rule& r : rules) {
        if (CWildcard::wildcardfit(r.pattern, drive.c_str())) {
            std::string stored = drive.substr(0, drive.size() - r.cut);
            if (r.addColon)
                stored += ':';
            m_Drive = stored;
            m_Drive.shrink_to_fit();
            return;
        }
    }
    // A bare letter gets its colon and a network host loses one trailing "\". Any other text
    // raises, and the old drive is then still in place.
    if (drive.size() == 1) {
        m_Drive = drive + ":";
    } else if (drive.empty()) {
        m_Drive.clear();
    } else if (StartsWith(drive, "\\\\")) {
        m_Drive = CStringHelper::RemoveTrailing(drive, "\\");
    } else {
        KIV_THROW(eInvalidDriveName, drive);
    }
    m_Drive.shrink_to_fit();
}

void CFileSpec::SetPath(const std::string& path) {
    std::string p = CFileHelper::Canonicalize(path);
    // Afterwards the folder is either empty or begins and ends with "\": "a/b" is stored as
    // "\a\b\", so a relative folder becomes a rooted one. The second empty test is needed because
    // the text may have been a single blank.
    if (!p.empty()) {
        if (p[0] == ' ')
            p.erase(0, 1);
        if (p.empty() || p[0] != '\\')
            p.insert(0, "\\");
        if (p.back() != '\\')
            p += '\\';
    }
    m_Path = p;
    m_Path.shrink_to_fit();
}

void CFileSpec::SetExtension(const std::string& extension) {
    if (extension.empty()) {
        m_Extension.clear();
        return;
    }
    // The pattern asks for a dot with at least one character behind it, so ".txt" is kept and
    // "txt" gets its dot.
    m_Extension = CWildcard::wildcardfit(".*?*", extension.c_str()) ? extension : "." + extension;
    m_Extension.shrink_to_fit();
}

bool CFileSpec::Exists() const {
    return platform::fs::Exists(GetFullSpec());
}

// False means the object was definitely not found. Denied access and other failures raise instead,
// so code that must not be interrupted uses CheckExistsNoThrow.
bool CFileHelper::CheckExists(const std::string& path) {
    std::string p = ConvertURLtoFilename(path);
    switch (platform::fs::Stat(p)) {
    case platform::fs::StatOutcome::Exists:
        return true;
    case platform::fs::StatOutcome::NotFound:
        return false;
    case platform::fs::StatOutcome::AccessDenied:
        KIV_THROW(eFileInformationAccessDenied, p);
    default:
        KIV_THROW(eFileInformation, p);
    }
}

bool CFileHelper::CheckDirectoryExists(const std::string& path) {
    std::string p = RemoveTrailingDirSeparator(path);
    platform::fs::FileInfo info;
    if (platform::fs::Stat(p, &info) == platform::fs::StatOutcome::Exists)
        return info.isDirectory;
    // No status: only the root of a drive ("C:") counts, and every drive is the root here.
    std::string root = p + "\\";
    // "C:\" was shortened to "C:" above; with the separator back it has three characters and
    // passes this test.
    return root.size() == 3 && root[1] == ':' && platform::fs::IsDirectory(root);
}

std::string CFileHelper::RemoveTrailingDirSeparator(const std::string& path) {
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        return path.substr(0, path.size() - 1);
    return path;
}

// Repeats the first replacement because one pass only shortens a longer run of "/". The leading
// "\\" of a network path would be folded like any other pair, so it is noted before and restored
// after. A path beginning with "//" has already been reduced by then and does not count as a
// network path.
std::string CFileHelper::Canonicalize(const std::string& path) {
    std::string p = path;
    while (p.find("//") != std::string::npos)
        p = ReplaceAll(p, "//", "/");
    p = ReplaceAll(p, "/", "\\");
    bool network = StartsWith(p, "\\\\");
    p = ReplaceAll(p, "\\\\", "\\");
    if (network)
        p.insert(0, "\\");
    return p;
}

std::string CFileHelper::ConvertURLtoFilename(const std::string& text) {
    if (text.size() < 7 || platform::crt::StrNICmp(text, "file://", 7) != 0)
        return text;
    std::string p = text.substr(7);
    for (char& c : p) {
        if (c == '/')
            c = '\\';
        else if (c == '|')
            c = ':';
    }
    // The three-slash form "file:///C|/dir" leaves a "\" before the drive.
    if (p.size() >= 3 && p[0] == '\\' && std::isalpha(static_cast<unsigned char>(p[1])) &&
        p[2] == ':')
        p.erase(0, 1);
    return p;
}

// Puts one separator between the parts: "C:\a" and "\b" give "C:\a\b". With an empty folder the
// name is returned untouched, including a leading separator.
std::string CFileHelper::ConcatFilenameParts(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    std::string n = name;
    if (!n.empty() && (n[0] == '\\' || n[0] == '/'))
        n.erase(0, 1);
    if (folder.back() == '\\' || folder.back() == '/')
        return folder + n;
    return folder + "\\" + n;
}

std::string CFileHelper::GetPartOfPathEndingWith(const std::string& path,
                                                 const std::string& folder) {
    std::string f = folder;
    if (!f.empty() && f[0] == '\\')
        f.erase(0, 1);
    f = RemoveTrailingDirSeparator(f);
    // The separators on both sides make the search hit whole folder names only, so "bin" does not
    // match "\binary\". The last occurrence counts: "C:\Suite\Bin\x\" with "Bin" gives
    // "c:\suite\bin", in small letters and without a separator at the end.
    const std::string needle = CStringHelper::ToLower("\\" + f + "\\");
    const std::string lower = CStringHelper::ToLower(path);
    const size_t pos = lower.rfind(needle);
    if (pos == std::string::npos)
        return {};
    return lower.substr(0, pos + needle.size() - 1);
}

std::string CFileHelper::GetFullPathForRelativeTo(const std::string& name,
                                                  const std::string& folder,
                                                  const std::string& subPath) {
    // Starts from the running program's folder. For a program in "C:\Suite\Bin\", the folder
    // "Suite", subPath "data" and name "a.txt" give "c:\suite\data\a.txt". The result is empty
    // when no such folder lies on the program's path, and it is not checked for existence.
    const CFileSpec program(FS_EXECUTABLE_DIR);
    const std::string part = GetPartOfPathEndingWith(program.GetFullSpecNoFilename(), folder);
    if (part.empty())
        return {};
    return ConcatFilenameParts(ConcatFilenameParts(part, subPath), name);
}

std::string CStringHelper::ToLower(const std::string& text) {
    return platform::crt::ToLower(text);
}

int CStringHelper::FindCI(const std::string& text, const std::string& part) {
    size_t pos = ToLower(text).find(ToLower(part));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int CStringHelper::FindCI(const std::string& text, const std::string& part, int start) {
    // An empty part is reported at 0 whatever the start, even one behind the end of the text.
    if (part.empty())
        return 0;
    if (start < 0)
        start = 0;
    if (static_cast<size_t>(start) > text.size())
        return -1;
    size_t pos = ToLower(text).find(ToLower(part), static_cast<size_t>(start));
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

std::string CStringHelper::CalcFingerprint(const std::string& text) {
    CFingerPrint::MD5 digest(text);
    const CBinary bytes = digest.Get();
    // The 16 bytes of an MD5 digest become 24 characters ending in "==". Because of the symbol
    // order in EncodeBase64 they differ from the usual Base64 text of the same digest.
    return EncodeBase64(bytes.GetData(), bytes.GetSize());
}

std::string CStringHelper::EncodeBase64(const uint8_t* bytes, size_t count) {
    // The library's own order: small letters, capitals, digits, "+", "/". Whatever this
    // suite encodes with EncodeBase64 uses this table; it is not RFC 4648's.
    static const char kSymbols[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes are spread over four groups of 6 bits: "Man" gives the indexes 19, 22, 5 and
        // 46, hence "twfU".
        const uint8_t a = bytes[i], b = bytes[i + 1], c = bytes[i + 2];
        out += kSymbols[a >> 2];
        out += kSymbols[((a & 0x03) << 4) | (b >> 4)];
        out += kSymbols[((b & 0x0f) << 2) | (c >> 6)];
        out += kSymbols[c & 0x3f];
    }
    // The missing low bits of the last symbol are zero and "=" fills the group to four characters:
    // "Ma" gives "twe=" and "M" gives "tq==".
    if (count - i == 2) {
        const uint8_t a = bytes[i], b = bytes[i + 1];
        out += kSymbols[a >> 2];
        out += kSymbols[((a & 0x03) << 4) | (b >> 4)];
        out += kSymbols[(b & 0x0f) << 2];
        out += '=';
    } else if (count - i == 1) {
        const uint8_t a = bytes[i];
        out += kSymbols[a >> 2];
        out += kSymbols[(a & 0x03) << 4];
        out += "==";
    }
    return out;
}

std::string CStringHelper::ReplaceCI(const std::string& text, const std::string& find,
                                     const std::string& replacement) {
    if (find.empty())
        return text;
    // Positions found in the lowered copy are used to cut the original, which relies on ToLower
    // keeping the length of the text.
    const std::string lowerText = ToLower(text);
    const std::string lowerFind = ToLower(find);
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t pos = lowerText.find(lowerFind, from);
        if (pos == std::string::npos)
            break;
        out.append(text, from, pos - from);
        out += replacement;
        from = pos + find.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

int CStringHelper::CountInstancesOf(const std::string& text, const std::string& part) {
    if (part.empty())
        return 0;
    int count = 0;
    // Continues behind each hit, so overlapping ones are not counted: "aaa" contains "aa" once.
    for (size_t pos = text.find(part); pos != std::string::npos;
         pos = text.find(part, pos + part.size()))
        ++count;
    return count;
}

int CStringHelper::CountInstancesOfCI(const std::string& text, const std::string& part) {
    return CountInstancesOf(ToLower(text), ToLower(part));
}

bool CStringHelper::BeginsWith(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size())
        return false;
    return EqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string CStringHelper::RemoveLeading(const std::string& text, const std::string& prefix) {
    if (!BeginsWith(text, prefix))
        return text;
    return text.substr(prefix.size());
}

bool CStringHelper::EqualNoCase(const std::string& a, const std::string& b) {
    return ToLower(a) == ToLower(b);
}

bool CStringHelper::EndsWith(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size())
        return EqualNoCase(text, suffix);
    return EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string CStringHelper::RemoveTrailing(const std::string& text, const std::string& suffix) {
    // The length test keeps the subtraction below from wrapping around. Only one suffix is
    // removed, and its case does not matter.
    if (!EndsWith(text, suffix) || suffix.size() > text.size())
        return text;
    return text.substr(0, text.size() - suffix.size());
}

uint32_t CStringHelper::Hash(const std::string& text) {
    uint32_t h = 0;
    // Each character is widened with its sign, so the result does not depend on whether plain char
    // is signed: byte 0xE9 adds -23, modulo 2^32. "ab" gives 97 * 33 + 98 = 3299.
    for (char c : text)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

std::string CStringHelper::Format(int32_t number, const std::string& format) {
    return platform::crt::Format(format, number);
}

namespace {
inline int SC(char c) {
    return static_cast<signed char>(c);
}
} // namespace

// The pattern must cover the whole text, and case counts. The loop ends when either side is used
// up or something fails; the last line then demands that both are at their end.
bool CWildcard::wildcardfit(const char* pattern, const char* text) {
    const char* p = pattern;
    const char* t = text;
    bool fit = true;
    while (*p && fit && *t) {
        switch (*p) {
        case '[':
            ++p;
            // On return the pattern position is still on the closing "]", and the common step
            // below moves past it.
            fit = set(p, t);
            break;
        case '?':
            ++t;
            break;
        case '*':
            fit = asterisk(p, t);
            --p; // the loop's step puts it back on the end
            break;
        default:
            fit = SC(*p) == SC(*t);
            ++t;
            break;
        }
        ++p;
    }
    // A "*" may stand for nothing, so those left over after the text has ended are skipped: "ab*"
    // fits "ab".
    while (fit && *p == '*')
        ++p;
    return fit && *t == '\0' && *p == '\0';
}

bool CWildcard::wildcardcontained(const std::string& text) {
    return text.find_first_of("*?[]") != std::string::npos;
}

bool CWildcard::set(const char*& pattern, const char*& text) {
    const char* start = pattern;
    bool fit = false;
    bool negation = false;
    bool atBeginning = true;
    if (*pattern == '!') {
        negation = true;
        ++pattern;
    }
    // A "]" in first place, also directly after "!", is an ordinary member, so "[]a]" accepts "]"
    // or "a". After a hit the loop runs on only to find the closing bracket.
    while (*pattern != ']' || atBeginning) {
        if (*pattern == '\0') {
            // No closing "]": no match, and the cursor stays inside the pattern.
            pattern = pattern > start ? pattern - 1 : start - 1;
            return false;
        }
        if (!fit) {
            // A "-" forms a range only between two characters in rising order; first or last in
            // the set it stands for itself. With "[a-c]" and "b" the hit is made at the "-", and
            // the extra step passes over the "c".
            if (*pattern == '-' && !atBeginning && pattern[1] != ']' && pattern[1] != '\0' &&
                SC(pattern[-1]) < SC(pattern[1])) {
                if (SC(*text) >= SC(pattern[-1]) && SC(*text) <= SC(pattern[1])) {
                    fit = true;
                    ++pattern;
                }
            } else if (SC(*pattern) == SC(*text)) {
                fit = true;
            }
        }
        ++pattern;
        atBeginning = false;
    }
    if (negation)
        fit = !fit;
    // The text moves on only after a match, negation included, so a failed set consumes nothing.
    if (fit)
        ++text;
    return fit;
}

bool CWildcard::asterisk(const char*& pattern, const char*& text) {
    ++pattern; // behind the "*"
    // Each "?" behind the "*" uses up one character at once, while further "*" add nothing. If the
    // text ends first, a "?" left in the pattern leads to the false return below.
    while (*text && (*pattern == '?' || *pattern == '*')) {
        if (*pattern == '?')
            ++text;
        ++pattern;
    }
    while (*pattern == '*')
        ++pattern;
    // The recursive call works on copies of the two positions and has matched everything to the
    // end. Moving both positions there lets the calling loop stop and pass its final test.
    auto toEnds = [&]() {
        pattern += std::strlen(pattern);
        text += std::strlen(text);
        return true;
    };
    if (*pattern == '\0')
        return toEnds();
    if (*text == '\0')
        return false;
    for (;;) {
        // Tries the rest of the pattern at each place where it could begin. At this point the
        // pattern continues with a plain character or "[", so the inner loop may skip ahead to the
        // next equal character; a set can accept several and is tried everywhere. "*.txt" on
        // "a.b.txt" is tried at "a", at the first dot and at the second, where it fits.
        if (wildcardfit(pattern, text))
            return toEnds();
        ++text;
        while (*text && *pattern != '[' && SC(*text) != SC(*pattern))
            ++text;
        if (*text == '\0')
            return false;
    }
}

} // namespace VEXA::KIV::GENERIC
