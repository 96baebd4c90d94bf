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
#include <functional>
#include <map>
#include <memory>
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
    // The text the internal-error box shows for a code.
    std::string InternalErrorBoxText(uint32_t code, const std::string& insert1, const std::string& insert2);

    // The part of a program path after the last "\" (or, without one, after the last ":").
    static std::string ClientNameOf(const std::string& programPath);

private:
    Config m_Config;
    CLogWriter m_Log;
    // Read by the formatting code on several threads, written at registration.
    mutable std::shared_mutex m_FacilityLock;
    std::map<uint32_t, std::shared_ptr<const CMessageLibrary>> m_Facilities;
    std::atomic<int32_t> m_PendingInternalErrors{0};
    std::mutex m_BoxLock;
    BoxHandler m_BoxHandler;
};

// One client of the error manager: what its document holds and does.
class CClientRecord {
public:
    explicit CClientRecord(CFaultkeeperCore& core) : m_Core(core) {}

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
};

} // namespace Faultkeeper
