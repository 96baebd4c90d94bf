// The script corpus: each tests/scripts/<name>.bas runs its Main in a fresh folder of
// its own (the current folder, so that scripts name their files relatively); what it
// prints with Debug.Print, followed by "Error <number> line <line>: <text>" when the
// run fails, must equal <name>.out.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/basic/Engine.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

namespace {

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
    return t;
}

std::vector<std::string> Scripts() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(BASIC_SCRIPT_DIR))
        if (e.path().extension() == ".bas")
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ScriptCorpus : public testing::TestWithParam<std::string> {};

TEST_P(ScriptCorpus, OutputMatches) {
    const std::filesystem::path dir(BASIC_SCRIPT_DIR);
    const std::string source = ReadAll(dir / (GetParam() + ".bas"));
    const std::string expected = ReadAll(dir / (GetParam() + ".out"));
    suite::test::TempDir folder;
    const std::string before = platform::fs::CurrentDirectory();
    ASSERT_TRUE(platform::fs::SetCurrentDirectory(folder.path()));
    platform::basic::Engine engine;
    std::string out;
    const bool ok = engine.Run(source);
    platform::fs::SetCurrentDirectory(before);
    for (const auto& l : engine.DebugOutput())
        out += l + "\n";
    if (!ok) {
        const auto& e = engine.LastError();
        out += "Error " + std::to_string(e.number) + " line " + std::to_string(e.line) + ": " +
               e.description + "\n";
        if (!e.lineText.empty())
            out += "Text: " + e.lineText + "\n";
    }
    EXPECT_EQ(expected, out);
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCorpus, testing::ValuesIn(Scripts()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

} // namespace
