/*
 * Checks the tagged, space-separated text form of calibration constants, high-precision data and
 * whole calibrators in both directions. Text writes a value through its stream operator and Read
 * parses text into a default object; many round trips then compare the texts of both objects. To
 * show that a reader stops in the right place, the tests put a sentinel word behind the input and
 * fetch it with Rest. Tof, Trap, Linear and SomeWQH supply sample values, and Populated combines
 * such values into a calibrator whose current and saved constants differ. Expected strings are
 * spelled out literally, so a change in item order, spacing or number format shows up here.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/CalibrationText.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/CalibratorImp.h"

using namespace VEXA::QUOR;

namespace {

// The spaces belong to the expected bytes. An empty vector writes its own trailing space and the
// next label brings another, hence the two spaces before c2.
const std::string kDefaultWQH = " V1.0CWQHData  Order 0 vCoeff V1.0VectorDouble 0  c2 0 c0 0 "
                                "minMass 0 maxMass 0 bUse 0 endCWQHData ";

// A fresh stream for each call keeps the result independent of precision or flags set elsewhere.
template <class T> std::string Text(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// T must be default constructible. A failed read is not reported here; the caller just gets
// whatever the reader left in the value.
template <class T> T Read(const std::string& text) {
    T value;
    std::istringstream in(text);
    in >> value;
    return value;
}

// 16 significant digits keep a real to within a few units of its last place.
void ExpectClose(const std::vector<double>& a, const std::vector<double>& b) {
    // A size mismatch returns from this helper before the loop can index b past its end, but the
    // calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    // The tolerance scales with the expected value: 0.25 may differ by 2.5e-16, while an expected
    // 0 must match exactly.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-15 * std::fabs(b[i])) << i;
}

// The next word left in the stream: shows how far a reader went.
std::string Rest(std::istream& in) {
    // On a failed or exhausted stream the word stays empty, so a comparison with the sentinel also
    // proves that the stream is still good.
    std::string word;
    in >> word;
    return word;
}

// The default c1 carries 16 significant digits, as many as the text keeps. The mode is 2 because a
// default object has -1, so a lost mode would be noticed.
CTOFCalibrationConstants Tof(double c0 = 12.5, double c1 = 1108033.240997230, double c2 = 0.3) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

CTraplinCalibrationConstants Trap() {
    CTraplinCalibrationConstants k;
    k.c0 = 50.0;
    k.c1 = 0.8;
    k.c2 = 1e-4;
    k.m_indexOffset = 5.0;
    k.m_indexPerRaw = 10.0;
    k.m_calibMode = 0;
    return k;
}

CLinearCalibrationConstants Linear(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    return k;
}

CWQHData SomeWQH() {
    return CWQHData({0.001, 2e-6}, 0.25, -0.5, 500.0, 5000.0, true);
}

// A calibrator in state 1 with different current and saved constants, an index offset,
// limits and high-precision data.
CCalibrator Populated(const CCalibrationConstants& saved, const CCalibrationConstants& current) {
    CCalibrator cal(saved);
    // Saving copies the current constants into the saved set, so it has to come before
    // SetCalibConstants replaces them; the other way round both sets would be equal and a mix-up
    // would go unseen.
    cal.SaveCalibConstants();
    cal.SetCalibConstants(current);
    cal.SetIndexOffset(7);
    cal.SetIndexLimits(10, 4000);
    cal.SetWQHData(SomeWQH());
    return cal;
}

} // namespace

// Literals are needed besides the round trips: if writer and reader changed in the same way, a
// round trip would still succeed while stored texts became unreadable.
TEST(CalibrationText, LiteralFormsAreByteExact) {
    EXPECT_EQ(Text(CWQHData()), kDefaultWQH);
    EXPECT_EQ(Text(std::vector<double>{}), "V1.0VectorDouble 0 ");
    EXPECT_EQ(Text(std::vector<double>{0.1, -2.5, 1.0 / 3.0}),
              "V1.0VectorDouble 3 0.1 -2.5 0.3333333333333333 ");
    // 16 significant digits, shortest %g form, three-digit exponents.
    EXPECT_EQ(Text(Tof(0.1, 123456789.0123456, 1e-5)),
              "V3.0CTOFCalibrationConstants 5000 0.5 0.1 123456789.0123456 1e-005 2 ");
    // The value 1e-4 is still written as 0.0001, because the %g form changes to an exponent only
    // below that.
    EXPECT_EQ(Text(Trap()), "V3.0CTraplinCalibrationConstants 50 0.8 0.0001 5 10 0 ");
    CICRCalibrationConstants icr;
    icr.c1 = 2.5e20;
    icr.m_otherRoot = true;
    icr.m_numPoints = 65536;
    icr.m_rawFromZero = 1;
    icr.m_rawSpan = 1e6;
    // At 16 digits 1e6 stays 1000000, while 2.5e20 exceeds the precision and gets an exponent. The
    // mode, -1 here, stands in the middle of this text, after the point count, and not at the end.
    EXPECT_EQ(Text(icr), "V3.0CICRCalibrationConstants 0 2.5e+020 0 1 65536 -1 1 0 1000000 ");
    EXPECT_EQ(Text(Linear(100.0, 0.5)), "V3.0CLinearCalibrationConstants 100 0.5 -1 ");
    CPSDCalibrationConstants psd;
    psd.m_coefficients = {1.0, 2.0};
    // The TOF constants are nested with their own tag and mode. The last 0 is the mode of the PSD
    // constants themselves, whose default differs from the nested -1.
    EXPECT_EQ(Text(psd), "V3.0CPSDCalibrationConstants V3.0CTOFCalibrationConstants 0 0 0 0 0 -1 "
                         "0 0 0 0 0 0 0 V1.0VectorDouble 2 1 2  V1.0VectorDouble 0  "
                         "V1.0VectorDouble 0  V1.0VectorDouble 0  0 ");
    CVREKCalibrationConstants vrek;
    vrek.m_order = 3;
    vrek.m_rangeUnset = true;
    // After the nested TOF text come the order, two range values and the range flag, then six
    // reals, two vectors and three integers, the last of which is the mode.
    EXPECT_EQ(Text(vrek), "V3.0CVREKCalibrationConstants V3.0CTOFCalibrationConstants 0 0 0 0 0 -1 "
                          "3 0 0 1 0 0 0 0 0 0 V1.0VectorDouble 0  V1.0VectorDouble 0  0 0 0 ");
    CZentoqCalibrationConstants zentoq;
    zentoq.m_zentoqMode = 1;
    zentoq.m_temperature = 21.5;
    EXPECT_EQ(Text(zentoq), "V1.0CZentoqCalibrationConstants V3.0CTOFCalibrationConstants 0 0 0 0 "
                            "0 -1 1 21.5 0 0 0 0 0 1 ");

    // The calibrator: header, high-precision data, current then saved constants.
    CCalibrator cal(Linear(0.0, 0.25));
    cal.SaveCalibConstants();
    cal.SetCalibConstants(Linear(100.0, 0.5));
    // The header holds strategy 4, state 1, index offset 0, one more number that is 0 here, and
    // the lower and upper index limits, which span the whole int range when open.
    EXPECT_EQ(Text(cal), "V3.0CCalibrator 4 1 0 0 -2147483648 2147483647 " + kDefaultWQH +
                             "V3.0CLinearCalibrationConstants 100 0.5 -1 "
                             "V3.0CLinearCalibrationConstants 0 0.25 -1 ");
    std::ostringstream out;
    out << cal;
    // Writing sets the precision on the caller's stream and leaves it there; a new stream starts
    // at 6.
    EXPECT_EQ(out.precision(), 16);
}

TEST(CalibrationText, EveryConstantsClassReadsBackWhatItWrote) {
    const CTOFCalibrationConstants tof = Tof(-0.0123456789012345, 1.5e-7, 2.0 / 3.0);
    EXPECT_EQ(Text(Read<CTOFCalibrationConstants>(Text(tof))), Text(tof));
    const CTOFCalibrationConstants back = Read<CTOFCalibrationConstants>(Text(tof));
    // Exact equality is fair for these two: c0 has 15 significant digits and c1 has two, so 16
    // written digits restore them bit for bit.
    EXPECT_EQ(back.c0, tof.c0);
    EXPECT_EQ(back.c1, tof.c1);
    EXPECT_EQ(back.m_calibMode, 2);

    EXPECT_EQ(Text(Read<CTraplinCalibrationConstants>(Text(Trap()))), Text(Trap()));

    CICRCalibrationConstants icr;
    icr.c0 = -1.25;
    icr.c1 = 1.0e8;
    // Infinity needs a reader that accepts the word the writer puts out for it; extracting into a
    // plain double from a standard stream usually fails on such a word.
    icr.c2 = std::numeric_limits<double>::infinity();
    icr.m_otherRoot = true;
    icr.m_numPoints = 1024;
    icr.m_calibMode = 3;
    icr.m_rawStart = 0.125;
    icr.m_rawSpan = 5e5;
    const auto icrBack = Read<CICRCalibrationConstants>(Text(icr));
    EXPECT_EQ(Text(icrBack), Text(icr));
    EXPECT_TRUE(std::isinf(icrBack.c2));

    CLinearCalibrationConstants linear = Linear(3.0, 0.75);
    linear.m_calibMode = 1;
    EXPECT_EQ(Read<CLinearCalibrationConstants>(Text(linear)).m_calibMode, 1);

    CPSDCalibrationConstants psd;
    psd.Init(Tof(), {1.0, 0.5, 0.25}, 20.0, 15.0, 1500.0, 0, 3999);
    const auto psdBack = Read<CPSDCalibrationConstants>(Text(psd));
    EXPECT_EQ(Text(psdBack), Text(psd));
    // Equal texts would also result if writer and reader swapped two vectors in the same way, so
    // the members are compared directly as well.
    ExpectClose(psdBack.m_psdCoefficients, psd.m_psdCoefficients);
    ExpectClose(psdBack.m_coefficients, psd.m_coefficients);

    CVREKCalibrationConstants vrek;
    vrek.Set_Data({0.1, 1.0, 0.001}, 1200.0, 50.0, 1300.0, Tof(), 1234.5, 0.75, 10, 900);
    const auto vrekBack = Read<CVREKCalibrationConstants>(Text(vrek));
    EXPECT_EQ(Text(vrekBack), Text(vrek));
    ExpectClose(vrekBack.m_scaledCoefficients, vrek.m_scaledCoefficients);

    CZentoqCalibrationConstants zentoq;
    zentoq.Init(Tof(), false, CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE, 23.0, 21.0,
                1.5);
    EXPECT_EQ(Text(Read<CZentoqCalibrationConstants>(Text(zentoq))), Text(zentoq));

    CWQHData wqh = SomeWQH();
    wqh.Order = 2;
    const auto wqhBack = Read<CWQHData>(Text(wqh));
    EXPECT_EQ(Text(wqhBack), Text(wqh));
    EXPECT_TRUE(wqhBack.bUse);
}

TEST(CalibrationText, OlderVersionsOfTheConstantsAreReadAndTheirExtraItemsDropped) {
    // The four vectors have lengths 1, 0, 2 and 0, so a reader that skipped a fixed number of
    // words would lose its place.
    const std::string v1Extras = "V1.0VectorDouble 1 9 V1.0VectorDouble 0 V1.0VectorDouble 2 8 7 "
                                 "V1.0VectorDouble 0 ";
    struct Case {
        const char* name;
        std::string text;
    };
    // Each text is followed by a sentinel word that the reader must leave alone.
    const Case tofCases[] = {
        {"V2.0", "V2.0CTOFCalibrationConstants 5000 0.5 12.5 1108033 0.3 1 "
                 "V1.0VectorDouble 2 1 2 3.5 4.5 1 77 NEXT"},
        {"V1.0",
         "V1.0CTOFCalibrationConstants 5000 0.5 12.5 1108033 0.3 1 " + v1Extras + "0 77 NEXT"},
        {"V3.0", "V3.0CTOFCalibrationConstants 5000 0.5 12.5 1108033 0.3 1 NEXT"},
    };
    // In the V2.0 text the reader takes six items and then drops a vector of two and four more
    // numbers; in V1.0 it drops four vectors and two numbers. V3.0 ends at the mode, so nothing
    // may be dropped there.
    for (const Case& c : tofCases) {
        std::istringstream in(c.text);
        CTOFCalibrationConstants k;
        in >> k;
        EXPECT_EQ(k.c1, 1108033.0) << c.name;
        EXPECT_EQ(k.m_calibMode, 1) << c.name;
        EXPECT_EQ(Rest(in), "NEXT") << c.name;
    }
    {
        std::istringstream in("V2.0CTraplinCalibrationConstants 1 2 3 4 5 1 V1.0VectorDouble 0 "
                              "6 7 0 1 NEXT");
        CTraplinCalibrationConstants k;
        in >> k;
        // The 5 is the fifth item, directly before the mode. The vector and the four numbers
        // behind the mode are dropped.
        EXPECT_EQ(k.m_indexPerRaw, 5.0);
        EXPECT_EQ(Rest(in), "NEXT");
    }
    {
        // ICR V1.0: nine items, four vectors, a boolean and an integer.
        std::istringstream in("V1.0CICRCalibrationConstants 1 2 3 1 4 2 1 0.5 8 " + v1Extras +
                              "1 3 NEXT");
        CICRCalibrationConstants k;
        in >> k;
        // The flag is the fourth word and the span the ninth, the last one kept before the dropped
        // vectors.
        EXPECT_TRUE(k.m_otherRoot);
        EXPECT_EQ(k.m_rawSpan, 8.0);
        EXPECT_EQ(Rest(in), "NEXT");
    }
    // The linear and PSD texts: the mode after (V3.0), before (V2.0) or behind the four
    // vectors (V1.0) of the older items.
    const Case linearCases[] = {
        {"V2.0", "V2.0CLinearCalibrationConstants 3 0.75 2 V1.0VectorDouble 1 5 1 2 0 4 NEXT"},
        {"V1.0", "V1.0CLinearCalibrationConstants 3 0.75 " + v1Extras + "2 1 4 NEXT"},
    };
    for (const Case& c : linearCases) {
        std::istringstream in(c.text);
        CLinearCalibrationConstants k;
        in >> k;
        EXPECT_EQ(k.c1, 0.75) << c.name;
        // Both texts carry mode 2, but V1.0 has four vectors between c1 and the mode. Reading the
        // mode at the V2.0 position would hit a vector tag and fail.
        EXPECT_EQ(k.m_calibMode, 2) << c.name;
        EXPECT_EQ(Rest(in), "NEXT") << c.name;
    }
    {
        // The nested TOF text is V2.0 too, so its reader must drop its own empty vector and four
        // zeros first. Only then do the seven numbers from 1 to 3999 fall on the right PSD
        // members.
        std::istringstream in("V2.0CPSDCalibrationConstants V2.0CTOFCalibrationConstants 1 2 3 4 "
                              "5 0 V1.0VectorDouble 0 0 0 0 0 1 20 15 1500 0 0 3999 "
                              "V1.0VectorDouble 2 1 2 V1.0VectorDouble 0 V1.0VectorDouble 0 "
                              "V1.0VectorDouble 0 5 V1.0VectorDouble 0 1 1 1 0 NEXT");
        CPSDCalibrationConstants k;
        in >> k;
        EXPECT_EQ(k.m_tofConstants.c2, 5.0);
        EXPECT_EQ(k.m_rangeLast, 3999.0);
        EXPECT_EQ(k.m_coefficients, (std::vector<double>{1, 2}));
        EXPECT_EQ(k.m_calibMode, 5);
        EXPECT_EQ(Rest(in), "NEXT");
    }
    // TOF/TOF: the range flag only from V2.1 on; the older ones repeat the mode.
    const std::string vrekBody = "V3.0CTOFCalibrationConstants 1 2 3 4 5 0 3 10 900 ";
    // The body stops just before the range flag, so each case can insert the flag or leave it out.
    // The tail ends in mode 4.
    const std::string vrekTail = "50 1300 0.1 0.75 1200 1234.5 V1.0VectorDouble 1 1 "
                                 "V1.0VectorDouble 1 2 1 1 4 ";
    const Case vrekCases[] = {
        {"V3.0", "V3.0CVREKCalibrationConstants " + vrekBody + "1 " + vrekTail + "NEXT"},
        {"V2.1", "V2.1CVREKCalibrationConstants " + vrekBody + "1 " + vrekTail +
                     "6 V1.0VectorDouble 0 0 0 1 2 NEXT"},
        {"V2.0", "V2.0CVREKCalibrationConstants " + vrekBody + vrekTail +
                     "6 V1.0VectorDouble 0 0 0 1 2 NEXT"},
        {"V1.0", "V1.0CVREKCalibrationConstants " + vrekBody + vrekTail + v1Extras + "6 0 2 NEXT"},
    };
    for (const Case& c : vrekCases) {
        std::istringstream in(c.text);
        CVREKCalibrationConstants k;
        in >> k;
        const std::string version = c.name;
        EXPECT_EQ(k.m_rangeUnset, version == "V3.0" || version == "V2.1") << c.name;
        EXPECT_EQ(k.m_mParent, 1234.5) << c.name;
        EXPECT_EQ(k.m_scaledCoefficients, (std::vector<double>{2})) << c.name;
        // The older texts give the mode twice, 4 in the tail and 6 among the later items, and the
        // later one wins. V3.0 has only the 4.
        EXPECT_EQ(k.m_calibMode, version == "V3.0" ? 4 : 6) << c.name;
        EXPECT_EQ(Rest(in), "NEXT") << c.name;
    }
    {
        // The orthogonal-TOF mode and flag are 1 only when they read 1.
        std::istringstream in("V1.0CZentoqCalibrationConstants V3.0CTOFCalibrationConstants "
                              "1 2 3 4 5 0 7 20 21 1.5 0 0 0 3 NEXT");
        CZentoqCalibrationConstants k;
        // Starting from 1 shows that the 7 in the text is really stored as 0 and not just ignored.
        k.m_zentoqMode = 1;
        in >> k;
        EXPECT_EQ(k.m_zentoqMode, 0);
        EXPECT_FALSE(k.m_tempCorrected);
        EXPECT_EQ(k.m_temperature, 20.0);
        EXPECT_EQ(Rest(in), "NEXT");
    }
}

TEST(CalibrationText, UnknownTagsAndBadNumbersLeaveTheTargetAlone) {
    {
        std::istringstream in("V3.0CTOFCalibrationConstant 5000 0.5");
        CTOFCalibrationConstants k = Tof();
        in >> k;
        EXPECT_EQ(Text(k), Text(Tof()));
        // An unknown tag is no stream error. Since the target keeps its values as well, a caller
        // cannot detect this case from the stream state.
        EXPECT_FALSE(in.fail());
        EXPECT_EQ(Rest(in), "5000"); // exactly one word consumed
    }
    {
        // Tags are case-sensitive and not taken from another class.
        CTraplinCalibrationConstants k;
        // Each of the two reads uses up one word: the first tag differs only in its lower-case v,
        // the second is valid but names another class.
        std::istringstream in("v3.0CTraplinCalibrationConstants V3.0CTOFCalibrationConstants");
        in >> k >> k;
        EXPECT_EQ(Text(k), Text(CTraplinCalibrationConstants()));
    }
    {
        // A malformed number fails the stream; what follows stays as it was.
        std::istringstream in("V3.0CTOFCalibrationConstants 1 2 x3 4 5 1");
        CTOFCalibrationConstants k;
        in >> k;
        EXPECT_TRUE(in.fail());
        // Items are stored one at a time as they are read, so a failure at the third leaves the
        // first two already replaced.
        EXPECT_EQ(k.m_delay, 1.0);
        EXPECT_EQ(k.m_timebase, 2.0);
        EXPECT_EQ(k.c0, 0.0);
        EXPECT_EQ(k.m_calibMode, -1);
    }
    {
        // Booleans are 0 or 1 only; integers must fit 32 bits.
        std::istringstream in("V1.0CWQHData a 1 b V1.0VectorDouble 0 c 0 d 0 e 0 f 0 g 2 h");
        CWQHData data;
        in >> data;
        // The 2 in the flag's place fails the stream here, unlike the orthogonal-TOF flag, which
        // takes other numbers as false.
        EXPECT_TRUE(in.fail());
        EXPECT_FALSE(data.bUse);
        // This number is 2 to the power of 32 and would become 0 if it were cut to 32 bits. The
        // mode staying at -1 shows that it is refused instead.
        std::istringstream big("V3.0CTOFCalibrationConstants 1 2 3 4 5 4294967296");
        CTOFCalibrationConstants k;
        big >> k;
        EXPECT_TRUE(big.fail());
        EXPECT_EQ(k.m_calibMode, -1);
    }
    {
        // A word of unbounded length is refused, not collected.
        std::istringstream in(std::string(100000, 'V'));
        CTOFCalibrationConstants k;
        in >> k;
        // An unknown tag of ordinary length leaves the stream good; one this long fails it.
        EXPECT_TRUE(in.fail());
    }
    {
        // The high-precision reader takes any labels as long as the values stand right.
        std::istringstream in("V1.0CWQHData o 2 v V1.0VectorDouble 2 0.5 0.25 x 1 y 2 lo 100 "
                              "hi 200 use 1 end NEXT");
        CWQHData data;
        in >> data;
        EXPECT_EQ(data.Order, 2u);
        EXPECT_EQ(data.vCoeff, (std::vector<double>{0.5, 0.25}));
        EXPECT_EQ(data.maxMass, 200.0);
        EXPECT_TRUE(data.bUse);
        // The closing word is skipped by position like the other labels, so a plain "end" does as
        // well as endCWQHData.
        EXPECT_EQ(Rest(in), "NEXT");
    }
}

TEST(CalibrationText, VectorCountsAreBounded) {
    EXPECT_TRUE(Read<std::vector<double>>("V1.0VectorDouble 0 ").empty());
    EXPECT_EQ(Read<std::vector<double>>("V1.0VectorDouble 2 1.5 1e-005"),
              (std::vector<double>{1.5, 1e-5}));
    // The count is checked before the vector is touched. Two billion fits an int but would ask for
    // 16 GB of doubles, 99999999999 does not fit 32 bits, and 1048577 is one more than 2 to the
    // power of 20.
    for (const char* text : {"V1.0VectorDouble -1 1 2", "V1.0VectorDouble 2000000000 1 2",
                             "V1.0VectorDouble 99999999999 1", "V1.0VectorDouble 1048577 1"}) {
        std::vector<double> v{7.0};
        std::istringstream in(text);
        in >> v;
        EXPECT_TRUE(in.fail()) << text;
        EXPECT_EQ(v, (std::vector<double>{7.0})) << text;
    }
    // A short text fills what it has; the rest of the announced elements are 0.
    std::istringstream in("V1.0VectorDouble 3 4 5");
    std::vector<double> v;
    in >> v;
    EXPECT_EQ(v, (std::vector<double>{4, 5, 0}));

    // The same text parsed from a buffer.
    const char buffer[] = "V1.0VectorDouble 3 0.5 -2 1e+003 tail";
    // Starting from null makes it visible below whether a refused text sets the end pointer.
    const char* end = nullptr;
    std::vector<double> parsed;
    VectorDoubleOperatorIn(buffer, &end, parsed);
    EXPECT_EQ(parsed, (std::vector<double>{0.5, -2, 1000}));
    // The end pointer stops right behind the last number, so the separating space is still there
    // for the caller.
    EXPECT_STREQ(end, " tail");
    // The first tag has one letter too many, which a comparison of only the leading characters
    // would accept.
    for (const char* bad : {"V1.0VectorDoubles 1 2", "V2.0VectorDouble 1 2",
                            "V1.0VectorDouble -4 1", "V1.0VectorDouble 2000000000 1"}) {
        std::vector<double> untouched{9.0};
        const char* e = nullptr;
        VectorDoubleOperatorIn(bad, &e, untouched);
        EXPECT_EQ(untouched, (std::vector<double>{9.0})) << bad;
        EXPECT_EQ(e, nullptr) << bad;
    }
}

TEST(CalibrationText, CalibratorsOfEveryStrategyReadBackEqual) {
    CTraplinCalibrationConstants trap2 = Trap();
    trap2.c1 = 0.81;
    CICRCalibrationConstants icr;
    icr.c1 = 1e8;
    CPSDCalibrationConstants psd;
    psd.Init(Tof(), {1.0, 0.5}, 20.0, 15.0, 1500.0, 0, 3999);
    CVREKCalibrationConstants vrek;
    vrek.Set_Data({0.1, 1.0}, 1200.0, 50.0, 1300.0, Tof(), 1234.5, 0.75, 10, 900);
    CZentoqCalibrationConstants zentoq;
    zentoq.Init(Tof(), true, CZentoqCalibrationConstants::ZENTOQ_MODE_NONE, 0, 0, 0);

    std::vector<CCalibrator> calibrators;
    calibrators.push_back(Populated(Tof(10.0), Tof(12.5, 1.2e6, -0.2)));
    calibrators.push_back(Populated(Trap(), trap2));
    calibrators.push_back(Populated(Linear(0.0, 0.25), Linear(100.0, 0.5)));
    // The list type is spelled out because the four addresses have different pointer types and no
    // common one could be deduced. The calibrator receives a base reference and must find the
    // strategy from the actual object.
    for (const CCalibrationConstants* k :
         std::initializer_list<const CCalibrationConstants*>{&icr, &psd, &vrek, &zentoq})
        calibrators.emplace_back(*k);

    for (const CCalibrator& original : calibrators) {
        const int id = original.GetStrategyID();
        if (id == 1 || id == 2 || id == 4) {
            ASSERT_EQ(original.GetCalibrationError(), CalibStatus::OK) << id;
            EXPECT_EQ(original.GetIndexOffset(), 7);
        } else {
            // Made from constants alone: a strategy with them, whatever their check says.
            EXPECT_NE(original.GetCalibrationError(), CalibStatus::NOT_CALIBRATED) << id;
            // GetStrategy hands over an object that the caller must delete, hence the unique_ptr.
            EXPECT_NE(std::unique_ptr<CCalibratorImp>(original.GetStrategy()), nullptr) << id;
        }
        // Target 5 has no strategy and the others start with one, so reading has to create,
        // replace or keep the strategy type, whatever the target was before.
        for (int targetID : {1, 2, 4, 5, 8}) {
            CCalibrator target(targetID);
            // The sentinel can be appended directly because a calibrator's text ends with a space;
            // without it the two words would run together.
            std::istringstream in(Text(original) + "NEXT");
            in >> target;
            EXPECT_TRUE(target == original) << id << " into " << targetID << "\n"
                                            << Text(original) << "\n"
                                            << Text(target);
            EXPECT_EQ(target.GetStrategyID(), id);
            EXPECT_EQ(Rest(in), "NEXT");
        }
    }

    // The read calibrator converts as the written one, under both constants sets.
    CCalibrator copy(5);
    std::istringstream in(Text(calibrators[0]));
    in >> copy;
    EXPECT_EQ(copy.RawToMass(30000.0), calibrators[0].RawToMass(30000.0));
    // Restoring makes the saved set, with c0 of 10, current again. The calibrator built next from
    // the same constants and high-precision data must therefore give the same mass.
    copy.RestoreCalibConstants();
    CCalibrator saved(Tof(10.0));
    saved.SetWQHData(SomeWQH());
    EXPECT_EQ(copy.RawToMass(30000.0), saved.RawToMass(30000.0));
    std::unique_ptr<CWQHData> wqh(copy.GetWQHData());
    ASSERT_TRUE(wqh);
    EXPECT_TRUE(wqh->bUse);
    // The first-power coefficient went through 1 + a - 1 when the correction was built.
    ASSERT_EQ(wqh->vCoeff.size(), 2u);
    EXPECT_EQ(wqh->vCoeff[0], 0.001);
    // Rounding next to 1 can shift the value by about 1.1e-16, which the tolerance of 1e-15
    // covers.
    EXPECT_NEAR(wqh->vCoeff[1], 2e-6, 1e-15);
}

TEST(CalibrationText, CalibratorWithoutStrategyAndOlderCalibratorTexts) {
    // Strategy 5: the header and the high-precision data only.
    CCalibrator none(5);
    EXPECT_EQ(Text(none), "V3.0CCalibrator 5 100 0 0 -2147483648 2147483647 " + kDefaultWQH);
    // The target starts calibrated with strategy 4, so the checks below show that the old strategy
    // is removed and does not survive the read.
    CCalibrator target = Populated(Linear(0.0, 0.25), Linear(100.0, 0.5));
    std::istringstream in(Text(none) + "NEXT");
    in >> target;
    EXPECT_EQ(target.GetStrategyID(), 5);
    EXPECT_EQ(target.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(target.GetStrategy(), nullptr);
    EXPECT_EQ(Rest(in), "NEXT");

    // An open upper and lower limit keep their extreme values.
    CCalibrator open(Linear(100.0, 0.5));
    // An argument of -1 means no limit on that side; it is not kept as -1 but appears in the text
    // as the lowest or highest int.
    open.SetIndexLimits(-1, -1);
    const std::string text = Text(open);
    EXPECT_NE(text.find(" 0 -2147483648 2147483647 "), std::string::npos);
    CCalibrator reread(4);
    std::istringstream openIn(text);
    openIn >> reread;
    EXPECT_TRUE(reread == open);

    // V1.0: no offset, limits or high-precision data; the target keeps its limits.
    CCalibrator limited(1);
    // The limits are set before the read, since what is tested is that a V1.0 text, which has
    // none, does not reset them.
    limited.SetIndexLimits(10, 20);
    std::istringstream v1("V1.0CCalibrator 4 1 V3.0CLinearCalibrationConstants 100 0.5 -1 "
                          "V3.0CLinearCalibrationConstants 0 0.25 -1 NEXT");
    v1 >> limited;
    EXPECT_EQ(limited.GetStrategyID(), 4);
    EXPECT_EQ(limited.GetCalibrationError(), CalibStatus::OK);
    EXPECT_EQ(limited.GetIndexOffset(), 0);
    EXPECT_EQ(limited.RawToIndex(5.0), 10); // still clipped to 10..20
    EXPECT_EQ(limited.RawToIndex(50.0), 20);
    EXPECT_EQ(std::unique_ptr<CWQHData>(limited.GetWQHData())->vCoeff.size(), 0u);
    EXPECT_EQ(Rest(v1), "NEXT");

    // V2.0: offset and limits, no high-precision data.
    CCalibrator v2Target(4);
    std::istringstream v2("V2.0CCalibrator 4 1 3 1 5 2147483647 "
                          "V3.0CLinearCalibrationConstants 100 0.5 -1 "
                          "V3.0CLinearCalibrationConstants 0 0.25 -1 NEXT");
    v2 >> v2Target;
    EXPECT_EQ(v2Target.GetIndexOffset(), 3);
    EXPECT_EQ(v2Target.RawToIndex(1.0), 5);
    // The mass is 100 + 0.5 * 10 = 105. The saved constants would give 2.5, so this also shows
    // that the first set in the text is the current one.
    EXPECT_DOUBLE_EQ(v2Target.RawToMass(10.0), 105.0);
    EXPECT_EQ(Rest(v2), "NEXT");

    // An unknown error code is read as 0.
    CCalibrator odd(Linear(100.0, 0.5));
    // The constants tag lacks its final s, so it counts as an unknown word and no constants are
    // taken from this text.
    std::istringstream oddIn("V1.0CCalibrator 4 55 V3.0CLinearCalibrationConstant");
    oddIn >> odd;
    EXPECT_EQ(odd.GetCalibrationError(), 0);
}

TEST(CalibrationText, ACalibratorWithoutConstantsInItsTextReadsBackAsWritten) {
    // State 107 says the text carries no constants; the writer leaves them out, and the
    // reader must not take the following text for them.
    const std::string first = "V3.0CCalibrator 1 107 2 0 -2147483648 2147483647 " + kDefaultWQH;
    const CCalibrator second = Populated(Linear(0.0, 0.25), Linear(100.0, 0.5));
    // Looking for constants after the first header would use up the V3.0CCalibrator tag of the
    // second text, and b would then start in the middle of its own data.
    std::istringstream in(first + Text(second) + "NEXT");
    CCalibrator a(1), b(1);
    in >> a >> b;
    EXPECT_EQ(a.GetStrategyID(), 1);
    EXPECT_EQ(a.GetCalibrationError(), 107);
    EXPECT_EQ(a.GetIndexOffset(), 2);
    EXPECT_EQ(Text(a), first);
    EXPECT_TRUE(b == second);
    EXPECT_EQ(Rest(in), "NEXT");
}

TEST(CalibrationText, AnUncalibratedCalibratorWithDefaultConstantsReadsBackUncalibrated) {
    // A new calibrator of every strategy with constants is in state 100 and holds the
    // default constants, which fail their own check: reading its text must give state
    // 100 again, not 109, and the same text.
    for (int id : {1, 2, 3, 4, 6, 7, 8}) {
        CCalibrator fresh(id);
        ASSERT_EQ(fresh.GetCalibrationError(), 100) << id;
        const std::string text = Text(fresh);
        std::istringstream in(text);
        // Starting without a strategy, this object can get its strategy and its state only from
        // the text.
        CCalibrator read(5);
        in >> read;
        EXPECT_EQ(read.GetStrategyID(), id);
        EXPECT_EQ(read.GetCalibrationError(), 100) << id << ": " << text;
        EXPECT_EQ(Text(read), text) << id;
    }
}

TEST(CalibrationText, EqualityComparesSixteenDigits) {
    const CCalibrator a(Tof(12.5, 1108033.240997230, 0.3));
    // Near 1.1e6 neighbouring doubles are about 2.3e-10 apart, while the sixteenth digit counts
    // steps of 1e-9. The next double thus has the same text, whereas c below, 1e-9 higher, differs
    // in its last written digit.
    const double beyond = std::nextafter(1108033.240997230, 2e6);
    ASSERT_NE(beyond, 1108033.240997230);
    CCalibrator b(Tof(12.5, beyond, 0.3));
    EXPECT_TRUE(a == b);
    CCalibrator c(Tof(12.5, 1108033.240997231, 0.3));
    EXPECT_FALSE(a == c);
    CCalibrator d = a;
    d.SetIndexOffset(1);
    EXPECT_FALSE(a == d);
    // The copy must own its constants: if it shared them with a, the save would change both and
    // they would still be equal.
    CCalibrator e = a;
    e.SaveCalibConstants();
    EXPECT_FALSE(a == e); // the saved constants count too
}
