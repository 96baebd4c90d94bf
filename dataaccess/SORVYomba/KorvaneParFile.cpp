// CKorvanePar::Savepar: the file output of the writer's parameter table. It lives here
// beside the parameter-file header it writes first; the rest of CKorvanePar is in
// yombaioSource.

#include <unistd.h>

#include <iostream>
#include <string>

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

// A name beside the target that no other writer of this process or another uses.
std::string TemporaryName(const std::string& path) {
    static unsigned counter = 0;
    return path + platform::crt::Format(".%d-%d.tmp", static_cast<int32_t>(getpid()),
                                        static_cast<int32_t>(++counter));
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

    // Each file goes to a temporary file first; only when every file is complete are
    // they renamed over the targets, so a failure leaves the files that were there.
    struct SFile {
        std::string target;
        std::string temporary;
    };
    std::vector<SFile> files{{path, TemporaryName(path)}};
    if (writeCopy)
        files.push_back({path + "s", TemporaryName(path + "s")});
    auto discard = [&files]() {
        for (const SFile& file : files)
            fs::RemoveFile(file.temporary);
    };
    for (const SFile& file : files) {
        if (!fs::WriteTextFile(file.temporary, text)) {
            ReportCreate(file.target);
            discard();
            return -1;
        }
    }
    // The copy first: when it cannot be put in place, the main file is still untouched.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const SFile& file = *it;
        if (!fs::MoveFile(file.temporary, file.target, true)) {
            ReportCreate(file.target);
            discard();
            return -1;
        }
    }
    return count;
}

} // namespace VEXA::SORV::YOMBA
