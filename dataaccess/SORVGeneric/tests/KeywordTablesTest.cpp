/*
 * Pins the literal text of the keyword tables, because a changed letter in a file or parameter
 * keyword still compiles. Related words are also compared with each other: some must be equal
 * across tables, others must differ in case alone. The tests only read constants, so they need no
 * setup and can run in any order.
 */
#include "dataaccess/SORVGeneric/BuildLabel.h"
#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVGeneric/PeakListConstants.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVGeneric/ZOLTCalibConstants.h"
#include "platform/crt/Format.h"

#include <gtest/gtest.h>

#include <map>

using namespace VEXA::SORV;

namespace {

TEST(KeywordTables, WordsThatLookAlikeStayApart) {
    // One parameter key under two names.
    EXPECT_EQ("Urefl", YombaConstants::s_sSegmentReflectorVoltage);
    // Both names must keep the same text, or a value stored under one would not be found under the
    // other.
    EXPECT_EQ(YombaConstants::s_sUReflector, YombaConstants::s_sSegmentReflectorVoltage);
    // A file name and a parameter key that differ only in case: files are looked up
    // ignoring case, parameters are not.
    EXPECT_EQ("SPTYPE", YombaConstants::s_sTYPE);
    EXPECT_EQ("SPType", YombaConstants::s_sSpectrumType);
    EXPECT_NE(YombaConstants::s_sTYPE, YombaConstants::s_sSpectrumType);
    // StrICmp returns 0 for a match, so the two words are equal without case and unequal with it.
    EXPECT_EQ(0, platform::crt::StrICmp(YombaConstants::s_sTYPE, YombaConstants::s_sSpectrumType));
    // Shared words of the definition file and the peak list.
    EXPECT_EQ("type", ParameterConstants::s_sXMLTAG_TYPE);
    EXPECT_EQ(ParameterConstants::s_sXMLTAG_TYPE, PeakListConstants::s_sXMLTAG_TYPE);
    EXPECT_EQ("version", ParameterConstants::s_sATTRIB_VERSION);
    EXPECT_EQ(ParameterConstants::s_sATTRIB_VERSION, PeakListConstants::s_sXMLATTR_VERSION);
}

TEST(KeywordTables, PeakFileSkeletonAndValueWords) {
    EXPECT_EQ("<?xml version=\"1.0\"?>", PeakListConstants::sXML_VERSION);
    // The tags are rebuilt from the bare name, so changing one of the three constants without the
    // others fails here.
    EXPECT_EQ("<" + PeakListConstants::s_sXMLTAG_PEAKLIST + ">",
              PeakListConstants::s_sXMLTAG_PEAKLIST_TAGOPEN);
    EXPECT_EQ("</" + PeakListConstants::s_sXMLTAG_PEAKLIST + ">",
              PeakListConstants::s_sXMLTAG_PEAKLIST_TAGCLOSE);
    EXPECT_EQ("YES", YombaConstants::s_sTRUE);
    EXPECT_EQ("NO", YombaConstants::s_sFALSE);
    EXPECT_EQ("QKFALSE", YombaConstants::s_sFALSE_DEFAULT);
    // CQUORHelper uses this as its voltage tolerance, so another value changes which calibration
    // record it picks. The f suffix matters: 0.01 as a float and as a double are not equal.
    EXPECT_EQ(0.01f, YombaConstants::s_fPSDThreshold);
    EXPECT_EQ("SORV2_1_25_0", BuildLabel::s_sCurrentMBLabel);
}

TEST(KeywordTables, PeakAttributesSortInByteOrder) {
    // The peak list writes a peak's attributes in the byte order of these keys.
    std::map<std::string, int> keys;
    // The list is unsorted; std::map orders std::string keys by their bytes, so walking it gives
    // the order to check.
    for (const std::string* k :
         {&PeakListConstants::s_sXMLTAG_SIGNAL_TO_NOISE, &PeakListConstants::s_sXMLTAG_MASS,
          &PeakListConstants::s_sXMLTAG_AREA, &PeakListConstants::s_sXMLTAG_ABS_INTENS,
          &PeakListConstants::s_sXMLTAG_AVE_ADEV, &PeakListConstants::s_sXMLTAG_XI_SQUARE,
          &PeakListConstants::s_sXMLTAG_L_INDEX, &PeakListConstants::s_sXMLTAG_PPICKER})
        keys[*k] = 0;
    std::string order;
    for (const auto& [k, v] : keys)
        order += k + " ";
    // "absi" precedes "area" because b comes before r, and "area" precedes "ave_adev" because r
    // comes before v. The loop leaves the trailing blank.
    EXPECT_EQ("absi area ave_adev chisq lind mass meth s2n ", order);
}

TEST(KeywordTables, FragmentCalibrationConstantNamesByIndex) {
    // ASSERT instead of EXPECT, because the loop indexes both lists up to 4 and would read past
    // the end of a shorter one.
    ASSERT_EQ(5u, ZOLTCalibConstants::s_SPCCALIBRATIONCONSTANTS.size());
    ASSERT_EQ(5u, ZOLTCalibConstants::s_OCPCALIBRATIONCONSTANTS.size());
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ("SPCCalibrationConstant" + std::to_string(i),
                  ZOLTCalibConstants::s_SPCCALIBRATIONCONSTANTS[i]);
        EXPECT_EQ("OCPCalibrationConstant" + std::to_string(i),
                  ZOLTCalibConstants::s_OCPCALIBRATIONCONSTANTS[i]);
    }
    EXPECT_EQ("ZOLTCalib", ZOLTCalibConstants::s_sXMLTAG_ZOLTCALIB);
}

} // namespace
