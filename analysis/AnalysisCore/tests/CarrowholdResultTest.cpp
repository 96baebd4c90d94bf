/*
 * Checks that CCarrowholdResult::Create turns the text of a reply into the right answers from its
 * getters. AnswersOf gathers those answers into one Answers value, so a whole reply is judged by a
 * single comparison. The first test states the expected values by hand, while the second derives
 * them with TreeAnswers, which reads the same text through CXMLDocument, so that both readings
 * have to agree. The remaining tests cover the number rule of ReadInteger and what a getter does
 * to its output when it has no value.
 */
#include "analysis/AnalysisCore/CarrowholdResult.h"

#include "app/support/XMLDocument.h"
#include "platform/crt/Format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace VEXA::PEAKORA;

namespace {

// What a reply object answers, each value absent when its getter answers false.
struct Answers {
    bool error = false;
    std::optional<int> errorCode;
    std::optional<std::string> errorMessage;
    std::optional<int> msDataID;
    std::optional<EMSDataActionType> action;
    std::optional<int> maldiSpotID;
    std::optional<int> gelSpotID;
    std::optional<int> gelSpotNumber;
    std::optional<std::string> gelSpotName;
    std::optional<std::string> gelSpotGelName;
    // Takes part in the comparison like the other members, so a case that does not set it expects
    // zero rows without a table name.
    int unnamedRows = 0;
    // The defaulted comparison picks up new members by itself. An absent optional differs from one
    // that holds 0 or an empty string, and several cases depend on that difference.
    bool operator==(const Answers&) const = default;
};

// Starts with nothing present and lets fill set just what a case expects. The parameter is a plain
// function pointer, so a lambda passed here cannot capture anything.
Answers Make(void (*fill)(Answers&)) {
    Answers a;
    fill(a);
    return a;
}

// T cannot be deduced from the getter, so callers name it. The bool of the getter alone decides
// presence: a value written by a getter that answers false is dropped.
template <class T, class Getter> std::optional<T> Read(Getter getter) {
    T value{};
    if (!getter(value))
        return std::nullopt;
    return value;
}

Answers AnswersOf(const CPELTPtr<ICarrowholdResult>& r) {
    Answers a;
    a.error = r->IsError();
    a.errorCode = Read<int>([&](int& v) { return r->GetErrorCode(v); });
    a.errorMessage = Read<std::string>([&](std::string& v) { return r->GetErrorMessage(v); });
    a.msDataID = Read<int>([&](int& v) { return r->GetMSDataID(v); });
    a.action = Read<EMSDataActionType>([&](EMSDataActionType& v) { return r->GetMSDataAction(v); });
    a.maldiSpotID = Read<int>([&](int& v) { return r->GetMaldiSpotID(v); });
    a.gelSpotID = Read<int>([&](int& v) { return r->GetGelSpotID(v); });
    a.gelSpotNumber = Read<int>([&](int& v) { return r->GetGelSpotNumber(v); });
    a.gelSpotName = Read<std::string>([&](std::string& v) { return r->GetGelSpotName(v); });
    a.gelSpotGelName = Read<std::string>([&](std::string& v) { return r->GetGelSpotGelName(v); });
    a.unnamedRows = r->GetCountOfUnnamedRows();
    return a;
}

TEST(CarrowholdResult, EveryReplyKind) {
    struct Case {
        const char* what;
        std::string reply;
        Answers expected;
    };
    // Expected for the reply with rows in any order: the first MSData row wins, so "42abc" gives
    // 42 and the later row with 43 and update is ignored; the number " 3" gives 3.
    Answers allRows;
    allRows.msDataID = 42;
    allRows.action = eMSDataActionInsert;
    allRows.maldiSpotID = 7;
    allRows.gelSpotID = 9;
    allRows.gelSpotNumber = 3;
    allRows.gelSpotName = "spot A";
    allRows.gelSpotGelName = "gel 1";
    const Case cases[] = {
        {"error with code and text",
         "<reply><error><error code=\"17\">Duplicate spectrum</error></error>"
         "<result><dbe tblname=\"MSData\" id=\"42\"/></result></reply>",
         Make([](Answers& e) {
             // The reply also holds an MSData row with id 42, yet msDataID stays absent, because
             // an error hides the rows.
             e.error = true;
             e.errorCode = 17;
             e.errorMessage = "Duplicate spectrum";
         })},
        {"error without an inner one", "<error>broken</error>",
         Make([](Answers& e) { e.error = true; })},
        {"inner error without code or text", "<error><error/></error>", Make([](Answers& e) {
             // An inner error without text gives an empty message that is present, whereas the
             // missing code attribute leaves errorCode absent.
             e.error = true;
             e.errorMessage = "";
         })},
        {"error code that is no number", "<error><error code=\"x1\">t</error></error>",
         Make([](Answers& e) {
             // The attribute is there but has no digits to read, so the code is present as 0 and
             // not absent.
             e.error = true;
             e.errorCode = 0;
             e.errorMessage = "t";
         })},
        {"every row, in any order and depth",
         "<?xml version=\"1.0\"?><answer><result><rows>"
         "<dbe tblname=\"GelSpot\" id=\"9\" number=\" 3\" name=\"spot A\" gelname=\"gel 1\"/>"
         "<dbe tblname=\"MaldiSpot\" id=\"7\"/></rows>"
         "<dbe tblname=\"MSData\" id=\"42abc\" action=\"insert\"/>"
         "<dbe tblname=\"MSData\" id=\"43\" action=\"update\"/></result></answer>",
         allRows},
        {"table names ignore case, the action does not",
         "<result><dbe tblname=\"msdata\" id=\"5\" action=\"Insert\"/></result>",
         Make([](Answers& e) {
             // The capital in "Insert" makes the action unknown, which is still a present value; a
             // row with no action attribute leaves it absent.
             e.msDataID = 5;
             e.action = eMSDataActionUnknown;
         })},
        {"update", "<result><dbe tblname=\"MSDATA\" id=\"-5\" action=\"update\"/></result>",
         Make([](Answers& e) {
             e.msDataID = -5;
             e.action = eMSDataActionUpdate;
         })},
        {"a row without action", "<result><dbe tblname=\"MSData\" id=\"8\"/></result>",
         Make([](Answers& e) { e.msDataID = 8; })},
        {"gel spot only",
         "<result><dbe tblname=\"GelSpot\" id=\"1\" number=\"2\" name=\"n\" "
         "gelname=\"g\"/></result>",
         Make([](Answers& e) {
             e.gelSpotID = 1;
             e.gelSpotNumber = 2;
             e.gelSpotName = "n";
             e.gelSpotGelName = "g";
         })},
        // A row without a table name must not cost the stored spectrum its identifier.
        {"a row without table name before the spectrum row",
         "<result><dbe id=\"99\"/><dbe tblname=\"MSData\" id=\"42\" action=\"insert\"/></result>",
         Make([](Answers& e) {
             // The id 99 of the unnamed row ends up in no answer; the row shows only in the count.
             e.msDataID = 42;
             e.action = eMSDataActionInsert;
             e.unnamedRows = 1;
         })},
        {"rows without attributes",
         "<result><dbe tblname=\"MaldiSpot\"/><dbe tblname=\"MSData\"/></result>",
         {}},
        {"neither error nor result", "<other/>", {}},
        {"not XML", "<result><dbe tblname=\"MSData\" id=\"42\">", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        const CPELTPtr<ICarrowholdResult> result = CCarrowholdResult::Create(c.reply);
        EXPECT_EQ(AnswersOf(result), c.expected) << c.what;
        // The clone has to give the same answers as the object it was made from, including the
        // absent ones.
        EXPECT_EQ(AnswersOf(result.Clone()), c.expected) << c.what << " (clone)";
    }
}

// The reply as the document tree reads it: the first error and the first error inside
// it, else the first result's first row of each table. Replies are read without a tree;
// this is what they must answer.
Answers TreeAnswers(const std::string& xml, bool& reply) {
    using R = CHResultConstants;
    Answers a;
    // Stays false on both early returns below, for text that does not parse and for a document
    // with neither an error nor a result.
    reply = false;
    CXMLDocument document;
    if (!document.SetXMLString(xml))
        return a;
    auto integer = [](const CXMLElement& row, const std::string& name) -> std::optional<int> {
        std::string text;
        if (!row.GetAttributeValue(name, text))
            return std::nullopt;
        // Uses the number rule of the class under test, so a mistake in ReadInteger would change
        // both sides alike and go unnoticed here; the IntegerReading test is what pins that rule.
        return CCarrowholdResult::ReadInteger(text);
    };
    auto text = [](const CXMLElement& row, const std::string& name) -> std::optional<std::string> {
        std::string value;
        if (!row.GetAttributeValue(name, value))
            return std::nullopt;
        return value;
    };
    CXMLElement error;
    // Looked up before the result, so an error wins even where it comes later in the text, as in
    // the case whose inner error reads "late".
    if (document.GetElement("error", error, 0)) {
        a.error = reply = true;
        CXMLElement inner;
        if (error.GetElement("error", inner, 0)) {
            a.errorCode = integer(inner, "code");
            // Set whenever an inner error exists, which is why an empty one yields an empty
            // message and not an absent one.
            a.errorMessage = inner.GetText();
        }
        return a;
    }
    CXMLElement result;
    if (!document.GetElement(R::s_sResult, result, 0))
        return a;
    reply = true;
    CXMLElement row;
    if (result.GetElementWithAttribute("dbe", "tblname", "MSData", row)) {
        a.msDataID = integer(row, "id");
        // The action is set only if the attribute exists. The comparison is exact, so other
        // spellings map to the unknown action.
        if (const auto action = text(row, "action"))
            a.action = *action == "insert"   ? eMSDataActionInsert
                       : *action == "update" ? eMSDataActionUpdate
                                             : eMSDataActionUnknown;
    }
    if (result.GetElementWithAttribute("dbe", "tblname", "MaldiSpot", row))
        a.maldiSpotID = integer(row, "id");
    if (result.GetElementWithAttribute("dbe", "tblname", "GelSpot", row)) {
        a.gelSpotID = integer(row, "id");
        a.gelSpotNumber = integer(row, "number");
        a.gelSpotName = text(row, "name");
        a.gelSpotGelName = text(row, "gelname");
    }
    // Counts within the first result only, the same element the rows above are taken from.
    for (const platform::xml::Node& node : result.GetNode().GetElementsByTagName("dbe"))
        a.unnamedRows += node.GetAttribute("tblname") ? 0 : 1;
    return a;
}

// Replies of every kind, the largest near the reply limit of the settings (16 MiB).
TEST(CarrowholdResult, ReadsEveryReplyAsTheDocumentTreeDoes) {
    constexpr size_t kLimit = 16u << 20;
    std::string manyRows = "<?xml version=\"1.0\" encoding=\"ISO8859-1\"?>\r\n<result>";
    // The loop is bound by size, not by count: it ends once the text reaches 2 MiB, an eighth of
    // the limit. The one MSData row is appended last, so a reader must get past all the others to
    // find it.
    for (int i = 0; manyRows.size() < kLimit / 8; ++i)
        manyRows += platform::crt::Format("\r\n <dbe tblname=\"%s\" id=\"%d\"/>",
                                          i % 3 == 0 ? "Other" : "", i);
    manyRows += "<dbe tblname=\"MSData\" id=\"77\" action=\"update\"/></result>";
    std::string nested;
    // Puts the result 20000 elements deep, where a reader that calls itself for each level would
    // need as many stack frames.
    for (int i = 0; i < 20000; ++i)
        nested += "<g>";
    nested += "<result><dbe tblname=\"MaldiSpot\" id=\"3\"/></result>";
    for (int i = 0; i < 20000; ++i)
        nested += "</g>";
    // The 100 bytes left over make room for the markup: the two error elements around the message
    // take 39, so the reply ends 61 bytes below the limit.
    const std::string longMessage(kLimit - 100, 'm');
    const std::string longName(kLimit - 200, 'n');
    const std::string cases[] = {
        // success
        "<?xml version=\"1.0\"?><result><dbe tblname=\"MSData\" id=\"12\" action=\"insert\"/>"
        "<dbe tblname=\"maldispot\" id=\"4\"/><dbe tblname=\"GelSpot\" id=\"5\" number=\"6\" "
        "name=\"s&amp;1\" gelname=\"g\r\n1\"/></result>",
        // duplicate: the spectrum was there already
        "<result><dbe tblname=\"MSData\" id=\"12\" action=\"update\"/><dbe/></result>",
        // failure, its message over several texts and a CDATA section
        "<error><error code=\" -3\">Spectrum <b>not</b> stored:\r\n<![CDATA[<db>]]> "
        "&lt;x&gt;</error>"
        "</error>",
        "<r><result><dbe tblname=\"MSData\" id=\"1\"/></result><error><x><error>late</error></x>"
        "</error><error code=\"2\">not inner</error></r>",
        // nested
        nested,
        "<result><result><dbe tblname=\"MSData\" id=\"9\"/></result></result>"
        "<!-- only one top element -->",
        "<a><result/><result><dbe tblname=\"MSData\" id=\"9\"/></result></a>",
        // near the limit
        manyRows,
        "<error><error code=\"1\">" + longMessage + "</error></error>",
        "<result><dbe tblname=\"GelSpot\" name=\"" + longName + "\"/></result>",
        // no reply
        "<result><dbe tblname=\"MSData\" id=\"1\"></result>",
        "<html><body>Proxy error</body></html>",
    };
    for (const std::string& reply : cases) {
        bool isReply = false;
        const Answers expected = TreeAnswers(reply, isReply);
        const CPELTPtr<ICarrowholdResult> result = CCarrowholdResult::Create(reply);
        // The text shown on failure is cut to 120 characters because some replies are close to 16
        // MiB.
        EXPECT_EQ(AnswersOf(result), expected) << reply.substr(0, 120);
        // Needed besides the answers: an empty first result and the HTML page both give an Answers
        // with nothing set, and only this flag tells them apart, true for the former and false for
        // the latter.
        EXPECT_EQ(result->IsReply(), isReply) << reply.substr(0, 120);
    }
}

TEST(CarrowholdResult, IntegerReading) {
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, text without a number gives 0, and values out of range stop at the limits of int. The
    // lowest int is written as a subtraction because 2147483648 itself does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"  17x", 17},
        {"+8", 8},
        {"-3", -3},
        {"x5", 0},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CCarrowholdResult::ReadInteger(text), value) << text;
}

TEST(CarrowholdResult, AGetterForAMissingValueLeavesItsOutputAlone) {
    const CPELTPtr<ICarrowholdResult> result = CCarrowholdResult::Create("<result/>");
    // Both outputs start with values that are neither zero nor empty, so that a getter which
    // clears its output before answering false would be caught.
    int id = 123;
    std::string name = "kept";
    EXPECT_FALSE(result->GetMSDataID(id));
    EXPECT_FALSE(result->GetGelSpotName(name));
    EXPECT_EQ(id, 123);
    EXPECT_EQ(name, "kept");
}

} // namespace
