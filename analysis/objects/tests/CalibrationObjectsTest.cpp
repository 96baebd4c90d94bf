/*
 * Checks the calibration objects against small laws that can be worked out by hand, mostly mass =
 * 100 + 0.5 * index. The tests cover conversion, fitting, the text form, cloning and the constants
 * objects from which calibrations are made. Many of them also watch the modified flag, which is
 * reset first so that a later reading reflects just the calls in between. Expected failures are
 * checked through their error codes.
 */
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VEXA::PELT;
using VEXA::QUOR::CCalibrator;

namespace {

// Runs f and gives the code of the exception it throws, or 0 if it returns normally. Exceptions of
// other types are not caught and fail the test.
uint32_t ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (CPELTException* e) {
        // The exception arrives as a pointer and is released by Delete, so the code has to be read
        // before that call.
        const auto code = static_cast<uint32_t>(e->GetCode());
        e->Delete();
        return code;
    }
    return 0;
}

// The strategy given at construction has to fit the type of the constants set afterwards.
CCalibrator LinearCalibrator(double c0, double c1) {
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(constants);
    return calibrator;
}

// Only c2 varies between callers: with 0.0 the calibrator reports mode 1, as the raw calibration
// test relies on.
VEXA::QUOR::CTOFCalibrationConstants TOFConstants(double c2) {
    VEXA::QUOR::CTOFCalibrationConstants tof;
    tof.m_delay = 0.0;
    tof.m_timebase = 1.0;
    tof.c0 = 0.5;
    tof.c1 = 0.01;
    tof.c2 = c2;
    return tof;
}

// Another interface of the same object, not a copy, so resetting or reading the flag here acts on
// the calibration passed in.
CPELTPtr<IModified> Mod(const CPELTPtr<ICalibration>& calibration) {
    return CPELTPtr<IModified>(calibration);
}

} // namespace

TEST(CalibrationObjects, NewCalibrationHoldsItsDefaultsAndConvertsThroughTheCalibrator) {
    CPELTPtr<ICalibration> calibration = CCalibration::Create(LinearCalibrator(100.0, 0.5));
    double before = 0, after = 0;
    // Unlike the calibration control, which leaves the outputs alone, a calibration without
    // deviations answers false and still writes -1 to both.
    EXPECT_FALSE(calibration->GetStandardDeviation(before, after));
    EXPECT_EQ(before, -1.0);
    EXPECT_EQ(after, -1.0);
    EXPECT_EQ(calibration->GetCountOfCalibrationPeaks(), 0);
    ASSERT_TRUE(calibration->GetDateTime());
    EXPECT_TRUE(calibration->GetDateTime()->IsValid());
    for (int i : {0, 7, 1234})
        EXPECT_EQ(calibration->MassToIndex(calibration->IndexToMass(i)), i);
    // 100 + 0.5 * 10 = 105; the fractional index 10.5 gives 105.25, and the way back returns 10.5.
    EXPECT_DOUBLE_EQ(calibration->IndexToMass(10), 105.0);
    EXPECT_DOUBLE_EQ(calibration->DIndexToMass(10.5), 105.25);
    EXPECT_DOUBLE_EQ(calibration->MassToDIndex(105.25), 10.5);
    // Position 10 has the mass 105, which is 5 above the reference 100: 5 / 100 * 1e6 = 50000 ppm.
    // A reference of zero gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(calibration->GetErrorInPPM(10.0, 100.0), 50000.0);
    EXPECT_EQ(calibration->GetErrorInPPM(10.0, 0.0), 0.0);
    EXPECT_EQ(ThrownCode([&] { calibration->IndexRangeToMass(0, 3, nullptr); }), kMissingObject);
}

TEST(CalibrationObjects, BrokenCalibratorAnswersTheHugeError) {
    // The calibrator has a strategy but was never given constants, so no mass can be computed. The
    // error is then a fixed, finite value, compared exactly here, and no exception is thrown.
    CPELTPtr<ICalibration> calibration =
        CCalibration::Create(CCalibrator(CCalibrator::STRATEGY_LINEAR));
    EXPECT_EQ(calibration->GetErrorInPPM(10.0, 100.0), 8.98846567431158e+307);
}

TEST(CalibrationObjects, CalibrateFitsCountsAndStampsOrKeepsOnFailure) {
    CPELTPtr<ICalibration> calibration = CCalibration::Create(LinearCalibrator(100.0, 0.5));
    Mod(calibration)->ResetModified();
    CPELTPtr<IDateTime> oldDate = calibration->GetDateTime();
    // References of the law mass = 101 + 0.6 raw.
    std::vector<double> raw{10, 20, 30, 40, 50};
    std::vector<double> reference;
    for (double r : raw)
        reference.push_back(101.0 + 0.6 * r);
    // The references lie exactly on the new law, so the fit can reach them without a remainder and
    // all five pairs count.
    ASSERT_TRUE(calibration->Calibrate(0, raw, reference));
    EXPECT_EQ(calibration->GetCountOfCalibrationPeaks(), 5);
    EXPECT_NE(calibration->GetDateTime(), oldDate);
    double before = 0, after = 0;
    calibration->GetStandardDeviation(before, after);
    // The old law misses widely: at raw 10 it gives 105 against 107, about 18700 ppm, and at raw
    // 50 it gives 125 against 131, about 45800 ppm.
    EXPECT_GT(before, 1000.0);
    EXPECT_NEAR(after, 0.0, 1e-6);
    // 101 + 0.6 * 25 = 116, at a raw value that was not among the fitted points.
    EXPECT_NEAR(calibration->RawToMass(25.0), 116.0, 1e-9);
    // A successful fit replaces calibrator, count and date without marking the calibration as
    // modified, although the setters for the same values do mark it.
    EXPECT_FALSE(Mod(calibration)->IsModified());

    CPELTPtr<IDateTime> fittedDate = calibration->GetDateTime();
    std::vector<double> none;
    // Without points the fit fails. Count and date of the earlier fit stay, but its deviations do
    // not: they fall back to -1.
    EXPECT_FALSE(calibration->Calibrate(0, none, none));
    EXPECT_EQ(calibration->GetCountOfCalibrationPeaks(), 5);
    EXPECT_EQ(calibration->GetDateTime(), fittedDate);
    calibration->GetStandardDeviation(before, after);
    EXPECT_EQ(after, -1.0);
}

TEST(CalibrationObjects, TextFormRoundTripsAndComparesCalibrators) {
    CPELTPtr<ICalibration> source = CCalibration::Create(LinearCalibrator(100.0, 0.5));
    const std::string text = source->GetCalibratorAsString();
    // rfind limited to position 0 tests for the prefix; the rest of the text is left open.
    EXPECT_EQ(text.rfind("V3.0CCalibrator ", 0), 0u);

    CPELTPtr<ICalibration> target = CCalibration::Create(LinearCalibrator(1.0, 2.0));
    Mod(target)->ResetModified();
    target->SetCalibratorAsString(text);
    EXPECT_TRUE(target->GetCalibrator() == source->GetCalibrator());
    // Reading the calibrator from text does not mark the object, whereas SetCalibrator does.
    EXPECT_FALSE(Mod(target)->IsModified());
    EXPECT_EQ(target->GetCalibratorAsString(), text);

    // A text the stream cannot read leaves the calibrator as it was.
    target->SetCalibratorAsString("V3.0CCalibrator garbage");
    EXPECT_TRUE(target->GetCalibrator() == source->GetCalibrator());
}

TEST(CalibrationObjects, CloneCopiesEverythingAndOwnsItsDate) {
    CPELTPtr<ICalibration> source = CCalibration::Create(LinearCalibrator(100.0, 0.5));
    source->SetCountOfCalibrationPeaks(4);
    source->SetReferenceListName("refs");
    source->SetSourceName("spectrum 1");
    // Cloning through the pointer keeps the interface type, so no conversion is needed.
    CPELTPtr<ICalibration> copy = source.Clone();
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy->GetCalibrator() == source->GetCalibrator());
    EXPECT_EQ(copy->GetCountOfCalibrationPeaks(), 4);
    EXPECT_EQ(copy->GetReferenceListName(), "refs");
    EXPECT_EQ(copy->GetSourceName(), "spectrum 1");
    // The date objects must be two, yet hold the same time; the year stands for the whole value.
    EXPECT_NE(copy->GetDateTime(), source->GetDateTime());
    EXPECT_EQ(copy->GetDateTime()->GetDateTime().year, source->GetDateTime()->GetDateTime().year);

    // The clone hears its own date.
    Mod(copy)->ResetModified();
    // The date is changed directly, not through a setter of the calibration. The flag is set only
    // if the clone listens to its own date object, a link that copying the fields alone would not
    // make.
    copy->GetDateTime()->SetDateTime(source->GetDateTime()->GetDateTime());
    EXPECT_TRUE(Mod(copy)->IsModified());
}

TEST(CalibrationObjects, SettersMarkAndModeAndWQHDoNot) {
    CPELTPtr<ICalibration> calibration = CCalibration::Create(LinearCalibrator(100.0, 0.5));
    const std::vector<std::function<void()>> marking{
        [&] { calibration->SetCountOfCalibrationPeaks(2); },
        [&] { calibration->SetReferenceListName("x"); },
        [&] { calibration->SetSourceName("y"); },
        [&] { calibration->SetCalibrator(LinearCalibrator(1, 1)); },
        [&] { calibration->SetDateTime(CDateTime::Create(2004, 1, 2, 3, 4, 5)); },
    };
    for (const auto& set : marking) {
        // Reset before every setter, so that the mark left by one cannot hide that the next fails
        // to set its own.
        Mod(calibration)->ResetModified();
        set();
        EXPECT_TRUE(Mod(calibration)->IsModified());
    }
    Mod(calibration)->ResetModified();
    calibration->SetCalibMode(1);
    calibration->SetWQHUse(false);
    // Handing back the date object already held counts as no change, while the new date in the
    // list above does mark.
    calibration->SetDateTime(calibration->GetDateTime());
    EXPECT_FALSE(Mod(calibration)->IsModified());
}

TEST(CalibrationObjects, ConstantsObjectsCopyAndMakeCalibrations) {
    CPELTPtr<ICalibrationConstants> constants =
        CCalibrationConstants::Create(LinearCalibrator(100.0, 0.5));
    const auto* linear = dynamic_cast<const VEXA::QUOR::CLinearCalibrationConstants*>(
        &constants->GetCalibrationConstants());
    // Stops the test here if the constants are of another type, since the next line dereferences
    // the pointer.
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->c0, 100.0);
    CPELTPtr<ICalibration> made = constants->CreateCalibration();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->GetCalibrator() == LinearCalibrator(100.0, 0.5));
    CPELTPtr<ICalibrationConstants> copy = constants.Clone();
    // Different addresses show that the clone has constants of its own.
    EXPECT_NE(&copy->GetCalibrationConstants(), &constants->GetCalibrationConstants());

    // A calibrator without strategy gives an empty constants object.
    CPELTPtr<ICalibrationConstants> empty =
        CCalibrationConstants::Create(CCalibrator(CCalibrator::STRATEGY_NONE));
    // Asking an empty object for a calibration gives null, but reading its constants or cloning it
    // throws, so callers have to check before doing either.
    EXPECT_FALSE(empty->CreateCalibration());
    EXPECT_EQ(ThrownCode([&] { empty->GetCalibrationConstants(); }), kMissingObject);
    EXPECT_EQ(ThrownCode([&] { empty.Clone(); }), kMissingObject);

    CPELTPtr<ICalibration> fromCalibration =
        made->CreateCalibrationConstants()->CreateCalibration();
    EXPECT_TRUE(fromCalibration->GetCalibrator() == made->GetCalibrator());
}

TEST(CalibrationObjects, RawCalibrationTakesTheStoredTOFConstants) {
    CPELTPtr<ICalibration> current = CCalibration::Create(TOFConstants(0.001));
    CPELTPtr<IRawCalibration> raw = CRawCalibration::Create(current);
    // The current calibration is held as a copy, so later changes to the one passed in do not
    // reach it.
    EXPECT_NE(raw->GetCurrentCalibration(), current);
    EXPECT_EQ(ThrownCode([&] { raw->GetRawCalibration(); }), kMemberNotSet);

    // Constants of the wrong type are accepted when set; the type is checked when the raw
    // calibration is requested, with a code other than that for constants never set.
    raw->SetRawCalibrationConstants(CCalibrationConstants::Create(LinearCalibrator(1, 1)));
    EXPECT_EQ(ThrownCode([&] { raw->GetRawCalibration(); }), kNotTOFCalibrationConstants);

    raw->SetRawCalibrationConstants(CCalibrationConstants::Create(TOFConstants(0.0)));
    CPELTPtr<ICalibration> result = raw->GetRawCalibration();
    // c2 starts at 1 so that the zero expected below must have been written by the call.
    double c0 = 0, c1 = 0, c2 = 1;
    int mode = 0;
    result->GetCalibrator().GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(c2, 0.0);
    // The current calibration is untouched.
    raw->GetCurrentCalibration()->GetCalibrator().GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c2, 0.001);

    // A null current calibration is accepted at creation and is reported on the first request,
    // with the same code as absent constants.
    CPELTPtr<IRawCalibration> none = CRawCalibration::Create(nullptr);
    EXPECT_EQ(ThrownCode([&] { none->GetRawCalibration(); }), kMemberNotSet);
}
