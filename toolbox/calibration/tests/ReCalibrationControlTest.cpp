/*
 * Checks mass recalibration by building spectra whose error is known in advance and measuring how
 * much of it a run removes. Reference masses go through a true time-of-flight law into flight
 * times and back through a faulty starting calibration. The resulting masses and a copy of that
 * calibration are handed to a control, which overwrites both. The tests then compare them with the
 * true masses in ppm and read the pairs, statistics and protocol text that the control keeps from
 * its latest run. Settings such as references and projection mode go in before the run, and the
 * getters are read after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ProtSelfCalibration.h"
#include "toolbox/calibration/ReCalibrationControl.h"
#include "toolbox/calibration/SpectraSeqOp.h"
#include "toolbox/peaks/PeakFinderResult.h"

using namespace VEXA::QUOR;

namespace {

using Control = CReCalibrationControl;
using Mode = Control::ENUM_RECAL_MODE;
using V = std::vector<double>;

// Delay, timebase and calibration mode are the same for every calibrator built here, so two of
// them differ only in c0, c1 and c2. A flight time computed with one can therefore be read with
// another.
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

// Listed in ascending order over about 2650 Da. Tests compare results with this list index by
// index, so order and length matter as much as the values.
const V kReferences{842.5094,  1045.5642, 1296.6853, 1570.6774, 1758.9326,
                    2093.0862, 2465.1983, 2807.3145, 3147.4710, 3494.6513};

// What the spectrum shows for each true mass: the flight time read through the starting
// calibration.
V Measured(const V& trueMasses, const CCalibrator& starting = kStarting) {
    // Keeps the order and count of the input, so element i of the result is always the distorted
    // reading of true mass i. Where the two calibrators agree, the mass comes back unchanged apart
    // from rounding.
    V out;
    for (double m : trueMasses)
        out.push_back(starting.RawToMass(kTrue.MassToRaw(m)));
    return out;
}

// Signed, so a positive value means the mass reads heavy: 1000.2 against 1000.0 gives 200. Tests
// that only care about size take the absolute value themselves. The reference must not be zero.
double PPM(double value, double reference) {
    return (value - reference) / reference * 1e6;
}

CTOFCalibrationConstants ConstantsOf(const CCalibrator& cal) {
    CTOFCalibrationConstants k;
    cal.GetCalibConstants(&k);
    return k;
}

// Passes k * 1.00048 through the statistical projection, so 905 enters as 905.4344. Peptide masses
// made this way lie where the projection itself puts them, which gives the projection modes a
// known answer to reach.
double Expected(int k) {
    const CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    return self.Proj(k * 1.00048);
}

// The search resumes one character after each hit, so overlapping occurrences count too: "aa" is
// found twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ReCalibrationControl, ReferenceRecalibrationRemovesAShiftAndACurve) {
    const V measured = Measured(kReferences);
    // Proves that the input really is 100 to 300 ppm heavy. Without this check the small errors
    // demanded after the run could be met by a run that did nothing.
    for (size_t i = 0; i < measured.size(); ++i) {
        const double e = PPM(measured[i], kReferences[i]);
        ASSERT_GT(e, 100.0);
        ASSERT_LT(e, 300.0);
    }
    Control control;
    control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, kReferences);
    // Recalibrate writes into both arguments, so it works on copies. The originals are needed
    // again for the second control below.
    V masses = measured;
    CCalibrator cal = kStarting;
    ASSERT_EQ(control.Recalibrate(Control::RECAL_REFERENCES, masses, cal), 1);
    // The two outputs are checked separately. The mass list must be corrected, and the returned
    // calibration must also turn the flight time of each true mass back into that mass, since a
    // caller may apply it to other data.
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
    // Each level starts at 320 and is halved per pass, so the fifth would be 320 / 16 = 20 and is
    // raised to 30. Searching from the equals sign to the line end pins the whole number, and a
    // count of one shows that no level is repeated.
    for (const char* level : {"320", "160", "80", "40", "30"})
        EXPECT_EQ(CountOf(protocol, std::string("    dErrorLevel = ") + level + "\n"), 1) << level;
    EXPECT_EQ(CountOf(protocol, "    loop index  = "), 5);
    // With ten passes the sixth and later are skipped at the floor.
    Control ten;
    ten.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    ten.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, kReferences);
    // 30 and 50 are the values the protocol also prints for an untouched control, so only the
    // number of passes differs from the run above.
    ten.Set_NumberOfIterations(10, 30.0, 50.0);
    V again = measured;
    CCalibrator cal2 = kStarting;
    EXPECT_EQ(ten.Recalibrate(Control::RECAL_REFERENCES, again, cal2), 1);
    EXPECT_EQ(CountOf(ten.Get_Protocol(), "    loop index  = "), 5);
}

TEST(ReCalibrationControl, SpanOfTheAssignedReferencesChoosesTheFitMode) {
    // A constant that the fit does not touch keeps its exact value, so plain comparison with these
    // starting constants shows which ones were free. A tolerance would hide small but real
    // changes.
    const CTOFCalibrationConstants start = ConstantsOf(kStarting);
    struct Case {
        V references;
        bool flag0;
        bool offsetFree;
        bool curveFree;
    } cases[] = {
        {{1000.0, 1200.0, 1400.0}, false, false, false}, // 400 Da: scale only (mode 2)
        {{1000.0, 1400.0, 1800.0}, false, true, false},  // 800 Da: offset and scale (3)
        {{1000.0, 1600.0, 2200.0}, false, true, true},   // 1200 Da: the requested mode
        {{1000.0, 1600.0, 2200.0}, true, true, false},   // flag 0: mode 3
        // Unsorted: the first and last measured masses lie 100 Da apart, the references
        // span 1200 Da.
        {{1000.0, 2200.0, 1600.0, 1100.0}, false, true, true},
    };
    // The spans 400, 800 and 1200 Da fall below, between and above the values 500 and 1000 that
    // the protocol prints as DeltaMLinear and DeltaMQuadratic. A case near either value would make
    // the expected fit mode depend on rounding.
    for (const Case& c : cases) {
        Control control;
        control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, c.references);
        control.Define_CalibFlag(Control::CALIB_FLAG_0, c.flag0);
        // The held value is the starting c2 itself. Any other number would change c2 without a
        // fit, and the curveFree comparison would take that for a free constant.
        control.Define_CalibData(Control::FIXED_THIRD_CONSTANT, start.c2); // held under flag 0
        V masses = Measured(c.references);
        CCalibrator cal = kStarting;
        ASSERT_EQ(control.Recalibrate(Control::RECAL_REFERENCES, masses, cal), 1)
            << c.references.back();
        const CTOFCalibrationConstants k = ConstantsOf(cal);
        EXPECT_EQ(k.c0 != start.c0, c.offsetFree) << c.references.back();
        EXPECT_EQ(k.c2 != start.c2, c.curveFree) << c.references.back();
        // The scale is fitted in every case, so c1 has to move even for the narrowest span.
        EXPECT_NE(k.c1, start.c1);
    }
}

TEST(ReCalibrationControl, EveryModeRuns) {
    // Peptide masses 60 ppm heavy with two of them also primary references.
    V peptides;
    // Twelve peptides, which is above the minimum of 10 projection masses that the protocol
    // prints. Dropping several of them could leave the projection modes with too few points.
    for (int k : {905, 1047, 1180, 1311, 1475, 1623, 1790, 1954, 2210, 2486, 2803, 3150})
        peptides.push_back(Expected(k));
    const V references{peptides[1], peptides[9]};
    // c0 and c2 equal those of the true law, so the whole error sits in the scale c1. A mode that
    // fits nothing but the scale can still remove it.
    const V measured =
        Measured(peptides, CCalibrator(TofConstants(12.5, 1108033.24 * (1.0 + 60e-6), 0.3)));
    // Expected return value and one line of protocol text for each mode number. Modes 10, 11 and
    // 13 give 0 with this input, and their protocol must still be written.
    struct Case {
        int mode;
        int result;
        const char* marker;
    } cases[] = {
        {0, 1, " Cycle Mode = 0\n"}, {1, 1, " No cycle\n"},         {2, 1, "ReCalibration:\n"},
        {3, 1, " No cycle\n"},       {4, 1, " No cycle\n"},         {5, 1, " No cycle\n"},
        {6, 1, " No cycle\n"},       {7, 1, " Cycle Mode = 7\n"},   {8, 1, " No cycle\n"},
        {9, 1, " No cycle\n"},       {10, 0, " Cycle Mode = 10\n"}, {11, 0, " Cycle Mode = 11\n"},
        {12, 1, "ReCalibration:\n"}, {13, 0, " Cycle Mode = 13\n"}};
    for (const Case& c : cases) {
        Control control;
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, references);
        // Set to the true c2, so a mode that holds the third constant holds it at the right value
        // and can meet the same error limit as the others.
        control.Define_CalibData(Control::FIXED_THIRD_CONSTANT, 0.3);
        V masses = measured;
        // Must match the calibrator that produced the measured masses. With other constants the
        // masses would lead back to the wrong flight times, and the fit would start from an error
        // the test did not intend.
        CCalibrator cal(TofConstants(12.5, 1108033.24 * (1.0 + 60e-6), 0.3));
        EXPECT_EQ(control.Recalibrate(Mode(c.mode), masses, cal), c.result) << c.mode;
        // Below, rfind with start position 0 can match only at the very beginning of the text. The
        // comparison with 0 thus demands that the protocol opens with the mode line, where find
        // would accept it anywhere.
        const std::string protocol = control.Get_Protocol();
        EXPECT_NE(protocol.find(c.marker), std::string::npos) << c.mode;
        // The protocol names the mode that ran, not a fixed default.
        EXPECT_EQ(
            protocol.rfind("Initial Parameters\n RecalMode = " + std::to_string(c.mode) + "\n", 0),
            0u)
            << c.mode;
        EXPECT_NE(
            protocol.find(std::string(" RecalibResult     = ") + std::to_string(c.result) + "\n"),
            std::string::npos)
            << c.mode;
        // Modes 2 and 12 succeed as well but are left out of the accuracy check. For mode 2 a
        // later test shows that each mass is replaced by its projection, with no calibrator
        // needed.
        if (c.result == 1 && c.mode != 2 && c.mode != 12) {
            for (size_t i = 0; i < masses.size(); ++i)
                EXPECT_LT(std::fabs(PPM(masses[i], peptides[i])), 20.0)
                    << "mode " << c.mode << " mass " << peptides[i];
        }
    }
}

namespace {

// With offset 0 and slope 1 the raw value equals the mass. Errors can then be written straight
// into the test masses, with no flight-time law in between.
CCalibrator LinearIdentity() {
    CLinearCalibrationConstants k;
    k.c0 = 0.0;
    k.c1 = 1.0;
    return CCalibrator(k);
}

// Builds the header that opens every protocol, with the four parts that differ between runs passed
// in. The head and limits arguments must bring their own line ends, while recalMode and numSteps
// must not. The text is compared as a whole, so each space counts.
std::string InitialParameters(const std::string& recalMode, const std::string& head,
                              const std::string& numSteps, const std::string& limits) {
    return "Initial Parameters\n"
           " RecalMode = " +
           recalMode + "\n" + head +
           " InitialMassError  = 320\n"
           " DampingFactor     = 0.5\n"
           " numSteps          = " +
           numSteps +
           "\n"
           " MinErrorReference = 30\n"
           " MaxErrorStatistic = 50\n"
           " MinErrorActive    = 30\n"
           " MinPointsPrimaryContaminants = 4\n"
           " MinPointsAllContaminants     = 4\n"
           " MinPointsPrimaryReferences   = 1\n"
           " MinPointsProjectionMasses    = 10\n" +
           limits +
           " ErrorRefMass           = 1000\n"
           " ErrorRefMassLimit      = 320\n"
           " LowerMassLimit         = 500\n"
           " UpperMassLimit         = 2000\n"
           " MassRangeSizeLimit     = 0.7\n"
           " DeltaMActive           = 1050\n"
           " DeltaMLinear           = 500\n"
           " DeltaMQuadratic        = 1000\n"
           " RelativeMeanErrorLimit = 1.2\n";
}

// The limits that go with the default tolerance of 320 ppm. The end of the next test shows them
// shrinking with a smaller tolerance.
const std::string kDefaultLimits = " C0Limit                = 2\n"
                                   " C1Limit                = 0.005\n";

} // namespace

TEST(ReCalibrationControlProtocol, TextOfARunAndOfAMissingCalibrator) {
    // A run without a calibrator returns 0 and leaves the masses alone, yet it still writes the
    // full header and the result line. The CalibID line then reads NULL.
    Control empty;
    V masses{1000.1};
    EXPECT_EQ(empty.Recalibrate(Control::RECAL_REFERENCES, masses), 0);
    EXPECT_EQ(masses, V{1000.1});
    EXPECT_EQ(empty.Get_Protocol(),
              InitialParameters("3",
                                " ErrorMode = 0\n ProjMode  = 2\n ProjType  = 1\n"
                                " CalibID   = NULL\n CalibMode = 6\n",
                                "5", kDefaultLimits) +
                  "\n m_Calibrator==NULL\n\n RecalibResult     = 0\n");

    Control control;
    control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    control.Set_ErrorMode(Control::CHECK_ACTIVE);
    // A single pass keeps the expected text below to one loop block.
    control.Set_NumberOfIterations(1, 30.0, 50.0);
    control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, {1000.0});
    CCalibrator cal = LinearIdentity();
    // The mass is still 1000.1 from the failed run above. That is 100 ppm from the reference,
    // inside the first level of 320, so the pair is found and the mass moves to 1000.0.
    EXPECT_EQ(control.Recalibrate(Control::RECAL_REFERENCES_AS_SET, masses, cal), 1);
    EXPECT_NEAR(masses[0], 1000.0, 1e-9);
    unsigned pairs = 0;
    // Starting from -1 shows that the zeros checked below were written by the getter and were not
    // there before.
    double before = -1.0, after = -1.0;
    EXPECT_EQ(control.Get_StdDevActive(pairs, before, after), 1);
    EXPECT_EQ(pairs, 1u); // one pair has no spread
    EXPECT_EQ(before, 0.0);
    EXPECT_EQ(after, 0.0);
    EXPECT_EQ(control.Get_Protocol(),
              InitialParameters("5",
                                " ErrorMode = 1\n ProjMode  = 0\n ProjType  = 1\n"
                                " CalibID   = 4\n CalibMode = 6\n",
                                "1", kDefaultLimits) +
                  "\n"
                  "ReCalibration:\n"
                  " No cycle\n"
                  " Start MultiPoint \n"
                  "  active masses = 2\n"
                  "   Start Loop\n"
                  "    loop index  = 0\n"
                  "    dErrorLevel = 320\n"
                  "        Start CheckCalibrationResult \n"
                  "         massID = 2\n"
                  "         ID_DATA_SIZE OK \n"
                  "           dataSize = 1  iMinActiveMasses = 1\n"
                  "         ID_LIMIT_C0 OK \n"
                  "           cm0 = 0  eps_c0 = 2\n"
                  "         ID_LIMIT_C1 OK \n"
                  "           1.0-cm1 = 0  eps_c1 = 0.005\n"
                  "         ID_LIMIT_REFMASS OK \n"
                  "           diff = 0  eps = 320\n"
                  "         errorCode = 0\n"
                  "        End CheckCalibrationResult \n"
                  "     CheckCalibrationError = 0\n"
                  "   End Loop\n"
                  "  FailingCriterion = 0\n"
                  "  iSuccess         = 1\n"
                  " End MultiPoint \n"
                  "\n"
                  " RecalibResult     = 1\n");

    // The tolerance carries the limits with it.
    Control scaled;
    scaled.Set_InitialMassErrorPPM(160.0);
    EXPECT_EQ(scaled.Get_InitialMassErrorPPM(), 160.0);
    V none;
    // Neither masses nor a calibrator are given, because the run is wanted only for the header it
    // writes. Its return value is ignored.
    scaled.Recalibrate(Control::RECAL_REFERENCES, none);
    const std::string text = scaled.Get_Protocol();
    // 160 is half of the default 320, so the limits halve too: C0 from 2 to 1, C1 from 0.005 to
    // 0.0025 and the relative mean error from 1.2 to 0.6.
    EXPECT_NE(text.find(" C0Limit                = 1\n C1Limit                = 0.0025\n"),
              std::string::npos);
    EXPECT_NE(text.find(" ErrorRefMassLimit      = 160\n"), std::string::npos);
    EXPECT_NE(text.find(" RelativeMeanErrorLimit = 0.6\n"), std::string::npos);
}

TEST(ReCalibrationControl, AssignmentTakesTheNearestReferenceOnce) {
    // The first two cases put both masses within 100 ppm of 1000, so the tolerance alone would
    // accept either and the outcome rests on their distances. In the third case both masses are
    // 200 ppm off but belong to different references.
    struct Case {
        V masses;
        size_t assigned;
    } cases[] = {
        {{999.9, 1000.1}, 0},  // equally near: neither
        {{999.9, 1000.05}, 1}, // the nearer one
        {{1000.2, 1500.3}, 2}, // each to its own
    };
    for (const Case& c : cases) {
        Control control;
        control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, {1000.0, 1500.0});
        V masses = c.masses;
        CCalibrator cal = LinearIdentity();
        // The return value is left unchecked because the first case has no pair to work with. The
        // number of assigned masses read afterwards is the point of the case.
        control.Recalibrate(Control::RECAL_REFERENCES_AS_SET, masses, cal);
        V measured, recal, refs, errors;
        std::vector<unsigned> indexes;
        double mean = -1.0;
        control.Get_AssignedMasses(Control::ACTIVE_SET, measured, recal, refs, indexes, errors,
                                   mean);
        EXPECT_EQ(measured.size(), c.assigned) << c.masses[1];
    }
    // A mass within the tolerance of a farther reference goes to the nearest one.
    Control control;
    control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, {1000.0, 1000.25});
    // 1000.2 lies 200 ppm from 1000.0 and about 50 ppm from 1000.25, both inside 320. Landing on
    // 1000.25 proves that distance decides and not the order of the references.
    V masses{1000.2};
    CCalibrator cal = LinearIdentity();
    EXPECT_EQ(control.Recalibrate(Control::RECAL_REFERENCES_AS_SET, masses, cal), 1);
    EXPECT_NEAR(masses[0], 1000.25, 1e-9);
}

TEST(ReCalibrationControl, AssignmentAsEveryReferenceWasAskedInTurn) {
    // The assignment as it was written before the nearest reference was asked first: each
    // reference asked in turn whether the mass lies within the tolerance of it.
    const auto assign = [](const V& refs, double tolerance, const V& measured) {
        std::vector<std::pair<unsigned, unsigned>> pairs; // reference, mass
        for (size_t k = 0; k < measured.size(); ++k) {
            const double m = measured[k];
            // The search starts from the first reference, so the list must not be empty. The
            // strict comparison below leaves the lower index in place when two references are
            // equally near, as with the doubled 1045.5642.
            double best = std::fabs(m - refs[0]);
            size_t nearest = 0;
            bool candidate = false;
            for (size_t i = 0; i < refs.size(); ++i) {
                const double d = std::fabs(m - refs[i]);
                if (d < best) {
                    best = d;
                    nearest = i;
                }
                // The division keeps the sign of the reference. For -1200 and a mass of 842.5 the
                // quotient is about -1.7 million ppm, below every tolerance tried here, so such a
                // reference makes any finite mass a candidate. Candidacy may come from a different
                // reference than the nearest one, and the pair is still made with the nearest.
                if (std::fabs(refs[i]) > 1e-8 && d / refs[i] * 1e6 < tolerance)
                    candidate = true;
            }
            bool dropped = !candidate;
            // Another mass that is nearer to the same reference, or as near within 1e-8, removes
            // this one. At equal distance each mass removes the other, so neither is paired.
            for (size_t j = 0; j < measured.size() && !dropped; ++j)
                dropped = j != k && std::fabs(measured[j] - refs[nearest]) < best + 1e-8;
            // Pairs are made in mass order, and a reference that already has a mass takes no
            // second one.
            for (const auto& pair : pairs)
                dropped = dropped || pair.first == nearest;
            if (!dropped)
                pairs.emplace_back(static_cast<unsigned>(nearest), static_cast<unsigned>(k));
        }
        return pairs;
    };
    // References with a negative one (every mass lies "within" it), a pair of equal ones
    // and one far from every mass.
    const V referenceSets[] = {kReferences,
                               {842.5094, -1200.0, 1570.6774, 2465.1983},
                               {1045.5642, 1045.5642, 2093.0862, 9000.0}};
    // Masses in no order, with a second mass near one reference, one mass twice and (last)
    // masses that are not all finite.
    V masses = Measured(kReferences);
    std::swap(masses[2], masses[7]);
    masses.push_back(kReferences[3] + 0.004);
    // The same value twice gives the same distance to every reference, which triggers the rule
    // that drops both.
    masses.push_back(masses[5]);
    // Twelve entries so far: ten measured masses, the close neighbour and the duplicate. The count
    // is taken before the infinite mass is added, so the loop can run with and without it.
    const size_t finite = masses.size();
    masses.push_back(HUGE_VAL);
    for (const V& refs : referenceSets) {
        for (size_t count : {finite, masses.size()}) {
            Control control;
            control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
            control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, refs);
            V run(masses.begin(), masses.begin() + static_cast<std::ptrdiff_t>(count));
            CCalibrator cal(kStarting);
            control.Recalibrate(Control::RECAL_REFERENCES, run, cal);
            V recal;
            // The comparison model has to see the recalibrated masses, because these are what the
            // control measures against the references. Feeding it the input masses would give
            // other distances.
            control.Get_RecalMasses(recal);
            ASSERT_EQ(recal.size(), count);
            EXPECT_EQ(std::isfinite(recal.back()), count == finite);
            // The run's references, then references set afterwards at exactly equal
            // distances from two of the masses, one pair each way round in index order.
            const V ties{recal[0] + 0.25, 5000.0, recal[0] - 0.25, recal[3] - 0.125,
                         recal[3] + 0.125};
            // The second round replaces the references after the run without recalibrating again.
            // The stored masses stay the same, so the expected pairs can be worked out from the
            // same list.
            for (const V& now : {refs, ties}) {
                control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, now);
                // At -1 and 0 no positive reference can qualify, which leaves the negative one as
                // the only source of candidates. 1e9 ppm is a thousand times the reference mass,
                // so tolerance no longer matters and only the distance rules decide.
                for (double tolerance : {-1.0, 0.0, 2.0, 50.0, 400.0, 1e9}) {
                    V measured, recalibrated, references, errors;
                    std::vector<unsigned> indexes;
                    double mean = 0.0;
                    control.Get_AssignedMasses(Control::PRIMARY_REFERENCES, tolerance, measured,
                                               recalibrated, references, indexes, errors, mean);
                    const auto expected = assign(now, tolerance, recal);
                    ASSERT_EQ(indexes.size(), expected.size()) << now[1] << " " << tolerance;
                    // Pairs are compared in order and without a tolerance: the control must list
                    // them by mass index and return the very values it stored.
                    for (size_t i = 0; i < expected.size(); ++i) {
                        EXPECT_EQ(indexes[i], expected[i].first) << now[1] << " " << tolerance;
                        EXPECT_EQ(recalibrated[i], recal[expected[i].second])
                            << now[1] << " " << tolerance;
                    }
                }
            }
        }
    }
}

TEST(ReCalibrationControl, ModesThatNeedNoCalibratorAndEmptyCycles) {
    // Mode 2 without a calibrator projects with an identity calibrator.
    Control control;
    V masses{1045.55, 1296.70, 2093.10};
    EXPECT_EQ(control.Recalibrate(Control::RECAL_PROJECT_ONLY_PLAIN, masses), 1);
    const CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    ASSERT_EQ(masses.size(), 3u);
    EXPECT_DOUBLE_EQ(masses[0], self.Proj(1045.55));
    EXPECT_DOUBLE_EQ(masses[2], self.Proj(2093.10));
    // Starts with no strategy, so finding the linear one afterwards shows that the getter handed
    // out the calibrator the run had used.
    CCalibrator cal(CCalibrator::STRATEGY_NONE);
    control.Get_Calibrator(cal);
    EXPECT_EQ(cal.GetStrategyID(), CCalibrator::STRATEGY_LINEAR);

    // Mode 11 is an empty cycle: 0, also right after a successful run.
    V again{1045.55};
    EXPECT_EQ(control.Recalibrate(Control::RECAL_NONE, again), 0);
    // Nonzero starting values make sure that the getter clears them. Leftovers from the successful
    // run before would show up here as pairs.
    unsigned n = 9;
    double before = 1.0, after = 1.0;
    EXPECT_EQ(control.Get_StdDevActive(n, before, after), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(before, 0.0);
}

TEST(ReCalibrationControl, ModeSettingsLastOneRun) {
    const V measured = Measured(kReferences);
    // Gives every control in this test the same references and projection mode, so differences
    // between runs come only from the mode and from what an earlier run left behind.
    auto reference = [&](Control& control) {
        control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, kReferences);
    };
    // Mode 1 runs a single pass; a later mode 3 on the same control runs all five.
    Control control;
    reference(control);
    V masses = measured;
    CCalibrator cal = kStarting;
    control.Recalibrate(Control::RECAL_PROJECTION_ONCE, masses, cal);
    EXPECT_EQ(CountOf(control.Get_Protocol(), "    loop index  = "), 1);
    // Both were overwritten by the run before. Without the reset the second run would start from
    // data that is already corrected.
    masses = measured;
    cal = kStarting;
    EXPECT_EQ(control.Recalibrate(Control::RECAL_REFERENCES, masses, cal), 1);
    EXPECT_EQ(CountOf(control.Get_Protocol(), "    loop index  = "), 5);

    // Mode 9 holds the third constant; mode 3 afterwards fits it again.
    Control reused;
    reference(reused);
    // 0.25 differs from the true 0.3 and from the starting 0.3004, so finding exactly this value
    // afterwards can only mean that it was held.
    reused.Define_CalibData(Control::FIXED_THIRD_CONSTANT, 0.25);
    masses = measured;
    cal = kStarting;
    reused.Recalibrate(Control::RECAL_REFERENCES_FIXED_C2, masses, cal);
    EXPECT_EQ(ConstantsOf(cal).c2, 0.25);
    masses = measured;
    cal = kStarting;
    EXPECT_EQ(reused.Recalibrate(Control::RECAL_REFERENCES, masses, cal), 1);
    EXPECT_NE(ConstantsOf(cal).c2, 0.25);
    for (size_t i = 0; i < masses.size(); ++i)
        EXPECT_LT(std::fabs(PPM(masses[i], kReferences[i])), 5.0);
}

TEST(ReCalibrationControl, ActiveMethodCoverageAndCalibrantStates) {
    // Never run: no pairs, no division by zero.
    Control fresh;
    Control::ENUM_RECAL_MODE mode{};
    CCalibrator::ENUM_CALIB_MODE calibMode{};
    // The counters start at 9 and the means at -1, values the checks do not expect, so each
    // checked result must have been written by the call. A control without pairs reports means of
    // 0 and a coverage of 1.
    unsigned active = 9, offset = 9, assigned = 9;
    double meanActive = -1, coverage = -1, mean = -1, meanBefore = -1;
    EXPECT_EQ(fresh.Get_ActiveMethod(mode, calibMode, active, offset, assigned, meanActive,
                                     coverage, mean, meanBefore),
              0);
    EXPECT_EQ(assigned, 0u);
    EXPECT_EQ(mean, 0.0);
    EXPECT_EQ(meanBefore, 0.0);
    EXPECT_EQ(coverage, 1.0);

    const V refs{kReferences[0], kReferences[4], kReferences[8]};
    std::vector<CCalibrant> calibrants;
    for (double m : refs)
        calibrants.emplace_back(CCalibrant::PRIMARY_REFERENCE, m, 1.0);
    calibrants.emplace_back(CCalibrant::ADDITIONAL_REFERENCE, 5000.0, 1.0); // never seen
    CPeakFinderResult peaks;
    const V measured = Measured(refs);
    // Each reference yields two rows: an even one with an intensity and an odd one 50 Da higher
    // without. The checks after the run rely on this 2 * i and 2 * i + 1 layout.
    for (size_t i = 0; i < refs.size(); ++i) {
        tagPeakFinderResult row;
        row.Set_Mass(measured[i]);
        row.Set_Intensity(100.0 + i);
        peaks.push_back_PeakItem(row);
        tagPeakFinderResult noIntensity;
        noIntensity.Set_Mass(measured[i] + 50.0);
        peaks.push_back_PeakItem(noIntensity);
    }
    Control control;
    control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    CCalibrator cal = kStarting;
    // In this overload the references come from the calibrant list, so none are set on the
    // control. The run writes status and error back into that list as well as masses into the
    // peaks.
    ASSERT_EQ(control.Recalibrate(Control::RECAL_REFERENCES, calibrants, peaks, cal), 1);
    // Rows without an intensity took no part and kept their masses.
    for (size_t i = 0; i < refs.size(); ++i) {
        EXPECT_LT(std::fabs(PPM(peaks.GetResultRef()[2 * i].Mass, refs[i])), 10.0);
        EXPECT_EQ(peaks.GetResultRef()[2 * i + 1].Mass, measured[i] + 50.0);
    }
    ASSERT_EQ(calibrants.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calibrants[i].Get_Status(), CCalibrant::USED);
        // Lies outside the limit of 10, so the check fails if the call returns true without
        // filling in the error.
        double e = 99.0;
        EXPECT_TRUE(calibrants[i].Get_ErrorInPPM(e));
        EXPECT_LT(std::fabs(e), 10.0);
    }
    EXPECT_EQ(calibrants[3].Get_Status(), CCalibrant::NOT_ASSIGNED);

    EXPECT_EQ(control.Get_ActiveMethod(mode, calibMode, active, offset, assigned, meanActive,
                                       coverage, mean, meanBefore),
              1);
    EXPECT_EQ(static_cast<int>(mode), 3);
    EXPECT_EQ(active, 3u);
    EXPECT_EQ(assigned, 3u);
    // Three pairs give a coverage of 3, against 1 for the control that never ran.
    EXPECT_EQ(coverage, 3.0);
    EXPECT_LT(mean, 10.0);
    EXPECT_GT(meanBefore, 100.0);
    unsigned n = 0;
    double before = 0.0, after = 0.0;
    control.Get_StdDevActive(n, before, after);
    EXPECT_EQ(n, 3u);
}

TEST(ReCalibrationControl, TestCycleWithoutAnyMatchChangesNothing) {
    Control control;
    // The only reference is thousands of Da away from both peaks, so no tolerance level of the run
    // can bring them together.
    control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, {5000.0});
    std::vector<CCalibPeak> peaks{{1000.3, 10.0}, {1500.7, 20.0, 8.0}};
    CCalibrator cal = kStarting;
    EXPECT_EQ(control.Recalibrate(Control::RECAL_TEST_CYCLE, peaks, cal), 0);
    EXPECT_EQ(peaks[0].Get_Mass(), 1000.3);
    EXPECT_EQ(peaks[1].Get_Mass(), 1500.7);
    // The protocol must record the attempt even though the run failed and left the peaks as they
    // were.
    const std::string protocol = control.Get_Protocol();
    EXPECT_NE(protocol.find(" Start TestCycle \n"), std::string::npos);
    EXPECT_NE(protocol.find(" RecalibResult     = 0\n"), std::string::npos);
}

TEST(ReCalibrationControl, ProjectionModesGenerateTheExpectedMasses) {
    V peptides;
    for (int k : {905, 1047, 1180, 1311, 1475, 1623, 1790, 1954, 2210, 2486, 2803, 3150})
        peptides.push_back(Expected(k));
    const CCalibrator off(TofConstants(12.5, 1108033.24 * (1.0 + 60e-6), 0.3));
    const V measured = Measured(peptides, off);
    // Projection mode 1 is held only to 400 ppm, while modes 2 and 6 must come within 20. Mode 6
    // is expected to report no offset pairs although two references are set.
    struct Case {
        int projectionMode;
        double tolerancePPM; // of the recalibrated masses against the peptides
        unsigned offsetPairs;
    } cases[] = {{2, 20.0, 2}, {6, 20.0, 0}, {1, 400.0, 2}};
    for (const Case& c : cases) {
        Control control;
        control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(c.projectionMode));
        control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, {peptides[1], peptides[9]});
        V masses = measured;
        CCalibrator cal = off;
        ASSERT_EQ(control.Recalibrate(Control::RECAL_PROJECTION, masses, cal), 1)
            << c.projectionMode;
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_LT(std::fabs(PPM(masses[i], peptides[i])), c.tolerancePPM)
                << c.projectionMode << " " << peptides[i];
        Control::ENUM_RECAL_MODE mode{};
        CCalibrator::ENUM_CALIB_MODE calibMode{};
        // The offset count starts at 9 because 0 is a valid answer for mode 6, and a counter left
        // untouched at 0 would pass unnoticed.
        unsigned active = 0, offset = 9, assigned = 0;
        double meanActive = 0, coverage = 0, mean = 0, meanBefore = 0;
        control.Get_ActiveMethod(mode, calibMode, active, offset, assigned, meanActive, coverage,
                                 mean, meanBefore);
        EXPECT_EQ(offset, c.offsetPairs) << c.projectionMode;
        // Only two references are set, so at least eight of the active pairs must come from masses
        // that the projection generated.
        EXPECT_GE(active, 10u) << c.projectionMode;
    }
}

TEST(ReCalibrationControl, PeaksFoundInATofSpectrumAreBroughtOntoTheReferences) {
    // The spectrum: flight times on the sampling grid, peaks at the true masses with a
    // resolution of 8000; the calibration it came with is the starting one.
    const CTOFCalibrationConstants k = ConstantsOf(kStarting);
    // At a timebase of 0.5 this covers raw values from 5000 up to 59999.5. The range has to
    // include the flight time of the heaviest reference, or its peak would be missing.
    const int n = 110000;
    V y(n);
    for (int i = 0; i < n; ++i) {
        const double mass = kTrue.RawToMass(k.m_delay + i * k.m_timebase);
        // A baseline of 1 with a small regular ripple gives the peak search something to reject
        // while keeping the spectrum the same on every run.
        double v = 1.0 + 0.5 * std::sin(i * 0.7);
        for (double m : kReferences) {
            // A Gaussian is 2.3548 standard deviations wide at half height. At mass 1570.6774 a
            // resolution of 8000 means a width of about 0.196 Da and a standard deviation of about
            // 0.083 Da.
            const double d = (mass - m) / (m / 8000.0 / 2.3548);
            v += 2000.0 * std::exp(-0.5 * d * d);
        }
        y[i] = v;
    }
    V found, intensities;
    CSpectraSeqOpCalibImp::FindPeaks(y, &kStarting, 0.2, found, intensities);
    // Stops the test if a peak is missed or the ripple is taken for one, since the loop below
    // pairs found masses and references by index.
    ASSERT_EQ(found.size(), kReferences.size());
    Control control;
    control.Set_ProteinProjectionMode(Control::ENUM_PROJECTION_MODE(0));
    control.Set_ReferenceMasses(Control::PRIMARY_REFERENCES, kReferences);
    CCalibrator cal = kStarting;
    V masses = found;
    ASSERT_EQ(control.Recalibrate(Control::RECAL_REFERENCES, masses, cal), 1);
    for (size_t i = 0; i < masses.size(); ++i) {
        // The found masses must still carry the error of the starting calibration. This shows that
        // the accuracy afterwards comes from the recalibration and not from the peak search.
        EXPECT_GT(std::fabs(PPM(found[i], kReferences[i])), 100.0);
        EXPECT_LT(std::fabs(PPM(masses[i], kReferences[i])), 5.0) << kReferences[i];
    }
    unsigned pairs = 0;
    double before = 0.0, after = 0.0;
    control.Get_StdDevActive(pairs, before, after);
    EXPECT_EQ(pairs, kReferences.size());
    EXPECT_GT(before, 100.0);
    EXPECT_LT(after, 5.0);
}
