/*
 * Turns messages into lines of a bounded queue and drains that queue into a log file that is
 * rotated at its size limit. Producers hold only the queue lock, and briefly; a drain holds the
 * file lock throughout but takes the queue lock just to copy and to remove the front line, so
 * logging calls do not wait for the disk. Queueing does not wake the writer thread: lines reach
 * the file on Wake, on Stop or through a direct WriteLogQueue call.
 */
#include "services/faultkeeper/LogWriter.h"

#include "platform/crt/Format.h"
#include "platform/crt/Time.h"
#include "platform/fs/FileSystem.h"
#include "services/faultkeeper/MessageCode.h"

#include <ctime>
#include <new>

namespace Faultkeeper {

std::string LogSettings::NormaliseFolder(const std::string& value,
                                         const std::string& defaultFolder) {
    std::string folder = value.empty() ? defaultFolder : value;
    bool driveForm = folder.size() >= 3 && folder[1] == ':';
    if (!driveForm && (folder.empty() || (folder[0] != '\\' && folder[0] != '/')))
        folder.insert(0, "\\");
    // The length check keeps a lone "\" from becoming an empty folder. "Logs\" ends up as "\Logs",
    // and "D:\Logs\" as "D:\Logs".
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

CLogWriter::CLogWriter(LogSettings settings) : m_Settings(std::move(settings)) {}

CLogWriter::~CLogWriter() {
    Stop();
}

std::string CLogWriter::TimeColumn() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::crt::LocalTime(now, local);
    return platform::crt::FormatTime("%c%p", local);
}

std::string CLogWriter::BoundedText(const std::string& text) {
    if (text.size() <= kLongestLogText)
        return text;
    // Cut on a character boundary, so that the line stays valid UTF-8.
    size_t keep = kLongestLogText;
    // text[keep] is the first byte left out; if it is a UTF-8 continuation byte (10xxxxxx), the
    // cut falls inside a character. With a two-byte character at 1023 and 1024, keep drops to 1023
    // and the whole character goes.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;
    return text.substr(0, keep) + platform::crt::Format(" [... %u characters cut]",
                                                        static_cast<unsigned>(text.size() - keep));
}

bool CLogWriter::QueueLogLine(int32_t severity, const std::string& client, uint32_t code,
                              const std::string& text) {
    try {
        std::string line = platform::crt::Format("%s | %s | %s | 0x%08X | %s", TimeColumn(), client,
                                                 SeverityName(severity), code, BoundedText(text));
        // The line is formatted before the lock is taken, so producers hold up each other and the
        // writer only for the queue operations.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (code == kStartUp)
            m_Queue.emplace_back(m_NextSequence++, std::string(100, '=') + "\r\n");
        m_Queue.emplace_back(m_NextSequence++, std::move(line));
        // One line per call is dropped, as the cap allows only so many.
        if (m_Queue.size() > m_Settings.QueueCapacity())
            m_Queue.pop_front();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CLogWriter::QueueRaw(std::string line) {
    try {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        m_Queue.emplace_back(m_NextSequence++, std::move(line));
        if (m_Queue.size() > m_Settings.QueueCapacity())
            m_Queue.pop_front();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

size_t CLogWriter::QueuedLines() const {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    return m_Queue.size();
}

void CLogWriter::WriteLogQueue() {
    // Lets one drain run at a time. A direct call and the writer thread could otherwise both copy
    // the same front line and write it twice.
    std::lock_guard<std::mutex> fileLock(m_FileLock);
    const std::string logPath = m_Settings.LogPath();
    const uint64_t limit = m_Settings.EffectiveLimit();
    for (;;) {
        std::string line;
        uint64_t sequence;
        {
            std::lock_guard<std::mutex> lock(m_QueueLock);
            if (m_Queue.empty())
                return;
            // The line is copied, not popped, because it must still be queued if any of the file
            // steps below fails.
            sequence = m_Queue.front().first;
            line = m_Queue.front().second;
        }
        platform::fs::FileInfo info;
        // The size is looked up again for each line; a file that does not exist counts as empty.
        uint64_t length = 0;
        if (platform::fs::Stat(logPath, &info) == platform::fs::StatOutcome::Exists)
            length = info.size;
        // The check comes before the write, so the last line written before a rotation may carry
        // the file past the limit.
        if (length >= limit) {
            const std::string backup = m_Settings.BackupPath();
            // The old backup must be gone before the log takes its name. If either step fails the
            // run ends, and the next one tries again with the same line.
            if (platform::fs::Exists(backup) && !platform::fs::RemoveFile(backup))
                return;
            if (!platform::fs::MoveFile(logPath, backup))
                return;
            length = 0;
        }
        std::string chunk;
        // True for a missing file, an empty one and one just rotated away, so each new log begins
        // with the header.
        if (length == 0)
            chunk = kLogHeader;
        chunk += line;
        if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0)
            chunk += "\r\n";
        // Written as it stands: the log is an ANSI file without line-end translation.
        if (!platform::fs::WriteFile(logPath, chunk, true))
            return;
        // Only a line that reached the file leaves the queue, so a failed write loses nothing.
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (!m_Queue.empty() && m_Queue.front().first == sequence)
            m_Queue.pop_front();
    }
}

void CLogWriter::Start() {
    if (m_Thread.joinable())
        return;
    // Cleared before the thread exists, so that the writer can be started again after a Stop.
    m_Stop = false;
    m_Thread = std::thread([this] { Run(); });
}

void CLogWriter::Wake() {
    m_WakeEvent.Set();
}

void CLogWriter::Stop() {
    if (!m_Thread.joinable())
        return;
    // The flag must be set before the event: a thread that woke first could read false, go back to
    // waiting and leave the join below hanging.
    m_Stop = true;
    m_WakeEvent.Set();
    m_Thread.join();
}

void CLogWriter::Run() {
    for (;;) {
        m_WakeEvent.Wait();
        WriteLogQueue();
        if (m_Stop) {
            // Stop and wake may come together: what is queued is written first.
            WriteLogQueue();
            return;
        }
    }
}

} // namespace Faultkeeper
