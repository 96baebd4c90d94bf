#pragma once
// The error manager's work without its program shell: the facility table of loaded
// message libraries, message formatting, the log, internal errors and the per-client
// record behind the dispatch interface. The program wraps one core; each connected
// client gets one CClientRecord.

#include "services/faultkeeper/LogWriter.h"
#include "services/faultkeeper/MessageCode.h"
#include "services/faultkeeper/MessageLibrary.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

namespace Faultkeeper {

class CFaultkeeperCore {
public:
    struct Config {
        std::string applicationName = "Faultkeeper";
        std::string binFolder; // system path of the install bin folder, no trailing "\"
        LogSettings log;
    };

    explicit CFaultkeeperCore(Config config);
    ~CFaultkeeperCore();

    const std::string& ApplicationName() const { return m_Config.applicationName; }
    CLogWriter& Log() { return m_Log; }

    // The library file of a registered program path: path + "MSG.DLL", or the bin
    // folder's file when the path names no folder; upper-cased and made absolute.
    std::string LibraryPathFor(const std::string& programPath) const;

    // 0 success, 1 the library cannot be loaded, 3 the facility is bound to another
    // library. When trustedFolder is given (the folder of the caller's executable), a
    // library outside it and outside the bin folder is refused (1): clients name only
    // their own message library.
    int32_t LoadMessageLibrary(uint32_t facility, const std::string& programPath,
                               const std::string& trustedFolder = std::string());
    bool IsFacilityBound(uint32_t facility) const;
    // Binds facility 0x300 to the error manager's own library in the bin folder (the
    // application name plus "MSG.DLL"), as every start-up does; 0 on success.
    int32_t RegisterOwnLibrary() {
        return LoadMessageLibrary(kFacilityFaultkeeper, m_Config.applicationName);
    }

    std::string FormatMessageText(bool report, uint32_t code, uint32_t language,
                                  const std::string& client, const Inserts& inserts);

    void QueueLogLine(bool report, int32_t severity, const std::string& client, uint32_t code,
                      const std::string& text);

    // Logs the internal error under the application's name and, when no internal-error
    // box is pending, hands it to the box handler. The handler calls
    // InternalErrorBoxDone when its box has closed.
    void ReportInternalError(uint32_t code, const std::string& insert1, const std::string& insert2);
    using BoxHandler = std::function<void(uint32_t code, const std::string&, const std::string&)>;
    void SetInternalErrorBoxHandler(BoxHandler handler);
    void InternalErrorBoxDone();
    // Whether an internal-error box is open or about to be (new reports are only logged).
    bool InternalErrorBoxPending() const { return m_PendingInternalErrors.load() > 0; }
    // The text the internal-error box shows for a code.
    std::string InternalErrorBoxText(uint32_t code, const std::string& insert1,
                                     const std::string& insert2);

    // The part of a program path after the last "\" (or, without one, after the last ":").
    static std::string ClientNameOf(const std::string& programPath);

    // The clients' records, walked by the watchdog tick on its own thread while the main
    // thread adds and removes them.
    void AttachClient(class CClientRecord* client);
    void DetachClient(class CClientRecord* client);
    size_t ClientCount() const;
    // Checks every client's deadline (the one-second tick).
    void CheckWatchDogs(std::time_t now);
    // The system time changed: logged, and every armed watchdog gets 30 s from now.
    void SystemTimeChanged(std::time_t now);

private:
    Config m_Config;
    CLogWriter m_Log;
    // Read by the formatting code on several threads, written at registration.
    mutable std::shared_mutex m_FacilityLock;
    std::map<uint32_t, std::shared_ptr<const CMessageLibrary>> m_Facilities;
    std::atomic<int32_t> m_PendingInternalErrors{0};
    std::mutex m_BoxLock;
    BoxHandler m_BoxHandler;
    mutable std::mutex m_ClientsLock;
    std::set<class CClientRecord*> m_Clients;
};

// One client of the error manager: what its document holds and does.
class CClientRecord {
public:
    explicit CClientRecord(CFaultkeeperCore& core) : m_Core(core) { m_Core.AttachClient(this); }
    ~CClientRecord() { m_Core.DetachClient(this); }
    CClientRecord(const CClientRecord&) = delete;
    CClientRecord& operator=(const CClientRecord&) = delete;

    // 0, 1 or 3 as LoadMessageLibrary.
    int32_t RegisterClient(int32_t flags, uint32_t code, const std::string& programPath,
                           const std::string& trustedFolder = std::string());
    void DeRegisterClient() {}

    std::string GetMessageTextP(uint32_t code, const Inserts& inserts);
    std::string GetMessageText(uint32_t code) { return GetMessageTextP(code, Inserts{}); }
    std::string WriteKELMLogFileP(uint32_t code, int32_t severity, const Inserts& inserts);
    std::string WriteKELMLogFile(uint32_t code, int32_t severity) {
        return WriteKELMLogFileP(code, severity, Inserts{});
    }
    // The same as the log-file call: there is no separate system event log.
    std::string WriteEventLogP(uint32_t code, int32_t severity, const Inserts& inserts) {
        return WriteKELMLogFileP(code, severity, inserts);
    }

    // Below 0 disarms; otherwise arms with 0 -> 30 s, 1-10 -> 10 s, up to 3599 as given,
    // 3600 and more -> 3600 s.
    void QuitWatchDog(int32_t seconds, std::time_t now = std::time(nullptr));
    // Reports a passed deadline once (internal error 0xC300000A) and disarms.
    void CheckWatchDog(std::time_t now);
    bool IsWatchDogArmed() const;
    std::time_t WatchDogDeadline() const;

    const std::string& ClientName() const { return m_ClientName; }
    bool IsRegistered() const { return m_Registered; }
    uint32_t Facility() const { return m_Facility; }
    int32_t Flags() const { return m_Flags; }
    uint32_t Language() const { return m_Language; }

private:
    CFaultkeeperCore& m_Core;
    std::string m_ClientName;
    uint32_t m_Facility = 0;
    int32_t m_Flags = 0;
    uint32_t m_Language = kLanguageSystemDefault;
    bool m_Registered = false;
    // A client whose registration was refused still has its lines logged: with the texts
    // of the library that holds its facility, or with the fallback text.
    bool m_RegistrationRefused = false;
    mutable std::mutex m_Lock; // the watchdog state, shared with the tick thread
    bool m_WatchDogArmed = false;
    std::time_t m_Deadline = 0;
};

} // namespace Faultkeeper
