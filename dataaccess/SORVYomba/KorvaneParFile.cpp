// CKorvanePar::Savepar: the file output of the writer's parameter table. It lives here
// beside the parameter-file header it writes first; the rest of CKorvanePar is in
// yombaioSource.

#include <iostream>
#include <string>
#include <vector>

#include "dataaccess/SORVYomba/JDXHeader.h"
#include "dataaccess/yombaioSource/KorvanePar.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace fs = platform::fs;

namespace {

void ReportCreate(const std::string& path) {
    std::cerr << "CKorvanePar::Savepar(): Can't create file " << path << '\n';
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

int CKorvanePar::Savepar(const std::string& path, const std::string& className, bool writeCopy) {
    clearModified();

    CJDXHeaderTOF header;
    header.CreateHeader();
    std::string text = header;
    int count = 0;
    for (SKorvaneParRecord* rec = FirstPar(); rec != nullptr; rec = NextPar(rec)) {
        if (parMatchesClass(*rec, className))
            count += storeParAscii(*rec, text);
    }
    text += "##END=\n\n";

    // The file and its copy are replaced together: a failure leaves both as they were.
    const std::vector<std::string> targets =
        writeCopy ? std::vector<std::string>{path, path + "s"} : std::vector<std::string>{path};
    fs::SaveTransaction save(FolderOf(path));
    for (const std::string& target : targets) {
        if (!fs::ReplaceTextFile(target, text)) {
            ReportCreate(target);
            return -1;
        }
    }
    if (!save.Commit()) {
        ReportCreate(path);
        return -1;
    }
    return count;
}

} // namespace VEXA::SORV::YOMBA
