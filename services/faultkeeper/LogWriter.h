#pragma once
// The suite's one log file. Logging calls only format a line and queue it; a writer
// thread drains the queue into the file, which is opened and closed for every line so
// that other programs can read and copy it at any time. When the file reaches its size
// limit it becomes the backup ("BAK" + file name) and a new file begins with the header.

#include "platform/sync/Event.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace Faultkeeper {

struct LogSettings {
    std::string folder; // system path, no trailing "\"
    std::string fileName = "ZKPDSLOG.TXT";
    uint32_t sizeLimit = 0x100000; // raised to 0x100000 when smaller

    std::string LogPath() const { return folder + "\\" + fileName; }
    std::string BackupPath() const { return folder + "\\BAK" + fileName; }
    uint32_t EffectiveLimit() const { return sizeLimit < 0x100000 ? 0x100000u : sizeLimit; }
    size_t QueueCapacity() const { return EffectiveLimit() / 80; }

    // The folder as the registry value gives it: empty means the default; a value that
    // is neither "X:..." nor starts with "\" gets "\" in front; one trailing "\" goes.
    static std::string NormaliseFolder(const std::string& value, const std::string& defaultFolder);

    // The settings from HKEY_LOCAL_MACHINE ("SOFTWARE\Korvane Lumetrik\KELMAll" value
    // "Logfiles", and its sub-key "Faultkeeper" values "FileName" and "FileSize"), read
    // once at start-up; missing values give the defaults.
    static LogSettings FromRegistry(const std::string& defaultFolder = DefaultFolder());
    // Where the log goes when the registry names no folder.
    static std::string DefaultFolder();
};

inline constexpr const char* kLogHeader = "TIME | PROCESS | SEVERITY | MESSAGEID | MESSAGE\r\n";

class CLogWriter {
public:
    explicit CLogWriter(LogSettings settings);
    ~CLogWriter();
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    const LogSettings& Settings() const { return m_Settings; }

    // The longest message text a log line carries. Texts repeat their inserts, so one call
    // with a huge argument would otherwise fill the log and rotate all history away.
    static constexpr size_t kLongestLogText = 1024;

    // Formats "TIME | PROCESS | SEVERITY | 0x%08X | MESSAGE" with the current local time
    // and queues it (the separator line first for the start-up entry); a message longer
    // than kLongestLogText is cut there and the cut marked. Beyond the capacity the
    // oldest line is dropped. False when memory ran out.
    bool QueueLogLine(int32_t severity, const std::string& client, uint32_t code,
                      const std::string& text);
    // Queues a line as it stands (already formatted).
    bool QueueRaw(std::string line);

    // Drains the queue into the file now, on the calling thread. A failure to open,
    // rotate or write ends the run; the lines not written stay queued.
    void WriteLogQueue();

    // The writer thread: each Wake() runs WriteLogQueue on it; Stop() drains what is
    // queued, ends the thread and waits for it.
    void Start();
    void Wake();
    void Stop();

    size_t QueuedLines() const;

    // "%c%p" of the local time in the classic locale: "12/21/26 14:05:09PM".
    static std::string TimeColumn();
    // The text as a log line carries it (see kLongestLogText).
    static std::string BoundedText(const std::string& text);

private:
    void Run();

    LogSettings m_Settings;
    mutable std::mutex m_QueueLock;
    std::mutex m_FileLock;
    // Each line carries a sequence number so that the writer removes exactly the line it
    // wrote, even when a producer dropped the oldest line meanwhile.
    std::deque<std::pair<uint64_t, std::string>> m_Queue;
    uint64_t m_NextSequence = 0;
    platform::sync::Event m_WakeEvent{false};
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

} // namespace Faultkeeper
