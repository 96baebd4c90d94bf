// File numbers (Open, Print #, Write #, Input #, Get, Put, Close) and the file-system
// functions of the dialect (Dir, Kill, FileCopy, MkDir, ...), all through platform/fs
// with paths as the scripts write them. Errors carry the dialect's numbers: 52 bad file
// number, 53 file not found, 54 bad file mode, 55 already open, 58 file already exists,
// 62 input past end, 75 path/file access error, 76 path not found.

#include <cmath>
#include <cstring>

#include <unistd.h>

#include "platform/basic/Nodes.h"
#include "platform/crt/Format.h"
#include "platform/crt/Time.h"
#include "platform/fs/FileSystem.h"

namespace platform::basic {

using namespace com;

namespace {

// The dialect's error for the file system's last failure.
[[noreturn]] void RaiseFs(int32_t otherwise, const std::string& path) {
    // Reads the code of the most recent file-system failure, so call this straight after the
    // failing call; another fs call in between could replace the code.
    const int32_t code = fs::LastError();
    // A missing folder takes precedence over the number the caller asked for: Kill passes 53, but
    // a pattern in a folder that does not exist ends with 76.
    if (code == fs::kErrorPathNotFound)
        Raise(76, ErrorText(76) + ": " + path);
    if (code == fs::kErrorFileNotFound && otherwise == 53)
        Raise(53, ErrorText(53) + ": " + path);
    Raise(otherwise, ErrorText(otherwise) + ": " + path);
}

// Binary and Random are left out although both can be written: FileWrite refuses them with 54, and
// FileAtEnd judges them by position.
bool IsSequentialOutput(FileMode m) {
    return m == FileMode::Output || m == FileMode::Append;
}

// Writes the whole file beside itself and renames it over the old one.
bool WriteWhole(const std::string& path, const std::string& bytes) {
    // The temporary lies in the target's own folder, so the rename need not cross volumes, and the
    // process id keeps two processes from sharing one name.
    const std::string temporary = path + ".~" + std::to_string(getpid());
    if (!fs::WriteFile(temporary, bytes)) {
        // The clean-up may set its own last error, so the code of the real failure is kept and put
        // back; FileClose reads it after this returns false.
        const int32_t code = fs::LastError();
        fs::RemoveFile(temporary);
        fs::SetLastError(code);
        return false;
    }
    if (!fs::MoveFile(temporary, path, true)) {
        const int32_t code = fs::LastError();
        fs::RemoveFile(temporary);
        fs::SetLastError(code);
        return false;
    }
    return true;
}

// Stops at a line end, so a field search never runs on into the next line by itself.
void SkipBlanks(const std::string& d, size_t& pos) {
    while (pos < d.size() && (d[pos] == ' ' || d[pos] == '\t'))
        ++pos;
}

// After a field: blanks, then a comma or a line end.
void EndField(const std::string& d, size_t& pos) {
    // Takes at most one delimiter, with CR LF counting as one. In "1,,2" the second comma
    // therefore stays for the next call, which reads it as an empty field.
    SkipBlanks(d, pos);
    if (pos >= d.size())
        return;
    if (d[pos] == ',')
        ++pos;
    else if (d[pos] == '\r') {
        ++pos;
        if (pos < d.size() && d[pos] == '\n')
            ++pos;
    } else if (d[pos] == '\n')
        ++pos;
}

// Gives the narrowest type that holds the number: 32767 becomes an Integer, 32768 a Long,
// 3000000000 and 1.5 a Double. Text that does not parse as a number is returned as a string.
Variant NumberOrText(const std::string& text) {
    double d;
    const std::u16string t = U16(text);
    if (!text.empty() && ParseNumber(t, d)) {
        if (d == std::trunc(d) && d >= -32768 && d <= 32767)
            return Variant(static_cast<int16_t>(d));
        if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0)
            return Variant(static_cast<int32_t>(d));
        return Variant(d);
    }
    return Str(t);
}

// Takes the date apart through FormatDate's text, so it relies on that text being month/day/year.
// The time of day is cut off first with floor.
void CivilOf(double serial, int& y, int& m, int& d) {
    const std::string s = FormatDate(std::floor(serial), true, false);
    std::sscanf(s.c_str(), "%d/%d/%d", &m, &d, &y);
}

} // namespace

// Print and Write texts ----------------------------------------------------------------

std::u16string PrintText(const VARIANT& v0) {
    // A variable may arrive as a reference to its value; the type switch needs the value itself.
    const VARIANT& v = Deref(v0);
    switch (v.vt) {
    case VT_NULL:
        return u"Null";
    case VT_EMPTY:
        return {};
    case VT_BOOL:
    case VT_DATE:
    case VT_BSTR:
    case VT_ERROR:
        return ToStr(v);
    case VT_DISPATCH:
        return ToStr(v);
    default:
        // An array's type is the VT_ARRAY flag combined with its element type, so it cannot be a
        // case label and is tested here.
        if (v.vt & VT_ARRAY)
            Raise(13);
        if (IsNumericType(v.vt)) {
            // A number keeps a column for its sign and a blank after it: 5 prints as " 5 " and -5
            // as "-5 ".
            const std::u16string s = ToStr(v);
            return (s.empty() || s[0] != u'-' ? u" " : u"") + s + u" ";
        }
        return ToStr(v);
    }
}

// Produces the marked forms that FileInputField recognises, so that Null, Booleans, errors and
// dates come back with their type and not as plain text. Empty is written as nothing and reads
// back as an empty field.
std::u16string WriteText(const VARIANT& v0) {
    const VARIANT& v = Deref(v0);
    switch (v.vt) {
    case VT_EMPTY:
        return {};
    case VT_NULL:
        return u"#NULL#";
    case VT_BOOL:
        return v.boolVal ? u"#TRUE#" : u"#FALSE#";
    case VT_ERROR:
        return U16("#ERROR " + std::to_string(HResultCode(v.scode)) + "#");
    case VT_BSTR:
        return u"\"" + std::u16string(BstrView(v.bstrVal)) + u"\"";
    case VT_DATE: {
        const double whole = std::trunc(v.date);
        const double frac = std::fabs(v.date - whole);
        std::string r;
        // A pure time has no day part and is written without a date: 0.5 gives "#12:00:00#". A
        // value with no fraction is written as a date, zero included.
        if (whole != 0 || frac == 0) {
            int y, m, d;
            CivilOf(v.date, y, m, d);
            r = crt::Format("%04d-%02d-%02d", y, m, d);
        }
        if (frac != 0) {
            // Rounding can reach a full day: 0.999999 gives 86400 seconds, which would print as
            // 24:00:00. It is held at 86399, that is 23:59:59, so the date need not change.
            long secs = std::lround(frac * 86400.0);
            if (secs >= 86400)
                secs = 86399;
            if (!r.empty())
                r += ' ';
            r += crt::Format("%02ld:%02ld:%02ld", secs / 3600, secs / 60 % 60, secs % 60);
        }
        return U16("#" + r + "#");
    }
    case VT_DISPATCH: {
        // Nothing has no default value to ask for, hence error 91. Any other object is written as
        // the value of its default member, which goes through this function again.
        if (!v.pdispVal)
            Raise(91);
        std::vector<Variant> none;
        return WriteText(
            InvokeId(v.pdispVal, DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, {}));
    }
    default:
        if (v.vt & VT_ARRAY)
            Raise(13);
        return ToStr(v);
    }
}

// File numbers ------------------------------------------------------------------------

void FileOpen(EngineState& e, const std::u16string& path16, FileMode mode, int number,
              int32_t recordLength) {
    // All checks come before the handle enters e.files at the end, so a failed Open leaves the
    // number free.
    if (number < 1 || number > 511)
        Raise(52);
    if (e.files.count(number))
        Raise(55);
    auto f = std::make_unique<FileHandle>();
    f->mode = mode;
    f->path = U8(path16);
    f->recordLength = recordLength;
    if (f->path.empty())
        Raise(52);
    if (fs::IsDirectory(f->path))
        Raise(75, ErrorText(75) + ": " + f->path);
    // One file open for writing under two numbers would lose one of them at Close.
    if (const auto native = fs::Resolve(f->path)) {
        // Compares resolved paths, so two spellings of one file are recognised as the same. Two
        // numbers may share a file only when both are open for Input.
        for (const auto& [n, other] : e.files) {
            const auto otherNative = fs::Resolve(other->path);
            if (otherNative == native &&
                (mode != FileMode::Input || other->mode != FileMode::Input))
                Raise(55, ErrorText(55) + ": " + f->path);
        }
    }
    switch (mode) {
    case FileMode::Input:
        // The whole file is read into memory here and every later read works on that copy, so
        // changes made on disk after Open are not seen.
        if (!fs::ReadFile(f->path, f->data))
            RaiseFs(53, f->path);
        break;
    case FileMode::Output:
        // The old contents stay until Close writes the new ones in one step.
        if (!fs::WriteFile(f->path, "", true))
            RaiseFs(75, f->path);
        // Set at once, not at the first Print, so that opening for Output and closing without
        // writing still empties the file.
        f->dirty = true;
        break;
    case FileMode::Append:
    case FileMode::Binary:
    case FileMode::Random:
        // A missing file is no error in these modes; the data simply starts empty.
        if (fs::IsFile(f->path)) {
            if (!fs::ReadFile(f->path, f->data))
                RaiseFs(75, f->path);
        }
        // Shows at Open, not only at Close, that the file cannot be written. The dirty flag stays
        // off, so a file opened and closed without a write is not rewritten.
        if (!fs::WriteFile(f->path, "", true))
            RaiseFs(75, f->path);
        if (mode == FileMode::Append) {
            // Output goes on after the existing text, and the column continues from its last line:
            // after "ab\ncd" it is 2. It is counted in UTF-16 units, as FileWrite counts, not in
            // the bytes of the data.
            f->pos = f->data.size();
            const size_t nl = f->data.find_last_of('\n');
            f->column = U16(f->data.substr(nl == std::string::npos ? 0 : nl + 1)).size();
        }
        break;
    }
    // From here on e.files owns the handle, until FileClose takes it out.
    e.files[number] = std::move(f);
}

// The common entry for statements that need an open number; one that is not open raises 52. The
// reference is valid only until that number is closed.
FileHandle& OpenFile(EngineState& e, int number) {
    auto it = e.files.find(number);
    if (it == e.files.end())
        Raise(52);
    return *it->second;
}

// Closing a number that is not open does nothing. Written data reaches the disk only here, so an
// error from Close can mean that the output was not saved.
void FileClose(EngineState& e, int number) {
    auto it = e.files.find(number);
    if (it == e.files.end())
        return;
    // The handle leaves the table before the write is tried. The number is free again even if the
    // write fails, and loops that close until the table is empty come to an end.
    std::unique_ptr<FileHandle> f = std::move(it->second);
    e.files.erase(it);
    if (f->mode != FileMode::Input && f->dirty && !WriteWhole(f->path, f->data)) {
        Raise(fs::LastError() == fs::kErrorDiskFull ? 61 : 75, ErrorText(75) + ": " + f->path);
    }
}

// Closes everything whatever happens: a failed write is swallowed so that the remaining files
// still get their turn. Reset is the variant that reports the error.
void CloseAllFiles(EngineState& e) {
    while (!e.files.empty()) {
        try {
            FileClose(e, e.files.begin()->first);
        } catch (const BasicError&) {
        }
    }
}

void FileWrite(EngineState& e, int number, std::u16string_view text) {
    FileHandle& f = OpenFile(e, number);
    if (!IsSequentialOutput(f.mode))
        Raise(54);
    f.dirty = true;
    // A width of 0 means no limit, so the text is stored as it is and only the column is brought
    // up to date: "ab" adds 2, while "ab\ncd" sets it to 2.
    if (f.width == 0) {
        f.data += U8(text);
        const size_t nl = text.find_last_of(u'\n');
        f.column = nl == std::u16string_view::npos ? f.column + text.size() : text.size() - nl - 1;
        return;
    }
    // Width #: a line is broken when it reaches the width.
    std::u16string out;
    for (char16_t ch : text) {
        // A line end in the text restarts the count and never causes a break itself.
        if (ch == u'\r' || ch == u'\n') {
            out += ch;
            f.column = 0;
            continue;
        }
        // Tested before a character is added, so a line of exactly the width gets no break until
        // another character follows. With width 10 the break comes before the eleventh.
        if (f.column >= static_cast<size_t>(f.width)) {
            out += u"\r\n";
            f.column = 0;
        }
        out += ch;
        ++f.column;
    }
    f.data += U8(out);
}

// Returns false only at the end of the data; a blank line is true with empty text. A file that
// ends in a line break yields no extra empty line after it.
bool FileLineInput(EngineState& e, int number, std::string& line) {
    FileHandle& f = OpenFile(e, number);
    if (f.mode != FileMode::Input)
        Raise(54);
    if (f.pos >= f.data.size())
        return false;
    size_t k = f.data.find_first_of("\r\n", f.pos);
    if (k == std::string::npos)
        k = f.data.size();
    line = f.data.substr(f.pos, k - f.pos);
    f.pos = k;
    // Accepts CR LF, a lone CR and a lone LF, and takes just one line end, so that blank lines are
    // kept.
    if (f.pos < f.data.size() && f.data[f.pos] == '\r')
        ++f.pos;
    if (f.pos < f.data.size() && f.data[f.pos] == '\n')
        ++f.pos;
    return true;
}

// Reads one field as Write # lays it out, choosing the type by its first character: a quote for
// text, # for the marked values, anything else for a number or bare text. Returns false when only
// blanks or nothing remain. EndField then moves past the delimiter, ready for the next call.
bool FileInputField(EngineState& e, int number, Variant& value) {
    FileHandle& f = OpenFile(e, number);
    if (f.mode != FileMode::Input)
        Raise(54);
    const std::string& d = f.data;
    size_t& pos = f.pos;
    SkipBlanks(d, pos);
    if (pos >= d.size())
        return false;
    const char ch = d[pos];
    if (ch == '"') {
        const size_t end = d.find('"', pos + 1);
        // Without a closing quote the text runs to the end of the data, line breaks included. The
        // min below keeps the position from passing the end.
        const size_t stop = end == std::string::npos ? d.size() : end;
        value = Str(U16(d.substr(pos + 1, stop - pos - 1)));
        pos = std::min(stop + 1, d.size());
        // anything up to the delimiter belongs to no field
        while (pos < d.size() && d[pos] != ',' && d[pos] != '\r' && d[pos] != '\n')
            ++pos;
    } else if (ch == '#') {
        const size_t end = d.find('#', pos + 1);
        const size_t stop = end == std::string::npos ? d.size() : end;
        const std::string token = d.substr(pos + 1, stop - pos - 1);
        pos = std::min(stop + 1, d.size());
        std::string upper = token;
        for (char& u : upper)
            if (u >= 'a' && u <= 'z')
                u = static_cast<char>(u - 32);
        double date;
        if (upper == "TRUE" || upper == "FALSE")
            value = Variant(upper == "TRUE");
        else if (upper == "NULL")
            value = Variant::Null();
        else if (upper.rfind("ERROR", 0) == 0) {
            // The counterpart of WriteText's error form: "#ERROR 53#" gives 53, which becomes the
            // code 0x800A0035.
            value.Clear();
            value.vt = VT_ERROR;
            value.scode = MakeHResult(0x800A0000u |
                                      static_cast<uint32_t>(std::atoi(upper.c_str() + 5) & 0xFFFF));
        } else if (ParseDate(U16(token), date))
            value = DateValue(date);
        else
            value = Str(U16(token));
    } else if (ch == ',' || ch == '\r' || ch == '\n') {
        // The position stays on the delimiter, which EndField consumes below.
        value.Clear(); // an empty field
    } else {
        size_t end = d.find_first_of(",\r\n", pos);
        if (end == std::string::npos)
            end = d.size();
        // Bare text ends at a comma or line end but may contain blanks; only the trailing ones are
        // dropped.
        std::string text = d.substr(pos, end - pos);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.pop_back();
        pos = end;
        value = NumberOrText(text);
    }
    EndField(d, pos);
    return true;
}

// Files open for Output or Append always count as at their end, so asking is no error there.
bool FileAtEnd(EngineState& e, int number) {
    const FileHandle& f = OpenFile(e, number);
    if (IsSequentialOutput(f.mode))
        return true;
    return f.pos >= f.data.size();
}

void RenameFile(const std::u16string& from16, const std::u16string& to16) {
    const std::string from = U8(from16), to = U8(to16);
    // The source is checked first, so a missing source gives 53 even when the target name is taken
    // as well.
    if (!fs::Exists(from))
        RaiseFs(53, from);
    if (fs::Exists(to))
        Raise(58, ErrorText(58) + ": " + to);
    if (!fs::MoveFile(from, to, false))
        RaiseFs(75, to);
}

// File-system functions --------------------------------------------------------------

namespace {

using Args = std::vector<Variant>;

// An argument skipped in the call can still occupy its place in the list, so the count alone does
// not tell whether it was given.
bool Given(const Args& a, size_t i) {
    return a.size() > i && !a[i].IsMissing();
}
// Too few arguments raise 449, too many 450. Functions call it before they index into the list.
void Need(const Args& a, size_t min, size_t max) {
    if (a.size() < min)
        Raise(449);
    if (a.size() > max)
        Raise(450);
}
std::string PathArg(const Args& a, size_t i) {
    return U8(ToStr(a[i]));
}

constexpr int32_t kAttrReadOnly = 1, kAttrHidden = 2, kAttrVolume = 8, kAttrDirectory = 16,
                  kAttrArchive = 32;

bool IsHiddenName(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

std::string LastComponent(const std::string& path) {
    const size_t k = path.find_last_of("\\/");
    return k == std::string::npos ? path : path.substr(k + 1);
}

// Hands out the names Dir collected, one per call. After the last one it returns an empty string
// and ends the search; a further call without a new pattern raises 5.
Variant DirNext(EngineState& e) {
    DirSearch& d = e.dir;
    if (!d.active)
        Raise(5);
    if (d.next >= d.names.size()) {
        d.active = false;
        return Str(u"");
    }
    return Variant(d.names[d.next++]);
}

// A call with a pattern collects all matching names at once and returns the first; calls without
// one continue that list. Files created or deleted in between therefore do not change it.
Variant Dir(Ctx& c, Args& a) {
    Need(a, 0, 2);
    EngineState& e = *c.engine;
    if (!Given(a, 0))
        return DirNext(e);
    std::string pattern = PathArg(a, 0);
    const int32_t attr = Given(a, 1) ? ToLng(a[1]) : 0;
    // Discards the earlier search: there is one per engine, so a nested Dir with a pattern ends
    // the outer one.
    e.dir = DirSearch{};
    e.dir.active = true;
    if (attr == kAttrVolume)
        return DirNext(e); // no volume labels here
    // A path ending in a separator, or an empty one, means everything in that folder: "data\" is
    // searched as "data\*".
    if (pattern.empty() || pattern.back() == '\\' || pattern.back() == '/')
        pattern += "*";
    std::vector<fs::DirEntry> entries;
    // Folders list themselves and their parent first, as the dialect's Dir does.
    if ((attr & kAttrDirectory) && fs::MatchFilePattern(LastComponent(pattern), ".")) {
        const std::string folder =
            pattern.substr(0, pattern.size() - LastComponent(pattern).size());
        // A pattern without a folder part refers to the current directory.
        if (fs::IsDirectory(folder.empty() ? "." : folder))
            e.dir.names = {".", ".."};
    }
    // Finding nothing is not an error: the list stays empty and DirNext answers with an empty
    // string.
    if (fs::FindFiles(pattern, entries)) {
        for (const auto& entry : entries) {
            // The attribute adds to the result and does not filter it: with 16 folders are listed
            // as well as files, not instead of them.
            if (entry.isDirectory && !(attr & kAttrDirectory))
                continue;
            if (IsHiddenName(entry.name) && !(attr & kAttrHidden))
                continue;
            e.dir.names.push_back(entry.name);
        }
    }
    return DirNext(e);
}

Variant Kill(Ctx&, Args& a) {
    Need(a, 1, 1);
    const std::string pattern = PathArg(a, 0);
    std::vector<fs::DirEntry> entries;
    if (!fs::FindFiles(pattern, entries))
        RaiseFs(53, pattern);
    // The entries carry bare names, so the pattern's folder, with its separator, is put back in
    // front: "a\*.tmp" gives "a\" and then "a\x.tmp".
    std::string folder = pattern.substr(0, pattern.size() - LastComponent(pattern).size());
    bool any = false;
    for (const auto& entry : entries) {
        if (entry.isDirectory)
            continue;
        any = true;
        // The first file that cannot be removed stops the loop; those already removed stay
        // removed.
        if (!fs::RemoveFile(folder + entry.name))
            RaiseFs(75, folder + entry.name);
    }
    // The pattern matched folders only, which Kill does not touch, so for the script no file was
    // found.
    if (!any)
        Raise(53, ErrorText(53) + ": " + pattern);
    return {};
}

Variant FileCopyFn(Ctx&, Args& a) {
    Need(a, 2, 2);
    const std::string from = PathArg(a, 0), to = PathArg(a, 1);
    if (!fs::IsFile(from))
        RaiseFs(53, from);
    if (!fs::CopyFile(from, to, false))
        RaiseFs(75, to);
    return {};
}

Variant MkDir(Ctx&, Args& a) {
    Need(a, 1, 1);
    const std::string path = PathArg(a, 0);
    if (!fs::CreateDirectory(path))
        RaiseFs(75, path);
    return {};
}

Variant RmDir(Ctx&, Args& a) {
    Need(a, 1, 1);
    const std::string path = PathArg(a, 0);
    // Checked beforehand so that a missing folder gives 76, while a folder that cannot be removed
    // goes through RaiseFs.
    if (!fs::IsDirectory(path))
        Raise(76, ErrorText(76) + ": " + path);
    if (!fs::RemoveDirectory(path))
        RaiseFs(75, path);
    return {};
}

Variant ChDir(Ctx&, Args& a) {
    Need(a, 1, 1);
    const std::string path = PathArg(a, 0);
    if (!fs::IsDirectory(path) || !fs::SetCurrentDirectory(path))
        Raise(76, ErrorText(76) + ": " + path);
    return {};
}

// Separates a path that is missing, 53 or 76, from one that exists but cannot be examined, 75.
fs::FileInfo StatOrRaise(const std::string& path) {
    fs::FileInfo info;
    const fs::StatOutcome o = fs::Stat(path, &info);
    if (o == fs::StatOutcome::NotFound)
        RaiseFs(53, path);
    if (o != fs::StatOutcome::Exists)
        Raise(75, ErrorText(75) + ": " + path);
    return info;
}

Variant FileLen(Ctx&, Args& a) {
    Need(a, 1, 1);
    const fs::FileInfo info = StatOrRaise(PathArg(a, 0));
    // A folder reports 0. A size beyond the range of a Long is returned as a Double instead of
    // wrapping to a negative number.
    const uint64_t size = info.isDirectory ? 0 : info.size;
    if (size > 2147483647u)
        return Variant(static_cast<double>(size));
    return Variant(static_cast<int32_t>(size));
}

Variant FileDateTime(Ctx&, Args& a) {
    Need(a, 1, 1);
    const fs::FileInfo info = StatOrRaise(PathArg(a, 0));
    int32_t minutes = 0;
    crt::LocalOffsetMinutes(static_cast<std::time_t>(info.modifiedSeconds), minutes);
    const int64_t local = info.modifiedSeconds + int64_t{minutes} * 60;
    // Rounds down for times before 1970 too: -1 second gives day -1 and 86399 seconds. Plain
    // division would give day 0 and a negative time.
    const int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const int64_t secs = local - days * 86400;
    // 25569 is the date serial of 1 January 1970, where the file's seconds start. Noon on the
    // following day becomes 25570.5.
    return DateValue(static_cast<double>(days) + 25569.0 + static_cast<double>(secs) / 86400.0);
}

Variant GetAttr(Ctx&, Args& a) {
    Need(a, 1, 1);
    const std::string path = PathArg(a, 0);
    const fs::FileInfo info = StatOrRaise(path);
    // Bits are added up: a read-only file whose name starts with a dot gives 32 + 1 + 2 = 35.
    int32_t attr = info.isDirectory ? kAttrDirectory : kAttrArchive;
    if (info.readOnly)
        attr |= kAttrReadOnly;
    if (IsHiddenName(LastComponent(path)))
        attr |= kAttrHidden;
    return Variant(static_cast<int16_t>(attr));
}

Variant SetAttr(Ctx&, Args& a) {
    Need(a, 2, 2);
    const std::string path = PathArg(a, 0);
    // Only the read-only bit has an effect; the other attributes are accepted and ignored. Leaving
    // the bit out makes the file writable again.
    const int32_t attr = ToLng(a[1]);
    // Called only for its error, so that a missing file is reported before anything is changed.
    StatOrRaise(path);
    if (!fs::SetReadOnly(path, (attr & kAttrReadOnly) != 0))
        RaiseFs(75, path);
    return {};
}

int Number(const Args& a) {
    Need(a, 1, 1);
    return ToLng(a[0]);
}

Variant Lof(Ctx& c, Args& a) {
    // The length of the data in memory, which includes what was written since Open and is not yet
    // on disk.
    return Variant(static_cast<int32_t>(OpenFile(*c.engine, Number(a)).data.size()));
}

Variant Loc(Ctx& c, Args& a) {
    const FileHandle& f = OpenFile(*c.engine, Number(a));
    // Random files count whole records passed: at position 20 with records of 10 the answer is 2,
    // where SeekFn gives 3, the record that comes next.
    if (f.mode == FileMode::Random)
        return Variant(static_cast<int32_t>(f.pos / static_cast<size_t>(f.recordLength)));
    if (f.mode == FileMode::Binary)
        return Variant(static_cast<int32_t>(f.pos));
    // Sequential files count in blocks of 128 bytes, rounded up: positions 1 and 128 give 1,
    // position 129 gives 2.
    return Variant(static_cast<int32_t>((f.pos + 127) / 128));
}

Variant SeekFn(Ctx& c, Args& a) {
    const FileHandle& f = OpenFile(*c.engine, Number(a));
    if (f.mode == FileMode::Random)
        return Variant(static_cast<int32_t>(f.pos / static_cast<size_t>(f.recordLength) + 1));
    // Scripts count positions from 1, the handle from 0.
    return Variant(static_cast<int32_t>(f.pos + 1));
}

Variant Eof(Ctx& c, Args& a) {
    return Variant(FileAtEnd(*c.engine, Number(a)));
}

Variant Reset(Ctx& c, Args& a) {
    Need(a, 0, 0);
    // Always takes the first entry because FileClose erases it. An error from one file reaches the
    // script, and the files not yet closed stay open.
    while (!c.engine->files.empty())
        FileClose(*c.engine, c.engine->files.begin()->first);
    return {};
}

Variant CurDir(Ctx&, Args& a) {
    Need(a, 0, 1);
    return Variant(fs::CurrentDirectory());
}

} // namespace

// The name must already be in lower case, since the comparison is exact. Null means that it is not
// one of the file functions.
Builtin FindFileBuiltin(const std::u16string& lowerName) {
    static const std::pair<const char16_t*, Builtin> table[] = {
        {u"dir", Dir},         {u"kill", Kill},       {u"filecopy", FileCopyFn},
        {u"mkdir", MkDir},     {u"rmdir", RmDir},     {u"chdir", ChDir},
        {u"curdir", CurDir},   {u"filelen", FileLen}, {u"filedatetime", FileDateTime},
        {u"getattr", GetAttr}, {u"setattr", SetAttr}, {u"lof", Lof},
        {u"loc", Loc},         {u"seek", SeekFn},     {u"eof", Eof},
        {u"reset", Reset},
    };
    for (const auto& [name, fn] : table)
        if (lowerName == name)
            return fn;
    return nullptr;
}

} // namespace platform::basic
