/*
 * Turns message codes into text taken from one message library per facility, queues the result for
 * the log and watches over clients that should report in time. A client record registers first,
 * which binds its facility to a library in the shared core; its later calls get their text and
 * queue their lines through that core. Failures on the way end in ReportInternalError, which
 * formats with reporting switched off and writes to the log directly, so it cannot call itself.
 * The facility map, the client list and the box handler each have their own lock, and each record
 * guards its watchdog with another.
 */
#include "services/faultkeeper/FaultkeeperCore.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace Faultkeeper {

namespace {

// A leading slash of either kind or a colon in second place is enough, so "\\HOST\X", "/x" and
// "C:\X" all count.
bool IsAbsolute(const std::string& p) {
    return (!p.empty() && (p[0] == '\\' || p[0] == '/')) || (p.size() >= 2 && p[1] == ':');
}

// The folder part of a path, as a resolved native path for comparison.
std::string NativeFolderOf(const std::string& path) {
    // A bare file name has no folder part and stands for the current folder.
    size_t cut = path.find_last_of("\\/");
    std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut);
    auto resolved = platform::fs::Resolve(folder);
    std::string native = resolved ? *resolved : folder;
    // Trailing slashes go, so that "/a/" and "/a" compare equal; a lone "/" is kept.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    return native;
}

} // namespace

// The log is built from m_Config and not from the parameter, which has been moved from by then.
// m_Config must therefore stay declared before m_Log.
CFaultkeeperCore::CFaultkeeperCore(Config config)
    : m_Config(std::move(config)), m_Log(m_Config.log) {}

// Stops the log while the other members still exist.
CFaultkeeperCore::~CFaultkeeperCore() {
    m_Log.Stop();
}

// "C:\APP\FOO" gives "FOO". The colon counts only when there is no slash, so "C:FOO" gives "FOO"
// too. A path ending in a separator gives an empty name.
std::string CFaultkeeperCore::ClientNameOf(const std::string& programPath) {
    // "/" separates like "\" so that a native path works as well.
    size_t cut = programPath.find_last_of("\\/");
    if (cut == std::string::npos)
        cut = programPath.find_last_of(':');
    return cut == std::string::npos ? programPath : programPath.substr(cut + 1);
}

// With a binFolder of "C:\BIN", the bare name "FOO" becomes "C:\BIN\FOOMSG.DLL", while
// "C:\APP\FOO" keeps its own folder and becomes "C:\APP\FOOMSG.DLL". Nothing is stripped first, so
// an extension would remain in the middle of the name.
std::string CFaultkeeperCore::LibraryPathFor(const std::string& programPath) const {
    std::string path;
    if (programPath.find_first_of("\\/:") != std::string::npos)
        path = programPath + "MSG.DLL";
    else
        path = m_Config.binFolder + "\\" + programPath + "MSG.DLL";
    path = platform::crt::ToUpper(path);
    if (!IsAbsolute(path)) {
        std::string full = platform::fs::CurrentDirectory() + "\\" + path;
        if (full.size() <= 260)
            path = full;
    }
    return path;
}

// Returns 0 when the facility is bound to this library, now or from before, 1 when the library is
// refused or cannot be loaded, and 3 when another library holds the facility. An existing binding
// is never replaced here.
int32_t CFaultkeeperCore::LoadMessageLibrary(uint32_t facility, const std::string& programPath,
                                             const std::string& trustedFolder) {
    const std::string libraryPath = LibraryPathFor(programPath);
    {
        std::shared_lock<std::shared_mutex> lock(m_FacilityLock);
        auto it = m_Facilities.find(facility);
        if (it != m_Facilities.end()) {
            const std::string held = platform::crt::ToUpper(it->second->GetPath());
            if (held == libraryPath)
                return 0;
            // The lock must go before the report: formatting the error takes m_FacilityLock again,
            // and a thread may not lock a shared_mutex it already holds. The held path was copied
            // for this reason.
            lock.unlock();
            ReportInternalError(kFacilityHeldByOther, libraryPath, held);
            return 3;
        }
    }
    if (!trustedFolder.empty()) {
        std::string folder = NativeFolderOf(libraryPath);
        // NativeFolderOf cuts off the last part of a path, so a dummy name is added to have the
        // folder itself resolved.
        std::string trusted = NativeFolderOf(trustedFolder + "\\x");
        std::string bin = NativeFolderOf(m_Config.binFolder + "\\x");
        if (folder != trusted && folder != bin) {
            ReportInternalError(kLibraryNotLoaded, libraryPath, std::string());
            return 1;
        }
    }
    // Loading happens outside the lock, so other threads can go on formatting meanwhile. That is
    // why the map is checked again when the library is entered.
    auto library = std::make_shared<CMessageLibrary>();
    if (!library->Load(libraryPath)) {
        ReportInternalError(kLibraryNotLoaded, libraryPath, std::string());
        return 1;
    }
    std::unique_lock<std::shared_mutex> lock(m_FacilityLock);
    auto [it, inserted] = m_Facilities.emplace(facility, library);
    if (!inserted) {
        // Another registration bound the facility meanwhile.
        const std::string held = platform::crt::ToUpper(it->second->GetPath());
        lock.unlock();
        // If the other thread bound the same library, this counts as success, and the copy loaded
        // here is released with its pointer.
        if (held == libraryPath)
            return 0;
        ReportInternalError(kFacilityHeldByOther, libraryPath, held);
        return 3;
    }
    return 0;
}

bool CFaultkeeperCore::IsFacilityBound(uint32_t facility) const {
    std::shared_lock<std::shared_mutex> lock(m_FacilityLock);
    return m_Facilities.count(facility) != 0;
}

// Gives an empty string on failure; the fallback text goes only into the internal error. With
// report false nothing is raised, which is what keeps ReportInternalError from calling itself
// through here.
std::string CFaultkeeperCore::FormatMessageText(bool report, uint32_t code, uint32_t language,
                                                const std::string& client, const Inserts& inserts) {
    const std::string fallback = FallbackText(code, inserts);
    std::string text;
    bool raised = false;
    if (!IsFreeTextCode(code)) {
        std::shared_ptr<const CMessageLibrary> library;
        {
            // Copying the shared pointer keeps the library alive after the lock is released, so
            // the formatting itself runs unlocked.
            std::shared_lock<std::shared_mutex> lock(m_FacilityLock);
            auto it = m_Facilities.find(FacilityOf(code));
            if (it != m_Facilities.end())
                library = it->second;
        }
        if (library) {
            if (!library->FormatMessage(code, language, inserts, text)) {
                // Throws away whatever a failed call may have left in the text.
                text.clear();
                if (report) {
                    ReportInternalError(kNoTextForCode, client, fallback);
                    raised = true;
                }
            }
        } else if (report) {
            ReportInternalError(kFacilityNotBound, client, fallback);
            raised = true;
        }
    } else {
        // Free text codes need no library: their text comes from the inserts alone.
        text = FreeText(inserts);
    }
    // Also catches a library or free text that yields nothing without failing. raised keeps one
    // failure from being reported twice.
    if (text.empty() && report && !raised)
        ReportInternalError(kEmptyText, client, fallback);
    return text;
}

void CFaultkeeperCore::QueueLogLine(bool report, int32_t severity, const std::string& client,
                                    uint32_t code, const std::string& text) {
    if (!m_Log.QueueLogLine(severity, client, code, text) && report)
        ReportInternalError(kOutOfMemoryQueuing, client, text);
}

// Logs every internal error but lets only one box be pending. The first takes the counter from 0
// to 1, where it stays until InternalErrorBoxDone; a second in the meantime makes it 2, puts it
// back to 1 and is only logged.
void CFaultkeeperCore::ReportInternalError(uint32_t code, const std::string& insert1,
                                           const std::string& insert2) {
    Inserts inserts{insert1, insert2, "", "", ""};
    std::string text =
        FormatMessageText(false, code, kLanguageSystemDefault, m_Config.applicationName, inserts);
    // The library holding these messages may itself be the one that is missing, so a fixed text
    // stands in.
    if (text.empty())
        text = "Fkpr error 1: please contact service";
    m_Log.QueueLogLine(3, m_Config.applicationName, code, text);
    if (++m_PendingInternalErrors == 1) {
        BoxHandler handler;
        {
            // The handler is copied under the lock and called outside it, so it may set another
            // handler without blocking itself.
            std::lock_guard<std::mutex> lock(m_BoxLock);
            handler = m_BoxHandler;
        }
        if (handler)
            handler(code, insert1, insert2);
        else
            --m_PendingInternalErrors; // nobody shows boxes: only the log line
    } else {
        --m_PendingInternalErrors;
    }
}

void CFaultkeeperCore::SetInternalErrorBoxHandler(BoxHandler handler) {
    std::lock_guard<std::mutex> lock(m_BoxLock);
    m_BoxHandler = std::move(handler);
}

// Whoever shows the box must call this when it closes, or no further box will appear. A call with
// none pending changes nothing.
void CFaultkeeperCore::InternalErrorBoxDone() {
    if (m_PendingInternalErrors > 0)
        --m_PendingInternalErrors;
}

std::string CFaultkeeperCore::InternalErrorBoxText(uint32_t code, const std::string& insert1,
                                                   const std::string& insert2) {
    Inserts inserts{insert1, insert2, "", "", ""};
    std::string text =
        FormatMessageText(false, code, kLanguageSystemDefault, m_Config.applicationName, inserts);
    // The code is shown as eight hex digits, so 0x1F reads "0000001F".
    if (text.empty())
        text =
            "Could not find internal message file, id was: " + platform::crt::Format("%08X", code) +
            "!";
    return text;
}

// The name is set before the library is loaded because the refusal report below needs it. The
// registered flag is set before the message is written, since GetMessageTextP turns away a client
// with neither flag.
int32_t CClientRecord::RegisterClient(int32_t flags, uint32_t code, const std::string& programPath,
                                      const std::string& trustedFolder) {
    m_ClientName = CFaultkeeperCore::ClientNameOf(programPath);
    m_Flags = flags;
    m_Facility = FacilityOf(code);
    int32_t result = m_Core.LoadMessageLibrary(m_Facility, programPath, trustedFolder);
    if (result == 0) {
        m_Registered = true;
        m_RegistrationRefused = false;
        WriteKELMLogFile(code, 0);
        // A negative time disarms the watchdog: the client has reported.
        QuitWatchDog(-1);
    } else {
        m_RegistrationRefused = true;
        m_Core.ReportInternalError(kClientNotRegistered, m_ClientName,
                                   platform::crt::Format("%X", code));
    }
    return result;
}

// A client that never tried to register gets an error and no text. One that was refused still goes
// on to the core, where its facility may be bound to another library.
std::string CClientRecord::GetMessageTextP(uint32_t code, const Inserts& inserts) {
    if (!m_Registered && !m_RegistrationRefused) {
        m_Core.ReportInternalError(kClientNotRegistered, m_ClientName, FallbackText(code, inserts));
        return std::string();
    }
    return m_Core.FormatMessageText(true, code, m_Language, m_ClientName, inserts);
}

std::string CClientRecord::WriteKELMLogFileP(uint32_t code, int32_t severity,
                                             const Inserts& inserts) {
    std::string text = GetMessageTextP(code, inserts);
    // A refused client's message still reaches the log in its fallback form; for others an empty
    // text means no log line.
    if (text.empty() && m_RegistrationRefused)
        text = FallbackText(code, inserts);
    if (!text.empty()) {
        // A severity of 1 to 3 is taken as given; any other, such as 0, is replaced by the one
        // within the code.
        int32_t used = (severity >= 1 && severity <= 3) ? severity : SeverityOf(code);
        m_Core.QueueLogLine(true, used, m_ClientName, code, text);
    }
    return text;
}

// The list holds plain pointers and owns nothing, so a record must be detached before it goes
// away.
void CFaultkeeperCore::AttachClient(CClientRecord* client) {
    std::lock_guard<std::mutex> lock(m_ClientsLock);
    m_Clients.insert(client);
}

void CFaultkeeperCore::DetachClient(CClientRecord* client) {
    std::lock_guard<std::mutex> lock(m_ClientsLock);
    m_Clients.erase(client);
}

size_t CFaultkeeperCore::ClientCount() const {
    std::lock_guard<std::mutex> lock(m_ClientsLock);
    return m_Clients.size();
}

// Takes the list lock first and then each client's own lock; code taking both must keep that
// order. A box handler reached from here runs with the list locked, so it must not attach, detach
// or count clients.
void CFaultkeeperCore::CheckWatchDogs(std::time_t now) {
    // A client record cannot go away while the list lock is held: its destructor waits.
    std::lock_guard<std::mutex> lock(m_ClientsLock);
    for (CClientRecord* client : m_Clients)
        client->CheckWatchDog(now);
}

// Deadlines are absolute times and mean nothing once the clock has been changed. Each armed
// watchdog therefore starts again with 0, the default of 30 seconds from the new time; disarmed
// ones stay so.
void CFaultkeeperCore::SystemTimeChanged(std::time_t now) {
    std::string text = FormatMessageText(true, kTimeChanged, kLanguageSystemDefault,
                                         m_Config.applicationName, Inserts{});
    QueueLogLine(true, 1, m_Config.applicationName, kTimeChanged, text);
    std::lock_guard<std::mutex> lock(m_ClientsLock);
    for (CClientRecord* client : m_Clients)
        if (client->IsWatchDogArmed())
            client->QuitWatchDog(0, now);
}

void CClientRecord::QuitWatchDog(int32_t seconds, std::time_t now) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (seconds < 0) {
        m_WatchDogArmed = false;
        return;
    }
    // 0 becomes 30, 1 to 10 become 10, 45 stays 45, and 3600 or more becomes 3600.
    int32_t interval = seconds == 0 ? 30 : seconds <= 10 ? 10 : seconds >= 3600 ? 3600 : seconds;
    m_WatchDogArmed = true;
    m_Deadline = now + interval;
}

void CClientRecord::CheckWatchDog(std::time_t now) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // The deadline itself is still in time: armed at 1000 with 5 seconds, it stands at 1010
        // and expires from 1011 on.
        if (!m_WatchDogArmed || !m_Registered || now <= m_Deadline)
            return;
        // Disarmed before reporting, so each arming is reported at most once. The name is copied
        // so that the report can be made after the lock is released.
        m_WatchDogArmed = false;
        name = m_ClientName;
    }
    m_Core.ReportInternalError(kWatchdogExpired, name, std::string());
}

bool CClientRecord::IsWatchDogArmed() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_WatchDogArmed;
}

// Means something only while the watchdog is armed, as disarming leaves the last deadline in
// place.
std::time_t CClientRecord::WatchDogDeadline() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Deadline;
}

} // namespace Faultkeeper
