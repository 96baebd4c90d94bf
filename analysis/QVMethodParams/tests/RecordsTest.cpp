/*
 * Tests the single parameter records below the method objects: their default values, XML text,
 * reading, comparison and derived getters, and at the end the exception type they throw. Records
 * usually travel through a complete document text and back, so escaping, encoding and number
 * formatting take part in each round trip. Reading starts from the values a record already has,
 * which is why many tests set a value first and then check whether it was kept, replaced or reset.
 * OddMassList supplies the values away from the defaults that several tests share.
 */
#include "analysis/QVMethodParams/MethodParamsErrors.h"
#include "analysis/QVMethodParams/QVMethodParamRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::CPKException;

namespace {

// The element that a record writes, made the root of a document of its own, read back
// from the document's text: what a reader of the file sees.
template <class R> std::string TextOf(const R& record) {
    CXMLDocument document;
    document.AddElement(record.ToXMLElement(document));
    return document.GetXMLString();
}

// The target can be passed in when its earlier values matter; otherwise a default record is
// filled. The source is not changed.
template <class R> R ReadBack(const R& source, R into = R()) {
    CXMLDocument document;
    EXPECT_TRUE(document.SetXMLString(TextOf(source)));
    CXMLElement root(document.GetDocument().DocumentElement());
    into.FromXMLElement(root);
    return into;
}

// A record read from a hand-written element text.
template <class R> void ReadText(R& record, const std::string& xml) {
    // ASSERT_TRUE leaves this helper, not the calling test, so after malformed text the caller
    // goes on with the record unread.
    CXMLDocument document;
    ASSERT_TRUE(document.SetXMLString(xml)) << xml;
    CXMLElement root(document.GetDocument().DocumentElement());
    record.FromXMLElement(root);
}

// Several values are chosen for what the text form has to carry: 1e-5 and 1.5e-300 need an
// exponent, one third has no exact decimal form, "<&>" needs escaping, and the name has a letter
// outside ASCII. Fields not set here keep their defaults, and later tests count on that.
CQVMethodMassList OddMassList() {
    CQVMethodMassList list;
    list.m_iPeakFinderAlgorithm = ePeakFinderQuil;
    list.m_Apex = {};
    list.m_Apex.m_dPeakWidth = 0.35;
    list.m_Apex.m_dThreshSN = 2.5;
    list.m_Apex.m_dRelThresholdBasePeak = 1e-5;
    list.m_Apex.m_iMaxNumberOfPeaks = 12;
    list.m_Apex.m_bAssureBaselineSubtraction = false;
    list.m_Centroid.m_dCentroidPercent = 55.5;
    list.m_Centroid.m_dThreshSN = 1.0 / 3.0;
    list.m_Quil.m_dGoodnessThreshold = 0.125;
    list.m_Quil.m_bRemoveFragments = true;
    list.m_Quil.m_dFragmentWidth = 1.5e-300;
    list.m_Quil.m_BuildingBlocks.m_sName = "Pept\xC3\xA9ide";
    list.m_Quil.m_BuildingBlocks.m_vBuildingBlocks = {"C6H5NO", "C3H5NO", "<&>"};
    list.m_Sum.m_dPeakWidth = 123456789.125;
    // A negative count is stored, written and read like any other; the record does not limit it to
    // a range.
    list.m_Sum.m_iMaxNumberOfPeaks = -7;
    return list;
}

} // namespace

TEST(MethodParamRecords, DefaultsAndValueTexts) {
    const std::string decl = "<?xml version='1.0' encoding='ISO8859-1'?>\r\n";
    EXPECT_EQ(
        decl +
            "<DisplayParameter>\r\n\t<MassPrecision>1</MassPrecision>\r\n</DisplayParameter>\r\n",
        TextOf(CQVMethodDisplayParams()));
    EXPECT_EQ(
        decl + "<ZOLTPasteParameter>\r\n\t<ZOLTSmooth>false</ZOLTSmooth>\r\n"
               "\t<ZOLTSubtractBaseline>false</ZOLTSubtractBaseline>\r\n</ZOLTPasteParameter>\r\n",
        TextOf(CPKMethodZOLTPasteParams()));
    CQVMethodProcParams proc;
    // Small numbers switch to an exponent of three digits, "e-005", where C's printf gives at
    // least two. The large number beside it keeps 16 digits in all: seven before the point and
    // nine after.
    proc.m_dSmoothingWidth = 1e-5;
    proc.m_dBaselineFlatness = -1234567.5;
    EXPECT_EQ(decl + "<ProcessingParameter>\r\n"
                     "\t<BaselineFlatness>-1234567.500000000</BaselineFlatness>\r\n"
                     "\t<SmoothingWidth>1.000000000000000e-005</SmoothingWidth>\r\n"
                     "\t<SmoothingAlgorithm>0</SmoothingAlgorithm>\r\n"
                     "\t<SmoothingCycles>1</SmoothingCycles>\r\n"
                     "\t<ReplaceOriginalSpectrum>true</ReplaceOriginalSpectrum>\r\n"
                     "</ProcessingParameter>\r\n",
              TextOf(proc));
    const CQVMethodMSRecalibrationParams recal;
    EXPECT_EQ(eCalibrantListCalibration, recal.GetCalibrationStrategy());
    EXPECT_EQ(eUserDefinedTolerance, recal.GetPreCalibrationStrategy());
    EXPECT_FALSE(recal.GetQuadraticCalibration());
    EXPECT_EQ("", recal.GetListName());
    EXPECT_EQ(500.0, recal.GetTolerancePPM());
}

TEST(MethodParamRecords, EveryRecordRoundTrips) {
    CQVMethodProcParams proc;
    // Gives 0.30000000000000004, which needs 17 digits, one more than the text holds.
    proc.m_dSmoothingWidth = 0.1 + 0.2;
    proc.m_eSmoothingAlgorithm = eSmoothChemicalNoise;
    proc.m_iSmoothingCycles = 7;
    proc.m_dBaselineFlatness = 1e300;
    proc.m_bReplaceOriginalSpectrum = false;
    const CQVMethodProcParams procBack = ReadBack(proc);
    // Sixteen digits lose the last bit of 0.30000000000000004; the relative comparison
    // still takes the value read back as equal.
    EXPECT_EQ(0.3, procBack.m_dSmoothingWidth);
    EXPECT_TRUE(proc == procBack);

    CQVMethodDisplayParams display;
    display.m_iMassPrecision = -3;
    EXPECT_TRUE(display == ReadBack(display));

    CQVMethodMassListLayoutParams layout;
    layout.m_aColumnIDs = {9, 3, 10, 1};
    // Zero and negative widths pass through unchanged, so neither writing nor reading corrects
    // them.
    layout.m_aColumnWidths = {1, 200, 0, -5};
    EXPECT_TRUE(layout == ReadBack(layout));

    const CQVMethodMassList list = OddMassList();
    const CQVMethodMassList listBack = ReadBack(list);
    EXPECT_TRUE(list == listBack);
    EXPECT_EQ(list.m_Quil.m_BuildingBlocks.m_vBuildingBlocks,
              listBack.m_Quil.m_BuildingBlocks.m_vBuildingBlocks);
    EXPECT_EQ("Pept\xC3\xA9ide", listBack.m_Quil.m_BuildingBlocks.m_sName);

    CQVMethodMSRecalibrationParams recal;
    recal.SetCalibrationStrategy(eStatisticalPeptideCalibration);
    recal.SetPreCalibrationStrategy(eDistantCalibrant);
    recal.SetQuadraticCalibration(true);
    recal.SetListName("Calibrants \xC3\xA4 & <b>");
    recal.SetTolerancePPM(12.75);
    EXPECT_TRUE(recal == ReadBack(recal));

    CPKMethodZOLTPasteParams paste;
    paste.m_bSubtractBaseline = true;
    EXPECT_TRUE(paste == ReadBack(paste));
    // Guards against a comparison that would take any two records as equal.
    EXPECT_FALSE(paste == CPKMethodZOLTPasteParams());
}

TEST(MethodParamRecords, MissingAndUnreadableValuesKeepTheirValues) {
    CQVMethodMassListApex apex;
    apex.m_dPeakWidth = 0.5;
    // Three outcomes in one text: the absent width keeps 0.5, the unreadable threshold keeps its
    // default of 4.0, and " 42abc" is read as 42 because the blank is skipped and the number ends
    // at the first letter.
    ReadText(apex,
             "<ApexParameter><ThreshSN>x</ThreshSN><MaxNumberOfPeaks> 42abc</MaxNumberOfPeaks>"
             "<AssureBaselineSubtraction>yes</AssureBaselineSubtraction></ApexParameter>");
    EXPECT_EQ(0.5, apex.m_dPeakWidth);
    EXPECT_EQ(4.0, apex.m_dThreshSN);
    EXPECT_EQ(42, apex.m_iMaxNumberOfPeaks);
    EXPECT_TRUE(apex.m_bAssureBaselineSubtraction);

    // Values are found anywhere below the record's element, first in document order.
    CQVMethodDisplayParams display;
    // The nested element comes first in the document, so its 4 wins over the 5 directly below the
    // record.
    ReadText(display, "<DisplayParameter><x><MassPrecision>4</MassPrecision></x>"
                      "<MassPrecision>5</MassPrecision></DisplayParameter>");
    EXPECT_EQ(4, display.m_iMassPrecision);
}

TEST(MethodParamRecords, AlgorithmsReadThroughAStartingInteger) {
    CQVMethodMassList list;
    list.m_iPeakFinderAlgorithm = ePeakFinderSum;
    // An absent element keeps the algorithm, unlike an element with unreadable text, which sets it
    // to 255 below.
    ReadText(list, "<PeakFinderParameter/>");
    EXPECT_EQ(ePeakFinderSum, list.m_iPeakFinderAlgorithm);
    ReadText(list, "<PeakFinderParameter><PeakFinderAlgorithm>apex</PeakFinderAlgorithm></"
                   "PeakFinderParameter>");
    EXPECT_EQ(255, list.m_iPeakFinderAlgorithm);
    // 255 matches no algorithm, so the getters return their fallbacks: 0 for thresholds and count,
    // 0.1 for the width, and false.
    EXPECT_EQ(0.0, list.GetRelThreshold());
    EXPECT_EQ(0.0, list.GetSignalToNoiseThreshold());
    EXPECT_EQ(0.1, list.GetPeakWidth());
    EXPECT_EQ(0, list.GetMaxNumberOfPeaks());
    EXPECT_FALSE(list.AssureBaseLineSubtraction());

    CQVMethodProcParams proc;
    proc.m_eSmoothingAlgorithm = eSmoothSquare;
    ReadText(proc, "<ProcessingParameter><SmoothingAlgorithm/></ProcessingParameter>");
    // An empty element does not keep eSmoothSquare here: the smoothing algorithm is replaced by
    // eSmoothSavitzkyGolay.
    EXPECT_EQ(eSmoothSavitzkyGolay, proc.m_eSmoothingAlgorithm);

    CQVMethodMSRecalibrationParams recal;
    recal.SetCalibrationStrategy(eStatisticalPeptideCalibration);
    ReadText(recal,
             "<MSRecalibrationParameter><CalibrationStrategy>?</CalibrationStrategy>"
             "<PreCalibrationStrategy>1</PreCalibrationStrategy></MSRecalibrationParameter>");
    // Differs from the two algorithms above: a strategy that cannot be read keeps its earlier
    // value, while the readable one next to it is still taken.
    EXPECT_EQ(eStatisticalPeptideCalibration, recal.GetCalibrationStrategy());
    EXPECT_EQ(eDistantCalibrant, recal.GetPreCalibrationStrategy());
}

TEST(MethodParamRecords, GettersFollowTheChosenAlgorithm) {
    CQVMethodMassList list = OddMassList();
    // The expected results for one algorithm number, all taken from the same list.
    struct Case {
        int32_t algorithm;
        double rel, sn, centroid, width;
        int32_t max;
        bool baseline;
    };
    // A getter reads the section of the chosen algorithm and falls back where that section has no
    // such field. Quil has no peak width, so it gives 0.1; Sum has its own width but no baseline
    // flag, so it gives false. Values such as the 4.0 thresholds are defaults that OddMassList
    // leaves alone. Number 3 stands for no algorithm and gives fallbacks throughout.
    const Case cases[] = {
        {ePeakFinderApex, 1e-5, 2.5, 0.0, 0.35, 12, false},
        {ePeakFinderCentroid, 0.0, 1.0 / 3.0, 55.5, 0.2, 500, true},
        {ePeakFinderQuil, 0.0, 4.0, 0.0, 0.1, 500, false},
        {ePeakFinderSum, 0.0, 4.0, 0.0, 123456789.125, -7, false},
        {3, 0.0, 0.0, 0.0, 0.1, 0, false},
    };
    for (const Case& c : cases) {
        list.m_iPeakFinderAlgorithm = c.algorithm;
        SCOPED_TRACE(c.algorithm);
        EXPECT_EQ(c.rel, list.GetRelThreshold());
        EXPECT_EQ(c.sn, list.GetSignalToNoiseThreshold());
        EXPECT_EQ(c.centroid, list.GetCentroidPercent());
        EXPECT_EQ(c.width, list.GetPeakWidth());
        EXPECT_EQ(c.max, list.GetMaxNumberOfPeaks());
        EXPECT_EQ(c.baseline, list.AssureBaseLineSubtraction());
    }
}

TEST(MethodParamRecords, DefaultPeakPickingValues) {
    CQVMethodMassList list = OddMassList();
    list.m_Centroid.m_dCentroidPercent = 50.0;
    // Resets counts, thresholds and flags and sets the centroid percentage to 80. The chosen
    // algorithm, the peak widths, the fragment width and the building blocks are kept, so the call
    // is not a return to a newly constructed record, whose counts are 500.
    list.SetDefaultPeakPickingParams();
    EXPECT_EQ(ePeakFinderQuil, list.m_iPeakFinderAlgorithm);
    EXPECT_EQ(0.35, list.m_Apex.m_dPeakWidth);
    EXPECT_EQ(0, list.m_Apex.m_iMaxNumberOfPeaks);
    EXPECT_FALSE(list.m_Apex.m_bAssureBaselineSubtraction);
    EXPECT_EQ(0.0, list.m_Apex.m_dThreshSN);
    EXPECT_EQ(0.0, list.m_Apex.m_dRelThresholdBasePeak);
    EXPECT_EQ(80.0, list.m_Centroid.m_dCentroidPercent);
    // Was true before the call, since OddMassList leaves it at its default; the apex flag was
    // already false there.
    EXPECT_FALSE(list.m_Centroid.m_bAssureBaselineSubtraction);
    EXPECT_EQ(0, list.m_Quil.m_iMaxNumberOfPeaks);
    EXPECT_FALSE(list.m_Quil.m_bRemoveFragments);
    EXPECT_EQ(0.0, list.m_Quil.m_dGoodnessThreshold);
    EXPECT_EQ(1.5e-300, list.m_Quil.m_dFragmentWidth);
    EXPECT_EQ(3u, list.m_Quil.m_BuildingBlocks.m_vBuildingBlocks.size());
    EXPECT_EQ(0, list.m_Sum.m_iMaxNumberOfPeaks);
    EXPECT_EQ(0.0, list.m_Sum.m_dThreshSN);
    EXPECT_EQ(123456789.125, list.m_Sum.m_dPeakWidth);
}

TEST(MethodParamRecords, ListsAreReplaced) {
    CQVMethodMassListLayoutParams layout;
    // A column counts only with a readable id and a readable width. Columns 5 and "x" are dropped
    // as a whole, so the two vectors keep the same length and position for position belong
    // together. The order of the attributes does not matter.
    ReadText(layout,
             "<LayoutParameter><ColumnLayout ColumnID=\"4\" ColumnWidth=\"10\"/>"
             "<ColumnLayout ColumnID=\"5\"/><ColumnLayout ColumnID=\"x\" ColumnWidth=\"3\"/>"
             "<ColumnLayout ColumnWidth=\"30\" ColumnID=\"6\"/></LayoutParameter>");
    EXPECT_EQ((std::vector<int32_t>{4, 6}), layout.m_aColumnIDs);
    EXPECT_EQ((std::vector<int32_t>{10, 30}), layout.m_aColumnWidths);
    // An empty element still replaces the lists, with nothing.
    ReadText(layout, "<LayoutParameter/>");
    EXPECT_TRUE(layout.m_aColumnIDs.empty());
    EXPECT_TRUE(layout.m_aColumnWidths.empty());

    CBuildingBlockParams blocks;
    blocks.m_sName = "mine";
    blocks.m_vBuildingBlocks = {"A", "B"};
    // The name follows the rule for single values and is kept when absent, while the list is
    // always replaced.
    ReadText(blocks, "<BuildingBlockParameter/>");
    EXPECT_EQ("mine", blocks.m_sName);
    EXPECT_TRUE(blocks.m_vBuildingBlocks.empty());

    // Sections are read only when their element exists.
    CQVMethodMassListQuilParams quil;
    // The text below has no "BuildingBlockParameter", so the section is not read and its list
    // survives, unlike the list above.
    quil.m_BuildingBlocks.m_vBuildingBlocks = {"kept"};
    ReadText(quil, "<QuilParameter><ThreshSN>9</ThreshSN></QuilParameter>");
    EXPECT_EQ(9.0, quil.m_dThreshSN);
    EXPECT_EQ(std::vector<std::string>{"kept"}, quil.m_BuildingBlocks.m_vBuildingBlocks);
}

TEST(MethodParamRecords, EqualityIsRelativeForReals) {
    CQVMethodProcParams a, b;
    // The next representable number differs by far less than the tolerance. The 1e-7 below is a
    // relative difference of 5e-7 at a width of 0.2, and that is already too much.
    b.m_dSmoothingWidth = std::nextafter(a.m_dSmoothingWidth, 1.0);
    EXPECT_TRUE(a == b);
    b.m_dSmoothingWidth = a.m_dSmoothingWidth + 1e-7;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(EqualReals(0.0, 0.0));
    // The tolerance scales with the values, so it gives no room next to zero: even 1e-300 is
    // unequal to it.
    EXPECT_FALSE(EqualReals(0.0, 1e-300));

    CQVMethodMassList x = OddMassList(), y = OddMassList();
    EXPECT_TRUE(x == y);
    y.m_Quil.m_BuildingBlocks.m_vBuildingBlocks.pop_back();
    EXPECT_FALSE(x == y);
    // Restores equality first, so the next check depends on the changed count alone.
    y = x;
    y.m_Sum.m_iMaxNumberOfPeaks = 1;
    EXPECT_FALSE(x == y);

    // The layout compares columns, not its text map.
    CQVMethodMassListLayoutParams l1, l2;
    std::string text;
    // Asking for a text fills the map of l1 while that of l2 stays empty, so the two differ in
    // their maps when they are compared.
    EXPECT_TRUE(l1.GetShortString(1, text));
    EXPECT_TRUE(l1 == l2);
    l2.m_aColumnWidths[1] = 71;
    EXPECT_FALSE(l1 == l2);
}

TEST(MethodParamRecords, ColumnTexts) {
    CQVMethodMassListLayoutParams layout;
    // The id 11 is unknown; its place in the result is held by an empty text.
    layout.m_aColumnIDs = {4, 11, 9};
    layout.m_aColumnWidths = {1, 1, 1};
    std::vector<std::string> names{"stale"};
    layout.GetSelectedHeaderNames(names);
    EXPECT_EQ((std::vector<std::string>{"SN", "", "Rel. Intens."}), names);

    tagColumnDescription description{"s", "l"};
    // A failed lookup leaves the description as it was, whereas GetShortString further down clears
    // its text on failure.
    EXPECT_FALSE(layout.GetColumnDescription(0, description));
    EXPECT_EQ("s", description.m_sShortDescription);
    const std::pair<int32_t, std::pair<const char*, const char*>> table[] = {
        {1, {"m/z", "m/z"}},
        {2, {"Intens.", "Intensity"}},
        {3, {"FWHM", "Full width at half maximum"}},
        {4, {"SN", "Signal to Noise"}},
        {5, {"Res.", "Resolution."}},
        {6, {"Area", "Area"}},
        {7, {"Quality Fac.", "Quality Factor"}},
        {8, {"Chi^2", "Chi Square"}},
        {9, {"Rel. Intens.", "Relative Intensity [%]"}},
        {10, {"Bk. Peak", "Background Peak Flag"}},
    };
    for (const auto& [id, texts] : table) {
        ASSERT_TRUE(layout.GetColumnDescription(id, description)) << id;
        EXPECT_EQ(texts.first, description.m_sShortDescription);
        EXPECT_EQ(texts.second, description.m_sLongDescription);
    }
    std::string text = "x";
    EXPECT_FALSE(layout.GetShortString(11, text));
    EXPECT_EQ("", text);

    // Assignment copies the text map with the columns.
    CQVMethodMassListLayoutParams copy;
    copy.m_mapColumnDescriptions[42] = {"own", "own"};
    // The lookups above have filled the source's map, so the target receives those ten entries and
    // loses its own entry 42.
    copy = layout;
    EXPECT_EQ(layout.m_aColumnIDs, copy.m_aColumnIDs);
    EXPECT_EQ(0u, copy.m_mapColumnDescriptions.count(42));
    EXPECT_EQ(10u, copy.m_mapColumnDescriptions.size());
}

TEST(MethodParamRecords, WrongElementIsRefused) {
    CQVMethodMassListApex apex;
    CQVMethodMassListSum sum;
    sum.m_dPeakWidth = 9.0;
    CXMLDocument document;
    // A valid element of another record: it also has a "PeakWidth", so only the check of the
    // element name keeps apex from taking the 9.0.
    CXMLElement element = sum.ToXMLElement(document);
    try {
        apex.FromXMLElement(element);
        FAIL() << "no exception";
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<int32_t>(0xC82000AC), e.GetMessageId());
        EXPECT_EQ(3, e.GetCategory());
        EXPECT_EQ("QVMethodParamRecords.cpp", e.GetMessage1());
        EXPECT_EQ("SumParameter", e.GetMessage2());
        EXPECT_EQ("ApexParameter", e.GetMessage3());
        // With inserts 1 to 3 in use, the line number goes into the fourth. Its value is not
        // compared, so the test does not depend on where the exception is raised.
        EXPECT_FALSE(e.GetMessage4().empty());
        EXPECT_EQ("", e.GetMessage5());
    }
    // Still the default, which shows that the name is checked before any value is read.
    EXPECT_EQ(0.2, apex.m_dPeakWidth);
}

TEST(PKException, LineGoesIntoTheFirstEmptyInsert) {
    // Inserts 2 and 4 are both empty; the number takes the first of them and the other stays
    // empty.
    const CPKException a(1, 3, "a", "", "c", "", 17);
    EXPECT_EQ("17", a.GetMessage2());
    EXPECT_EQ("", a.GetMessage4());
    // With four texts given, the number moves on to the fifth insert; a negative number keeps its
    // sign.
    const CPKException b(1, 3, "a", "b", "c", "d", -4);
    EXPECT_EQ("-4", b.GetMessage5());
    // Five texts leave no insert for a number, and each stays in its place.
    const CPKException c(static_cast<int32_t>(0xC82000AD), 2, "1", "2", "3", "4", "5");
    EXPECT_EQ(static_cast<int32_t>(0xC82000AD), c.GetMessageId());
    EXPECT_EQ(2, c.GetCategory());
    EXPECT_EQ("5", c.GetMessage5());
}
