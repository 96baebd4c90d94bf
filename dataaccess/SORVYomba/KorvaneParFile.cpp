// CKorvanePar::Savepar and GetJdxStr: the text output of the writer's parameter table.
// They live here beside the parameter-file header they write first; the rest of
// CKorvanePar is in yombaioSource.

#include <iostream>
#include <ostream>
#include <sstream>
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

std::string CKorvanePar::GetJdxStr(const std::string& className) {
    clearModified();
    std::vector<const SKorvaneParRecord*> members;
    for (SKorvaneParRecord* rec = FirstPar(); rec != nullptr; rec = NextPar(rec)) {
        if (parMatchesClass(*rec, className))
            members.push_back(rec);
    }
    CJDXHeaderTOF header;
    header.CreateHeader();
    std::ostringstream text;
    text << std::string(header);
    for (const SKorvaneParRecord* rec : members)
        parAscii2Stream(text, *rec);
    return text.str();
}

int CKorvanePar::parAscii2Stream(std::ostream& out, const SKorvaneParRecord& rec) {
    if (!rec.secondLevel && rec.HasSecondLevel())
        return 0; // only the marker; the data follow in the second level
    std::string value;
    const int elem = parTypeSize(rec.TypeCode());
    if (!rec.HasSecondLevel() || rec.TypeCode() == eKPT_CHAR || elem == 0) {
        parToJcmpAscii(rec, 0, value);
        out << "##" << rec.name << "= " << value << '\n';
        return 1;
    }
    const int count = rec.size / elem;
    out << "##" << rec.name << "= (0.." << platform::crt::Format("%d", count - 1) << ")\n";
    for (int i = 0; i < count; ++i) {
        parToJcmpAscii(rec, i, value);
        out << value << ' ';
        // Eight values a line, unless only one value would be left for the next.
        if ((i + 1) % 8 == 0 && count - (i + 1) > 1)
            out << '\n';
    }
    out << '\n';
    return 1;
}

} // namespace VEXA::SORV::YOMBA
