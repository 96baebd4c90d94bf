// The peak-list table against a report-data server of the test: the columns it offers,
// the table request its settings make (byte by byte), the column selection it sends, and
// the header and rows of an answer handed on as they came.
#include "reporting/components/MassListComponent.h"
#include "reporting/components/tests/FakeReportServer.h"

#include <gtest/gtest.h>

using namespace report_components_test;
using namespace VEXA::PKREPORT;
using plugface::tagRCIPROPTYPE;

namespace {

// memcpy is used because a byte array need not be aligned for an int32_t.
int32_t Field(const std::array<uint8_t, 28>& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The record is seven 32-bit fields, 28 bytes without gaps, so a whole request can be compared as
// one list.
std::vector<int32_t> Fields(const std::array<uint8_t, 28>& bytes) {
    std::vector<int32_t> all;
    for (size_t offset = 0; offset < 28; offset += 4)
        all.push_back(Field(bytes, offset));
    return all;
}

// Any other type gives an empty list, so a wrong answer shows up as a failed comparison instead of
// being read as an array.
std::vector<std::string> TextsOf(const VARIANT& v) {
    std::vector<std::string> texts;
    if (v.vt != (VT_ARRAY | VT_BSTR))
        return texts;
    for (int32_t i = 0; i < static_cast<int32_t>(SafeArrayCount(v.parray)); ++i) {
        BSTR text = nullptr;
        EXPECT_EQ(SafeArrayGetElement(v.parray, &i, &text), S_OK);
        texts.push_back(BstrToUtf8(text));
        // SafeArrayGetElement hands out a copy of the string, which the caller must free.
        SysFreeString(text);
    }
    return texts;
}

// The array passes to the returned Variant, so it is not destroyed here.
Variant IntArray(const std::vector<int32_t>& ids) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<uint32_t>(ids.size()));
    for (int32_t i = 0; i < static_cast<int32_t>(ids.size()); ++i)
        SafeArrayPutElement(array, &i, &ids[static_cast<size_t>(i)]);
    return Variant::FromArray(array);
}

// Strict about the element type: an array of another integer type, such as VT_UI4, reads as empty
// and fails the comparison.
std::vector<int32_t> IntsOf(const VARIANT& v) {
    std::vector<int32_t> ids;
    if (v.vt != (VT_ARRAY | VT_I4))
        return ids;
    for (int32_t i = 0; i < static_cast<int32_t>(SafeArrayCount(v.parray)); ++i) {
        int32_t id = 0;
        EXPECT_EQ(SafeArrayGetElement(v.parray, &i, &id), S_OK);
        ids.push_back(id);
    }
    return ids;
}

class MassListComponentTest : public FakeServerTest {
protected:
    // The record and the column selection one header request sent.
    std::array<uint8_t, 28> Sent(CMSPeakListTable& table) {
        // Asking for the header is what sends the table request; the row methods then serve from
        // that same answer. Tests call this for the record it leaves in the script, and the header
        // and alignment are dropped.
        Variant header, alignment;
        EXPECT_EQ(table.TCGetTableHeader(&header, &alignment), S_OK);
        EXPECT_FALSE(script.tables.empty());
        // Guards back() when no request arrived, as the EXPECT above lets the function go on.
        return script.tables.empty() ? std::array<uint8_t, 28>{} : script.tables.back();
    }
};

} // namespace

TEST_F(MassListComponentTest, OffersTheTenStandardColumnsInMapOrder) {
    auto table = MakeObject<CMSPeakListTable>();
    int32_t count = 0;
    ASSERT_EQ(table->TPGetNumColumns(&count), S_OK);
    EXPECT_EQ(count, 10);

    struct Column {
        int32_t id;
        const char* shortText;
        const char* longText;
    };
    // The order runs from the highest id down, so index 0 is id 10 and index 9 is id 1. Indexes
    // and ids must not be mixed up: id = 10 - index.
    const Column expected[] = {
        {10, "Bk. Peak", "Background Peak Flag"},
        {9, "Rel. Intens.", "Relative Intensity [%]"},
        {8, "Chi^2", "Chi Square"},
        {7, "Quality Fac.", "Quality Factor"},
        {6, "Area", "Area"},
        {5, "Res.", "Resolution."},
        {4, "SN", "Signal to Noise"},
        {3, "FWHM", "Full width at half maximum"},
        {2, "Intens.", "Intensity"},
        {1, "m/z", "m/z"},
    };
    const VEXA::PKMETHODPARAMS::CQVMethodMassListLayoutParams layout;
    for (int32_t index = 0; index < 10; ++index) {
        const Column& want = expected[index];
        int32_t id = -1;
        BSTR text = nullptr;
        ASSERT_EQ(table->TPGetColumnHeader(index, &id, &text), S_OK) << index;
        EXPECT_EQ(id, want.id) << index;
        EXPECT_EQ(BstrToUtf8(text), want.longText) << index;
        SysFreeString(text);
        // The server heads the printed columns with the short texts of the same ids.
        std::string shortText;
        EXPECT_TRUE(layout.GetShortString(id, shortText));
        EXPECT_EQ(shortText, want.shortText) << index;
    }

    // One step outside either end. The start value 77 and the null text show that a refused call
    // writes neither output. The answer is E_FAIL here, while a bad row index gets E_INVALIDARG.
    for (int32_t index : {-1, 10}) {
        int32_t id = 77;
        BSTR text = nullptr;
        EXPECT_EQ(table->TPGetColumnHeader(index, &id, &text), E_FAIL) << index;
        EXPECT_EQ(id, 77);
        EXPECT_EQ(text, nullptr);
    }
}

TEST_F(MassListComponentTest, PropertiesComeInListOrderWithTheirDefaults) {
    auto table = MakeObject<CMSPeakListTable>();
    struct Row {
        int32_t id;
        const char* name;
        tagRCIPROPTYPE type;
        std::string value;
    };
    // Position and id differ: position 3 carries id 1, for example. A setting has to be changed by
    // its id, not by its place in the list. Text properties give their choices as one string with
    // a "|" after each, and the sort types stand in the order of the offered columns.
    const Row rows[] = {
        {0, "Get layout from Peakora", plugface::RCI_PROP_BOOL, ""},
        {2, "Print Peaks", plugface::RCI_PROP_TEXT, "All|No. of Peaks|"},
        {3, "No. of peaks", plugface::RCI_PROP_INT, "20"},
        {1, "Get sorting from Peakora", plugface::RCI_PROP_BOOL, ""},
        {5, "Sort type", plugface::RCI_PROP_TEXT,
         "Background Peak Flag|Relative Intensity [%]|Chi Square|Quality Factor|Area|"
         "Resolution.|Signal to Noise|Full width at half maximum|Intensity|m/z|"},
        {4, "Sort order", plugface::RCI_PROP_TEXT, "Ascending|Descending|"},
    };
    int32_t count = 0;
    ASSERT_EQ(table->PPGetNumProperties(&count), S_OK);
    ASSERT_EQ(count, 6);
    for (int32_t position = 0; position < 6; ++position) {
        const Row& want = rows[position];
        int32_t id = -1;
        // Begins as a value that none of the expected rows uses, so the type must have been
        // written.
        auto type = static_cast<tagRCIPROPTYPE>(-1);
        BSTR name = nullptr;
        Variant value;
        ASSERT_EQ(table->PPGetProperty(position, &id, &type, &name, &value), S_OK);
        EXPECT_EQ(id, want.id) << position;
        EXPECT_EQ(type, want.type) << position;
        EXPECT_EQ(BstrToUtf8(name), want.name) << position;
        // Booleans are compared by type and by VARIANT_TRUE (-1), which is why their value column
        // above stays blank. The others are compared as text, so the integer 20 matches "20".
        if (type == plugface::RCI_PROP_BOOL)
            EXPECT_TRUE(value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE) << position;
        else
            EXPECT_EQ(value.ToUtf8(), want.value) << position;
        SysFreeString(name);
    }
}

TEST_F(MassListComponentTest, DefaultRequestAndChangedSettingsGiveTheRecordsFields) {
    auto table = MakeObject<CMSPeakListTable>();
    // Offset 4 tells whether the layout comes from the program, 12 is the id of the sort column
    // and 24 the number of peaks. True is 1 in this record, not the -1 of the graphic records. The
    // sort column 10 is sent even though sorting is left to the program.
    EXPECT_EQ(Fields(Sent(*table)), (std::vector<int32_t>{0, 1, 1, 10, 1, 0, 20}));

    table->PPSetProperty(CMSPeakListTable::kLayoutFromProgram, Variant(false));
    table->PPSetProperty(CMSPeakListTable::kSortingFromProgram, Variant(false));
    table->PPSetProperty(CMSPeakListTable::kSortType, Variant("Intensity"));
    table->PPSetProperty(CMSPeakListTable::kSortOrder, Variant("Descending"));
    table->PPSetProperty(CMSPeakListTable::kPrintPeaks, Variant("No. of Peaks"));
    table->PPSetProperty(CMSPeakListTable::kNumPeaks, Variant(int32_t{5}));
    // "Intensity" stands at position 8 of the choices, which gives id 2 at offset 12, and the
    // chosen 5 replaces 20 at offset 24.
    EXPECT_EQ(Fields(Sent(*table)), (std::vector<int32_t>{0, 0, 0, 2, 0, 1, 5}));
}

TEST_F(MassListComponentTest, SortTypeTextSelectsTheColumnAtItsPosition) {
    // The text is looked up among the long column names and its position gives the id. "Signal to
    // Noise" is at position 6, so id 4. A lookup that ignored case would give 2 for the last entry
    // instead of 10.
    const std::pair<const char*, int32_t> cases[] = {
        {"m/z", 1},
        {"Background Peak Flag", 10},
        {"Signal to Noise", 4},
        {"no such column", 10}, // no choice: the first
        {"intensity", 10},      // choices are exact
    };
    for (const auto& [text, id] : cases) {
        // A new table for each case, so that a 10 comes from the fallback and not from an earlier
        // setting.
        auto table = MakeObject<CMSPeakListTable>();
        table->PPSetProperty(CMSPeakListTable::kSortType, Variant(text));
        EXPECT_EQ(Field(Sent(*table), 12), id) << text;
    }
}

TEST_F(MassListComponentTest, HandsOnHeaderAlignmentAndRowsOfTheAnswer) {
    script.tableHeader = {"m/z", "Intens.", "SN"};
    script.tableAlignment = {2, 1, 1};
    script.tableRows = {
        {"1000.5", "120", "8.1"}, {"1500.2", "340", "12.0"}, {"2037.9", "24000", "90.3"}};
    auto table = MakeObject<CMSPeakListTable>();

    int32_t count = -1;
    // Counting rows sends no request; before the first header call there is no answer to count,
    // and even row 0 is out of range.
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    EXPECT_EQ(count, 0); // no answer yet
    Variant none, fg, bg;
    EXPECT_EQ(table->TCGetRow(0, &none, &fg, &bg), E_INVALIDARG);

    Variant header, alignment;
    ASSERT_EQ(table->TCGetTableHeader(&header, &alignment), S_OK);
    EXPECT_EQ(TextsOf(header), script.tableHeader);
    // The alignment array has to keep its unsigned element type, since it is handed on and not
    // rebuilt as texts or signed integers.
    ASSERT_EQ(alignment.vt, VT_ARRAY | VT_UI4);
    ASSERT_EQ(SafeArrayCount(alignment.parray), 3u);
    for (int32_t i = 0; i < 3; ++i) {
        uint32_t a = 0;
        SafeArrayGetElement(alignment.parray, &i, &a);
        EXPECT_EQ(a, script.tableAlignment[static_cast<size_t>(i)]);
    }

    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    ASSERT_EQ(count, 3);
    for (int32_t row = 0; row < 3; ++row) {
        // The colours start as 7 so that the empty values below prove they were overwritten: the
        // component clears them instead of leaving the caller's old contents.
        Variant cells, textColours = Variant(int32_t{7}), backColours = Variant(int32_t{7});
        ASSERT_EQ(table->TCGetRow(row, &cells, &textColours, &backColours), S_OK);
        EXPECT_EQ(TextsOf(cells), script.tableRows[static_cast<size_t>(row)]) << row;
        EXPECT_EQ(textColours.vt, VT_EMPTY);
        EXPECT_EQ(backColours.vt, VT_EMPTY);
    }
    // Rows outside the answer are refused and nothing is written.
    for (int32_t row : {-1, 3, 1000}) {
        Variant cells;
        EXPECT_EQ(table->TCGetRow(row, &cells, &fg, &bg), E_INVALIDARG) << row;
        EXPECT_EQ(cells.vt, VT_EMPTY);
    }
}

TEST_F(MassListComponentTest, FailedRequestReturnsTheServersResultAndDropsTheOldRows) {
    script.tableHeader = {"m/z"};
    script.tableAlignment = {2};
    script.tableRows = {{"1"}, {"2"}};
    auto table = MakeObject<CMSPeakListTable>();
    // Leaves a good answer of two rows in the table, which the failing request below has to
    // remove.
    Sent(*table);

    script.tableResult = E_FAIL; // e.g. no active spectrum
    // Filled beforehand to show that a failed request leaves the caller's header and alignment as
    // they were.
    Variant header = Variant("kept"), alignment = Variant(int32_t{3});
    EXPECT_EQ(table->TCGetTableHeader(&header, &alignment), E_FAIL);
    EXPECT_EQ(header.ToUtf8(), "kept");
    EXPECT_EQ(alignment.ToInt32(), 3);
    int32_t count = -1;
    ASSERT_EQ(table->TCGetNumRows(&count), S_OK);
    // If the two old rows stayed, a caller that ignores the failed header would print them as the
    // data of the current spectrum.
    EXPECT_EQ(count, 0);
}

TEST_F(MassListComponentTest, ChosenColumnsTravelAsAnInt32Array) {
    auto table = MakeObject<CMSPeakListTable>();
    table->PPSetProperty(CMSPeakListTable::kLayoutFromProgram, Variant(false));
    // Deliberately unsorted: the order of the ids is part of the choice and must arrive as 3, 1,
    // 2.
    ASSERT_EQ(table->TPSetColumnHeader(IntArray({3, 1, 2})), S_OK);
    EXPECT_EQ(Field(Sent(*table), 4), 0);
    EXPECT_EQ(IntsOf(script.tableColumns.back()), (std::vector<int32_t>{3, 1, 2}));

    // A plain integer is no selection: refused, the chosen columns stay.
    EXPECT_EQ(table->TPSetColumnHeader(Variant(int32_t{3})), E_INVALIDARG);
    // The selection can be seen only in what the server receives, so another request is needed to
    // show it unchanged.
    Sent(*table);
    EXPECT_EQ(IntsOf(script.tableColumns.back()), (std::vector<int32_t>{3, 1, 2}));

    // An empty value clears the selection.
    ASSERT_EQ(table->TPSetColumnHeader(Variant()), S_OK);
    Sent(*table);
    // Checks the type directly, because IntsOf would return an empty list for an empty array as
    // well. A cleared selection travels as VT_EMPTY.
    EXPECT_EQ(script.tableColumns.back().vt, VT_EMPTY);
}

TEST_F(MassListComponentTest, NullOutputsAnswerEPointerWithoutARequest) {
    auto table = MakeObject<CMSPeakListTable>();
    Variant v;
    int32_t n = 0;
    BSTR text = nullptr;
    EXPECT_EQ(table->TCGetTableHeader(nullptr, &v), E_POINTER);
    EXPECT_EQ(table->TCGetTableHeader(&v, nullptr), E_POINTER);
    EXPECT_EQ(table->TCGetNumRows(nullptr), E_POINTER);
    // The cells and the last colour are each tried as null. No answer has been fetched, so row 0
    // is also out of range; E_POINTER shows that the pointers are checked before the index.
    EXPECT_EQ(table->TCGetRow(0, nullptr, &v, &v), E_POINTER);
    EXPECT_EQ(table->TCGetRow(0, &v, &v, nullptr), E_POINTER);
    EXPECT_EQ(table->TPGetNumColumns(nullptr), E_POINTER);
    EXPECT_EQ(table->TPGetColumnHeader(0, nullptr, &text), E_POINTER);
    EXPECT_EQ(table->TPGetColumnHeader(0, &n, nullptr), E_POINTER);
    // The column choice has no name, asked as the framework asks, through its interface.
    ComPtr<plugface::ITableProperty> columns;
    ASSERT_EQ(table->QueryInterface(plugface::ITableProperty::kIid, columns.PutVoid()), S_OK);
    EXPECT_EQ(columns->TPGetTablePropertyName(nullptr), E_POINTER);
    // A valid pointer gets past the null check and reaches the real answer, that there is no name.
    // The text stays null, so there is nothing to free.
    EXPECT_EQ(columns->TPGetTablePropertyName(&text), E_NOTIMPL);
    EXPECT_EQ(text, nullptr);
    // The header calls with a null output were refused before any record was sent, and no server
    // was created by any call in this test.
    EXPECT_TRUE(script.tables.empty());
    EXPECT_EQ(script.created, 0);
}
