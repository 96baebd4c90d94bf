#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ProtSelfCalibration.h"
#include "toolbox/calibration/ReCalibrationControl.h"
#include "toolbox/peaks/PeakFinderResult.h"

using namespace VEXA::QUOR;

namespace {

using Control = CReCalibrationControl;
using Mode = Control::ENUM_RECAL_MODE;
using V = std::vector<double>;

CTOFCalibrationConstants TofConstants(double c0, double c1, double c2) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

// The instrument's true law and the calibration the spectrum came with: 200 ppm heavy
// and bent by a wrong quadratic term.
const CCalibrator kTrue(TofConstants(12.5, 1108033.24, 0.3));
const CCalibrator kStarting(TofConstants(12.5, 1108033.24 * (1.0 + 200e-6), 0.3004));

const V kReferences{842.5094, 1045.5642, 1296.6853, 1570.6774, 1758.9326,
                    2093.0862, 2465.1983, 2807.3145, 3147.4710, 3494.6513};

// What the spectrum shows for each true mass: the flight time read through the starting
// calibration.
V Measured(const V& trueMasses, const CCalibrator& starting = kStarting) {
    V out;
    for (double m : trueMasses)
        out.push_back(starting.RawToMass(kTrue.MassToRaw(m)));
    return out;
}

double PPM(double value, double reference) { return (value - reference) / reference * 1e6; }

CTOFCalibrationConstants ConstantsOf(const CCalibrator& cal) {
    CTOFCalibrationConstants k;
    cal.GetCalibConstants(&k);
    return k;
}

double Expected(int k) {
    const CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    return self.Proj(k * 1.00048);
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ReCalibrationControl, ReferenceRecalibrationRemovesAShiftAndACurve) {
    const V measured = Measured(kReferences);
    for (size_t i = 0; i < measured.size(); ++i) {
        const double e = PPM(measured[i], kReferences[i]);
        ASSERT_GT(e, 100.0);
        ASSERT_LT(e, 300.0);
    }
    Control control;
    control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, kReferences);
    V masses = measured;
    CCalibrator cal = kStarting;
    ASSERT_EQ(control.Recalibrate(Mode(3), masses, cal), 1);
    for (size_t i = 0; i < masses.size(); ++i) {
        EXPECT_LT(std::fabs(PPM(masses[i], kReferences[i])), 5.0) << kReferences[i];
        EXPECT_LT(std::fabs(PPM(cal.RawToMass(kTrue.MassToRaw(kReferences[i])), kReferences[i])),
                  5.0);
    }
    unsigned n = 0;
    double before = 0.0, after = 0.0;
    EXPECT_EQ(control.Get_StdDevActive(n, before, after), 1);
    EXPECT_EQ(n, kReferences.size());
    EXPECT_GT(before, 150.0);
    EXPECT_LT(after, 5.0);
    EXPECT_EQ(control.Get_FailingCriterion(), Control::ID_OK);

    // Five damped passes: 320, 160, 80, 40 and the floor of 30 ppm.
    const std::string protocol = control.Get_Protocol();
    for (const char* level : {"320", "160", "80", "40", "30"})
        EXPECT_EQ(CountOf(protocol, std::string("    dErrorLevel = ") + level + "\n"), 1) << level;
    EXPECT_EQ(CountOf(protocol, "    loop index  = "), 5);
    // With ten passes the sixth and later are skipped at the floor.
    Control ten;
    ten.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    ten.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, kReferences);
    ten.Set_NumberOfIterations(10, 30.0, 50.0);
    V again = measured;
    CCalibrator cal2 = kStarting;
    EXPECT_EQ(ten.Recalibrate(Mode(3), again, cal2), 1);
    EXPECT_EQ(CountOf(ten.Get_Protocol(), "    loop index  = "), 5);
}

TEST(ReCalibrationControl, SpanOfTheAssignedReferencesChoosesTheFitMode) {
    const CTOFCalibrationConstants start = ConstantsOf(kStarting);
    struct Case {
        V references;
        bool flag0;
        bool offsetFree;
        bool curveFree;
    } cases[] = {
        {{1000.0, 1200.0, 1400.0}, false, false, false},      // 400 Da: scale only (mode 2)
        {{1000.0, 1400.0, 1800.0}, false, true, false},       // 800 Da: offset and scale (3)
        {{1000.0, 1600.0, 2200.0}, false, true, true},        // 1200 Da: the requested mode
        {{1000.0, 1600.0, 2200.0}, true, true, false},        // flag 0: mode 3
        // Unsorted: the first and last measured masses lie 100 Da apart, the references
        // span 1200 Da.
        {{1000.0, 2200.0, 1600.0, 1100.0}, false, true, true},
    };
    for (const Case& c : cases) {
        Control control;
        control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, c.references);
        control.Define_CalibFlag(Control::CALIB_FLAG_0, c.flag0);
        control.Define_CalibData(Control::FIXED_THIRD_CONSTANT, start.c2); // held under flag 0
        V masses = Measured(c.references);
        CCalibrator cal = kStarting;
        ASSERT_EQ(control.Recalibrate(Mode(3), masses, cal), 1) << c.references.back();
        const CTOFCalibrationConstants k = ConstantsOf(cal);
        EXPECT_EQ(k.c0 != start.c0, c.offsetFree) << c.references.back();
        EXPECT_EQ(k.c2 != start.c2, c.curveFree) << c.references.back();
        EXPECT_NE(k.c1, start.c1);
    }
}

TEST(ReCalibrationControl, EveryModeRuns) {
    // Peptide masses 60 ppm heavy with two of them also primary references.
    V peptides;
    for (int k : {905, 1047, 1180, 1311, 1475, 1623, 1790, 1954, 2210, 2486, 2803, 3150})
        peptides.push_back(Expected(k));
    const V references{peptides[1], peptides[9]};
    const V measured = Measured(peptides, CCalibrator(TofConstants(12.5, 1108033.24 * (1.0 + 60e-6), 0.3)));
    struct Case {
        int mode;
        int result;
        const char* marker;
    } cases[] = {{0, 1, " Cycle Mode = 0\n"}, {1, 1, " No cycle\n"},  {2, 1, "ReCalibration:\n"},
                 {3, 1, " No cycle\n"},       {4, 1, " No cycle\n"},  {5, 1, " No cycle\n"},
                 {6, 1, " No cycle\n"},       {7, 1, " Cycle Mode = 7\n"}, {8, 1, " No cycle\n"},
                 {9, 1, " No cycle\n"},       {10, 0, " Cycle Mode = 10\n"},
                 {11, 0, " Cycle Mode = 11\n"}, {12, 1, "ReCalibration:\n"},
                 {13, 0, " Cycle Mode = 13\n"}};
    for (const Case& c : cases) {
        Control control;
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, references);
        control.Define_CalibData(Control::FIXED_THIRD_CONSTANT, 0.3);
        V masses = measured;
        CCalibrator cal(TofConstants(12.5, 1108033.24 * (1.0 + 60e-6), 0.3));
        EXPECT_EQ(control.Recalibrate(Mode(c.mode), masses, cal), c.result) << c.mode;
        const std::string protocol = control.Get_Protocol();
        EXPECT_NE(protocol.find(c.marker), std::string::npos) << c.mode;
        EXPECT_NE(protocol.find(std::string(" RecalibResult     = ") +
                                std::to_string(c.result) + "\n"),
                  std::string::npos)
            << c.mode;
        if (c.result == 1 && c.mode != 2 && c.mode != 12) {
            for (size_t i = 0; i < masses.size(); ++i)
                EXPECT_LT(std::fabs(PPM(masses[i], peptides[i])), 20.0)
                    << "mode " << c.mode << " mass " << peptides[i];
        }
    }
}
