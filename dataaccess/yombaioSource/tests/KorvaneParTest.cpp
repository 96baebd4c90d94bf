/*
 * Checks the parameter tables and the CKorvanePar operations on them: lookup by name, stores from
 * numbers and texts, and the record lines written to files. The fixture copies a built-in table
 * and hands its address to par, so stores change the copy and later lookups see them. Most cases
 * run from local arrays, storing through SetNmDbl or SetNmAscii and reading back as file text
 * through Value. Where a test loops over steps, the steps share one table and some build on the
 * one before. Other tests build their own table or bare records to check line breaks, limits and
 * class matching.
 */
#include "dataaccess/yombaioSource/KorvanePar.h"
#include "dataaccess/yombaioSource/KorvaneParTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace VEXA::SORV::YOMBA;

namespace {

class KorvaneParTest : public ::testing::Test {
protected:
    void SetUp() override { Use(StandardParTable()); }
    void Use(const CKorvaneParTable& builtIn) {
        // par works on this member by address, so the copy must live as long as par is used.
        // Record pointers fetched before a call of Use must not be used after it, since the
        // records are replaced.
        table = builtIn;
        par.SetPnamArray(&table);
    }
    // Gives the text as the files hold it, with texts in angle brackets. The two failures come
    // back as marker strings, so a wrong name or index shows up as a plain mismatch in the
    // comparison.
    std::string Value(const std::string& name, int index = 0) {
        SKorvaneParRecord* rec = par.getParDef(name);
        if (rec == nullptr)
            return "<absent>";
        std::string out;
        if (par.parToJcmpAscii(*rec, index, out) != 0)
            return "<index>";
        return out;
    }

    // A text is read whole; an element of an array at its index.
    int ReadIndex(const std::string& name, int index) {
        // For a text, index 0 reads the whole string while a higher index reads one character, so
        // after a store into the middle of a text the check must go back to 0.
        SKorvaneParRecord* rec = par.getParDef(name);
        return rec != nullptr && rec->TypeCode() == eKPT_CHAR ? 0 : index;
    }

    CKorvaneParTable table;
    CKorvanePar par;
};

// ---------------------------------------------------------------------------------
// The built-in tables

TEST(KorvaneParTables, CountsSizesAndOrder) {
    // Count() covers the first-level records with the header A000 among them; the second-level
    // records and the end record come on top of it.
    struct Case {
        const CKorvaneParTable* table;
        int32_t count;
        int64_t storage;
    } cases[] = {{&StandardParTable(), 357, 28384}, {&PsdParTable(), 228, 18488}};
    for (const Case& c : cases) {
        const auto& recs = c.table->Records();
        EXPECT_EQ(c.table->Count(), c.count);
        EXPECT_EQ(c.table->StorageSize(), c.storage);
        EXPECT_EQ(c.table->BlockLength(), c.storage - 4); // up to the end of the end record
        ASSERT_FALSE(recs.empty());
        EXPECT_EQ(recs.front().name, "A000");
        EXPECT_EQ(recs.front().size, 4);
        EXPECT_EQ(recs.front().flags, 0x10000u);
        EXPECT_EQ(recs.back().name, "ENDE");
        // Both levels in strcmp order of the names, the second holding exactly the
        // arrays and texts of the first.
        std::vector<std::string> withData;
        for (int32_t i = 0; i < c.count; ++i) {
            if (i > 0) {
                // Strictly less, so a duplicate name fails as well. The order is by byte value,
                // which puts capitals before small letters: "AQOP_m" comes before "Aoffs".
                EXPECT_LT(std::strcmp(recs[i - 1].name.c_str(), recs[i].name.c_str()), 0)
                    << recs[i].name;
            }
            if (recs[i].HasSecondLevel())
                withData.push_back(recs[i].name);
            EXPECT_FALSE(recs[i].secondLevel);
        }
        std::vector<std::string> second;
        // The bound i + 1 leaves out the last record, ENDE, which belongs to neither level.
        for (size_t i = static_cast<size_t>(c.count); i + 1 < recs.size(); ++i) {
            EXPECT_TRUE(recs[i].secondLevel);
            second.push_back(recs[i].name);
        }
        // Compares the order too: the second level must list its names in the same sequence as the
        // first.
        EXPECT_EQ(second, withData);
    }
}

// The sizes are in bytes for the whole value: IN has 256 bytes of 8-byte doubles, hence 32
// elements, and D has 128 bytes of 4-byte floats, also 32. The same name can differ between the
// two tables, as Dy2max does, a double in one and a float in the other.
TEST_F(KorvaneParTest, TypesSizesAndClasses) {
    struct Case {
        bool psd;
        const char* name;
        uint32_t type;
        int32_t size;
        uint32_t classes;
    } cases[] = {
        {false, "ACQMETH", eKPT_CHAR, 520, kParAcqu},
        {false, "D", eKPT_FLOAT, 128, kParAcqu},
        {false, "IN", eKPT_DOUBLE, 256, kParAcqu},
        {false, "PARNM", eKPT_CHAR, 80, kParAcqu | kParSetup},
        {false, "RunDId", eKPT_INT, 4, kParAcqu | kParSetup},
        {false, "QUORCal", eKPT_CHAR, 2048, kParAcqu},
        {false, "AQOP_m", eKPT_ENUM, 4, kParAcqu | kParProc | kParOutd},
        {false, "CALNAM1", eKPT_CHAR, 56, kParAcqu | kParProc},
        {false, "CALNAM7", eKPT_CHAR, 56, kParAcqu | kParProc},
        {false, "Aoffs", eKPT_INT, 24, kParAcqu | kParProc},
        {false, "ANT", eKPT_BOOL, 4, kParAcqu},
        {false, "SIC_gco", eKPT_DOUBLE, 8, kParProc | kParDispl},
        {false, "TIC_gct", eKPT_FLOAT, 4, kParProc},
        {false, "VrkCal", eKPT_DOUBLE, 128, kParProc},
        {false, "TDoff", eKPT_INT, 4, kParCurd | kParDispl},
        {false, "NAME", eKPT_CHAR, 16, kParCurd},
        {false, "Zzzz", eKPT_INT, 4, 0},
        {false, "ML3", eKPT_DOUBLE, 8, kParAcqu},
        {false, "DELAY", eKPT_INT, 4, kParAcqu | kParProc},
        {false, "Dy2max", eKPT_DOUBLE, 8, kParProc},
        {true, "ROUTWD2", eKPT_ENUM, 96, kParAcqu},
        {true, "Gelcode", eKPT_CHAR, 128, kParAcqu},
        {true, "PATCHNO", eKPT_CHAR, 32, kParAcqu},
        {true, "ML3", eKPT_DOUBLE, 8, kParAcqu | kParProc},
        {true, "DELAY", eKPT_INT, 4, kParProc},
        {true, "MC2", eKPT_ENUM, 4, kParProc},
        {true, "PEPURL", eKPT_CHAR, 528, kParProc},
        {true, "Dy2max", eKPT_FLOAT, 4, kParProc},
        {true, "SMPNAM", eKPT_CHAR, 56, kParProc},
        {true, "TI", eKPT_CHAR, 72, kParProc},
        {true, "RR_path", eKPT_CHAR, 136, kParProc},
        {true, "AQOP_m", eKPT_ENUM, 4, kParAcqu | kParProc | kParOutd},
        {true, "TDoff", eKPT_INT, 4, kParCurd | kParDispl},
    };
    for (const Case& c : cases) {
        Use(c.psd ? PsdParTable() : StandardParTable());
        // Looked up again for each case, because the Use before it has replaced the records.
        SKorvaneParRecord* rec = par.getParDef(c.name);
        ASSERT_NE(rec, nullptr) << c.name;
        EXPECT_EQ(rec->TypeCode(), c.type) << c.name;
        EXPECT_EQ(rec->size, c.size) << c.name;
        EXPECT_EQ(rec->ClassBits(), c.classes) << c.name;
        // A value of up to 8 bytes that is no text fits the first level, such as the double ML3.
        // Aoffs with 24 bytes, or a text of whatever size, needs a data record on the second
        // level.
        EXPECT_EQ(rec->HasSecondLevel(), c.type == eKPT_CHAR || c.size > 8) << c.name;
    }
    // The PSD table has no calibration-coefficient, Vrek, Zolt-flag or
    // high-precision-calibration records.
    Use(PsdParTable());
    for (const char* absent : {"PSDSPC", "PSDOCP", "VrkCal", "ZOLTON", "WQHal", "WQHlUse", "PARNM",
                               "DELAY_", "Acalm", "Vrek1"})
        EXPECT_EQ(par.getParDef(absent), nullptr) << absent;
}

// Single-precision values are written with up to 8 significant digits, so the float nearest to
// 0.08 appears as 0.079999998. Booleans appear as yes or no and enumerations as their ordinal.
// Where an index such as 31 for IN is given, it is the last element, which shows that the default
// fills the array to its end.
TEST_F(KorvaneParTest, DefaultsAsTheFilesWriteThem) {
    struct Case {
        bool psd;
        const char* name;
        int index;
        std::string text;
    } cases[] = {
        {false, "DW", 0, "0.079999998"},
        {false, "EOSTime", 0, "0.92799997"},
        {false, "CapEnt", 0, "-4000"},
        {false, "FPMASS", 0, "2466.7"},
        {false, "IN", 0, "0.001"},
        {false, "IN", 31, "0.001"},
        {false, "QS", 7, "83"},
        {false, "PDELAY", 3, "10"},
        {false, "WINY", 2, "3"},
        {false, "D", 5, "0"},
        {false, "TD", 0, "8192"},
        {false, "SI", 0, "8192"},
        {false, "GSpotno", 0, "-1"},
        {false, "XLens", 0, "-50"},
        {false, "AQ_mod", 0, "2"},
        {false, "WQHlUse", 0, "yes"},
        {false, "RmFrag", 0, "yes"},
        {false, "ANT", 0, "no"},
        {false, "PsdHi", 0, "1.05"},
        {false, "PsdLo", 0, "0.85000002"},
        {false, "PP_meth", 0, "1"},
        {false, "EXPNO", 0, "1"},
        {false, "Dy2max", 0, "40"},
        {false, "ACQMETH", 0, "<>"},
        {false, "Acquver", 0, "<5.1.15>"},
        {false, "MOTPOS", 0, "<(0.0,0.0)>"},
        {false, "SREGLST", 0, "<RRRRRRRRRRRRRRR>"},
        {false, "VDLIST", 0, "<DDDDDDDDDDDDDDD>"},
        {false, "AUNM", 0, "<" + std::string(23, '\x01') + ">"},
        {false, "PEPURL", 0, "<pep_search>"},
        {true, "PP_meth", 0, "0"},
        {true, "PsdHi", 0, "0"},
        {true, "PsdLo", 0, "0"},
        {true, "Dy2max", 0, "40"},
        {true, "MC2", 0, "4"},
        {true, "PEPURL", 0, "<pep_search>"},
        {true, "ROUTWD2", 23, "0"},
    };
    for (const Case& c : cases) {
        Use(c.psd ? PsdParTable() : StandardParTable());
        EXPECT_EQ(Value(c.name, c.index), c.text) << c.name << "[" << c.index << "]";
    }
}

// ---------------------------------------------------------------------------------
// Lookup and stores

TEST_F(KorvaneParTest, LookupIsExactAndFindsTheData) {
    // An array or text has a record on both levels under one name; the lookup must return the
    // second-level one, since that holds the data. A scalar has its value in the first level.
    SKorvaneParRecord* text = par.getParDef("QUORCal");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->secondLevel);
    SKorvaneParRecord* scalar = par.getParDef("TD");
    ASSERT_NE(scalar, nullptr);
    EXPECT_FALSE(scalar->secondLevel);
    EXPECT_EQ(par.getParDef("td"), nullptr); // names match exactly, case included
    EXPECT_EQ(par.getParDef("SPTYPE"), nullptr);
    EXPECT_EQ(par.getParDef("SPType")->TypeCode(), eKPT_ENUM);
    EXPECT_EQ(par.getParDef(""), nullptr);
    EXPECT_EQ(par.getParDef("ZZZZZ"), nullptr);
    // An unknown name gives -1 from both setters, distinct from the -2 of a bad index.
    EXPECT_EQ(par.SetNmDbl("NOSUCH", 1.0, 0), -1);
    EXPECT_EQ(par.SetNmAscii("NOSUCH", "1", 0), -1);
}

TEST_F(KorvaneParTest, TableWithoutHeaderRefusesEveryLookup) {
    // The table is changed behind par's back, which works because par refers to it by address. The
    // setter then fails in its lookup, so it returns -1 and the lookup's message appears once on
    // standard output.
    table.Records().erase(table.Records().begin());
    testing::internal::CaptureStdout();
    EXPECT_EQ(par.SetNmDbl("TD", 5, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetParDef: invalid parameter structure p\n");
    CKorvaneParTable empty;
    // From here par points to a local table, so no lookup may follow once this test body has
    // ended.
    par.SetPnamArray(&empty);
    testing::internal::CaptureStdout();
    EXPECT_EQ(par.getParDef("TD"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GetParDef: invalid parameter structure p\n");
}

// The tolerance is relative, not absolute: 2 and 1 differ by 1, which is half of 2, so they count
// as different at 0.4 but as equal at 0.6. Zero against another number differs whatever the
// tolerance, while two zeros are equal.
TEST(KorvaneParEps, DifferentByEps) {
    struct Case {
        double a, b, eps;
        bool differ;
    } cases[] = {
        {0, 0, 3e-6, false},          {0, 5, 3e-6, true},          {5, 0, 3e-6, true},
        {1, 1.000001, 3e-6, false},   {1, 1.00001, 3e-6, true},    {-1, -1.000001, 3e-6, false},
        {-1, 1, 3e-6, true},          {2, 1, 0.4, true},           {2, 1, 0.6, false},
        {1, 1 + 1e-13, 3e-13, false}, {1, 1 + 1e-12, 3e-13, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DifferentByEps(c.a, c.b, c.eps), c.differ) << c.a << " " << c.b;
}

// The steps run in order on one table, and some need the value left by the step before. ATTEN must
// hold 1 for 1.000001 to fall within the tolerance, and CMT1 must hold "A" with its terminator at
// position 1 for the store at position 2 to stay hidden. Integers and enumerations round
// differently: -2.5 becomes -3 in NS, but in ADC -2.5 + 0.5 = -2 is truncated to -2.
TEST_F(KorvaneParTest, StoringNumbers) {
    struct Step {
        const char* name;
        double value;
        int index;
        std::string after;
    } steps[] = {
        {"ATTEN", 1.0, 0, "1"},
        {"ATTEN", 1.000001, 0, "1"}, // within 3e-6: the stored value stays
        {"ATTEN", 1.00001, 0, "1.00001"},
        {"ATTEN", 0.1, 0, "0.1"}, // the nearest single value
        {"AccE", 5.0, 0, "5"},
        {"AccE", 0.0, 0, "0"}, // one side zero always differs
        {"DPMASS", 1.0, 0, "1"},
        {"DPMASS", 1.0 + 1e-13, 0, "1"}, // within 3e-13
        {"DPMASS", 1.0 + 1e-12, 0, "1.000000000001"},
        {"DPMASS", 1e-6, 0, "1E-006"}, // three-digit exponents
        {"DPMASS", 1.5e20, 0, "1.5E+020"},
        {"DPMASS", 2466.123456789012, 0, "2466.12345678901"},
        {"NS", -2.5, 0, "-3"}, // integers: half away from zero
        {"NS", 2.5, 0, "3"},
        {"NS", -0.4, 0, "0"},
        {"NS", 3e10, 0, "2147483647"}, // beyond 32 bits: saturated
        {"ADC", -2.5, 0, "-2"},        // enumerations: truncation of v + 0.5
        {"ADC", 2.5, 0, "3"},
        {"ANT", 0.7, 0, "yes"},
        {"ANT", 0.2, 0, "no"},
        {"WEND", 7.0, 3, "7"},
        {"WEND", 30000.0, 2, "30000"},
        {"PLMSC", 2.0, 2, "2"},
        {"CMT1", 65.0, 0, "<A>"}, // a number into a text: its character code
        {"CMT1", 66.9, 2, "<A>"}, // behind the terminator: the text is unchanged
    };
    for (const Step& s : steps) {
        // The result is 0 also where the tolerance keeps the old value, so it does not tell
        // whether something changed.
        EXPECT_EQ(par.SetNmDbl(s.name, s.value, s.index), 0) << s.name << " " << s.value;
        EXPECT_EQ(Value(s.name, ReadIndex(s.name, s.index)), s.after) << s.name << " " << s.value;
    }
}

// The element-0 forms, with and without their unused leading int, agree with the
// indexed form; an array keeps its other elements.
TEST_F(KorvaneParTest, ElementZeroSetters) {
    EXPECT_EQ(par.SetNmDbl("NoSuchName", 1.0), -1);
    EXPECT_EQ(par.SetNmDbl(5, "NoSuchName", 1.0), -1);
    EXPECT_EQ(par.SetNmAscii("NoSuchName", "1"), -1);
    EXPECT_EQ(par.SetNmAscii(5, "NoSuchName", "1"), -1);

    // Element 1 gets a value of its own first, so that the next store can be seen to hit element 0
    // alone. The leading 3 in that call is not an index; were it used as one, element 0 would
    // still read 30000.
    ASSERT_EQ(par.SetNmDbl("WEND", 9.0, 1), 0);
    EXPECT_EQ(par.SetNmDbl(3, "WEND", 4.0), 0);
    EXPECT_EQ(Value("WEND", 0), "4");
    EXPECT_EQ(Value("WEND", 1), "9");
    EXPECT_EQ(par.SetNmDbl("NS", 2.5), 0);
    EXPECT_EQ(Value("NS"), "3");
    EXPECT_EQ(par.SetNmAscii(-1, "TD", "16k"), 0);
    EXPECT_EQ(Value("TD"), "16384");
    EXPECT_EQ(par.SetNmAscii("CMT1", "a text"), 0);
    EXPECT_EQ(Value("CMT1"), "<a text>");

    // A float store within the tolerance leaves the value and its mark untouched.
    ASSERT_EQ(par.SetNmDbl("ATTEN", 1.0), 0);
    // The store just made has set the mark, so it must be cleared before the next one can show
    // that it sets none.
    par.clearModified();
    EXPECT_EQ(par.SetNmDbl(0, "ATTEN", 1.000001), 0);
    EXPECT_EQ(Value("ATTEN"), "1");
    EXPECT_EQ(par.getParDef("ATTEN")->flags & kParModified, 0u);
}

// The size runs from the given record to the end of the block, so neighbouring records differ by
// the size of one: 32 bytes on the first level, and 24 plus the data on the second. A 520-byte
// text such as ACQMETH therefore takes 544 bytes.
TEST_F(KorvaneParTest, StructSizeFromAnyRecordThroughTheEnd) {
    const auto& recs = table.Records();
    // From the header it is the whole block; from the end record its 28 bytes.
    EXPECT_EQ(par.getStructSize(&recs.front()), static_cast<unsigned>(table.BlockLength()));
    EXPECT_EQ(par.getStructSize(&recs.back()), 28u);
    const size_t firstData = static_cast<size_t>(table.Count());
    EXPECT_EQ(par.getStructSize(&recs[firstData - 1]), 32u + par.getStructSize(&recs[firstData]));
    EXPECT_EQ(par.getStructSize(&recs[firstData]), 24u +
                                                       static_cast<unsigned>(recs[firstData].size) +
                                                       par.getStructSize(&recs[firstData + 1]));
    // A record of another table is not measured.
    SKorvaneParRecord stranger = recs[3];
    EXPECT_EQ(par.getStructSize(&stranger), 0u);
    EXPECT_EQ(par.getStructSize(nullptr), 0u);
}

TEST(KorvaneParRange, LimitsBlockByType) {
    // Packs the two limits as raw bytes, lower first. Both arguments must have the same type,
    // since the buffer is sized from the first one alone.
    auto block = [](auto lo, auto hi) {
        std::string bytes(2 * sizeof lo, '\0');
        std::memcpy(bytes.data(), &lo, sizeof lo);
        std::memcpy(bytes.data() + sizeof lo, &hi, sizeof hi);
        return bytes;
    };
    // getRange gives the upper limit first and the lower second, the reverse of their order in the
    // block. For an enumeration the second value is 0 whatever the block holds, here 0 although
    // the lower limit is 1. The last case has 8 bytes where two doubles need 16, so both outputs
    // keep their old value.
    struct Case {
        uint32_t type;
        std::string limits;
        double first, second; // 99 where nothing is written
    } cases[] = {
        {eKPT_INT, block(int32_t{-3}, int32_t{12}), 12, -3},
        {eKPT_FLOAT, block(0.5f, 2.25f), 2.25, 0.5},
        {eKPT_DOUBLE, block(-1.5, 1e300), 1e300, -1.5},
        {eKPT_ENUM, block(int32_t{1}, int32_t{4}), 4, 0},
        {eKPT_BOOL, block(int32_t{0}, int32_t{1}), 99, 99},
        {eKPT_CHAR, block(int32_t{0}, int32_t{1}), 99, 99},
        {eKPT_INT, "", 99, 99},                               // no block
        {eKPT_DOUBLE, block(int32_t{1}, int32_t{2}), 99, 99}, // too short for two doubles
    };
    for (const Case& c : cases) {
        SKorvaneParRecord rec;
        // The type code sits in the upper 16 bits of the flags, beside the class and modification
        // bits.
        rec.flags = c.type << 16;
        rec.limits = c.limits;
        double first = 99, second = 99;
        CKorvanePar::getRange(rec, &first, &second);
        EXPECT_EQ(first, c.first) << c.type;
        EXPECT_EQ(second, c.second) << c.type;
        EXPECT_EQ(CKorvanePar::checkRange(rec, "1e99"), 0);
    }
}

// Texts do not convert like numbers: "2.9" is cut to 2, where the number 2.5 rounds to 3. "4K"
// means 4096 for TD but 4000 for NS. The CMT1 steps depend on each other, as the X at position 2
// replaces a letter of the "hello world" stored just before.
TEST_F(KorvaneParTest, StoringTexts) {
    struct Step {
        const char* name;
        const char* text;
        int index;
        std::string after;
    } steps[] = {
        {"TD", "4K", 0, "4096"},
        {"TD", "16k", 0, "16384"},
        {"TD", "1k", 0, "1024"},
        {"TD", "1M", 0, "1048576"},
        {"TD", "1.5k", 0, "1024"}, // 1500 / 1000 = 1 block of 1024
        {"TD", "2.9", 0, "2"},     // texts are truncated
        {"TD", "0x20", 0, "32"},
        {"NS", "4K", 0, "4000"}, // only "TD" counts in binary blocks
        {"NS", "-7.9", 0, "-7"},
        {"ATTEN", "2m", 0, "0.0020000001"}, // the single nearest to 0.002
        {"DPMASS", "3u", 0, "3E-006"},
        {"DPMASS", "1.5G", 0, "1500000000"},
        {"ANT", "yes", 0, "yes"},
        {"ANT", "no", 0, "no"},
        {"ANT", "True", 0, "yes"},
        {"ANT", "false", 0, "no"},
        {"ANT", "1", 0, "yes"},
        {"ANT", "0", 0, "no"},
        {"ANT", "y", 0, "yes"},
        {"ADC", "3", 0, "3"},
        {"ADC", "", 0, "0"},
        {"WINY", "9", 1, "9"},
        {"CMT1", "hello world", 0, "<hello world>"},
        {"CMT1", "X", 2, "<heXlo world>"}, // one character at an index
        {"CMT1", "<kept>", 0, "<<kept>>"}, // brackets are not removed here
        {"CMT1", "", 0, "<>"},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(par.SetNmAscii(s.name, s.text, s.index), 0) << s.name << " " << s.text;
        EXPECT_EQ(Value(s.name, ReadIndex(s.name, s.index)), s.after) << s.name << " " << s.text;
    }
    // Reading at an index gives the bare character, without the brackets that enclose a whole
    // text.
    ASSERT_EQ(par.SetNmAscii("CMT2", "abc", 0), 0);
    EXPECT_EQ(Value("CMT2", 1), "b"); // one character of a text
}

// A text of digits is taken as the ordinal without a name list, but a word needs one. With no
// names set, "on" is stored as -1 and a message goes to the error stream; the result 0 tells only
// that a value was stored.
TEST_F(KorvaneParTest, UnknownEnumerationText) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(par.SetNmAscii("ADC", "on", 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "CKorvanePar::getEnuOrd(), missing initialization\n");
    EXPECT_EQ(Value("ADC"), "-1");
}

TEST_F(KorvaneParTest, EnumerationNames) {
    // The position in the list is the ordinal: off is 0, on is 1, auto is 2. The match ignores
    // case, so "AUTO" finds auto.
    ASSERT_TRUE(table.SetEnumNames("ADC", {"off", "on", "auto"}));
    EXPECT_FALSE(table.SetEnumNames("TD", {"x"})); // not an enumeration
    EXPECT_EQ(par.SetNmAscii("ADC", "AUTO", 0), 0);
    std::string plain;
    // parToAscii gives the name for people to read, whereas parToJcmpAscii, used by Value, gives
    // the number.
    ASSERT_EQ(par.parToAscii(*par.getParDef("ADC"), 0, plain), 0);
    EXPECT_EQ(plain, "auto");
    EXPECT_EQ(Value("ADC"), "2"); // the files hold the ordinal
}

// Case matters for M and m, a factor of 1e6 against 1e-3, but not for K and k. The prefixes of C
// count: 0x10 is 16 and 017 is octal, hence 15. A text without a number gives 0 and no error.
TEST_F(KorvaneParTest, SuffixesOfNumberTexts) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"2G", 2e9},  {"3M", 3e6},  {"4K", 4e3},   {"5k", 5e3},   {"6m", 6e-3},
                 {"7u", 7e-6}, {"8n", 8e-9}, {"9p", 9e-12}, {"1.5", 1.5},  {"0x10", 16},
                 {"017", 15},  {"", 0},      {"abc", 0},    {"-2k", -2000}};
    // Compares within a few units in the last place, because scaling by a factor like 1e-6 need
    // not give the exact double of the literal.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(CKorvanePar::asciiToDbl(c.text), c.value) << c.text;
}

// Valid indexes run from 0 to the element count less one: 0 to 3 for WEND, just 0 for a scalar
// such as TD, and 0 to 255 for the characters of CMT1. A refused store returns -2 and names the
// parameter and the index on the error stream.
TEST_F(KorvaneParTest, IndexOutOfRangeIsRefused) {
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"WEND", 4}, {"TD", 1}, {"IN", 32}, {"CMT1", 256}, {"WEND", -1}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(par.SetNmDbl(c.name, 5.0, c.index), -2) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("GetIdxByteOffset"), std::string::npos) << err;
        EXPECT_NE(err.find("index (" + std::to_string(c.index) + ") out of range for parameter " +
                           c.name),
                  std::string::npos)
            << err;
    }
    // Index 4 was refused without touching the neighbour at 3, and index 31 of IN shows that the
    // last element can still be stored.
    EXPECT_EQ(Value("WEND", 3), "30000");
    EXPECT_EQ(par.SetNmDbl("IN", 5.0, 31), 0);
    EXPECT_EQ(Value("IN", 31), "5");
}

TEST_F(KorvaneParTest, LongTextIsStoredWhole) {
    // A calibrator text longer than its record: cut, it would later read as a valid
    // but different calibrator.
    std::string calibrator;
    // Numbered words make each part of the text distinct, so lost or shifted pieces would show.
    // The loop ends at 3005 characters: 590 from tok0 to tok99, then 345 words of 7.
    for (int i = 0; calibrator.size() < 3000; ++i)
        calibrator += "tok" + std::to_string(i) + " ";
    const int64_t before = table.BlockLength();
    ASSERT_EQ(par.SetNmAscii("QUORCal", calibrator, 0), 0);
    EXPECT_EQ(Value("QUORCal"), "<" + calibrator + ">");
    // The record grows to the text plus its terminator, 3006 bytes, and the block by the 958 bytes
    // beyond the former 2048. No record is added, so the count stays.
    EXPECT_EQ(par.getParDef("QUORCal")->size, static_cast<int32_t>(calibrator.size() + 1));
    EXPECT_EQ(table.BlockLength(), before + static_cast<int64_t>(calibrator.size() + 1 - 2048));
    EXPECT_EQ(table.Count(), 357);
    // A shorter text afterwards replaces it completely.
    ASSERT_EQ(par.SetNmAscii("QUORCal", "short", 0), 0);
    // Nothing of the long text may show behind the new end.
    EXPECT_EQ(Value("QUORCal"), "<short>");
    // A text that fits exactly keeps the record's size.
    Use(StandardParTable());
    ASSERT_EQ(par.SetNmAscii("QUORCal", std::string(2047, 'q'), 0), 0);
    // 2047 characters and the terminator fill the 2048 bytes exactly; the file text is 2049 long
    // because it has two brackets but no terminator.
    EXPECT_EQ(par.getParDef("QUORCal")->size, 2048);
    EXPECT_EQ(Value("QUORCal").size(), 2049u);
}

TEST_F(KorvaneParTest, StoresChangeOnlyTheCopy) {
    ASSERT_EQ(par.SetNmDbl("TD", 10, 0), 0);
    EXPECT_EQ(Value("TD"), "10");
    // A second copy taken after the store must still have the default, which proves that the
    // built-in table is shared but not written to.
    CKorvaneParTable fresh = StandardParTable();
    CKorvanePar other;
    other.SetPnamArray(&fresh);
    std::string out;
    other.parToJcmpAscii(*other.getParDef("TD"), 0, out);
    EXPECT_EQ(out, "8192");
}

TEST_F(KorvaneParTest, ModificationMarks) {
    ASSERT_EQ(par.SetNmDbl("TD", 10, 0), 0);
    EXPECT_NE(par.getParDef("TD")->flags & kParModified, 0u);
    EXPECT_EQ(par.getParDef("NS")->flags & kParModified, 0u);
    par.clearModified();
    // Tests the whole mask rather than the single bit, so no part of the mark may remain. The type
    // lies in the same flags word and must survive the clearing.
    EXPECT_EQ(par.getParDef("TD")->flags & kParModifiedMask, 0u);
    EXPECT_EQ(par.getParDef("TD")->TypeCode(), eKPT_INT); // the other bits stay
}

// ---------------------------------------------------------------------------------
// File records

TEST_F(KorvaneParTest, RecordLines) {
    // A scalar or text takes one line, with a blank before the line end. An array takes a head
    // line with its index range, then the values. The result is 1 when a record was written and 0
    // when not.
    std::string out;
    EXPECT_EQ(par.storeParAscii(*par.getParDef("TD"), out), 1);
    EXPECT_EQ(out, "##$TD= 8192 \n");
    out.clear();
    EXPECT_EQ(par.storeParAscii(*par.getParDef("Acquver"), out), 1);
    EXPECT_EQ(out, "##$Acquver= <5.1.15> \n");
    out.clear();
    EXPECT_EQ(par.storeParAscii(*par.getParDef("WEND"), out), 1);
    EXPECT_EQ(out, "##$WEND= (0..3) \n30000 30000 30000 30000 \n");
    out.clear();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(par.SetNmDbl("PLMSC", i + 1, i), 0);
    EXPECT_EQ(par.storeParAscii(*par.getParDef("PLMSC"), out), 1);
    EXPECT_EQ(out, "##$PLMSC= (0..2) \n1 2 3 \n");
    // The first-level record of an array holds only the marker: nothing is written.
    out.clear();
    const auto& recs = table.Records();
    const SKorvaneParRecord* marker = nullptr;
    // The marker has to be searched for in the records themselves, because getParDef("WEND")
    // returns the second-level record with the data.
    for (const auto& r : recs)
        if (r.name == "WEND" && !r.secondLevel)
            marker = &r;
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(par.storeParAscii(*marker, out), 0);
    EXPECT_EQ(out, "");
}

TEST(KorvaneParLines, EightValuesALineButNoLoneLastValue) {
    // Four bytes per value, so E17 with 68 bytes has 17 values. The names are listed in string
    // order like those of the built-in tables, which puts E8 and E9 behind E32.
    const SKorvaneParDef defs[] = {
        {"E16", 64, 0x110002u, 1.0, ""},  {"E17", 68, 0x110002u, 2.0, ""},
        {"E32", 128, 0x110002u, 4.0, ""}, {"E8", 32, 0x110002u, 5.0, ""},
        {"E9", 36, 0x110002u, 3.0, ""},
    };
    CKorvaneParTable table(defs);
    CKorvanePar par;
    par.SetPnamArray(&table);
    // Returns the number of values on each line after the head line. A blank follows each value,
    // so counting blanks counts values. The walk relies on a line feed at the end of each line,
    // the last one included.
    auto lines = [&](const char* name) {
        std::string out;
        par.storeParAscii(*par.getParDef(name), out);
        std::vector<size_t> counts;
        size_t start = out.find('\n') + 1;
        while (start < out.size()) {
            size_t stop = out.find('\n', start);
            std::string line = out.substr(start, stop - start);
            size_t values = 0;
            for (char c : line)
                values += c == ' ';
            EXPECT_EQ(line.back(), ' ');
            counts.push_back(values);
            start = stop + 1;
        }
        return counts;
    };
    // A line breaks after 8 values unless just one would be left, which then joins the line: 9
    // values stay on one line, and 17 give 8 and 9 instead of 8, 8 and 1.
    EXPECT_EQ(lines("E8"), (std::vector<size_t>{8}));
    EXPECT_EQ(lines("E9"), (std::vector<size_t>{9}));
    EXPECT_EQ(lines("E16"), (std::vector<size_t>{8, 8}));
    EXPECT_EQ(lines("E17"), (std::vector<size_t>{8, 9}));
    EXPECT_EQ(lines("E32"), (std::vector<size_t>{8, 8, 8, 8}));
    std::string out;
    par.storeParAscii(*par.getParDef("E9"), out);
    EXPECT_EQ(out, "##$E9= (0..8) \n3 3 3 3 3 3 3 3 3 \n");
}

TEST_F(KorvaneParTest, ClassMatching) {
    SKorvaneParRecord both;
    both.flags = kParAcqu | kParProc;
    // Without class bits a record does not even match "$ALL"; Zzzz in the standard table is such a
    // record.
    SKorvaneParRecord none;
    struct Case {
        const SKorvaneParRecord* rec;
        const char* cls;
        bool match;
    } cases[] = {
        {&both, "$ACQU", true},   {&both, "$PROC", true}, {&both, "$ALL", true},
        {&both, "$PLOT", false},  {&both, "ACQU", false}, {&both, "$acqu", false},
        {&both, "$OTHER", false}, {&none, "$ALL", false},
    };
    // The class name must match exactly, with its dollar sign and in capitals, and an unknown
    // class matches nothing instead of raising an error.
    for (const Case& c : cases)
        EXPECT_EQ(CKorvanePar::parMatchesClass(*c.rec, c.cls), c.match) << c.cls;
}

TEST_F(KorvaneParTest, AcquisitionWalkListsScalarsThenData) {
    std::vector<std::string> written;
    std::vector<bool> data;
    std::set<std::string> seen;
    // The walk visits both levels and ends before the end record. Array markers pass the class
    // test too, but storeParAscii returns 0 for them, so an array is listed once, at its data
    // record.
    for (SKorvaneParRecord* rec = par.FirstPar(); rec != nullptr; rec = par.NextPar(rec)) {
        EXPECT_NE(rec->name, "ENDE");
        if (!CKorvanePar::parMatchesClass(*rec, "$ACQU"))
            continue;
        std::string out;
        if (par.storeParAscii(*rec, out) == 0)
            continue;
        EXPECT_TRUE(seen.insert(rec->name).second) << rec->name;
        written.push_back(rec->name);
        data.push_back(rec->secondLevel);
    }
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), "ACQMID");
    // Finds where the scalars end. From there on the rest must be data records, which is why
    // ACQMETH follows ZOLTON although its name sorts far earlier.
    size_t firstData = 0;
    while (firstData < data.size() && !data[firstData])
        ++firstData;
    ASSERT_LT(firstData, written.size());
    EXPECT_EQ(written[firstData - 1], "ZOLTON");
    EXPECT_EQ(written[firstData], "ACQMETH");
    for (size_t i = firstData; i < data.size(); ++i)
        EXPECT_TRUE(data[i]) << written[i];
    EXPECT_TRUE(seen.count("Udefl") && seen.count("PARNM") && seen.count("CMT1"));
    // Those left out differ in their reason: TDoff has other classes, Zzzz has none, and A000 is
    // the table's header.
    EXPECT_FALSE(seen.count("SI") || seen.count("TDoff") || seen.count("Zzzz") ||
                 seen.count("A000"));
}

TEST_F(KorvaneParTest, PsdProcessingWalk) {
    Use(PsdParTable());
    std::vector<std::string> written;
    for (SKorvaneParRecord* rec = par.FirstPar(); rec != nullptr; rec = par.NextPar(rec)) {
        std::string out;
        if (CKorvanePar::parMatchesClass(*rec, "$PROC") && par.storeParAscii(*rec, out) == 1)
            written.push_back(rec->name);
    }
    ASSERT_FALSE(written.empty());
    // ABSF1 opens the scalars and WSTART closes the arrays, as the name order starts anew on the
    // second level.
    EXPECT_EQ(written.front(), "ABSF1");
    EXPECT_EQ(written.back(), "WSTART"); // the last array in name order
    // DELAY and ML3 carry other classes here than in the standard table: DELAY is processing
    // alone, and ML3 is processing as well as acquisition.
    EXPECT_NE(std::find(written.begin(), written.end(), "DELAY"), written.end());
    EXPECT_NE(std::find(written.begin(), written.end(), "ML3"), written.end());
}

} // namespace
