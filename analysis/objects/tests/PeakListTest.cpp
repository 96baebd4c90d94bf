/*
 * Checks the peak list through its public interfaces: sorted insertion, mass lookups, range
 * queries, background flags, recalibration, cloning, and the events and modified flags that follow
 * a change. Small helpers build peaks and lists, turn a thrown exception into a number, and read a
 * list back as plain masses in list order. An event recorder attached to a list writes one text
 * line per event, so a test compares a whole event sequence at once. Since it hears only what
 * happens after it is attached, tests fill the list first and then listen. Modified flags are
 * handled the same way: reset, act, then check. The last tests cover list metadata, mass control
 * lists and recalibration between different laws.
 */
#include "analysis/objects/PeakList.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/PELTException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace VEXA::PELT;

namespace {

// Exceptions are thrown by pointer, so the handler must call Delete itself and has to read the
// code before that. A result of 0 means nothing was thrown; exceptions of other types pass through
// to the test framework.
uint32_t ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (CPELTException* e) {
        const auto code = static_cast<uint32_t>(e->GetCode());
        e->Delete();
        return code;
    }
    return 0;
}

// The law is mass = c0 + c1 * index, so Linear(100.0, 0.5) puts index 10 at mass 105.
CPELTPtr<ICalibration> Linear(double c0, double c1) {
    VEXA::QUOR::CLinearCalibrationConstants constants;
    constants.c0 = c0;
    constants.c1 = c1;
    return CCalibration::Create(constants);
}

// The calibration goes in at creation, before the mass is set, because a peak works out its index
// from the mass only when it already has a calibration at that moment.
CPELTPtr<IPeak> PeakAt(double mass, const CPELTPtr<ICalibration>& calibration = nullptr) {
    CPELTPtr<IPeak> peak = CPeak::Create(0, calibration);
    peak->SetMass(mass);
    return peak;
}

// Gives -1 for a null peak and for a peak without a mass, since GetMass leaves its argument alone
// when it has no value.
double MassOf(const CPELTPtr<IPeak>& peak) {
    double m = -1;
    if (peak)
        peak->GetMass(m);
    return m;
}

// Keeps the list's own order instead of sorting, so comparing the result checks the order as well
// as the values.
std::vector<double> Masses(const CPELTPtr<IPeakList>& list) {
    std::vector<double> masses;
    for (uint32_t i = 0; i < list->GetSize(); ++i)
        masses.push_back(MassOf(list->GetItem(i)));
    return masses;
}

// Adds the peaks one by one through Add, so the masses may be given in any order. Neither the
// peaks nor the list get a calibration.
CPELTPtr<IPeakList> ListOf(std::initializer_list<double> masses) {
    CPELTPtr<IPeakList> list = CPeakList::Create();
    for (double m : masses)
        list->Add(PeakAt(m));
    return list;
}

// Records the peak-list events in one line each.
class CRecorder : public CPELT, public CEventHandler, public IPeakListEventHandler {
public:
    static CPELTPtr<CRecorder> Create() { return CPELTPtr<CRecorder>(new CRecorder()); }
    // A recorder has no copy: cloning one gives a null pointer.
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnPeakListCleared(const CPELTPtr<IPeakList>&) override { lines.push_back("cleared"); }
    void OnPeakListCalibrated(const CPELTPtr<IPeakList>&) override {
        lines.push_back("calibrated");
    }
    void OnPeakListPeakChanged(const CPELTPtr<IPeakList>&, uint32_t index) override {
        lines.push_back("changed " + std::to_string(index));
    }
    void OnPeakListPeakAdded(const CPELTPtr<IPeakList>&, uint32_t index) override {
        lines.push_back("added " + std::to_string(index));
    }
    void OnPeakListPeakRemoved(const CPELTPtr<IPeakList>&,
                               const CPELTPtr<IPeak>& removed) override {
        // The mass is cut to a whole number to keep the line short, so test masses should differ
        // in their integer part. A removed peak without a mass would read "removed -1".
        lines.push_back("removed " + std::to_string(static_cast<int>(MassOf(removed))));
    }
    std::vector<std::string> lines;

private:
    CRecorder() = default;
};

// The list is asked for its IEvent interface to register the recorder. The caller keeps the
// returned pointer to read the lines, and may clear them between steps.
CPELTPtr<CRecorder> Listen(const CPELTPtr<IPeakList>& list) {
    CPELTPtr<CRecorder> recorder = CRecorder::Create();
    CPELTPtr<IEvent>(list)->AddEventHandler(CPELTPtr<IEventHandler>(recorder));
    return recorder;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(PeakList, AddKeepsAscendingOrderAndPutsEqualMassesFirst) {
    CPELTPtr<IPeakList> list = ListOf({500, 300, 400});
    EXPECT_EQ(Masses(list), (std::vector<double>{300, 400, 500}));
    CPELTPtr<CRecorder> events = Listen(list);
    // Equal in mass to a peak already at index 1. The new peak takes index 1 and the older one
    // moves to 2, which only a comparison of pointers can show.
    CPELTPtr<IPeak> second400 = PeakAt(400);
    list->Add(second400);
    EXPECT_EQ(list->GetItem(1), second400);
    EXPECT_EQ(events->lines, (Lines{"added 1"}));
    EXPECT_EQ(ThrownCode([&] { list->Add(nullptr); }), kMissingObject);
}

TEST(PeakList, SetItemMovesOrReplacesWithTheRightEvents) {
    CPELTPtr<IPeakList> list = ListOf({300, 400, 500});
    CPELTPtr<CRecorder> events = Listen(list);
    // 450 no longer fits at index 0. The old peak is taken out, leaving 400 and 500, and the new
    // one goes in at index 1, hence a removal followed by an addition.
    list->SetItem(0, PeakAt(450));
    EXPECT_EQ(Masses(list), (std::vector<double>{400, 450, 500}));
    EXPECT_EQ(events->lines, (Lines{"removed 300", "added 1"}));
    events->lines.clear();
    // Building the list and the first SetItem may have left the flag set, so it is reset to make
    // the check below depend on the next call alone.
    CPELTPtr<IModified>(list)->ResetModified();
    // 420 still lies between 400 and 500, so the slot is replaced in place and a single change
    // event is sent instead of a removal and an addition.
    list->SetItem(1, PeakAt(420));
    EXPECT_EQ(Masses(list), (std::vector<double>{400, 420, 500}));
    EXPECT_EQ(events->lines, (Lines{"changed 1"}));
    EXPECT_TRUE(CPELTPtr<IModified>(list)->IsModified());
    // Index 3 equals the size and is the first one out of range: SetItem does not append. On an
    // empty list even index 0 is refused.
    EXPECT_EQ(ThrownCode([&] { list->SetItem(3, PeakAt(1)); }), kIndexOutOfRange);
    EXPECT_EQ(ThrownCode([&] { list->SetItem(0, nullptr); }), kMissingObject);
    EXPECT_EQ(ThrownCode([&] { CPeakList::Create()->SetItem(0, PeakAt(1)); }), kIndexOutOfRange);
}

TEST(PeakList, ClearAndRemoveEvents) {
    CPELTPtr<IPeakList> list = ListOf({300, 400, 450, 500, 600});
    CPELTPtr<CRecorder> events = Listen(list);
    // Both bounds belong to the range, so the peaks at exactly 400 and 500 go too. Each removal
    // sends its own event, in ascending order of mass.
    list->RemovePeaksInRange(400, 500);
    EXPECT_EQ(Masses(list), (std::vector<double>{300, 600}));
    EXPECT_EQ(events->lines, (Lines{"removed 400", "removed 450", "removed 500"}));
    events->lines.clear();
    list->RemovePeak(list->GetItem(0));
    // One peak, 600, is still in the list here, yet RemoveAll reports a single "cleared" and no
    // removal for it.
    list->RemoveAll();
    EXPECT_EQ(events->lines, (Lines{"removed 300", "cleared"}));
}

TEST(PeakList, ClosestPeakAndTheWindows) {
    CPELTPtr<IPeakList> list = ListOf({300, 400});
    // 350 is equally far from both peaks, and the tie goes to the heavier one. At 349 the
    // distances are 49 and 51, so 300 wins.
    EXPECT_EQ(MassOf(list->GetClosestPeak(350)), 400);
    EXPECT_EQ(MassOf(list->GetClosestPeak(349)), 300);
    // A mass outside the span of the list gets the nearest end peak, however far away it is. Only
    // an empty list gives a null pointer.
    EXPECT_EQ(MassOf(list->GetClosestPeak(10)), 300);
    EXPECT_EQ(MassOf(list->GetClosestPeak(1e6)), 400);
    EXPECT_FALSE(CPeakList::Create()->GetClosestPeak(1));

    CPELTPtr<IPeakList> one = ListOf({100});
    // Width is mass / resolution = 100 / 10, which reaches 5 to either side of the peak. 104 is
    // inside, while 105, exactly on the upper edge, is not.
    one->GetItem(0)->SetResolution(10); // width 10
    EXPECT_TRUE(one->GetPeakInPeakWidth(104));
    EXPECT_FALSE(one->GetPeakInPeakWidth(105));
    // Here the second argument is a half width and the edges count: 102 - 2 = 100 still finds the
    // peak, while 102.01 - 2 = 100.01 just misses it.
    EXPECT_TRUE(one->GetPeakInRange(102, 2));
    EXPECT_FALSE(one->GetPeakInRange(102.01, 2));
}

TEST(PeakList, StartEndRangeUsesThePeaksOwnCalibration) {
    CPELTPtr<IPeakList> list = CPeakList::Create();
    // Only the peak gets a calibration, not the list. Its indices turn into masses by 100 + 0.5 *
    // index, and both resulting ends belong to the range.
    CPELTPtr<IPeak> peak = PeakAt(105, Linear(100.0, 0.5));
    peak->SetStartIndex(8); // 104
    peak->SetEndIndex(12);  // 106
    list->Add(peak);
    EXPECT_TRUE(list->GetPeakInStartEndRange(104.0));
    EXPECT_TRUE(list->GetPeakInStartEndRange(106.0));
    EXPECT_FALSE(list->GetPeakInStartEndRange(106.01));
    // Without a calibration the start and end indices cannot be turned into masses, so the peak is
    // not found even at its own mass.
    CPELTPtr<ICalibrationObject>(peak)->SetCalibration(nullptr);
    EXPECT_FALSE(list->GetPeakInStartEndRange(105.0));
}

TEST(PeakList, PeaksInRangeMatchByPPMAndGiveRawPositions) {
    CPELTPtr<IPeakList> list = ListOf({1000.009, 2000.022});
    std::vector<double> reference{1000.0, 2000.0};
    // The -1 entries are markers: they show which slots the call wrote and which it left alone.
    std::vector<double> found{-1, -1}, raw{-1, -1};
    const double ppm = 10.0;

    // A list without calibration refuses a match and changes nothing.
    EXPECT_EQ(ThrownCode([&] { list->GetPeaksInRange(found, raw, reference, ppm); }),
              kMemberNotSet);
    EXPECT_EQ(found, (std::vector<double>{-1, -1}));

    CPELTPtr<ICalibrationObject>(list)->SetCalibration(Linear(100.0, 0.5));
    EXPECT_TRUE(list->GetPeaksInRange(found, raw, reference, ppm));
    EXPECT_EQ(found[0], 1000.009); // 9 ppm
    EXPECT_EQ(found[1], -1);       // 11 ppm: the caller's value stays
    // The raw position comes from the list's linear law solved for the index: 900.009 / 0.5 =
    // 1800.018.
    EXPECT_NEAR(raw[0], (1000.009 - 100.0) / 0.5, 1e-9);
    EXPECT_EQ(raw[1], -1);

    // The output vector has one entry for two references. The call refuses sizes that differ and
    // does not resize the vector.
    std::vector<double> shortFound{0};
    EXPECT_EQ(ThrownCode([&] { list->GetPeaksInRange(shortFound, raw, reference, ppm); }),
              kRangeVectorsDiffer);
    std::vector<double> untouched{5, 5};
    // This list has no calibration either, yet it answers false instead of throwing: being empty
    // is decided before the calibration is asked for.
    EXPECT_FALSE(CPeakList::Create()->GetPeaksInRange(untouched, raw, reference, ppm));
    EXPECT_EQ(untouched, (std::vector<double>{5, 5}));
}

TEST(PeakList, MinMaxRanges) {
    // The largest finite double. With nothing to measure, the minimum is +kMax and the maximum
    // -kMax, so a caller can recognise "no value" by the minimum being above the maximum.
    constexpr double kMax = 1.7976931348623157e308;
    EXPECT_EQ(CPeakList::Create()->GetMinMaxMass(), std::make_pair(kMax, -kMax));
    CPELTPtr<IPeakList> list = ListOf({300, 400, 500});
    EXPECT_EQ(list->GetMinMaxMass(), std::make_pair(300.0, 500.0));
    // The peaks have masses but no intensities yet, so none of them counts and the result is the
    // same as for an empty list.
    EXPECT_EQ(list->GetMinMaxIntensity(), std::make_pair(kMax, -kMax));
    list->GetItem(0)->SetIntensity(7);
    list->GetItem(1)->SetIntensity(3);
    list->GetItem(2)->SetIntensity(9);
    EXPECT_EQ(list->GetMinMaxIntensity(), std::make_pair(3.0, 9.0));
    // Both mass bounds are included, so the intensities 7 and 3 count, while the 9 at mass 500
    // stays out.
    EXPECT_EQ(list->GetMinMaxIntensityInMassRange(300, 400), std::make_pair(3.0, 7.0));
}

TEST(PeakList, PeakChangesNeitherReorderNorMarkTheList) {
    CPELTPtr<IPeakList> list = ListOf({300, 400});
    CPELTPtr<IModified>(list)->ResetModified();
    // The peak is changed through its own pointer, behind the list's back. The list then holds 900
    // before 400, so ascending order is only kept by the list's own operations.
    list->GetItem(0)->SetMass(900);
    EXPECT_EQ(Masses(list), (std::vector<double>{900, 400}));
    EXPECT_FALSE(CPELTPtr<IModified>(list)->IsModified());
}

TEST(PeakList, BackgroundFilteringAgainstAMassControlList) {
    CPELTPtr<IPeakList> list = ListOf({999.9, 999.95, 1000.1, 1000.2, 2000});
    CPELTPtr<IMassControlList> control = CMassControlList::Create("solvent");
    CPELTPtr<IMassControlEntry> entry = CMassControlEntry::Create();
    entry->SetMass(1000.0);
    // The tolerance is in ppm: 100 ppm of 1000 is 0.1. Peaks lying on either edge still match.
    entry->SetTolerance(100.0); // 999.9 .. 1000.1
    entry->SetBackgroundFlag(true);
    control->Add(entry);
    // An entry without a tolerance matches nothing, not even the peak at exactly its mass of 2000.
    CPELTPtr<IMassControlEntry> noTolerance = CMassControlEntry::Create();
    noTolerance->SetMass(2000.0);
    noTolerance->SetBackgroundFlag(true);
    control->Add(noTolerance);
    // The control list accepts a null entry, and the filter has to step over it.
    control->Add(nullptr);
    list->GetItem(4)->SetBackgroundFlag(true); // cleared by the filter
    CPELTPtr<CRecorder> events = Listen(list);

    list->FilterBackgroundPeaks(control);
    std::vector<bool> flags;
    for (uint32_t i = 0; i < list->GetSize(); ++i) {
        // Starts as true so that a false can only come from the getter. The filter writes a flag
        // to every peak, matched or not.
        bool flag = true;
        EXPECT_TRUE(list->GetItem(i)->GetBackgroundFlag(flag));
        flags.push_back(flag);
    }
    EXPECT_EQ(flags, (std::vector<bool>{true, true, true, false, false}));
    std::string name;
    EXPECT_TRUE(list->GetMetaData()->GetMassControlListName(name));
    EXPECT_EQ(name, "solvent");
    // Filtering only sets flags and the control list's name in the metadata; it takes no peak out,
    // and the recorder hears nothing.
    EXPECT_TRUE(events->lines.empty());

    list->RemoveBackgroundPeaks();
    EXPECT_EQ(Masses(list), (std::vector<double>{1000.2, 2000}));
    EXPECT_EQ(ThrownCode([&] { list->FilterBackgroundPeaks(nullptr); }), kMissingObject);
}

TEST(PeakList, CalibrateMovesEveryPeakAndListensToTheNewCalibration) {
    CPELTPtr<ICalibration> oldCalibration = Linear(100.0, 0.5);
    CPELTPtr<IPeakList> list = CPeakList::Create();
    CPELTPtr<ICalibrationObject>(list)->SetCalibration(oldCalibration);
    for (double m : {105.0, 110.0})
        list->Add(PeakAt(m, oldCalibration));
    CPELTPtr<CRecorder> events = Listen(list);

    CPELTPtr<ICalibration> newCalibration = Linear(101.0, 0.6);
    CPELTPtr<ICalibratable>(list)->Calibrate(newCalibration);
    EXPECT_EQ(CPELTPtr<ICalibrationObject>(list)->GetCalibration(), newCalibration);
    ASSERT_EQ(list->GetSize(), 2u);
    // 105 and 110 are indices 10 and 20 under the old law; under 101 + 0.6 * index these become
    // 107 and 113.
    EXPECT_NEAR(MassOf(list->GetItem(0)), 107.0, 1e-9);
    EXPECT_NEAR(MassOf(list->GetItem(1)), 113.0, 1e-9);
    EXPECT_EQ(events->lines, (Lines{"calibrated"}));

    CPELTPtr<IModified>(list)->ResetModified();
    // Touching the old calibration must no longer reach the list, whereas a change to the new one
    // must mark it as modified. This catches a listener left behind or never attached.
    oldCalibration->SetSourceName("old");
    EXPECT_FALSE(CPELTPtr<IModified>(list)->IsModified());
    newCalibration->SetSourceName("new");
    EXPECT_TRUE(CPELTPtr<IModified>(list)->IsModified());

    // An empty list fires nothing.
    CPELTPtr<IPeakList> empty = CPeakList::Create();
    CPELTPtr<CRecorder> quiet = Listen(empty);
    CPELTPtr<ICalibratable>(empty)->Calibrate(newCalibration);
    EXPECT_TRUE(quiet->lines.empty());
}

TEST(PeakList, SetCalibrationHandsItToThePeaksAndCloneSharesOneCopy) {
    CPELTPtr<IPeakList> list = ListOf({300, 400});
    CPELTPtr<ICalibration> calibration = Linear(100.0, 0.5);
    CPELTPtr<ICalibrationObject>(list)->SetCalibration(calibration);
    for (uint32_t i = 0; i < 2; ++i)
        EXPECT_EQ(CPELTPtr<ICalibrationObject>(list->GetItem(i))->GetCalibration(), calibration);

    list->GetMetaData()->SetCreatorName("finder");
    // The clone makes one new calibration and shares it between itself and its peaks. Peaks and
    // metadata are copied as well, so nothing compared here is shared with the source.
    CPELTPtr<IPeakList> copy = list.Clone();
    const CPELTPtr<ICalibration>& shared = CPELTPtr<ICalibrationObject>(copy)->GetCalibration();
    EXPECT_NE(shared, calibration);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->GetItem(i), list->GetItem(i));
        EXPECT_EQ(CPELTPtr<ICalibrationObject>(copy->GetItem(i))->GetCalibration(), shared);
    }
    std::string creator;
    EXPECT_TRUE(copy->GetMetaData()->GetCreatorName(creator));
    EXPECT_EQ(creator, "finder");
    EXPECT_NE(copy->GetMetaData(), list->GetMetaData());

    CPELTPtr<IModified>(copy)->ResetModified();
    // The clone has to listen to its own copy of the calibration, so a change there marks the
    // clone as modified.
    shared->SetSourceName("x");
    EXPECT_TRUE(CPELTPtr<IModified>(copy)->IsModified());
}

TEST(PeakList, MetaDataKeysAndDate) {
    CPELTPtr<IPeakListMetaData> meta = CPeakListMetaData::Create();
    std::string text;
    uint32_t count = 0;
    EXPECT_FALSE(meta->GetCreatorName(text));
    EXPECT_FALSE(meta->GetCountOfAveragedSpectra(count));
    // A fresh metadata object already has a valid date, unlike the creator name and the spectrum
    // count, whose getters answer false until they are set.
    EXPECT_TRUE(meta->GetDateTime()->IsValid());
    meta->SetCountOfAveragedSpectra(12);
    EXPECT_TRUE(meta->GetCountOfAveragedSpectra(count));
    EXPECT_EQ(count, 12u);
    CPELTPtr<IModified>(meta)->ResetModified();
    // Setting the date leaves the modified flag alone, and a clone gets its own date object with
    // the same value.
    meta->SetDateTime(CDateTime::Create(2004, 1, 2, 3, 4, 5));
    EXPECT_FALSE(CPELTPtr<IModified>(meta)->IsModified());
    CPELTPtr<IPeakListMetaData> copy = meta.Clone();
    EXPECT_NE(copy->GetDateTime(), meta->GetDateTime());
    EXPECT_EQ(copy->GetDateTime()->GetYear(), 2004);

    CPELTPtr<IPeakList> list = CPeakList::Create();
    CPELTPtr<IModified>(list)->ResetModified();
    // Replacing the metadata marks the list, and from then on so does a later change inside that
    // metadata object.
    list->SetMetaData(meta);
    EXPECT_TRUE(CPELTPtr<IModified>(list)->IsModified());
    CPELTPtr<IModified>(list)->ResetModified();
    meta->SetCreatorName("again");
    EXPECT_TRUE(CPELTPtr<IModified>(list)->IsModified());
}

TEST(MassControlList, EntriesAndListsReportNoChanges) {
    CPELTPtr<IMassControlEntry> entry = CMassControlEntry::Create();
    double d = 3;
    bool b = true;
    std::string s = "x";
    // Each getter must answer false for the chain to reach the next one, so this single check
    // covers all six unset values.
    EXPECT_FALSE(entry->GetMass(d) || entry->GetTolerance(d) || entry->GetBackgroundFlag(b) ||
                 entry->GetCalibrantFlag(b) || entry->GetLockFlag(b) || entry->GetLabel(s));
    entry->SetLabel("Na");
    entry->SetLockFlag(true);
    EXPECT_TRUE(entry->GetLabel(s));
    EXPECT_EQ(s, "Na");
    EXPECT_TRUE(entry->GetLockFlag(b));

    CPELTPtr<IMassControlList> list = CMassControlList::Create("a");
    list->SetName("b");
    EXPECT_EQ(list->GetName(), "b");
    list->Add(entry);
    CPELTPtr<IMassControlList> copy = list.Clone();
    EXPECT_EQ(copy->GetName(), "b");
    ASSERT_EQ(copy->GetSize(), 1u);
    // A cloned control list holds the same entry objects, unlike a cloned peak list, so changing
    // an entry shows in both lists.
    EXPECT_EQ(copy->GetItem(0), entry);
    // These objects offer neither a modified flag nor events, so asking for either interface gives
    // a null pointer.
    EXPECT_EQ(CPELTPtr<IModified>(list), nullptr);
    EXPECT_EQ(CPELTPtr<IEvent>(list), nullptr);
}

TEST(PeakList, CalibrateRestoresTheOrderWhenTheMassesCross) {
    // Two peaks found under different laws: 105 is index 10 of 100 + 0.5 i, 106 is index 1
    // of 105.9 + 0.1 i; under 101 + 0.6 i they become 107 and 101.6.
    CPELTPtr<IPeakList> list = CPeakList::Create();
    list->Add(PeakAt(105.0, Linear(100.0, 0.5)));
    list->Add(PeakAt(106.0, Linear(105.9, 0.1)));
    CPELTPtr<ICalibratable>(list)->Calibrate(Linear(101.0, 0.6));
    ASSERT_EQ(list->GetSize(), 2u);
    EXPECT_NEAR(MassOf(list->GetItem(0)), 101.6, 1e-9);
    EXPECT_NEAR(MassOf(list->GetItem(1)), 107.0, 1e-9);
    // 101.0 is 0.6 away from the first peak and 6 from the second; the lookup must agree with the
    // restored order.
    EXPECT_EQ(MassOf(list->GetClosestPeak(101.0)), MassOf(list->GetItem(0)));
}

TEST(PeakList, CalibrateMovesTOFMassesThroughTheFlightTime) {
    auto tof = [](double c0, double c1, double c2) {
        VEXA::QUOR::CTOFCalibrationConstants k;
        k.m_delay = 5000.0;
        k.m_timebase = 0.5;
        k.c0 = c0;
        k.c1 = c1;
        k.c2 = c2;
        return CCalibration::Create(k);
    };
    CPELTPtr<ICalibration> before = tof(12.5, 1108033.24, 0.3);
    CPELTPtr<ICalibration> after = tof(10.0, 1107000.0, 0.28);
    const std::vector<double> masses{1046.542, 2093.086, 3147.471};
    CPELTPtr<IPeakList> list = CPeakList::Create();
    CPELTPtr<ICalibrationObject>(list)->SetCalibration(before);
    for (double m : masses) {
        CPELTPtr<IPeak> peak = PeakAt(m, before);
        // Set before the peak is added and after its mass, because a width cannot be kept without
        // a mass.
        peak->SetWidth(0.05);
        list->Add(peak);
    }
    CPELTPtr<ICalibratable>(list)->Calibrate(after);
    for (uint32_t i = 0; i < masses.size(); ++i) {
        // The expected mass goes back to a raw position by the old law and forward by the new one.
        // The tolerance grows with the mass.
        const double expected = after->RawToMass(before->MassToRaw(masses[i]));
        EXPECT_NEAR(MassOf(list->GetItem(i)), expected, 1e-9 * expected);
        // Makes sure the two laws really move the masses, so the test cannot pass when Calibrate
        // does nothing.
        EXPECT_GT(std::fabs(MassOf(list->GetItem(i)) - masses[i]), 1e-3);
        double width = 0;
        ASSERT_TRUE(list->GetItem(i)->GetWidth(width));
        // The width is the distance between the two moved edges, each 0.025 from the old centre,
        // because the law is not linear and has no single scale factor.
        const double expectedWidth = after->RawToMass(before->MassToRaw(masses[i] + 0.025)) -
                                     after->RawToMass(before->MassToRaw(masses[i] - 0.025));
        EXPECT_NEAR(width, expectedWidth, 1e-6);
    }
}
