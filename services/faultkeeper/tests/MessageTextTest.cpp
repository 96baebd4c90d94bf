/*
 * Checks how a message code becomes text: splitting the code into fields, choosing a language,
 * expanding the inserts and reading the library format. Most rules are shown on short tables held
 * in memory. The last two tests load the whole tables named by PEAKORA_MESSAGE_TABLE and
 * FAULTKEEPER_MESSAGE_TABLE and check them code by code in English and German. The system language
 * comes from the locale environment, so tests that depend on it set the variables through
 * ScopedEnv for their own scope.
 */
#include "platform/fs/FileSystem.h"
#include "services/faultkeeper/FaultkeeperCore.h"
#include "services/faultkeeper/MessageLibrary.h"
#include "tests/support/PathKinds.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

using namespace Faultkeeper;
using suite::test::ScopedEnv;
using suite::test::TempDir;

namespace {

TEST(MessageCode, FieldsNamesAndFixedFormats) {
    // The top two bits are the severity, the twelve bits from bit 16 the facility and the low
    // sixteen bits the message number, so 0xC8200043 splits into 3, 0x820 and 0x43.
    EXPECT_EQ(0x820u, FacilityOf(0xC8200043));
    EXPECT_EQ(0x43u, MessageNumberOf(0xC8200043));
    EXPECT_EQ(3, SeverityOf(0xC8200043));
    EXPECT_EQ(1, SeverityOf(0x48200001));
    // For these codes the inserts themselves are the message; FreeText below joins them and ends
    // them with a lone LF, not CR LF.
    EXPECT_TRUE(IsFreeTextCode(0x48200000));
    EXPECT_TRUE(IsFreeTextCode(0xFFFFFFFF));
    EXPECT_FALSE(IsFreeTextCode(0xC8200001));
    EXPECT_STREQ("Success", SeverityName(0));
    EXPECT_STREQ("Warning", SeverityName(2));
    // Values outside 0 to 3 read as Error, so a wrong severity is never shown as something milder.
    EXPECT_STREQ("Error", SeverityName(7));
    EXPECT_STREQ("Error", SeverityName(-1));
    // The fallback keeps empty inserts in their places, so 'e' can still be seen to be the fifth.
    EXPECT_EQ("Code:C8200043 I1:'a' I2:'' I3:'' I4:'' I5:'e'",
              FallbackText(0xC8200043, {"a", "", "", "", "e"}));
    EXPECT_EQ("ab\n", FreeText({"a", "b", "", "", ""}));
}

TEST(MessageCode, SystemLanguageFromTheLocaleEnvironment) {
    // Both are unset because they would take precedence over LANG, which the first two checks rely
    // on.
    ScopedEnv all("LC_ALL", std::nullopt), msgs("LC_MESSAGES", std::nullopt);
    {
        ScopedEnv lang("LANG", std::string("de_DE.UTF-8"));
        EXPECT_EQ(kLanguageGerman, SystemDefaultLanguage());
    }
    {
        // A language other than German gives English.
        ScopedEnv lang("LANG", std::string("fr_FR.UTF-8"));
        EXPECT_EQ(kLanguageEnglish, SystemDefaultLanguage());
        // LC_ALL wins over the French LANG that is still set, and de_AT shows that neither the
        // region nor a missing character set matters.
        ScopedEnv over("LC_ALL", std::string("de_AT"));
        EXPECT_EQ(kLanguageGerman, SystemDefaultLanguage());
    }
}

TEST(MessageLibrary, ExpansionRules) {
    // Empty inserts vanish from the text, so "%5%4%3" gives just "five". A format after an insert,
    // as in "%1!s!", is skipped, %0 ends the text, and a percent sign before an unknown letter or
    // at the end is dropped.
    Inserts in{"one", "two", "", "", "five"};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a %1 b %2\r\n", "a one b two\r\n"},
        {"%5%4%3", "five"},
        {"x%ry", "x\ry"},
        {"x%ny", "x\r\ny"},
        {"100%% sure", "100% sure"},
        {"%1!s! done", "one done"},
        {"stop%0 here", "stop"},
        {"an error %d occured", "an error d occured"},
        {"trailing %", "trailing "},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(ExpandMessage(c.text, in, out)) << c.text;
        EXPECT_EQ(c.expected, out) << c.text;
    }
    std::string out;
    // There are only five inserts, so %6 makes the expansion fail as a whole, unlike the unknown
    // letter in "%d" above.
    EXPECT_FALSE(ExpandMessage("needs %6", in, out));
}

TEST(MessageLibrary, ParsesItsFormatAndRefusesBrokenFiles) {
    CMessageLibrary lib;
    std::string error;
    ASSERT_TRUE(
        lib.LoadFromText("# c\nKLMSG 1\nLANGUAGE 1033\n0xC8200001 \"a \\\"q\\\" %1\\r\\n\"\n"
                         "LANGUAGE 1031\n0xC8200001 \"\\xC3\\xA4 %1\\r\\n\"\n",
                         &error))
        << error;
    std::string out;
    // One code may have a text in each language. A language asked for by number is taken strictly:
    // 1036 below fails and does not fall back to English.
    ASSERT_TRUE(lib.FormatMessage(0xC8200001, kLanguageEnglish, {"x", "", "", "", ""}, out));
    EXPECT_EQ("a \"q\" x\r\n", out);
    ASSERT_TRUE(lib.FormatMessage(0xC8200001, kLanguageGerman, {"x", "", "", "", ""}, out));
    EXPECT_EQ("\xC3\xA4 x\r\n", out);
    EXPECT_FALSE(lib.FormatMessage(0xC8200002, kLanguageEnglish, {}, out));
    EXPECT_FALSE(lib.FormatMessage(0xC8200001, 1036, {}, out)); // no French table

    // In order: no header, a wrong format number, a message before the first LANGUAGE line, an
    // unclosed quote, a code that is no number, and an unknown escape.
    for (const char* bad :
         {"", "KLMSG 2\n", "KLMSG 1\n0x1 \"x\"\n", "KLMSG 1\nLANGUAGE 1033\n0x1 \"open\n",
          "KLMSG 1\nLANGUAGE 1033\nzz \"x\"\n", "KLMSG 1\nLANGUAGE 1033\n0x1 \"bad\\q\"\n"}) {
        CMessageLibrary broken;
        EXPECT_FALSE(broken.LoadFromText(bad, &error)) << bad;
    }
}

TEST(MessageLibrary, APathThatIsNoRegularLibraryFailsAtOnceAsAMissingOneDoes) {
    TempDir dir;
    const std::string library = "KLMSG 1\nLANGUAGE 1033\n0xC8200001 \"text\"\n";
    std::string missingError;
    CMessageLibrary missing;
    ASSERT_FALSE(missing.Load(dir / "missing.msg", &missingError));
    // Keeps the error for a missing file up to the path, so the loop can expect the same words
    // followed by each kind's own path.
    const std::string missingText = missingError.substr(0, missingError.find(dir.path()));
    for (const suite::test::PathKind& kind :
         suite::test::MakePathKinds(dir.path(), library, (uint64_t{16} << 20) + 1)) {
        SCOPED_TRACE(kind.name);
        // Runs under a bound because opening or reading some kinds of path could block or go on
        // without end. The lambda returns either "loaded" or the error text, which is compared
        // below.
        const suite::test::BoundedRun run = suite::test::RunBounded([&] {
            CMessageLibrary lib;
            std::string error;
            return lib.Load(kind.path, &error) ? std::string("loaded") : error;
        });
        ASSERT_TRUE(run.ended) << "the load did not end";
        EXPECT_LT(run.seconds, 1.0);
        EXPECT_LT(run.peakGrowthBytes, 64u << 20);
        if (kind.readable)
            EXPECT_EQ(run.answer, "loaded");
        else // the reader's answer for a file it cannot read, naming the path
            EXPECT_EQ(run.answer.substr(0, missingText.size() + kind.path.size()),
                      missingText + kind.path);
    }
}

TEST(MessageLibrary, SystemDefaultPicksTheLanguageAndFallsBackToEnglish) {
    CMessageLibrary lib;
    ASSERT_TRUE(
        lib.LoadFromText("KLMSG 1\nLANGUAGE 1033\n0x1 \"en\"\nLANGUAGE 1031\n0x1 \"de\"\n"));
    ScopedEnv all("LC_ALL", std::string("de_DE.UTF-8"));
    std::string out;
    ASSERT_TRUE(lib.FormatMessage(0x1, kLanguageSystemDefault, {}, out));
    EXPECT_EQ("de", out);
    // The same loaded library now answers in English, so the system language is looked up at each
    // call and not once at loading.
    ScopedEnv fr("LC_ALL", std::string("fr_FR.UTF-8"));
    ASSERT_TRUE(lib.FormatMessage(0x1, kLanguageSystemDefault, {}, out));
    EXPECT_EQ("en", out);
}

TEST(PeakoraMessages, TheTableOfTheMainProgram) {
    CMessageLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Load(PEAKORA_MESSAGE_TABLE, &error)) << error;
    // These four codes are information and the next five warnings; the other 174 of the 183
    // numbers are expected as errors.
    const std::set<uint32_t> information{0x48200001, 0x48200002, 0x48200003, 0x48200013};
    const std::set<uint32_t> warning{0x88200006, 0x8820002C, 0x88200060, 0x88200061, 0x88200079};
    for (uint32_t language : {kLanguageEnglish, kLanguageGerman}) {
        ASSERT_EQ(183u, lib.CountMessages(language)) << language;
        std::map<int, int> insertCounts;
        for (uint32_t number = 1; number <= 183; ++number) {
            uint32_t severity = information.count(0x48200000 | number) ? 1
                                : warning.count(0x88200000 | number)   ? 2
                                                                       : 3;
            // Puts the code together from its fields: severity 3 and number 0x43 give 0xC8200043.
            // A message filed under another severity is therefore not found.
            uint32_t code = (severity << 30) | (0x820u << 16) | number;
            const std::string* text = lib.FindText(code, language);
            ASSERT_NE(nullptr, text) << std::hex << code << " in " << std::dec << language;
            EXPECT_GE(text->size(), 2u);
            EXPECT_EQ("\r\n", text->substr(text->size() - 2)) << std::hex << code;
            // Takes the highest insert number, not the count: a text with %2 and %1 goes under 2
            // in insertCounts, whatever their order. The five groups expected below add up to 183.
            int highest = 0;
            for (size_t i = 0; i + 1 < text->size(); ++i)
                if ((*text)[i] == '%' && (*text)[i + 1] >= '1' && (*text)[i + 1] <= '9')
                    highest = std::max(highest, (*text)[i + 1] - '0');
            ++insertCounts[highest];
            if (language == kLanguageGerman) {
                // The translation keeps the inserts of the English text.
                const std::string* english = lib.FindText(code, kLanguageEnglish);
                // Compared as multisets because a translation may change the order of the inserts,
                // while each must still occur equally often. %r and %n are included, so line
                // breaks have to match too.
                std::regex insert("%[1-9rn]");
                std::multiset<std::string> a, b;
                for (std::sregex_iterator it(english->begin(), english->end(), insert), end;
                     it != end; ++it)
                    a.insert(it->str());
                for (std::sregex_iterator it(text->begin(), text->end(), insert), end; it != end;
                     ++it)
                    b.insert(it->str());
                EXPECT_EQ(a, b) << std::hex << code;
            }
        }
        // The English text of 0xC82000B7 carries its number as %2, as the German does.
        EXPECT_EQ((std::map<int, int>{{0, 120}, {1, 42}, {2, 14}, {3, 6}, {4, 1}}), insertCounts)
            << language;
    }
    std::string out;
    ASSERT_TRUE(lib.FormatMessage(0xC8200043, kLanguageEnglish,
                                  {"CAnalysisListBar::OnEditSelectAll", "", "", "", ""}, out));
    EXPECT_EQ("Exception in function: CAnalysisListBar::OnEditSelectAll\r\n", out);
    ASSERT_TRUE(lib.FormatMessage(0xC82000B7, kLanguageEnglish, {"A1", "32", "", "", ""}, out));
    EXPECT_EQ(
        "The Analysis 'A1' could not be deleted. An error 32 occured while deleteing the file.\r\n",
        out);
    // 0xB8 is 184, one past the last number.
    EXPECT_EQ(nullptr, lib.FindText(0xC82000B8, kLanguageEnglish));
    // On a German system the same code answers in German.
    ScopedEnv german("LC_ALL", std::string("de_DE.UTF-8"));
    ASSERT_TRUE(lib.FormatMessage(0xC8200043, kLanguageSystemDefault,
                                  {"CAnalysisListBar::OnEditSelectAll", "", "", "", ""}, out));
    EXPECT_EQ("Ausnahme in Funktion: CAnalysisListBar::OnEditSelectAll\r\n", out);
}

TEST(FaultkeeperMessages, EveryOwnCodeHasATextInBothLanguages) {
    CMessageLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Load(FAULTKEEPER_MESSAGE_TABLE, &error)) << error;
    const uint32_t codes[] = {kStartUp,
                              kTimeChanged,
                              kOutOfMemoryQueuing,
                              kLibraryNotLoaded,
                              kNoTextForCode,
                              kWatchdogExpired,
                              kClientNotRegistered,
                              kFacilityNotBound,
                              kFacilityHeldByOther,
                              kEmptyText};
    for (uint32_t language : {kLanguageEnglish, kLanguageGerman}) {
        // The list above has ten codes, so a count of ten together with a text for each leaves no
        // room for a message outside the list.
        EXPECT_EQ(10u, lib.CountMessages(language));
        for (uint32_t code : codes) {
            std::string out;
            EXPECT_TRUE(lib.FormatMessage(code, language, {"a", "b", "", "", ""}, out))
                << std::hex << code;
            EXPECT_EQ("\r\n", out.substr(out.size() - 2));
        }
    }
    std::string out;
    ASSERT_TRUE(lib.FormatMessage(kLibraryNotLoaded, kLanguageEnglish,
                                  {"C:\\X\\YMSG.DLL", "", "", "", ""}, out));
    // The backslashes of the inserted path come through unchanged: escapes are resolved when a
    // table is read, not in the inserts.
    EXPECT_EQ("The message library 'C:\\X\\YMSG.DLL' cannot be loaded.\r\n", out);
}

} // namespace
