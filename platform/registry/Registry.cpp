/*
 * Implements Win32-style registry calls on top of two SQLite files, one for the machine and one
 * for the user. A call resolves its handle to a hive, a start key and access rights, checks those
 * rights, and then runs its queries inside one transaction of Hive::Read or Hive::Write. Keys form
 * a tree of rows linked by parent id, and values hang off a key id. The open hives and live
 * handles are shared by the process under one mutex, while each hive has its own mutex for its
 * connection. SQLite failures travel as DbError exceptions up to Guard, which turns them into
 * error codes.
 */
#include "platform/registry/Registry.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <pwd.h>
#include <set>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform::registry {

namespace {

enum class HiveKind { Machine, User };

// Any of these in a requested access mask needs a writable hive.
constexpr uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK |
                                  KEY_DELETE | KEY_WRITE_DAC | KEY_WRITE_OWNER;
constexpr uint32_t kMaximumAllowed = 0x02000000;
// The row id of each hive's root key. FindChild can use 0 for "no such key" because ids start
// here.
constexpr int64_t kRootId = 1;

// A failed SQLite call inside an operation; turned into a Win32 code at the boundary.
struct DbError {
    int rc;
};

int32_t MapSqlite(int rc) {
    // The low byte is the primary code; extended codes add detail above it. For example
    // SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xff is 8, SQLITE_READONLY.
    switch (rc & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
        return kErrorAccessDenied;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return kErrorRegistryCorrupt;
    case SQLITE_NOMEM:
        return 8; // not enough memory
    default:
        return kErrorRegistryIoFailed;
    }
}

uint64_t NowFileTime() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // File times count 100 ns ticks from 1601, and the constant is the distance to the 1970 epoch
    // of the system clock. One second after that epoch gives 116444736010000000.
    return static_cast<uint64_t>(ns / 100) + 116444736000000000ull;
}

// Case-insensitive identity of a name: ASCII upper case, as the original sorts keys.
std::string Fold(std::string_view name) {
    // The result is stored in the fold columns as well as used for lookups. Changing the folding
    // would make rows already in a hive file unfindable.
    return crt::ToUpper(name);
}

// The prepared statements of each connection, kept for the next use: preparing them was
// most of what a registry read cost. A statement in use is not handed out again (a query
// inside a walk over the same query's rows prepares its own, which is not kept).
class Statements {
public:
    // Hands out an idle statement for this connection and text, or prepares a new one. The lock is
    // dropped while preparing, so that other hives' connections are not held up. The caller must
    // return the statement through Give with the same sql pointer.
    static sqlite3_stmt* Take(sqlite3* db, const char* sql) {
        {
            std::lock_guard lock(Mutex());
            // Texts are compared by address, so a string built at run time would not be matched
            // reliably and could leave a dangling pointer in the list.
            for (Kept& kept : Of()[db])
                if (kept.sql == sql && !kept.busy) {
                    kept.busy = true;
                    return kept.stmt;
                }
        }
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw DbError{rc};
        }
        std::lock_guard lock(Mutex());
        auto& kept = Of()[db];
        // One statement per text is kept. If the text is already listed, its kept statement was
        // busy, and this extra one goes back unlisted and is finalized by Give.
        const bool known =
            std::any_of(kept.begin(), kept.end(), [&](const Kept& k) { return k.sql == sql; });
        if (!known)
            kept.push_back(Kept{sql, stmt, true});
        return stmt;
    }

    // Resets the statement (ending its read) and keeps it, or finalizes one not kept.
    static void Give(sqlite3* db, const char* sql, sqlite3_stmt* stmt) {
        sqlite3_reset(stmt);
        // Drops the copied texts and blobs, and keeps a later user of the statement from
        // inheriting old parameters.
        sqlite3_clear_bindings(stmt);
        std::lock_guard lock(Mutex());
        for (Kept& kept : Of()[db])
            if (kept.sql == sql && kept.stmt == stmt) {
                kept.busy = false;
                return;
            }
        sqlite3_finalize(stmt);
    }

    // Finalizes what the connection kept; before it closes, which kept statements would
    // otherwise keep open.
    static void Forget(sqlite3* db) {
        // The list is moved out under the lock and finalized after it is released. Erasing the
        // entry matters because a later connection may get the same address and would otherwise be
        // handed statements of the closed one.
        std::vector<Kept> kept;
        {
            std::lock_guard lock(Mutex());
            auto it = Of().find(db);
            if (it == Of().end())
                return;
            kept = std::move(it->second);
            Of().erase(it);
        }
        for (Kept& k : kept)
            sqlite3_finalize(k.stmt);
    }

private:
    struct Kept {
        const char* sql; // the statements' texts are literals: their address names them
        sqlite3_stmt* stmt;
        bool busy;
    };
    // Never destroyed: the hives close at exit, after other statics have gone.
    static std::mutex& Mutex() {
        static auto* mutex = new std::mutex;
        return *mutex;
    }
    static std::unordered_map<sqlite3*, std::vector<Kept>>& Of() {
        static auto* kept = new std::unordered_map<sqlite3*, std::vector<Kept>>;
        return *kept;
    }
};

// No Stmt on the connection may still be alive here. A null db is accepted, as a failed open can
// leave one: Forget finds nothing for it and SQLite ignores it.
void Close(sqlite3* db) {
    Statements::Forget(db);
    sqlite3_close_v2(db);
}

// Borrows a statement for one scope and gives it back when destroyed, also during an exception.
// Parameters count from 1 and columns from 0, as in SQLite. Column reads are valid only after Step
// has returned true.
class Stmt {
public:
    Stmt(sqlite3* db, const char* sql) : db_(db), sql_(sql), stmt_(Statements::Take(db, sql)) {}
    ~Stmt() { Statements::Give(db_, sql_, stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(stmt_, i, v));
        return *this;
    }
    Stmt& Bind(int i, std::string_view v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as the result of Fold
        // may be gone before Step runs.
        Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& BindBlob(int i, const uint8_t* data, uint32_t size) {
        // A null pointer would bind SQL NULL, which the NOT NULL data column refuses. Pointing at
        // a dummy byte with size 0 stores an empty blob instead.
        static const uint8_t empty = 0;
        Check(sqlite3_bind_blob(stmt_, i, data ? data : &empty, static_cast<int>(size),
                                SQLITE_TRANSIENT));
        return *this;
    }
    // True for a row, false when done.
    bool Step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw DbError{rc};
    }
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const {
        // Reading as a blob with an explicit length keeps zero bytes inside value data, and serves
        // names and data alike. SQLite returns null for an empty blob, which becomes an empty
        // string.
        const auto* p = sqlite3_column_blob(stmt_, col);
        int n = sqlite3_column_bytes(stmt_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
    }

private:
    static void Check(int rc) {
        if (rc != SQLITE_OK)
            throw DbError{rc};
    }
    sqlite3* db_;
    const char* sql_;
    sqlite3_stmt* stmt_;
};

// Runs every statement in the text, which is how the whole schema goes through one call. Nothing
// is prepared for reuse.
void Exec(sqlite3* db, const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw DbError{rc};
}

// name keeps the spelling given and fold identifies it, so the unique indexes allow "Run" or "RUN"
// below one key but not both. AUTOINCREMENT keeps ids from being reused: a handle to a deleted key
// then finds no row, rather than some newer key.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, class TEXT NOT NULL DEFAULT '',"
    " written INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_key ON vals(key, fold);";

// Can be repeated on an existing hive: tables and indexes are made only if absent, and OR IGNORE
// leaves an existing root with its time. For a file, Open wraps this in a transaction so that no
// other process sees half of it.
void CreateSchema(sqlite3* db) {
    Exec(db, kSchema);
    Stmt root(
        db, "INSERT OR IGNORE INTO keys(id, parent, name, fold, written) VALUES(1, 0, '', '', ?)");
    root.Bind(1, static_cast<int64_t>(NowFileTime())).Step();
    Exec(db, "PRAGMA user_version = 1");
}

bool HasSchema(sqlite3* db) {
    Stmt s(db,
           "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')");
    return s.Step() && s.Int(0) == 2;
}

// What CreateSchema leaves: both tables, the root key and version 1.
bool HasCurrentSchema(sqlite3* db) {
    if (!HasSchema(db))
        return false;
    Stmt version(db, "PRAGMA user_version");
    if (!version.Step() || version.Int(0) != 1)
        return false;
    Stmt root(db, "SELECT count(*) FROM keys WHERE id = 1");
    return root.Step() && root.Int(0) == 1;
}

// One hive file of this process: one connection, used under the mutex.
class Hive {
public:
    // Does not touch the file. The first Read or Write opens it.
    explicit Hive(std::string path) : path_(std::move(path)) {}
    ~Hive() {
        if (db_)
            Close(db_);
        if (empty_)
            Close(empty_);
    }

    const std::string& Path() const { return path_; }

    // The hive is read-only when its file carries no write permission bit; checked at
    // every write, because root would write through the bits regardless.
    bool IsReadOnly() const {
        fs::FileInfo info;
        // A missing file counts as writable, otherwise a hive could not be created by its first
        // write.
        return fs::Stat(path_, &info) == fs::StatOutcome::Exists && info.readOnly;
    }

    // Runs body in one transaction, so its several queries see the same state even if another
    // process writes in between. An error code from body still commits, as there is nothing to
    // undo. The mutex is not recursive: body must not call Read or Write on the same hive.
    // Exceptions are passed on, so callers need Guard around this.
    template <class F> int32_t Read(F&& body) {
        std::lock_guard lock(mutex_);
        sqlite3* db = nullptr;
        if (int32_t rc = OpenForReading(db))
            return rc;
        Exec(db, "BEGIN");
        try {
            int32_t rc = body(db);
            Exec(db, "COMMIT");
            return rc;
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    // Runs body as all or nothing: any result but success rolls back what it did. If creating
    // "A\B" fails at B, A does not stay behind either. As in Read, body must not come back to this
    // hive.
    template <class F> int32_t Write(F&& body) {
        std::lock_guard lock(mutex_);
        if (IsReadOnly())
            return kErrorAccessDenied;
        if (int32_t rc = OpenForWriting())
            return rc;
        // Takes the write lock at the start. A plain BEGIN would start as a reader, and the later
        // step up to writing can fail at once when another process has written meanwhile.
        Exec(db_, "BEGIN IMMEDIATE");
        try {
            int32_t rc = body(db_);
            if (rc == kErrorSuccess)
                Exec(db_, "COMMIT");
            else
                Exec(db_, "ROLLBACK");
            return rc;
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    // Replaces the connection. db_ is cleared first and set again only after the setup has
    // succeeded, so a failure leaves the hive closed and the next operation tries afresh.
    int32_t Open(bool writable) {
        if (db_) {
            Close(db_);
            db_ = nullptr;
        }
        sqlite3* db = nullptr;
        int flags = writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
        // SQLite's own locking is switched off for the connection; the hive's mutex takes its
        // place.
        int rc = sqlite3_open_v2(path_.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            Close(db);
            return MapSqlite(rc);
        }
        // Wait up to 60 seconds for a lock held by another connection before reporting busy.
        sqlite3_busy_timeout(db, 60000);
        try {
            if (writable) {
                // Switching a fresh file to WAL needs a moment alone with it.
                for (int attempt = 0;; ++attempt) {
                    int prc =
                        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
                    if (prc == SQLITE_OK)
                        break;
                    // Attempts 0 to 600 each pause 10 ms after a busy result, about 6 seconds of
                    // pauses in total, and attempt 601 gives up. Other errors end the loop at
                    // once.
                    if ((prc & 0xff) != SQLITE_BUSY || attempt > 600)
                        throw DbError{prc};
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // In WAL mode this syncs the log at each commit, so a value reported as written is
                // not lost in a power failure.
                Exec(db, "PRAGMA synchronous = FULL");
                // A hive made before has its tables, root key and version: making them
                // again would commit an empty change, flushed to disk, at every open.
                if (!HasCurrentSchema(db)) {
                    // Two processes may both find the schema missing. The second waits here for
                    // the first, then its CreateSchema finds everything in place.
                    Exec(db, "BEGIN IMMEDIATE");
                    try {
                        CreateSchema(db);
                        Exec(db, "COMMIT");
                    } catch (...) {
                        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                        throw;
                    }
                }
            }
        } catch (const DbError& e) {
            Close(db);
            return MapSqlite(e.rc);
        }
        db_ = db;
        writable_ = writable;
        return kErrorSuccess;
    }

    // Picks the connection a read should use. db is either the hive's file or the in-memory empty
    // hive, and callers cannot tell which.
    int32_t OpenForReading(sqlite3*& db) {
        if (!db_) {
            // Reading does not create the file. db_ stays null, so the next read checks again and
            // notices a file made meanwhile.
            if (!fs::Exists(path_)) {
                db = EmptyHive();
                return kErrorSuccess;
            }
            // Opens for writing where the file allows it, even for a read, so that a later write
            // need not reopen the connection.
            if (int32_t rc = Open(!IsReadOnly()))
                return rc;
        }
        // A read-only connection cannot add missing tables, so such a file reads as empty. A
        // writable one got its tables in Open and needs no check.
        if (!writable_ && !HasSchema(db_)) {
            db = EmptyHive();
            return kErrorSuccess;
        }
        db = db_;
        return kErrorSuccess;
    }

    // Reopens a connection that was opened read-only, which happens when the file has since been
    // given write permission. Write has checked that permission just before.
    int32_t OpenForWriting() {
        if (db_ && writable_)
            return kErrorSuccess;
        std::string folder = path_.substr(0, path_.rfind('/'));
        if (!folder.empty() && !fs::CreateDirectories(folder))
            return kErrorAccessDenied;
        return Open(true);
    }

    // What a hive file that does not exist yet holds: the root key alone.
    sqlite3* EmptyHive() {
        if (!empty_) {
            int rc = sqlite3_open_v2(":memory:", &empty_, SQLITE_OPEN_READWRITE, nullptr);
            if (rc != SQLITE_OK)
                throw DbError{rc};
            // With the tables and root in place, lookups report "not found" in the usual way
            // instead of failing on a missing table.
            CreateSchema(empty_);
        }
        return empty_;
    }

    std::string path_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    // Describes db_ and has meaning only while db_ is set.
    bool writable_ = false;
    sqlite3* empty_ = nullptr;
};

// The open hives and the handles given out, made on first use: a library may read the
// registry while the program's libraries are still being initialised.
struct Open {
    // Guards both containers below, not the databases; those are under each hive's own mutex.
    std::mutex mutex;
    // Entries stay until exit, so a path keeps the same Hive once it has been used.
    std::map<std::string, std::shared_ptr<Hive>> hives;
    // Lets a handle be checked by its address before it is dereferenced.
    std::set<KeyObject*> handles;
};
Open& Opened() {
    static Open open; // its hives close their databases at exit
    return open;
}

// Returns the one Hive for a path. Sharing it is what makes a single mutex and connection serve
// every handle into that file.
std::shared_ptr<Hive> HiveAt(const std::string& path) {
    std::lock_guard lock(Opened().mutex);
    auto& hive = Opened().hives[path];
    if (!hive)
        hive = std::make_shared<Hive>(path);
    return hive;
}

std::string HivePath(HiveKind kind) {
    return HiveFolder() + (kind == HiveKind::Machine ? "/machine.db" : "/user.db");
}

// Where an operation starts: a key id of a hive, plus the levels of a predefined root
// that stands for a sub-key (HKEY_CLASSES_ROOT is Software\Classes of the machine).
struct Target {
    std::shared_ptr<Hive> hive;
    int64_t start = kRootId;
    std::vector<std::string> prefix;
    // Predefined roots are not opened with a mask, so they carry all rights; Resolve overwrites
    // this for a real handle.
    uint32_t access = KEY_ALL_ACCESS;
    // True when start is the hive's root row. Locate then skips the check for a deleted key.
    bool predefined = true;
};

// Handles in this range are plain numbers, not pointers, and must not be dereferenced or deleted.
bool IsPredefined(HKEY key) {
    auto v = reinterpret_cast<uintptr_t>(key);
    return v >= 0x80000000u && v <= 0x800000FFu;
}

} // namespace

// What a handle points to. The key is known by id alone, so the handle outlives the key's row, and
// access is fixed when the handle is made.
struct KeyObject {
    std::shared_ptr<Hive> hive;
    int64_t id;
    uint32_t access;
};

namespace {

// Turns a handle into a Target without touching the database; whether the key still exists is left
// to Locate. The fields are copied under the lock, so an operation keeps its hive even if another
// thread closes the handle meanwhile.
int32_t Resolve(HKEY key, Target& t) {
    if (key == HKEY_LOCAL_MACHINE) {
        t.hive = HiveAt(HivePath(HiveKind::Machine));
        return kErrorSuccess;
    }
    if (key == HKEY_CURRENT_USER) {
        t.hive = HiveAt(HivePath(HiveKind::User));
        return kErrorSuccess;
    }
    if (key == HKEY_CLASSES_ROOT) {
        t.hive = HiveAt(HivePath(HiveKind::Machine));
        t.prefix = {"Software", "Classes"};
        return kErrorSuccess;
    }
    if (IsPredefined(key) || key == nullptr)
        return kErrorInvalidHandle;
    std::lock_guard lock(Opened().mutex);
    // Comes before any use of *key: a handle already closed is refused by its address, without
    // reading freed memory.
    if (!Opened().handles.count(key))
        return kErrorInvalidHandle;
    t.hive = key->hive;
    t.start = key->id;
    t.access = key->access;
    t.predefined = false;
    return kErrorSuccess;
}

// Splits "A\B\C" into its levels; a single trailing "\" is allowed.
int32_t SplitSubKey(const char* subKey, std::vector<std::string>& parts) {
    parts.clear();
    // No levels means the key itself, for null and "" alike.
    if (!subKey || !*subKey)
        return kErrorSuccess;
    std::string_view path(subKey);
    if (path.front() == '\\')
        return kErrorBadPathname;
    if (path.back() == '\\')
        path.remove_suffix(1);
    size_t pos = 0;
    // For "A\BC" the ends are 1 and 4, and pos becomes 2 and then 5, past the size of 4. The <=
    // makes a leftover empty level visible: "A\\" loses one backslash, then pos 2 equals the size,
    // end equals pos, and the path is rejected.
    while (pos <= path.size()) {
        size_t end = path.find('\\', pos);
        if (end == std::string_view::npos)
            end = path.size();
        if (end == pos)
            return kErrorBadPathname;
        if (end - pos > kMaxKeyNameLength)
            return kErrorInvalidParameter;
        parts.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return kErrorSuccess;
}

bool KeyExists(sqlite3* db, int64_t id) {
    Stmt s(db, "SELECT 1 FROM keys WHERE id = ?");
    return s.Bind(1, id).Step();
}

// Returns the child's id, or 0 when there is none. The name is folded, so "software" finds
// "Software".
int64_t FindChild(sqlite3* db, int64_t parent, std::string_view name) {
    Stmt s(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
    s.Bind(1, parent).Bind(2, Fold(name));
    return s.Step() ? s.Int(0) : 0;
}

// Stamps a key as just changed. Callers do this inside their own write transaction, so the time
// and the change appear together.
void Touch(sqlite3* db, int64_t id) {
    Stmt s(db, "UPDATE keys SET written = ? WHERE id = ?");
    s.Bind(1, static_cast<int64_t>(NowFileTime())).Bind(2, id).Step();
}

// Must run inside Write, after FindChild has found no such child; a duplicate would break the
// unique index and throw.
int64_t AddChild(sqlite3* db, int64_t parent, std::string_view name, std::string_view keyClass) {
    Stmt s(db, "INSERT INTO keys(parent, name, fold, class, written) VALUES(?, ?, ?, ?, ?)");
    s.Bind(1, parent).Bind(2, name).Bind(3, Fold(name)).Bind(4, keyClass);
    s.Bind(5, static_cast<int64_t>(NowFileTime())).Step();
    // A new sub-key counts as a change of its parent. This UPDATE does not disturb the row id
    // returned below, as only inserts set it.
    Touch(db, parent);
    return sqlite3_last_insert_rowid(db);
}

// The key a target stands for: 1018 when its handle's key was deleted meanwhile, 2 when
// a level of a predefined root is missing and create is false.
int32_t Locate(sqlite3* db, const Target& t, int64_t& id, bool create) {
    int64_t cur = t.start;
    if (!t.predefined && !KeyExists(db, cur))
        return kErrorKeyDeleted;
    for (const auto& level : t.prefix) {
        int64_t next = FindChild(db, cur, level);
        if (!next) {
            if (!create)
                return kErrorFileNotFound;
            // Reached only with create set, so the caller must be inside Write. For
            // HKEY_CLASSES_ROOT this makes Software and then Classes where they are missing.
            next = AddChild(db, cur, level, "");
        }
        cur = next;
    }
    id = cur;
    return kErrorSuccess;
}

// Follows the levels down from a key. id is written only on success, and an empty list gives the
// start key itself.
int32_t Walk(sqlite3* db, int64_t from, const std::vector<std::string>& parts, int64_t& id) {
    int64_t cur = from;
    for (const auto& part : parts) {
        cur = FindChild(db, cur, part);
        if (!cur)
            return kErrorFileNotFound;
    }
    id = cur;
    return kErrorSuccess;
}

// The caller owns the result until CloseKey. Registering it is what makes Resolve accept it.
HKEY NewHandle(const std::shared_ptr<Hive>& hive, int64_t id, uint32_t access) {
    auto* key = new KeyObject{hive, id, access};
    std::lock_guard lock(Opened().mutex);
    Opened().handles.insert(key);
    return key;
}

// A request for the maximum is met with what the hive file permits, so it does not fail on a
// read-only hive. Any other mask is returned as asked, and the caller checks it against the file.
uint32_t GrantedAccess(uint32_t requested, bool readOnly) {
    if (requested & kMaximumAllowed)
        return readOnly ? KEY_READ : KEY_ALL_ACCESS;
    return requested;
}

// Copies a name into a caller's buffer with the platform's length rules.
int32_t CopyName(const std::string& text, char* buffer, uint32_t* length) {
    // On entry length is the buffer size with room for the terminator, on return the length
    // without it: "Run" needs 4 and reports 3. When the buffer is too small, length is left as it
    // was.
    if (text.size() + 1 > *length)
        return kErrorMoreData;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    *length = static_cast<uint32_t>(text.size());
    return kErrorSuccess;
}

int32_t CopyData(const std::string& bytes, uint8_t* data, uint32_t* size) {
    const auto need = static_cast<uint32_t>(bytes.size());
    // With neither buffer nor size the call only asks whether the value exists.
    if (!size)
        return data ? kErrorInvalidParameter : kErrorSuccess;
    if (!data) {
        *size = need;
        return kErrorSuccess;
    }
    // Unlike CopyName, this reports the size needed. A 10-byte value with an 8-byte buffer sets
    // size to 10 and copies nothing.
    if (*size < need) {
        *size = need;
        return kErrorMoreData;
    }
    std::memcpy(data, bytes.data(), need);
    *size = need;
    return kErrorSuccess;
}

// Runs an operation, turning what escapes it into an error code.
template <class F> int32_t Guard(F&& body) noexcept {
    // The function is noexcept, so an exception that got past these handlers would end the
    // program; the last one takes whatever is left.
    try {
        return body();
    } catch (const DbError& e) {
        return MapSqlite(e.rc);
    } catch (const std::bad_alloc&) {
        return 8;
    } catch (...) {
        return kErrorRegistryIoFailed;
    }
}

// Null and "" both name the key's unnamed value, stored under an empty fold.
std::string ValueName(const char* name) {
    return name ? std::string(name) : std::string();
}

std::string LocalHostName() {
    char host[256] = {};
    // The last byte stays zero, because a truncated host name may come without a terminator.
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

} // namespace

// The registry variable wins and is used as it is; otherwise a subfolder of the user's
// configuration folder is taken. It is worked out anew each time a predefined root is resolved, so
// changing the environment moves later calls to other hive files, while open handles keep theirs.
std::string HiveFolder() {
    std::string folder;
    if (const char* dir = std::getenv("KORVANE_REGISTRY_DIR"); dir && *dir) {
        folder = dir;
    } else {
        if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
            folder = config;
        } else {
            const char* home = std::getenv("HOME");
            // Without HOME the password database is asked, and /tmp is the last resort.
            if (!home || !*home) {
                const passwd* pw = getpwuid(geteuid());
                home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
            }
            folder = std::string(home) + "/.config";
        }
        folder += "/korvane-lumetrik";
    }
    // "/data/reg//" becomes "/data/reg", but "/" stays. Hives are found by their path text, so
    // differing spellings would open one file twice.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Accepts only this computer, given as null, "", its host name or localhost, with or without
// leading backslashes. The result is the predefined root itself, so no handle is allocated and
// closing it does nothing.
int32_t ConnectRegistry(const char* machine, HKEY root, HKEY* result) {
    return Guard([&]() -> int32_t {
        if (!result)
            return kErrorInvalidParameter;
        if (machine && *machine) {
            std::string_view name(machine);
            while (!name.empty() && name.front() == '\\')
                name.remove_prefix(1);
            if (crt::StrICmp(name, LocalHostName()) != 0 && crt::StrICmp(name, "localhost") != 0)
                return kErrorBadNetPath;
        }
        if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER && root != HKEY_CLASSES_ROOT)
            return kErrorInvalidHandle;
        *result = root;
        return kErrorSuccess;
    });
}

int32_t OpenKey(HKEY key, const char* subKey, uint32_t access, HKEY* result) {
    return Guard([&]() -> int32_t {
        if (!result)
            return kErrorInvalidParameter;
        *result = nullptr;
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        std::vector<std::string> parts;
        if (int32_t rc = SplitSubKey(subKey, parts))
            return rc;
        const bool readOnly = t.hive->IsReadOnly();
        const uint32_t granted = GrantedAccess(access, readOnly);
        // Decided before the lookup, so write access to a read-only hive is refused whether or not
        // the key exists.
        if ((granted & kWriteRights) && readOnly)
            return kErrorAccessDenied;
        int64_t id = 0;
        // Finding the start key and walking down happen in one transaction, so the path cannot
        // change halfway.
        int32_t rc = t.hive->Read([&](sqlite3* db) -> int32_t {
            int64_t base = 0;
            if (int32_t lrc = Locate(db, t, base, false))
                return lrc;
            return Walk(db, base, parts, id);
        });
        if (rc)
            return rc;
        *result = NewHandle(t.hive, id, granted);
        return kErrorSuccess;
    });
}

// Tries to open the key first and takes the write path only when a level is missing. Opening an
// existing key therefore needs no write lock and works on a read-only hive.
int32_t CreateKey(HKEY key, const char* subKey, const char* keyClass, uint32_t /*options*/,
                  uint32_t access, HKEY* result, uint32_t* disposition) {
    return Guard([&]() -> int32_t {
        if (!result)
            return kErrorInvalidParameter;
        *result = nullptr;
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        std::vector<std::string> parts;
        if (int32_t rc = SplitSubKey(subKey, parts))
            return rc;
        const bool readOnly = t.hive->IsReadOnly();
        const uint32_t granted = GrantedAccess(access, readOnly);
        int64_t id = 0;
        // An existing key is only opened, which a read-only hive allows for reading.
        int32_t rc = t.hive->Read([&](sqlite3* db) -> int32_t {
            int64_t base = 0;
            if (int32_t lrc = Locate(db, t, base, false))
                return lrc;
            return Walk(db, base, parts, id);
        });
        if (rc == kErrorSuccess) {
            if ((granted & kWriteRights) && readOnly)
                return kErrorAccessDenied;
            if (disposition)
                *disposition = REG_OPENED_EXISTING_KEY;
            *result = NewHandle(t.hive, id, granted);
            return kErrorSuccess;
        }
        // Only a missing key leads to creation. A start key that was deleted, or a database error,
        // is reported as it is.
        if (rc != kErrorFileNotFound)
            return rc;
        // Checked only now, because the right is needed on the starting handle for creating, not
        // for opening.
        if (!(t.access & KEY_CREATE_SUB_KEY))
            return kErrorAccessDenied;
        bool created = false;
        rc = t.hive->Write([&](sqlite3* db) -> int32_t {
            int64_t cur = 0;
            if (int32_t lrc = Locate(db, t, cur, true))
                return lrc;
            for (size_t i = 0; i < parts.size(); ++i) {
                // Each level is looked up again, since another process may have made it after the
                // read above. If all exist by now, created stays false and the key is reported as
                // opened.
                int64_t next = FindChild(db, cur, parts[i]);
                if (!next) {
                    const bool last = i + 1 == parts.size();
                    // The class goes to the last level alone: for "A\B", a newly made A gets an
                    // empty one.
                    next = AddChild(db, cur, parts[i], last && keyClass ? keyClass : "");
                    created = true;
                }
                cur = next;
            }
            id = cur;
            return kErrorSuccess;
        });
        if (rc)
            return rc;
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        *result = NewHandle(t.hive, id, granted);
        return kErrorSuccess;
    });
}

int32_t CloseKey(HKEY key) {
    return Guard([&]() -> int32_t {
        if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER || key == HKEY_CLASSES_ROOT)
            return kErrorSuccess;
        std::lock_guard lock(Opened().mutex);
        // Erasing and testing in one step under the lock means a second close of the same handle
        // finds nothing and is refused, instead of deleting twice.
        if (IsPredefined(key) || !Opened().handles.erase(key))
            return kErrorInvalidHandle;
        delete key;
        return kErrorSuccess;
    });
}

int32_t QueryValue(HKEY key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
    return Guard([&]() -> int32_t {
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        if (!(t.access & KEY_QUERY_VALUE))
            return kErrorAccessDenied;
        if (data && !size)
            return kErrorInvalidParameter;
        return t.hive->Read([&](sqlite3* db) -> int32_t {
            int64_t id = 0;
            if (int32_t rc = Locate(db, t, id, false))
                return rc;
            Stmt s(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
            s.Bind(1, id).Bind(2, Fold(ValueName(name)));
            if (!s.Step())
                return kErrorFileNotFound;
            // Set before the data is copied, so a caller whose buffer is too small still learns
            // the type.
            if (type)
                *type = static_cast<uint32_t>(s.Int(0));
            return CopyData(s.Text(1), data, size);
        });
    });
}

// Stores the bytes as given, without checking them against the type. Null data is accepted with
// size 0 and gives an empty value.
int32_t SetValue(HKEY key, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
    return Guard([&]() -> int32_t {
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        if (!(t.access & KEY_SET_VALUE))
            return kErrorAccessDenied;
        if (!data && size)
            return kErrorInvalidParameter;
        const std::string valueName = ValueName(name);
        if (valueName.size() > kMaxValueNameLength)
            return kErrorInvalidParameter;
        return t.hive->Write([&](sqlite3* db) -> int32_t {
            int64_t id = 0;
            // Creates missing levels of HKEY_CLASSES_ROOT, so a value can be set there in a new
            // hive.
            if (int32_t rc = Locate(db, t, id, true))
                return rc;
            // Overwriting keeps the value's place and the case of its first name.
            Stmt s(
                db,
                "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?) "
                "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
            s.Bind(1, id).Bind(2, valueName).Bind(3, Fold(valueName));
            s.Bind(4, static_cast<int64_t>(type)).BindBlob(5, data, size).Step();
            Touch(db, id);
            return kErrorSuccess;
        });
    });
}

int32_t DeleteValue(HKEY key, const char* name) {
    return Guard([&]() -> int32_t {
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        if (!(t.access & KEY_SET_VALUE))
            return kErrorAccessDenied;
        return t.hive->Write([&](sqlite3* db) -> int32_t {
            int64_t id = 0;
            if (int32_t rc = Locate(db, t, id, false))
                return rc;
            Stmt s(db, "DELETE FROM vals WHERE key = ? AND fold = ?");
            s.Bind(1, id).Bind(2, Fold(ValueName(name))).Step();
            // Must come before Touch, whose UPDATE would replace the count of deleted rows.
            if (sqlite3_changes(db) == 0)
                return kErrorFileNotFound;
            Touch(db, id);
            return kErrorSuccess;
        });
    });
}

// Removes a single key without sub-keys, together with its values. An empty path names the
// handle's own key; handles still open on it then get kErrorKeyDeleted from Locate.
int32_t DeleteKey(HKEY key, const char* subKey) {
    return Guard([&]() -> int32_t {
        if (!subKey)
            return kErrorInvalidParameter;
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        std::vector<std::string> parts;
        if (int32_t rc = SplitSubKey(subKey, parts))
            return rc;
        if (parts.empty() && t.predefined)
            return kErrorAccessDenied;
        return t.hive->Write([&](sqlite3* db) -> int32_t {
            int64_t base = 0, id = 0;
            if (int32_t rc = Locate(db, t, base, false))
                return rc;
            if (int32_t rc = Walk(db, base, parts, id))
                return rc;
            // An ordinary handle can stand for the root too, when a predefined root was opened
            // with an empty path. The check on t.predefined above does not cover that.
            if (id == kRootId)
                return kErrorAccessDenied;
            Stmt children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
            if (children.Bind(1, id).Step())
                return kErrorAccessDenied;
            // Read the parent while the row still exists; it is needed for the time stamp
            // afterwards.
            Stmt parentOf(db, "SELECT parent FROM keys WHERE id = ?");
            parentOf.Bind(1, id).Step();
            const int64_t parent = parentOf.Int(0);
            // The schema has no cascade, so the values have to be deleted explicitly or they would
            // remain without a key.
            Stmt(db, "DELETE FROM vals WHERE key = ?").Bind(1, id).Step();
            Stmt(db, "DELETE FROM keys WHERE id = ?").Bind(1, id).Step();
            Touch(db, parent);
            return kErrorSuccess;
        });
    });
}

// Returns the sub-key at a zero-based position in folded name order. Positions are counted afresh
// on each call, so adding or deleting keys during a walk shifts the later ones.
int32_t EnumKey(HKEY key, uint32_t index, char* name, uint32_t* nameLength, char* keyClass,
                uint32_t* classLength, uint64_t* lastWrite) {
    return Guard([&]() -> int32_t {
        if (!name || !nameLength)
            return kErrorInvalidParameter;
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        if (!(t.access & KEY_ENUMERATE_SUB_KEYS))
            return kErrorAccessDenied;
        return t.hive->Read([&](sqlite3* db) -> int32_t {
            int64_t id = 0;
            int32_t rc = Locate(db, t, id, false);
            // A predefined root whose levels do not exist yet is treated as having no sub-keys.
            if (rc == kErrorFileNotFound)
                return kErrorNoMoreItems;
            if (rc)
                return rc;
            Stmt s(db, "SELECT name, class, written FROM keys WHERE parent = ? "
                       "ORDER BY fold, name LIMIT 1 OFFSET ?");
            s.Bind(1, id).Bind(2, static_cast<int64_t>(index));
            if (!s.Step())
                return kErrorNoMoreItems;
            if (int32_t crc = CopyName(s.Text(0), name, nameLength))
                return crc;
            // The class is returned only when both its buffer and its length are given.
            if (keyClass && classLength) {
                if (int32_t crc = CopyName(s.Text(1), keyClass, classLength))
                    return crc;
            }
            if (lastWrite)
                *lastWrite = static_cast<uint64_t>(s.Int(2));
            return kErrorSuccess;
        });
    });
}

// Lists values by row id, the order in which they were first set. SetValue keeps the id when it
// overwrites; a value deleted and set again moves to the end.
int32_t EnumValue(HKEY key, uint32_t index, char* name, uint32_t* nameLength, uint32_t* type,
                  uint8_t* data, uint32_t* dataSize) {
    return Guard([&]() -> int32_t {
        if (!name || !nameLength)
            return kErrorInvalidParameter;
        if (data && !dataSize)
            return kErrorInvalidParameter;
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        if (!(t.access & KEY_QUERY_VALUE))
            return kErrorAccessDenied;
        return t.hive->Read([&](sqlite3* db) -> int32_t {
            int64_t id = 0;
            int32_t rc = Locate(db, t, id, false);
            if (rc == kErrorFileNotFound)
                return kErrorNoMoreItems;
            if (rc)
                return rc;
            Stmt s(db,
                   "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
            s.Bind(1, id).Bind(2, static_cast<int64_t>(index));
            if (!s.Step())
                return kErrorNoMoreItems;
            if (int32_t crc = CopyName(s.Text(0), name, nameLength))
                return crc;
            if (type)
                *type = static_cast<uint32_t>(s.Int(1));
            // The name has been copied by now and nameLength holds its real length. A caller
            // repeating the call after kErrorMoreData must set both sizes again.
            return CopyData(s.Text(2), data, dataSize);
        });
    });
}

int32_t QueryInfoKey(HKEY key, KeyInfo& info) {
    return Guard([&]() -> int32_t {
        Target t;
        if (int32_t rc = Resolve(key, t))
            return rc;
        if (!(t.access & KEY_QUERY_VALUE))
            return kErrorAccessDenied;
        // Cleared first, so a root without rows reports zero counts and lengths.
        info = KeyInfo{};
        return t.hive->Read([&](sqlite3* db) -> int32_t {
            int64_t id = 0;
            int32_t rc = Locate(db, t, id, false);
            if (rc == kErrorFileNotFound)
                return kErrorSuccess; // a root not written yet
            if (rc)
                return rc;
            Stmt self(db, "SELECT class, written FROM keys WHERE id = ?");
            if (self.Bind(1, id).Step()) {
                info.keyClass = self.Text(0);
                info.lastWriteTime = static_cast<uint64_t>(self.Int(1));
            }
            // The cast makes length count bytes instead of characters: "é" in UTF-8 counts 2. max
            // over no rows is NULL, hence ifnull. The lengths leave out the terminator, so a
            // buffer for EnumKey needs one byte more.
            Stmt keys(db, "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                          "ifnull(max(length(CAST(class AS BLOB))), 0) FROM keys WHERE parent = ?");
            keys.Bind(1, id).Step();
            info.subKeys = static_cast<uint32_t>(keys.Int(0));
            info.maxSubKeyLength = static_cast<uint32_t>(keys.Int(1));
            info.maxClassLength = static_cast<uint32_t>(keys.Int(2));
            Stmt vals(db, "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                          "ifnull(max(length(data)), 0) FROM vals WHERE key = ?");
            vals.Bind(1, id).Step();
            info.values = static_cast<uint32_t>(vals.Int(0));
            info.maxValueNameLength = static_cast<uint32_t>(vals.Int(1));
            info.maxValueLength = static_cast<uint32_t>(vals.Int(2));
            return kErrorSuccess;
        });
    });
}

} // namespace platform::registry
