// The file-information component and the iterators against a report-data server of the
// test holding a scripted run of analyses and spectra.
#include "reporting/components/InfoComponents.h"
#include "reporting/components/tests/FakeReportServer.h"

#include "reporting/ReportSupport/ContractValues.h"

#include <gtest/gtest.h>

using namespace report_components_test;
using namespace VEXA::PKREPORT;

namespace {

// MakeTextArray returns a raw VARIANT. Writing it into the base part of an empty Variant hands the
// array to v, which then clears it.
Variant Texts(std::vector<std::string> texts) {
    Variant v;
    static_cast<VARIANT&>(v) = VEXA::REPORT::MakeTextArray(texts);
    return v;
}

// Each test gets its own three components, built with the fixture before SetUp offers the fake
// server. They share one server through the app, which is how a step of an iterator changes what
// the info component prints.
class InfoComponentsTest : public FakeServerTest {
protected:
    ComPtr<CAnalysesIterator> analyses = MakeObject<CAnalysesIterator>();
    ComPtr<CSpectrumIterator> spectra = MakeObject<CSpectrumIterator>();
    ComPtr<CAnalysisInfo> info = MakeObject<CAnalysisInfo>();
};

} // namespace

TEST_F(InfoComponentsTest, IteratorsVisitEverySpectrumOfEveryAnalysisInOrder) {
    script.analyses = {3, 2};
    info->SPSetItems(Texts({"Name"}), Texts({"Analysis Name"}), Texts({"File Info"}));
    std::vector<std::string> seen;
    char onAnalysis = 0;
    ASSERT_EQ(analyses->ITFirst(&onAnalysis), S_OK);
    while (onAnalysis) {
        // The answer is the low byte of a 32-bit -1. The cast makes the comparison independent of
        // whether char is signed.
        EXPECT_EQ(static_cast<uint8_t>(onAnalysis), 0xFF); // the server's -1
        Bstr name;
        // Asked once per analysis, then paired with each of its spectra in the inner loop.
        ASSERT_EQ(info->SCGetText(name.Put()), S_OK);
        char onSpectrum = 0;
        ASSERT_EQ(spectra->ITFirst(&onSpectrum), S_OK);
        while (onSpectrum) {
            seen.push_back(name.Utf8());
            ASSERT_EQ(spectra->ITNext(&onSpectrum), S_OK);
            // Five spectra are expected; the bound ends the test if an iterator keeps answering
            // that it stands on something.
            ASSERT_LT(seen.size(), 10u);
        }
        ASSERT_EQ(analyses->ITNext(&onAnalysis), S_OK);
    }
    // For {3, 2} the fourth spectrum step in A0 and the third in A1 answer 0 and leave no entry,
    // so the list holds landings alone.
    EXPECT_EQ(script.visits,
              (std::vector<std::string>{"A0/S0", "A0/S1", "A0/S2", "A1/S0", "A1/S1"}));
    EXPECT_EQ(seen, (std::vector<std::string>{"A0", "A0", "A0", "A1", "A1"}));
    EXPECT_EQ(script.created, 1); // one server for the whole walk
}

TEST_F(InfoComponentsTest, NoAnalysisAndFailedStepsAreNotPositioned) {
    // Set to 1 before the calls so that a 0 must have been written by them.
    char valid = 1;
    // An empty run is an ordinary end, S_OK with 0, unlike the spectrum step below, which has no
    // analysis to work on and fails.
    EXPECT_EQ(analyses->ITFirst(&valid), S_OK);
    EXPECT_EQ(valid, 0);
    valid = 1;
    EXPECT_EQ(spectra->ITFirst(&valid), E_FAIL); // no analysis to walk
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(spectra->ITFirst(nullptr), E_POINTER);

    // A step the server refuses, leaving its answer at 1, stands on nothing.
    script.analyses = {2};
    ASSERT_EQ(analyses->ITFirst(&valid), S_OK);
    ASSERT_NE(valid, 0);
    // The fake writes 1 before it returns E_FAIL, so the iterator has to go by the result and not
    // by the flag. The switch resets itself after one step.
    script.failNextStep = true;
    EXPECT_EQ(analyses->ITNext(&valid), E_FAIL);
    EXPECT_EQ(valid, 0);
}

TEST_F(InfoComponentsTest, SelectionListsTheTwelveItems) {
    int32_t count = 0;
    ASSERT_EQ(info->SPGetNumItems(&count), S_OK);
    EXPECT_EQ(count, 12);
    const char* keys[] = {"Name",       "Comment1",       "Comment2",       "Comment3",
                          "PathName",   "InstrumentName", "MethodName",     "UserName",
                          "SampleName", "Title",          "CountOfSpectra", "Date"};
    for (int32_t i = 0; i < 12; ++i) {
        Bstr key, label, group;
        ASSERT_EQ(info->SPGetItem(i, key.Put(), label.Put(), group.Put()), S_OK);
        EXPECT_EQ(key.Utf8(), keys[i]);
        EXPECT_EQ(group.Utf8(), "File Info");
        // The key at this index is one word, so this tells the label apart from the key.
        if (i == 10) {
            EXPECT_EQ(label.Utf8(), "Count of Spectra");
        }
    }
    BSTR a = nullptr, b = nullptr, c = nullptr;
    // There are 12 items, so 12 is the first index past the end.
    EXPECT_EQ(info->SPGetItem(12, &a, &b, &c), E_INVALIDARG);
    EXPECT_EQ(info->SPGetItem(-1, &a, &b, &c), E_INVALIDARG);
    EXPECT_EQ(info->SPGetItem(0, &a, nullptr, &c), E_POINTER);
    // Still null after all three refusals: no text was allocated that a caller would have to free.
    EXPECT_EQ(a, nullptr);

    // 9 is neither answer, so both 0 and 1 below must have been written.
    char flag = 9;
    EXPECT_EQ(info->SPAllowMultiSelection(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(info->SPShowNameValue(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    Bstr name;
    // The pointer is checked first: null gives E_POINTER even though the method offers no name.
    EXPECT_EQ(info->SPGetSelectionPropertyName(name.Put()), E_NOTIMPL);
    EXPECT_EQ(info->SPGetSelectionPropertyName(nullptr), E_POINTER);
}

TEST_F(InfoComponentsTest, NameModePrintsTheLabelAndValueModeAsksTheServer) {
    info->SPSetItems(Texts({"SampleName"}), Texts({"Sample"}), Texts({"File Info"}));
    info->SPSetNameValue(1);
    BSTR text = nullptr;
    ASSERT_EQ(info->SCGetText(&text), S_OK);
    EXPECT_EQ(BstrToUtf8(text), "Sample");
    SysFreeString(text); // the caller's own copy
    // The label comes from the selection itself, so no server was needed.
    EXPECT_EQ(script.created, 0);

    info->SPSetNameValue(0);
    EXPECT_EQ(info->SCGetText(&text), E_FAIL); // no analysis: the server's answer comes back
    script.analyses = {1};
    char valid = 0;
    // Puts the shared server on A0; without this step the text request would fail again.
    analyses->ITFirst(&valid);
    Bstr value;
    ASSERT_EQ(info->SCGetText(value.Put()), S_OK);
    EXPECT_EQ(value.Utf8(), "A0");

    // A selection that is not three arrays clears it: the key goes as nothing.
    info->SPSetItems(Variant(int32_t{1}), Texts({"Sample"}), Texts({"File Info"}));
    ASSERT_EQ(info->SCGetText(value.Put()), S_OK);
    // Each entry reads flag, kind, then key|label|group. The first is the request that failed for
    // lack of an analysis, since the fake records before it answers. The last shows that one bad
    // argument empties the label and group too, although those two were proper arrays. Name mode
    // left no entry.
    EXPECT_EQ(script.singles,
              (std::vector<std::string>{"0 1 SampleName|Sample|File Info",
                                        "0 1 SampleName|Sample|File Info", "0 1 (null)||"}));
    EXPECT_EQ(info->SCGetText(nullptr), E_POINTER);
}
