/*
 * Locates the parts of an installation from the path of the running executable and fills in what a
 * first start finds lacking: registry values, the user's copies of shipped files and component
 * registrations. The folder methods only build paths; the Ensure methods ask CRegistryHelper what
 * is there, decide, and then write through it. No state is kept, so each call looks at the
 * registry and the file system anew. A true result from the methods that write a value means that
 * something was written, while EnsureComponentServer gives true when the server is in place. A
 * registry write that fails raises an exception instead of giving false.
 */
#include "foundation/KivWinGeneric/Installation.h"

#include "platform/fs/FileSystem.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// POSIX leaves this declaration to the program; RunProgram hands it on so that the child gets this
// process's environment.
extern char** environ;

namespace VEXA::KIV::WINGENERIC {

namespace {

constexpr const char* kSuiteFolder = "korvane-lumetrik";

// "/opt/bin/app" gives "/opt/bin", "/app" gives "/" and a name without a slash gives ".". An empty
// path gives "." as well, so the folder methods stay usable, relative to the current folder, when
// OwnProgram finds nothing.
std::string Parent(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

std::string OwnProgram() {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the returned count.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The first word of a command line ("\"/a b/x\" -y" gives "/a b/x").
std::string FirstWord(const std::string& value) {
    if (!value.empty() && value[0] == '"') {
        // In the example above the closing quote is at index 7, so 6 characters from index 1 are
        // taken. Without a closing quote the rest of the value is the word.
        const size_t end = value.find('"', 1);
        return value.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    return value.substr(0, value.find(' '));
}

bool IsMissing(CRegistryHelper::regtype root, const std::string& key, const std::string& name) {
    // The default is not written back here: asking whether a value is missing must not create it.
    return !CRegistryHelper::HasValue(root, key, name) ||
           CRegistryHelper::GetStringValue(root, key, name, "", false).empty();
}

} // namespace

std::string CInstallation::ProgramFolder() {
    return Parent(OwnProgram());
}

// The library folder is beside the program's folder, not in it: a program in /opt/x/bin gives
// /opt/x/lib/korvane-lumetrik.
std::string CInstallation::LibraryFolder() {
    return Parent(ProgramFolder()) + "/lib/" + kSuiteFolder;
}

std::string CInstallation::SharedDataFolder() {
    return Parent(ProgramFolder()) + "/share/" + kSuiteFolder;
}

std::string CInstallation::UserDataFolder() {
    // A relative or empty XDG_DATA_HOME is passed over, since the folder would otherwise depend on
    // where the program was started.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/" + kSuiteFolder;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/" + kSuiteFolder;
    return "/tmp/" + std::string(kSuiteFolder);
}

std::string CInstallation::Program(const std::string& name) {
    return ProgramFolder() + "/" + name;
}

std::string CInstallation::Library(const std::string& fileName) {
    return LibraryFolder() + "/" + fileName;
}

bool CInstallation::EnsureValue(CRegistryHelper::regtype root, const std::string& key,
                                const std::string& name, const std::string& value) {
    if (!IsMissing(root, key, name))
        return false;
    CRegistryHelper::SetStringValue(root, key, name, value);
    return true;
}

bool CInstallation::EnsureUserFolderValue(CRegistryHelper::regtype root, const std::string& key,
                                          const std::string& name, const std::string& shipped,
                                          const std::string& folder) {
    // Only a program of an installation (or of the build tree, which mirrors it) has data
    // to name; a test program elsewhere leaves the locations alone.
    if (!IsMissing(root, key, name) || !platform::fs::IsDirectory(SharedDataFolder()))
        return false;
    // The files are put in place before the value is written, so the value is not set when the
    // folder could not be made.
    const std::string made = ProvideUserFolder(shipped, folder);
    return !made.empty() && EnsureValue(root, key, name, platform::fs::ToSystem(made));
}

bool CInstallation::NamesExistingFile(const std::string& value) {
    if (value.empty())
        return false;
    // The whole value is tried before its first word: an unquoted path with a blank, such as
    // "/opt/my app/x", would otherwise be cut to "/opt/my" and taken for gone.
    if (platform::fs::IsFile(value) || platform::fs::IsDirectory(value))
        return true;
    const std::string word = FirstWord(value);
    return !word.empty() && (platform::fs::IsFile(word) || platform::fs::IsDirectory(word));
}

bool CInstallation::EnsureFileValue(CRegistryHelper::regtype root, const std::string& key,
                                    const std::string& name, const std::string& value,
                                    bool missingOnly) {
    // A present value is kept when missingOnly is set or when its file exists; the file check is
    // not run in the first case.
    if (!IsMissing(root, key, name) &&
        (missingOnly ||
         NamesExistingFile(CRegistryHelper::GetStringValue(root, key, name, "", false))))
        return false;
    CRegistryHelper::SetStringValue(root, key, name, value);
    return true;
}

bool CInstallation::ClassNeedsRegistration(const std::string& clsid, const char* serverKey,
                                           bool missingOnly) {
    // The server's path is the unnamed default value of this key, hence the empty value name in
    // the reads below.
    const std::string key = "CLSID\\" + clsid + "\\" + serverKey;
    if (IsMissing(CRegistryHelper::eClassesRoot, key, ""))
        return true;
    return !missingOnly && !NamesExistingFile(CRegistryHelper::GetStringValue(
                               CRegistryHelper::eClassesRoot, key, "", "", false));
}

bool CInstallation::ProgIdNeedsRegistration(const std::string& progId, const char* serverKey,
                                            bool missingOnly) {
    const std::string clsid = CRegistryHelper::GetStringValue(CRegistryHelper::eClassesRoot,
                                                              progId + "\\CLSID", "", "", false);
    return clsid.empty() || ClassNeedsRegistration(clsid, serverKey, missingOnly);
}

std::string CInstallation::ProvideUserFolder(const std::string& shipped,
                                             const std::string& folder) {
    const std::string target = UserDataFolder() + "/" + folder;
    if (!platform::fs::CreateDirectories(target))
        return {};
    // Only files directly in the shipped folder are copied; its subfolders are passed over. A copy
    // that fails does not change the result, which only tells that the user's folder exists.
    std::vector<platform::fs::DirEntry> files;
    if (platform::fs::FindFiles(SharedDataFolder() + "/" + shipped + "/*", files))
        for (const platform::fs::DirEntry& file : files) {
            const std::string to = target + "/" + file.name;
            if (!file.isDirectory && !platform::fs::IsFile(to))
                platform::fs::CopyFile(SharedDataFolder() + "/" + shipped + "/" + file.name, to,
                                       true);
        }
    return target;
}

bool CInstallation::RunProgram(const std::string& program,
                               const std::vector<std::string>& arguments) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers are taken once words is complete: a later insertion could move the strings and
    // leave argv pointing at freed memory.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error code directly and does not search PATH, so program must be a
    // path.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the child unreaped and its
    // result unknown.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    // A child ended by a signal has no exit code and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool CInstallation::RegisterModule(const std::string& library) {
    // The module stays loaded: a program that registers it goes on to use it.
    void* module = dlopen(library.c_str(), RTLD_NOW);
    // RTLD_NOW resolves the module's functions at once, so an unresolved one makes the load fail
    // here and not in a later call.
    if (!module)
        return false;
    using Entry = int32_t (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(module, "DllRegisterServer"));
    // Negative results are failures in the HRESULT convention; 0 and positive codes such as 1 are
    // successes.
    return entry && entry() >= 0;
}

bool CInstallation::EnsureComponentServer(const std::string& library, const std::string& progId,
                                          const std::string& displayName, bool missingOnly) {
    if (!platform::fs::IsFile(library))
        return false;
    if (ProgIdNeedsRegistration(progId, "InprocServer32", missingOnly) && !RegisterModule(library))
        return false;
    // Listed only after the registration step has passed. The result is not used, because an entry
    // that already exists is no failure.
    EnsureValue(CRegistryHelper::eLocalMachine,
                CRegistryHelper::KELMLocalKey() + "\\Reporting\\ComponentDLLs", progId,
                displayName);
    return true;
}

bool CInstallation::EnsureLogFolderValue(const std::string& folderInUse) {
    const std::string key = CRegistryHelper::KELMLocalKey() + "\\KELMAll";
    // Tests presence alone, unlike the Ensure methods that go through IsMissing: an empty LogFiles
    // value counts as set and stays empty.
    if (CRegistryHelper::HasValue(CRegistryHelper::eLocalMachine, key, "LogFiles"))
        return false;
    CRegistryHelper::SetStringValue(CRegistryHelper::eLocalMachine, key, "LogFiles",
                                    platform::fs::ToSystem(folderInUse));
    return true;
}

} // namespace VEXA::KIV::WINGENERIC
