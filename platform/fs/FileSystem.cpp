#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <istream>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

namespace platform::fs {

namespace {

thread_local int32_t g_lastError = kErrorSuccess;
thread_local SaveTransaction* g_currentSave = nullptr;

// While a save runs, a file it has written but not yet put in place reads as written:
// later steps of the same save (and the checks between them) see its new bytes.
void SeeStaged(std::string& native) {
    if (!g_currentSave)
        return;
    const std::string temporary = g_currentSave->StagedTemporary(native);
    if (!temporary.empty())
        native = temporary;
}

int32_t FromErrno(int e, bool parentMissing = false) {
    switch (e) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return parentMissing ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kErrorAccessDenied;
    case EROFS:
        return kErrorWriteProtect;
    case EEXIST:
        return kErrorAlreadyExists;
    case ENOTEMPTY:
        return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT:
        return kErrorDiskFull;
    case ENAMETOOLONG:
        return kErrorInvalidName;
    case EINVAL:
        return kErrorInvalidParameter;
    case EBUSY:
    case ETXTBSY:
        return kErrorSharingViolation;
    default:
        return kErrorGenFailure;
    }
}

bool Fail(int32_t code) {
    g_lastError = code;
    return false;
}

bool FailErrno() {
    return Fail(FromErrno(errno));
}

bool Succeed() {
    g_lastError = kErrorSuccess;
    return true;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool LessNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
        unsigned char cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// What is read from the file system and kept (a folder's names, a file's parsed content)
// is valid while the times of what it came from stay the same. File systems stamp times at
// the grain of their clock tick, so a second change within that tick could leave them as
// they were: only what changed at least a settle time ago is kept, many kernel ticks where
// the stamps carry fractions of a second and 2 s where they are whole seconds.
std::atomic<int64_t> g_settleNanoseconds{50'000'000};
constexpr int64_t kWholeSecondsSettle = 2'000'000'000;

int64_t Nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Both times lie far enough in the past (a time in the future is never settled).
bool Settled(const struct stat& st) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    const bool wholeSeconds = st.st_mtim.tv_nsec == 0 && st.st_ctim.tv_nsec == 0;
    const int64_t settle = g_settleNanoseconds.load();
    return Nanoseconds(now) - latest >=
           (wholeSeconds ? std::max(settle, kWholeSecondsSettle) : settle);
}

FileVersion VersionOf(const struct stat& st) {
    FileVersion version;
    version.device = static_cast<uint64_t>(st.st_dev);
    version.inode = static_cast<uint64_t>(st.st_ino);
    version.size = static_cast<uint64_t>(st.st_size);
    version.modified = Nanoseconds(st.st_mtim);
    version.changed = Nanoseconds(st.st_ctim);
    version.settled = Settled(st);
    return version;
}

// The entry of a folder whose name equals a given one ignoring case: the exact name
// first, else the first such entry in byte order. Finding it lists the folder, and a
// reader that opens "ACQUS" where the writer made "acqus" does that at every open, so the
// names of recently listed folders are kept while their folder is unchanged: same device,
// inode, change and modification time (adding, removing or renaming an entry sets both
// times), and settled when listed.
class FolderNames {
public:
    static FolderNames& Instance() {
        static FolderNames names; // used until exit by statics' destructors too
        return names;
    }

    std::optional<std::string> Match(const std::string& dir, std::string_view name) {
        const std::string folder = dir.empty() ? std::string(".") : dir;
        struct stat st;
        if (stat(folder.c_str(), &st) != 0)
            return std::nullopt;
        {
            std::lock_guard lock(mutex_);
            auto it = listings_.find(folder);
            if (it != listings_.end() && it->second.version.SameAs(VersionOf(st)))
                return First(it->second.names, name);
        }
        Listing listing{VersionOf(st), {}};
        if (!Read(folder, listing.names))
            return std::nullopt;
        listingsRead_.fetch_add(1, std::memory_order_relaxed);
        std::optional<std::string> match = First(listing.names, name);
        if (listing.version.settled) {
            std::lock_guard lock(mutex_);
            if (listings_.size() >= kMaxFolders)
                listings_.clear(); // a bound, not a policy: lookups refill what they need
            listings_[folder] = std::move(listing);
        }
        return match;
    }

    uint64_t ListingsRead() const { return listingsRead_.load(); }

private:
    static constexpr size_t kMaxFolders = 256;

    struct Listing {
        FileVersion version;            // of the folder when it was listed
        std::vector<std::string> names; // in byte order
    };

    static bool Read(const std::string& folder, std::vector<std::string>& names) {
        DIR* d = opendir(folder.c_str());
        if (!d)
            return false;
        while (dirent* e = readdir(d))
            names.emplace_back(e->d_name);
        closedir(d);
        std::sort(names.begin(), names.end());
        return true;
    }

    static std::optional<std::string> First(const std::vector<std::string>& names,
                                            std::string_view name) {
        for (const std::string& entry : names)
            if (EqualNoCase(entry, name))
                return entry; // the names are in byte order
        return std::nullopt;
    }

    std::atomic<uint64_t> listingsRead_{0};
    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

std::string Join(const std::string& dir, std::string_view name) {
    if (dir.empty())
        return std::string(name);
    if (dir.back() == '/')
        return dir + std::string(name);
    return dir + "/" + std::string(name);
}

std::string ParentOf(const std::string& native) {
    size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return native.substr(0, slash);
}

// Native path for an operation; sets kErrorPathNotFound for refused network paths.
bool Native(std::string_view path, std::string& out) {
    auto resolved = Resolve(path);
    if (!resolved)
        return Fail(kErrorPathNotFound);
    out = *resolved;
    return true;
}

// Native path and status of an existing entry; sets the last error when there is none.
bool NativeStat(std::string_view path, std::string& native, struct stat& st) {
    if (!Native(path, native))
        return false;
    if (stat(native.c_str(), &st) != 0)
        return FailErrno();
    return true;
}

} // namespace

int32_t LastError() {
    return g_lastError;
}
void SetLastError(int32_t code) {
    g_lastError = code;
}

std::string ToSystem(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '/')
            c = '\\';
    return out.size() > 1 && out[1] == ':' ? out : "C:" + out;
}

std::optional<std::string> ToNative(std::string_view path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
        return std::nullopt; // "\\host\share": no network shares here
    std::string_view rest = path;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
        rest.remove_prefix(2);
    std::string out;
    out.reserve(rest.size());
    for (char c : rest) {
        char n = c == '\\' ? '/' : c;
        if (n == '/' && !out.empty() && out.back() == '/')
            continue; // "a//b" is "a/b"
        out += n;
    }
    if (out.empty() && !path.empty())
        out = "/"; // "C:" alone is the root
    return out;
}

std::string ForDisplay(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto word = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; };
    const auto ends = [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::strchr("\"<>|*?:", c) != nullptr;
    };
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (i + 2 < text.size() && letter(text[i]) && text[i + 1] == ':' && text[i + 2] == '\\' &&
            (i == 0 || !word(text[i - 1]))) {
            size_t end = i + 2;
            while (end < text.size() && !ends(text[end]))
                ++end;
            out += ToNative(text.substr(i, end - i)).value_or(std::string(text.substr(i, end - i)));
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::optional<std::string> Resolve(std::string_view path) {
    auto native = ToNative(path);
    if (!native)
        return std::nullopt;
    const std::string& p = *native;
    if (p.empty())
        return p;
    // Fast path: the exact name exists.
    struct stat st;
    if (lstat(p.c_str(), &st) == 0)
        return p;

    // The longest prefix that exists as given is its own resolution (a path resolves only
    // through existing folders): walk back to it, and look up only the components below.
    std::string out;
    size_t pos = 0;
    for (size_t end = p.size();;) {
        end = end == 0 ? std::string::npos : p.rfind('/', end - 1);
        if (end == std::string::npos)
            break; // nothing of a relative path exists: start in the current folder
        if (end == 0) {
            out = "/";
            pos = 1;
            break;
        }
        std::string prefix = p.substr(0, end);
        if (lstat(prefix.c_str(), &st) == 0) {
            out = std::move(prefix);
            pos = end + 1;
            break;
        }
    }
    bool resolving = true;
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos)
            next = p.size();
        std::string_view comp(p.data() + pos, next - pos);
        if (!comp.empty()) {
            std::string candidate = Join(out, comp);
            if (resolving && comp != "." && comp != ".." && lstat(candidate.c_str(), &st) != 0) {
                auto match = FolderNames::Instance().Match(out, comp);
                if (match) {
                    candidate = Join(out, *match);
                } else {
                    resolving = false; // below a missing folder nothing can match
                }
            }
            out = candidate;
        }
        if (next == p.size())
            break;
        pos = next + 1;
    }
    if (p.size() > 1 && p.back() == '/' && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}

std::chrono::nanoseconds SetSettleTime(std::chrono::nanoseconds age) {
    return std::chrono::nanoseconds(g_settleNanoseconds.exchange(age.count()));
}

bool FileVersion::SameAs(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
}

bool GetFileVersion(std::string_view path, FileVersion& version) {
    std::string native;
    struct stat st;
    if (!NativeStat(path, native, st))
        return false;
    version = VersionOf(st);
    return Succeed();
}

uint64_t FolderListingsRead() {
    return FolderNames::Instance().ListingsRead();
}

StatOutcome Stat(std::string_view path, FileInfo* info) {
    std::string native;
    if (!Native(path, native))
        return StatOutcome::NotFound;
    SeeStaged(native);
    struct stat st;
    if (stat(native.c_str(), &st) != 0) {
        int e = errno;
        g_lastError = FromErrno(e);
        if (e == ENOENT || e == ENOTDIR)
            return StatOutcome::NotFound;
        if (e == EACCES || e == EPERM)
            return StatOutcome::AccessDenied;
        return StatOutcome::Other;
    }
    if (info) {
        info->isDirectory = S_ISDIR(st.st_mode);
        info->isRegular = S_ISREG(st.st_mode);
        info->readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
        info->size = static_cast<uint64_t>(st.st_size);
        info->modifiedSeconds = st.st_mtim.tv_sec;
        info->modifiedNanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
    }
    Succeed();
    return StatOutcome::Exists;
}

bool Exists(std::string_view path) {
    return Stat(path) == StatOutcome::Exists;
}

bool IsDirectory(std::string_view path) {
    FileInfo info;
    return Stat(path, &info) == StatOutcome::Exists && info.isDirectory;
}

bool IsFile(std::string_view path) {
    FileInfo info;
    return Stat(path, &info) == StatOutcome::Exists && info.isRegular;
}

namespace {

int OpenFd(std::string_view path, int flags, std::string* nativeOut = nullptr) {
    std::string native;
    if (!Native(path, native))
        return -1;
    if ((flags & O_ACCMODE) == O_RDONLY)
        SeeStaged(native);
    // Not blocking: a pipe without a peer would hold the open for ever. Such a file is
    // refused below, and a regular file does not care.
    int fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        int e = errno;
        if (e == ENXIO || e == EWOULDBLOCK) // a socket, or a pipe without reader
            e = EACCES;
        bool parentMissing = false;
        if (e == ENOENT && (flags & O_CREAT))
            parentMissing = true;
        else if (e == ENOENT) {
            struct stat st;
            std::string parent = ParentOf(native);
            parentMissing = !parent.empty() && stat(parent.c_str(), &st) != 0;
        }
        g_lastError = FromErrno(e, parentMissing);
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        g_lastError = kErrorAccessDenied;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (nativeOut)
        *nativeOut = native;
    return fd;
}

bool ReadAllFd(int fd, std::string& out, uint64_t limit) {
    out.clear();
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        if (static_cast<uint64_t>(st.st_size) > limit)
            return Fail(kErrorFileTooLarge);
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno();
        }
        if (n == 0)
            break;
        if (out.size() + static_cast<uint64_t>(n) > limit) { // grew while read
            out.clear();
            return Fail(kErrorFileTooLarge);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return Succeed();
}

bool WriteAllFd(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno();
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 4);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void FromCrLfInPlace(std::string& text) {
    size_t w = 0;
    const size_t n = text.size();
    for (size_t r = 0; r < n; ++r) {
        if (text[r] == '\r' && r + 1 < n && text[r + 1] == '\n')
            continue;
        text[w++] = text[r];
    }
    text.resize(w);
}

// Flushes a file's data to the disk; a file that cannot be synchronised (a device, a
// pipe) has nothing to flush.
bool SyncedFd(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// A stream buffer over a file descriptor. In text mode CR LF reads as LF and LF is
// written as CR LF.
class FileBuf : public std::streambuf {
public:
    FileBuf(int fd, bool text, bool readable, bool writable)
        : fd_(fd), text_(text), readable_(readable), writable_(writable) {
        if (writable_)
            setp(out_, out_ + sizeof out_);
    }
    ~FileBuf() override { Close(); }

    bool Close() {
        if (fd_ < 0)
            return ok_;
        if (sync() != 0)
            ok_ = false;
        if (::close(fd_) != 0)
            ok_ = false;
        fd_ = -1;
        return ok_;
    }
    bool Ok() const { return ok_; }
    // Everything written reaches the disk, not only the page cache.
    bool SyncToDisk() {
        if (fd_ < 0)
            return false;
        if (sync() != 0)
            ok_ = false;
        if (!SyncedFd(fd_))
            ok_ = false;
        return ok_;
    }

protected:
    int_type underflow() override {
        if (!readable_ || fd_ < 0)
            return traits_type::eof();
        if (FlushOut() != 0)
            return traits_type::eof();
        ssize_t n;
        do {
            n = ::read(fd_, in_, sizeof in_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0)
                ok_ = false;
            // A lone CR held back at the end of the previous chunk.
            if (pendingCr_) {
                pendingCr_ = false;
                in_[0] = '\r';
                setg(in_, in_, in_ + 1);
                return traits_type::to_int_type(in_[0]);
            }
            return traits_type::eof();
        }
        size_t len = static_cast<size_t>(n);
        if (text_)
            len = Collapse(len);
        if (len == 0)
            return underflow();
        setg(in_, in_, in_ + len);
        return traits_type::to_int_type(in_[0]);
    }

    int_type overflow(int_type ch) override {
        if (!writable_ || fd_ < 0)
            return traits_type::eof();
        if (FlushOut() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    // A large binary read goes from the file straight into the caller's memory instead
    // of through the 64 KiB buffer: one copy less on the hot path of the intensity files.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        if (text_ || !readable_ || fd_ < 0 || n < static_cast<std::streamsize>(sizeof in_))
            return std::streambuf::xsgetn(s, n);
        std::streamsize done = std::min<std::streamsize>(egptr() - gptr(), n);
        if (done > 0) {
            std::memcpy(s, gptr(), static_cast<size_t>(done));
            setg(in_, gptr() + done, egptr());
        }
        if (done == n || FlushOut() != 0)
            return done;
        setg(in_, in_, in_);
        while (done < n) {
            ssize_t got = ::read(fd_, s + done, static_cast<size_t>(n - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0)
                    ok_ = false;
                break;
            }
            done += got;
        }
        return done;
    }

    // The same for a large binary write: what is buffered goes first, then the
    // caller's bytes directly.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (text_ || !writable_ || fd_ < 0 || n < static_cast<std::streamsize>(sizeof out_))
            return std::streambuf::xsputn(s, n);
        if (FlushOut() != 0)
            return 0;
        if (gptr() != egptr()) {
            // Reading and writing share the file position.
            lseek(fd_, -static_cast<off_t>(egptr() - gptr()), SEEK_CUR);
            setg(in_, in_, in_);
        }
        if (!WriteAllFd(fd_, s, static_cast<size_t>(n))) {
            ok_ = false;
            return 0;
        }
        return n;
    }

    int sync() override { return FlushOut(); }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (fd_ < 0)
            return pos_type(off_type(-1));
        if (FlushOut() != 0)
            return pos_type(off_type(-1));
        if (text_) {
            // Only the ends are meaningful positions of a text stream.
            if (off != 0 || dir == std::ios_base::cur) {
                if (dir == std::ios_base::cur && off == 0 && gptr() == egptr()) {
                    off_t raw = lseek(fd_, 0, SEEK_CUR);
                    return pos_type(off_type(raw));
                }
                return pos_type(off_type(-1));
            }
        }
        off_t target;
        if (dir == std::ios_base::cur) {
            off_t raw = lseek(fd_, 0, SEEK_CUR);
            if (raw < 0)
                return pos_type(off_type(-1));
            target = raw - static_cast<off_t>(egptr() - gptr()) + off;
            target = lseek(fd_, target, SEEK_SET);
        } else {
            target = lseek(fd_, off, dir == std::ios_base::beg ? SEEK_SET : SEEK_END);
        }
        setg(in_, in_, in_);
        pendingCr_ = false;
        return pos_type(off_type(target));
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    // CR LF to LF within the chunk; a trailing CR waits for the next chunk.
    size_t Collapse(size_t len) {
        std::string chunk;
        chunk.reserve(len + 1);
        if (pendingCr_)
            chunk += '\r';
        chunk.append(in_, len);
        pendingCr_ = false;
        size_t w = 0;
        const size_t n = chunk.size();
        for (size_t r = 0; r < n; ++r) {
            char c = chunk[r];
            if (c == '\r') {
                if (r + 1 == n) {
                    pendingCr_ = true;
                    break;
                }
                if (chunk[r + 1] == '\n')
                    continue;
            }
            in_[w++] = c;
        }
        return w;
    }

    int FlushOut() {
        if (!writable_ || fd_ < 0)
            return 0;
        size_t len = static_cast<size_t>(pptr() - pbase());
        if (len == 0)
            return 0;
        // Reading and writing share the file position.
        if (gptr() != egptr()) {
            lseek(fd_, -static_cast<off_t>(egptr() - gptr()), SEEK_CUR);
            setg(in_, in_, in_);
        }
        bool good;
        if (text_) {
            std::string converted = ToCrLf(std::string_view(pbase(), len));
            good = WriteAllFd(fd_, converted.data(), converted.size());
        } else {
            good = WriteAllFd(fd_, pbase(), len);
        }
        setp(out_, out_ + sizeof out_);
        if (!good) {
            ok_ = false;
            return -1;
        }
        return 0;
    }

    int fd_;
    bool text_;
    bool readable_;
    bool writable_;
    bool pendingCr_ = false;
    bool ok_ = true;
    char in_[65536];
    char out_[65536];
};

template <class Base> class FileStreamT : public Base {
public:
    explicit FileStreamT(std::unique_ptr<FileBuf> buf) : Base(buf.get()), buf_(std::move(buf)) {}
    ~FileStreamT() override { buf_->Close(); }
    bool CloseAndCheck() {
        bool ok = buf_->Close();
        return ok && !this->bad();
    }
    bool SyncCloseAndCheck() {
        bool ok = !this->bad() && buf_->SyncToDisk();
        return buf_->Close() && ok;
    }

private:
    std::unique_ptr<FileBuf> buf_;
};

using InStream = FileStreamT<std::istream>;
using OutStream = FileStreamT<std::ostream>;
using IoStream = FileStreamT<std::iostream>;

// The folder entry of a renamed or created file reaches the disk too.
void SyncFolderOf(const std::string& native) {
    std::string parent = ParentOf(native);
    if (parent.empty())
        parent = ".";
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// The temporary file of a replacement: created beside the target with the target's
// permissions. -1 with LastError set when the target refuses to be replaced. A link is
// followed, so the file it names is replaced and the link stays; a target that is no
// plain file (a device, a pipe) cannot be replaced and is written in place, with an
// empty temporary name.
int OpenTemporary(std::string_view path, std::string& target, std::string& temporary) {
    if (!Native(path, target))
        return -1;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
        temporary.clear();
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            g_lastError = FromErrno(errno);
        return fd;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        g_lastError = kErrorAccessDenied;
        return -1;
    }
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        g_lastError = FromErrno(errno);
        return -1;
    }
    temporary = target + std::string(kReplacementSuffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        g_lastError = FromErrno(errno, errno == ENOENT);
        return -1;
    }
    if (exists)
        (void)::fchmod(fd, st.st_mode & 07777);
    return fd;
}

// A complete temporary file: into the current transaction, or renamed over its target.
bool PutInPlace(const std::string& temporary, const std::string& target) {
    if (temporary.empty())
        return Succeed(); // written in place
    if (SaveTransaction* save = SaveTransaction::Current()) {
        save->Stage(temporary, target);
        return Succeed();
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int32_t error = FromErrno(errno);
        ::unlink(temporary.c_str());
        return Fail(error);
    }
    SyncFolderOf(target);
    return Succeed();
}

// What a failed replacement leaves: nothing of its own, and a failed transaction.
bool Abandon(const std::string& temporary, int32_t error) {
    if (!temporary.empty())
        ::unlink(temporary.c_str());
    if (SaveTransaction* save = SaveTransaction::Current())
        save->MarkFailed(error);
    return Fail(error);
}

class ReplacementStream : public OutStream {
public:
    ReplacementStream(int fd, bool binary, std::string target, std::string temporary)
        : OutStream(std::make_unique<FileBuf>(fd, !binary, false, true)),
          target_(std::move(target)), temporary_(std::move(temporary)) {}
    ~ReplacementStream() override {
        if (!finished_) {
            CloseAndCheck();
            Abandon(temporary_, kErrorGenFailure);
        }
    }
    bool Finish() {
        finished_ = true;
        if (!SyncCloseAndCheck())
            return Abandon(temporary_, kErrorDiskFull);
        return PutInPlace(temporary_, target_);
    }

private:
    std::string target_;
    std::string temporary_;
    bool finished_ = false;
};

} // namespace

bool ReadFile(std::string_view path, std::string& bytes, uint64_t limit) {
    int fd = OpenFd(path, O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = ReadAllFd(fd, bytes, limit);
    ::close(fd);
    return ok;
}

bool WriteFile(std::string_view path, std::string_view bytes, bool append) {
    int fd = OpenFd(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0)
        return false;
    bool ok = WriteAllFd(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && ok)
        ok = FailErrno();
    return ok ? Succeed() : false;
}

bool ReadTextFile(std::string_view path, std::string& text, uint64_t limit) {
    if (!ReadFile(path, text, limit))
        return false;
    FromCrLfInPlace(text);
    return true;
}

bool WriteTextFile(std::string_view path, std::string_view text, bool append) {
    return WriteFile(path, ToCrLf(text), append);
}

std::unique_ptr<std::istream> OpenInput(std::string_view path, bool binary, uint64_t limit) {
    int fd = OpenFd(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        Fail(kErrorFileTooLarge);
        return nullptr;
    }
    Succeed();
    return std::make_unique<InStream>(std::make_unique<FileBuf>(fd, !binary, true, false));
}

std::unique_ptr<std::ostream> OpenOutput(std::string_view path, bool binary, bool append) {
    int fd = OpenFd(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC));
    if (fd < 0)
        return nullptr;
    Succeed();
    return std::make_unique<OutStream>(std::make_unique<FileBuf>(fd, !binary, false, true));
}

std::unique_ptr<std::iostream> OpenStream(std::string_view path, unsigned openmode) {
    const auto mode = static_cast<std::ios_base::openmode>(openmode);
    bool in = (mode & std::ios_base::in) != 0;
    bool out = (mode & std::ios_base::out) != 0 || (mode & std::ios_base::app) != 0;
    bool binary = (mode & std::ios_base::binary) != 0;
    int flags = in && out ? O_RDWR : (out ? O_WRONLY : O_RDONLY);
    if (out) {
        if (mode & std::ios_base::app)
            flags |= O_APPEND | O_CREAT;
        else if ((mode & std::ios_base::trunc) || !in)
            flags |= O_TRUNC | O_CREAT;
    }
    int fd = OpenFd(path, flags);
    if (fd < 0)
        return nullptr;
    if (mode & std::ios_base::ate)
        lseek(fd, 0, SEEK_END);
    Succeed();
    return std::make_unique<IoStream>(std::make_unique<FileBuf>(fd, !binary, in, out));
}

bool CloseStream(std::unique_ptr<std::ostream>& stream) {
    if (!stream)
        return false;
    if (auto* replacement = dynamic_cast<ReplacementStream*>(stream.get())) {
        const bool ok = replacement->Finish();
        stream.reset();
        return ok;
    }
    auto* s = dynamic_cast<OutStream*>(stream.get());
    bool ok = s ? s->CloseAndCheck() : !stream->bad();
    stream.reset();
    return ok ? Succeed() : Fail(kErrorDiskFull);
}

bool CloseStream(std::unique_ptr<std::iostream>& stream) {
    if (!stream)
        return false;
    auto* s = dynamic_cast<IoStream*>(stream.get());
    bool ok = s ? s->CloseAndCheck() : !stream->bad();
    stream.reset();
    return ok ? Succeed() : Fail(kErrorDiskFull);
}

bool MatchFilePattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*" || pattern == "*.*")
        return true;
    // A trailing ".*" also matches names without an extension; a trailing "." names
    // without one only.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        pattern = pattern.substr(0, pattern.size() - 2);
    else if (!pattern.empty() && pattern.back() == '.' && name.find('.') == std::string_view::npos)
        pattern = pattern.substr(0, pattern.size() - 1);
    // Iterative glob with backtracking to the last "*".
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool FindFiles(std::string_view pattern, std::vector<DirEntry>& out) {
    out.clear();
    auto native = ToNative(pattern);
    if (!native)
        return Fail(kErrorPathNotFound);
    std::string dirPart, namePart;
    size_t slash = native->find_last_of('/');
    if (slash == std::string::npos) {
        namePart = *native;
    } else {
        dirPart = native->substr(0, slash + 1);
        namePart = native->substr(slash + 1);
    }
    if (namePart.empty())
        namePart = "*";
    std::string dir;
    if (!dirPart.empty()) {
        auto resolved = Resolve(dirPart);
        if (!resolved)
            return Fail(kErrorPathNotFound);
        dir = *resolved;
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return Fail(errno == EACCES ? kErrorAccessDenied : kErrorPathNotFound);
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (!MatchFilePattern(namePart, name))
            continue;
        DirEntry entry;
        entry.name = std::string(name);
        struct stat st;
        std::string full = Join(dir, name);
        if (lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            entry.isSymlink = true;
        if (stat(full.c_str(), &st) == 0) {
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            entry.size = static_cast<uint64_t>(st.st_size);
            entry.modifiedSeconds = st.st_mtim.tv_sec;
        }
        out.push_back(std::move(entry));
    }
    closedir(d);
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return LessNoCase(a.name, b.name); });
    if (out.empty())
        return Fail(kErrorFileNotFound);
    return Succeed();
}

bool CreateDirectory(std::string_view path) {
    std::string native;
    if (!Native(path, native))
        return false;
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (::mkdir(native.c_str(), 0777) != 0) {
        int e = errno;
        return Fail(e == ENOENT ? kErrorPathNotFound : FromErrno(e));
    }
    return Succeed();
}

bool CreateDirectories(std::string_view path) {
    std::string native;
    if (!Native(path, native))
        return false;
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native.empty())
        return Succeed();
    struct stat st;
    if (stat(native.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? Succeed() : Fail(kErrorAlreadyExists);
    std::string parent = ParentOf(native);
    if (!parent.empty() && parent != native && !CreateDirectories(parent))
        return false;
    if (::mkdir(native.c_str(), 0777) != 0 && errno != EEXIST)
        return FailErrno();
    return Succeed();
}

bool RemoveFile(std::string_view path) {
    std::string native;
    if (!Native(path, native))
        return false;
    struct stat st;
    if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return Fail(kErrorAccessDenied);
    // A read-only file refuses deletion, as on the original platform.
    if (lstat(native.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 && !S_ISLNK(st.st_mode))
        return Fail(kErrorAccessDenied);
    if (::unlink(native.c_str()) != 0)
        return FailErrno();
    return Succeed();
}

bool RemoveDirectory(std::string_view path) {
    std::string native;
    if (!Native(path, native))
        return false;
    if (::rmdir(native.c_str()) != 0)
        return FailErrno();
    return Succeed();
}

bool RemoveTree(std::string_view path) {
    std::string native;
    if (!Native(path, native))
        return false;
    struct stat st;
    if (lstat(native.c_str(), &st) != 0)
        return FailErrno();
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(native.c_str()) != 0)
            return FailErrno();
        return Succeed();
    }
    DIR* d = opendir(native.c_str());
    if (!d)
        return FailErrno();
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(d);
    for (const auto& name : names)
        if (!RemoveTree(Join(native, name)))
            return false;
    if (::rmdir(native.c_str()) != 0)
        return FailErrno();
    return Succeed();
}

bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
    std::string a, b;
    if (!Native(from, a) || !Native(to, b))
        return false;
    struct stat st;
    if (!replaceExisting && lstat(b.c_str(), &st) == 0)
        return Fail(kErrorAlreadyExists);
    if (::rename(a.c_str(), b.c_str()) != 0)
        return FailErrno();
    return Succeed();
}

namespace {

// Every byte from one descriptor to the other, in pieces; false with the error set.
// The kernel copies between the files' pages itself where it can (copy_file_range: no
// trip of the bytes through this process); where it cannot (another kind of file
// system, a file that reports no length) the rest goes through a buffer from the offsets
// reached. Either way the target is a copy of its own, never the source's blocks shared
// in a way a later write to one would show in the other.
bool CopyFd(int in, int out) {
    for (bool first = true;; first = false) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n > 0)
            continue;
        if (n == 0 && !first)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing copied at the start (some kernel files read as empty here) or a file
        // pair the call does not take: the buffer copy decides.
        if (n == 0 || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EBADF || errno == EPERM || errno == ETXTBSY)
            break;
        return FailErrno();
    }
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FailErrno();
        }
        if (n == 0)
            return true;
        if (!WriteAllFd(out, buf, static_cast<size_t>(n)))
            return false;
    }
}

} // namespace

// The copy streams in pieces (a large file costs no memory). With failIfExists the
// target is created exclusively, so a file appearing meanwhile is never overwritten;
// otherwise it is replaced whole, so a failed copy leaves the old target as it was.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    const int in = OpenFd(from, O_RDONLY);
    if (in < 0)
        return false;
    if (failIfExists) {
        std::string native;
        const int out = OpenFd(to, O_WRONLY | O_CREAT | O_EXCL, &native);
        if (out < 0) {
            ::close(in);
            return g_lastError == FromErrno(EEXIST) ? Fail(kErrorFileExists) : false;
        }
        bool ok = CopyFd(in, out);
        const int32_t error = g_lastError;
        ok = ::close(out) == 0 && ok;
        ::close(in);
        if (!ok) {
            ::unlink(native.c_str());
            return Fail(error);
        }
        return Succeed();
    }
    std::string target, temporary;
    const int out = OpenTemporary(to, target, temporary);
    if (out < 0) {
        ::close(in);
        if (SaveTransaction* save = SaveTransaction::Current())
            save->MarkFailed(g_lastError);
        return false;
    }
    bool ok = CopyFd(in, out);
    const int32_t error = ok ? kErrorDiskFull : g_lastError;
    ok = SyncedFd(out) && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        return Abandon(temporary, error);
    return PutInPlace(temporary, target);
}

bool SetReadOnly(std::string_view path, bool readOnly) {
    std::string native;
    struct stat st;
    if (!NativeStat(path, native, st))
        return false;
    mode_t mode = st.st_mode & 07777;
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    if (::chmod(native.c_str(), mode) != 0)
        return FailErrno();
    return Succeed();
}

bool DiskFreeBytes(std::string_view path, uint64_t& freeBytes) {
    std::string native;
    if (!Native(path, native))
        return false;
    struct statvfs vfs;
    if (statvfs(native.empty() ? "." : native.c_str(), &vfs) != 0)
        return FailErrno();
    freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return Succeed();
}

// ---- replacing files whole ----

std::unique_ptr<std::ostream> OpenReplacement(std::string_view path, bool binary) {
    std::string target, temporary;
    int fd = OpenTemporary(path, target, temporary);
    if (fd < 0) {
        if (SaveTransaction* save = SaveTransaction::Current())
            save->MarkFailed(g_lastError);
        return nullptr;
    }
    Succeed();
    return std::make_unique<ReplacementStream>(fd, binary, std::move(target), std::move(temporary));
}

bool ReplaceFile(std::string_view path, std::string_view bytes) {
    std::string target, temporary;
    int fd = OpenTemporary(path, target, temporary);
    if (fd < 0) {
        if (SaveTransaction* save = SaveTransaction::Current())
            save->MarkFailed(g_lastError);
        return false;
    }
    bool ok = WriteAllFd(fd, bytes.data(), bytes.size());
    const int32_t error = ok ? kErrorDiskFull : g_lastError;
    ok = SyncedFd(fd) && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        return Abandon(temporary, error);
    return PutInPlace(temporary, target);
}

bool ReplaceTextFile(std::string_view path, std::string_view text) {
    return ReplaceFile(path, ToCrLf(text));
}

namespace {

constexpr std::string_view kJournalHeader = "SAVE 1\n";
constexpr std::string_view kJournalEnd = "END\n";

// Targets below the folder are recorded relative to it, so that a folder moved after a
// killed save still completes; others keep their full path.
std::string Relative(const std::string& folder, const std::string& target) {
    if (target.size() > folder.size() + 1 && target.compare(0, folder.size(), folder) == 0 &&
        target[folder.size()] == '/')
        return target.substr(folder.size() + 1);
    return target;
}

bool WriteWholeSynced(const std::string& native, std::string_view bytes) {
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return FailErrno();
    bool ok = WriteAllFd(fd, bytes.data(), bytes.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok ? true : Fail(kErrorDiskFull);
}

// Renames every temporary that is still there over its target; false at the first
// rename that fails.
bool RenameAll(const std::vector<std::pair<std::string, std::string>>& staged) {
    std::vector<std::string> folders;
    bool ok = true;
    for (const auto& [temporary, target] : staged) {
        if (::access(temporary.c_str(), F_OK) != 0)
            continue;
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ok = FailErrno();
            break;
        }
        const std::string parent = ParentOf(target);
        if (std::find(folders.begin(), folders.end(), parent) == folders.end())
            folders.push_back(parent);
    }
    for (const std::string& folder : folders)
        SyncFolderOf(folder + "/.");
    return ok;
}

// Temporary files of replacements below a folder; linked folders are not followed.
void RemoveTemporaries(const std::string& folder, int depth, bool& ok) {
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> files, folders;
    while (dirent* e = readdir(d)) {
        std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const std::string path = Join(folder, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            folders.push_back(path);
        else if (S_ISREG(st.st_mode) && name.size() > kReplacementSuffix.size() &&
                 name.ends_with(kReplacementSuffix))
            files.push_back(path);
    }
    closedir(d);
    for (const std::string& file : files)
        if (::unlink(file.c_str()) != 0)
            ok = false;
    if (depth > 0)
        for (const std::string& sub : folders)
            RemoveTemporaries(sub, depth - 1, ok);
}

} // namespace

SaveTransaction::SaveTransaction(std::string_view folder)
    : m_folder(folder), m_outer(g_currentSave) {
    g_currentSave = this;
}

SaveTransaction::~SaveTransaction() {
    g_currentSave = m_outer;
    if (m_outer) {
        if (!m_done || m_failed)
            m_outer->MarkFailed(m_failed ? m_error : kErrorGenFailure);
        for (const auto& [temporary, target] : m_staged)
            m_outer->Stage(temporary, target);
        return;
    }
    if (!m_done)
        Discard();
}

SaveTransaction* SaveTransaction::Current() {
    return g_currentSave;
}

void SaveTransaction::Stage(const std::string& temporary, const std::string& target) {
    for (const auto& entry : m_staged)
        if (entry.second == target)
            return; // written again: the same temporary, newer bytes
    m_staged.emplace_back(temporary, target);
}

std::string SaveTransaction::StagedTemporary(const std::string& target) const {
    for (const SaveTransaction* t = this; t; t = t->m_outer)
        for (const auto& [temporary, staged] : t->m_staged)
            if (EqualNoCase(staged, target) && ::access(temporary.c_str(), F_OK) == 0)
                return temporary;
    return {};
}

void SaveTransaction::MarkFailed(int32_t error) {
    if (!m_failed)
        m_error = error != kErrorSuccess ? error : kErrorGenFailure;
    m_failed = true;
}

void SaveTransaction::Discard() {
    for (const auto& entry : m_staged)
        ::unlink(entry.first.c_str());
    m_staged.clear();
}

bool SaveTransaction::Commit() {
    if (m_done)
        return Fail(kErrorInvalidParameter);
    m_done = true;
    if (m_failed) {
        if (!m_outer)
            Discard();
        return Fail(m_error);
    }
    if (m_outer)
        return Succeed(); // the outer transaction puts everything in place
    if (m_staged.empty())
        return Succeed();
    // The folder may have been made by the save itself: it is resolved now.
    std::string folder;
    if (!Native(m_folder, folder)) {
        Discard();
        return false;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string record(kJournalHeader);
    for (const auto& entry : m_staged)
        record += Relative(folder, entry.second) + "\n";
    record += kJournalEnd;
    const std::string journal = folder + "/" + std::string(kSaveJournalName);
    const std::string journalTemporary = journal + std::string(kReplacementSuffix);
    if (!WriteWholeSynced(journalTemporary, record) ||
        ::rename(journalTemporary.c_str(), journal.c_str()) != 0) {
        const int32_t error = g_lastError != kErrorSuccess ? g_lastError : FromErrno(errno);
        ::unlink(journalTemporary.c_str());
        Discard();
        return Fail(error);
    }
    SyncFolderOf(journal);
    // From here on the save is decided: what a failure leaves undone the next opening
    // of the folder completes from the record.
    if (!RenameAll(m_staged))
        return false;
    m_staged.clear();
    ::unlink(journal.c_str());
    SyncFolderOf(journal);
    return Succeed();
}

namespace {

// Completes the save recorded in the folder, when there is a record. The record is put
// in place whole by a rename, so a complete one ends in its end line; anything else is
// not a record of this system and is left alone.
bool CompleteRecordedSave(const std::string& folder) {
    const std::string journal = folder + "/" + std::string(kSaveJournalName);
    // A record that was still being written belongs to a save that never committed.
    ::unlink((journal + std::string(kReplacementSuffix)).c_str());
    std::string record;
    // Not blocking, and a regular file only: a pipe of that name would hold the open.
    int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    const bool read = ReadAllFd(fd, record, kDefaultReadLimit);
    ::close(fd);
    if (!read || !record.starts_with(kJournalHeader) || !record.ends_with(kJournalEnd))
        return true;
    std::vector<std::pair<std::string, std::string>> staged;
    size_t at = kJournalHeader.size();
    const size_t end = record.size() - kJournalEnd.size();
    while (at < end) {
        size_t eol = record.find('\n', at);
        if (eol == std::string::npos || eol > end)
            eol = end;
        const std::string entry = record.substr(at, eol - at);
        at = eol + 1;
        // Only files below the folder are completed from its record.
        if (entry.empty() || entry.front() == '/' || entry.find("..") != std::string::npos)
            continue;
        const std::string target = folder + "/" + entry;
        staged.emplace_back(target + std::string(kReplacementSuffix), target);
    }
    if (!RenameAll(staged) || ::unlink(journal.c_str()) != 0)
        return false;
    SyncFolderOf(journal);
    return true;
}

} // namespace

bool RecoverSaves(std::string_view folder) {
    std::string native;
    if (!Native(folder, native))
        return false;
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    // An analysis opened by one of its spectrum folders was saved from the folder above.
    bool ok = CompleteRecordedSave(native);
    const std::string parent = ParentOf(native);
    if (ok && !parent.empty() && parent != native)
        ok = CompleteRecordedSave(parent);
    if (ok)
        RemoveTemporaries(native, 8, ok);
    return ok ? Succeed() : false;
}

std::string CurrentDirectory() {

    std::string buf(4096, '\0');
    if (!::getcwd(buf.data(), buf.size()))
        return std::string();
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

bool SetCurrentDirectory(std::string_view path) {
    std::string native;
    if (!Native(path, native))
        return false;
    if (::chdir(native.c_str()) != 0)
        return FailErrno();
    return Succeed();
}

std::string TempDirectory() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t && *t) ? t : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

std::string XdgUserDirectory(std::string_view name, std::string_view fallback) {
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return {};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string configDir = (config && *config) ? config : std::string(home) + "/.config";
    const std::string key = "XDG_" + std::string(name) + "_DIR=\"";
    std::string text;
    if (ReadFile(configDir + "/user-dirs.dirs", text)) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            if (line.compare(0, key.size(), key) != 0)
                continue;
            std::string value = line.substr(key.size());
            const size_t quote = value.find('"');
            if (quote == std::string::npos)
                continue;
            value.resize(quote);
            if (value.compare(0, 5, "$HOME") == 0)
                value = std::string(home) + value.substr(5);
            if (!value.empty() && value[0] == '/')
                return value;
        }
    }
    return std::string(home) + "/" + std::string(fallback);
}

bool CreatePrivateTempDirectory(std::string_view prefix, std::string& path) {
    std::string pattern = TempDirectory();
    pattern.append(prefix);
    pattern += "XXXXXX";
    // mkdtemp picks an unpredictable name and makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data()))
        return FailErrno();
    path = pattern;
    return Succeed();
}

bool CreateTempFile(std::string_view folder, std::string_view prefix, std::string& path) {
    std::string dir;
    if (!Native(folder, dir))
        return false;
    if (dir.empty())
        dir = ".";
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return FailErrno();
    if (!S_ISDIR(st.st_mode))
        return Fail(kErrorPathNotFound);
    // As the original: at most three characters of the prefix, a 16-bit number that
    // starts at a value of this process and moves on past names already taken.
    static std::atomic<uint32_t> next{static_cast<uint32_t>(::getpid()) * 2654435761u};
    const std::string stem(prefix.substr(0, std::min<size_t>(prefix.size(), 3)));
    for (uint32_t attempt = 0; attempt < 0x10000; ++attempt) {
        uint32_t number = next.fetch_add(1) & 0xFFFFu;
        if (number == 0)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, "%04X.tmp", number);
        std::string candidate = Join(dir, stem + name);
        // Temporary files often sit in a shared folder: only their owner may read them.
        int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            path = candidate;
            return Succeed();
        }
        if (errno != EEXIST)
            return FailErrno();
    }
    return Fail(kErrorFileExists);
}

bool CreateTempFileWith(std::string_view folder, std::string_view prefix, std::string_view bytes,
                        std::string& path) {
    std::string dir;
    if (!Native(folder, dir))
        return false;
    if (dir.empty())
        dir = ".";
    std::string pattern = Join(dir, std::string(prefix) + "XXXXXX.tmp");
    // mkostemps makes the name and the file in one step with O_CREAT | O_EXCL, mode 0600.
    const int fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return FailErrno();
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = FailErrno();
        else
            done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0 && ok)
        ok = FailErrno();
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    path = pattern;
    return Succeed();
}

namespace {

FileTime FromStatx(const struct statx_timestamp& t, bool valid) {
    FileTime out;
    out.valid = valid;
    out.seconds = t.tv_sec;
    out.nanoseconds = static_cast<int32_t>(t.tv_nsec);
    return out;
}

uint32_t AttributesOf(const std::string& native, mode_t mode) {
    uint32_t bits = 0;
    if (S_ISDIR(mode))
        bits |= kAttributeDirectory;
    if ((mode & S_IWUSR) == 0)
        bits |= kAttributeReadOnly;
    std::string_view name(native);
    while (name.size() > 1 && name.back() == '/')
        name.remove_suffix(1);
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name.size() > 1 && name[0] == '.' && name != "..")
        bits |= kAttributeHidden;
    if (bits == 0)
        bits = kAttributeNormal;
    return bits;
}

} // namespace

bool GetExtendedInfo(std::string_view path, ExtendedInfo& info) {
    std::string native;
    if (!Native(path, native))
        return false;
    struct statx sx;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (::statx(AT_FDCWD, native.c_str(), 0, mask, &sx) != 0)
        return FailErrno();
    info.attributes = AttributesOf(native, sx.stx_mode);
    info.creation = FromStatx(sx.stx_btime, (sx.stx_mask & STATX_BTIME) != 0);
    info.lastWrite = FromStatx(sx.stx_mtime, (sx.stx_mask & STATX_MTIME) != 0);
    info.lastAccess = FromStatx(sx.stx_atime, (sx.stx_mask & STATX_ATIME) != 0);
    info.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    return Succeed();
}

bool GetAttributes(std::string_view path, uint32_t& attributes) {
    std::string native;
    struct stat st;
    if (!NativeStat(path, native, st))
        return false;
    attributes = AttributesOf(native, st.st_mode);
    return Succeed();
}

bool SetAttributes(std::string_view path, uint32_t attributes) {
    return SetReadOnly(path, (attributes & kAttributeReadOnly) != 0);
}

ReadOnlyMapping::~ReadOnlyMapping() {
    Close();
}

bool ReadOnlyMapping::Open(std::string_view path) {
    Close();
    failure_ = Failure::Open;
    int fd = OpenFd(path, O_RDONLY);
    if (fd < 0)
        return false;
    failure_ = Failure::Map;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return Fail(FromErrno(e));
    }
    size_ = static_cast<uint64_t>(st.st_size);
    if (size_ > 0) {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            int e = errno;
            ::close(fd);
            size_ = 0;
            return Fail(FromErrno(e));
        }
        ::madvise(p, size_, MADV_SEQUENTIAL);
        data_ = static_cast<const uint8_t*>(p);
    }
    ::close(fd); // the mapping keeps the file
    failure_ = Failure::None;
    return Succeed();
}

void ReadOnlyMapping::Close() {
    if (data_)
        ::munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

namespace {

// Mount points in mountinfo escape blanks, tabs, newlines and backslashes as octal.
std::string UnescapeMountPoint(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            const char a = text[i + 1], b = text[i + 2], c = text[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool MountCovers(const std::string& mountPoint, std::string_view path) {
    if (mountPoint == "/")
        return !path.empty() && path[0] == '/';
    if (path.size() < mountPoint.size() || path.compare(0, mountPoint.size(), mountPoint) != 0)
        return false;
    return path.size() == mountPoint.size() || path[mountPoint.size()] == '/';
}

} // namespace

std::string FileSystemTypeIn(std::string_view mountinfo, std::string_view nativePath) {
    // Line: id parent major:minor root mount-point options [optional fields] - type source ...
    std::string best;
    size_t bestLength = 0;
    bool found = false;
    size_t start = 0;
    while (start < mountinfo.size()) {
        size_t end = mountinfo.find('\n', start);
        if (end == std::string_view::npos)
            end = mountinfo.size();
        std::string_view line = mountinfo.substr(start, end - start);
        start = end + 1;
        std::vector<std::string_view> fields;
        size_t pos = 0;
        while (pos < line.size()) {
            size_t blank = line.find(' ', pos);
            if (blank == std::string_view::npos)
                blank = line.size();
            if (blank > pos)
                fields.push_back(line.substr(pos, blank - pos));
            pos = blank + 1;
        }
        if (fields.size() < 7)
            continue;
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        if (dash + 1 >= fields.size())
            continue;
        const std::string mountPoint = UnescapeMountPoint(fields[4]);
        // The last mount of the longest covering point is the one in force.
        if (MountCovers(mountPoint, nativePath) && (!found || mountPoint.size() >= bestLength)) {
            best = std::string(fields[dash + 1]);
            bestLength = mountPoint.size();
            found = true;
        }
    }
    return best;
}

std::string FileSystemTypeOf(std::string_view path) {
    auto native = Resolve(path);
    if (!native)
        return {};
    std::string p = *native;
    if (p.empty() || p[0] != '/') {
        std::string cwd = CurrentDirectory();
        p = p.empty() ? cwd : Join(cwd, p);
    }
    char real[PATH_MAX];
    std::string probe = p;
    while (!probe.empty() && ::realpath(probe.c_str(), real) == nullptr) {
        if (probe == "/")
            return {};
        probe = ParentOf(probe);
    }
    std::string text;
    if (!ReadFile("/proc/self/mountinfo", text))
        return {};
    return FileSystemTypeIn(text, real);
}

bool IsOpticalFileSystem(std::string_view type) {
    return type == "iso9660" || type == "udf";
}

} // namespace platform::fs
