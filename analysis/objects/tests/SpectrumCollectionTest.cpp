/*
 * Checks how spectrum collections, analyses and collections of analyses track their members, pass
 * modified flags upwards and pick result spectra. The tests link a few spectra through parent
 * pointers, change them through a container's interface and compare the outcome by object
 * identity. Change checks clear the flag, make a change and read the flag again, because a
 * leftover flag would spoil the answer. Expected errors are read as numeric codes, with 0 for a
 * normal return.
 */
#include "analysis/objects/SpectrumCollection.h"
#include "analysis/objects/PELTException.h"
#include "analysis/objects/SpectrumKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VEXA::PELT;

namespace {

// Only a thrown CPELTException pointer is turned into a code; an exception of another type passes
// on to the test framework.
uint32_t ThrownCode(const std::function<void()>& f) {
    try {
        f();
    } catch (CPELTException* e) {
        const auto code = static_cast<uint32_t>(e->GetCode());
        // The code is copied out before this call because the exception object must not be read
        // after Delete.
        e->Delete();
        return code;
    }
    return 0;
}

bool Modified(const CPELTPtr<IObject>& o) {
    return CPELTPtr<IModified>(o)->IsModified();
}
void Reset(const CPELTPtr<IObject>& o) {
    CPELTPtr<IModified>(o)->ResetModified();
}

using Lines = std::vector<std::string>;

// Journals collection events and modified changes in one sequence.
class CRecorder : public CPELT,
                  public CEventHandler,
                  public ISpectrumCollectionEventHandler,
                  public IModifiedEventHandler {
public:
    static CPELTPtr<CRecorder> Create() { return CPELTPtr<CRecorder>(new CRecorder()); }
    CPELTPtr<IObject> Clone() const override { return nullptr; }
    PELT_IMPLEMENT_REFCOUNT
    int64_t GetEventHandlerID() const override { return CEventHandler::GetEventHandlerID(); }
    void OnSpectrumCollectionCleared(const CPELTPtr<ISpectrumCollection>&) override {
        lines.push_back("cleared");
    }
    void OnSpectrumCollectionSpectrumChanged(const CPELTPtr<ISpectrumCollection>&,
                                             uint32_t i) override {
        lines.push_back("changed " + std::to_string(i));
    }
    void OnSpectrumCollectionSpectrumAdded(const CPELTPtr<ISpectrumCollection>&,
                                           uint32_t i) override {
        lines.push_back("added " + std::to_string(i));
    }
    void OnSpectrumCollectionSpectrumRemoved(const CPELTPtr<ISpectrumCollection>&,
                                             const CPELTPtr<ISpectrum>&) override {
        lines.push_back("removed");
    }
    void OnModified(const CPELTPtr<IObject>&) override { lines.push_back("modified"); }
    void OnModifiedChanged(const CPELTPtr<IObject>&) override { lines.push_back("flag"); }
    Lines lines;

private:
    CRecorder() = default;
};

// The recorder implements two handler interfaces, and the cast names the one through which it is
// converted to IEventHandler. One registration still delivers both kinds of callback, which is how
// the journal can show their relative order.
CPELTPtr<CRecorder> Listen(const CPELTPtr<IObject>& source) {
    CPELTPtr<CRecorder> recorder = CRecorder::Create();
    CPELTPtr<IEvent>(source)->AddEventHandler(
        CPELTPtr<IEventHandler>(static_cast<ISpectrumCollectionEventHandler*>(recorder.Get())));
    return recorder;
}

// A clone keeps the parent of its source, so the link has to be set after cloning: ChildOf(c1)
// first gets a copy that points to r1 and then redirects it to c1.
CPELTPtr<ISpectrum> ChildOf(const CPELTPtr<ISpectrum>& parent) {
    CPELTPtr<ISpectrum> child = parent.Clone();
    child->SetParentSpectrum(parent);
    return child;
}

// Two raw spectra r1, r2; c1 child of r1; g1 child of c1; c2 child of r2.
struct Family {
    CPELTPtr<ISpectrum> r1 = CSpectrum::Create(), r2 = CSpectrum::Create();
    // Members are initialised in declaration order, so r1 and r2 must stay above this line and c1
    // must stay ahead of g1.
    CPELTPtr<ISpectrum> c1 = ChildOf(r1), g1 = ChildOf(c1), c2 = ChildOf(r2);
    template <class C> void Into(const C& collection) const {
        // The insertion order fixes the indexes the tests use: r1 is 0, c1 is 1, r2 is 2, g1 is 3
        // and c2 is 4. The two families are interleaved, so a query that relied on neighbouring
        // positions would fail.
        for (const auto& s : {r1, c1, r2, g1, c2})
            collection->Add(s);
    }
};

// The raw pointers own nothing and serve to compare identity and order; the collection or the
// test's own pointers must keep the spectra alive.
std::vector<ISpectrum*> Items(const CPELTPtr<ISpectrumCollection>& c) {
    std::vector<ISpectrum*> items;
    for (uint32_t i = 0; i < c->GetSize(); ++i)
        items.push_back(c->GetItem(i).Get());
    return items;
}

} // namespace

TEST(SpectrumCollection, AddFiresTheEventBeforeTheFlagAndHearsItsElements) {
    CPELTPtr<ISpectrumCollection> c = CSpectrumCollection::Create();
    Reset(c);
    CPELTPtr<CRecorder> recorder = Listen(c);
    CPELTPtr<ISpectrum> s = CSpectrum::Create();
    c->Add(s);
    EXPECT_EQ((Lines{"added 0", "modified", "flag"}), recorder->lines);
    Reset(c);
    Reset(s);
    recorder->lines.clear();
    s->GetMetaData()->SetName("x");
    EXPECT_TRUE(Modified(c));
    c->RemoveAt(0);
    // The collection is empty by now, so index 0 is already past the end; SetItem does not append
    // in that case either.
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] { c->RemoveAt(0); }));
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] { c->SetItem(0, s); }));
    Reset(c);
    s->GetMetaData()->SetName("y"); // no longer heard
    EXPECT_FALSE(Modified(c));
}

TEST(SpectrumCollection, QueriesFollowTheParentChain) {
    Family f;
    CPELTPtr<ISpectrumCollection> c = CSpectrumCollection::Create();
    f.Into(c);

    CPELTPtr<ISpectrumCollection> roots;
    // A null output pointer makes the query create the collection; one that already exists is
    // added to, so the second call gives 2 + 2 = 4 entries.
    c->GetRootSpectra(roots);
    EXPECT_EQ((std::vector<ISpectrum*>{f.r1.Get(), f.r2.Get()}), Items(roots));
    c->GetRootSpectra(roots); // appends again
    EXPECT_EQ(4u, roots->GetSize());

    CPELTPtr<ISpectrumCollection> direct, all, none;
    c->GetChildSpectra(f.r1, false, direct);
    c->GetChildSpectra(f.r1, true, all);
    // A null parent matches nothing, although r1 and r2 have no parent themselves, and the caller
    // still gets an empty collection rather than null.
    c->GetChildSpectra(nullptr, true, none);
    EXPECT_EQ((std::vector<ISpectrum*>{f.c1.Get()}), Items(direct));
    EXPECT_EQ((std::vector<ISpectrum*>{f.c1.Get(), f.g1.Get()}), Items(all));
    ASSERT_TRUE(none);
    EXPECT_EQ(0u, none->GetSize());

    Reset(c);
    // Takes out c1 and also g1 one level further down, but leaves r1 itself in place.
    c->RemoveAllChildSpectra(f.r1);
    EXPECT_EQ((std::vector<ISpectrum*>{f.r1.Get(), f.r2.Get(), f.c2.Get()}), Items(c));
    EXPECT_TRUE(Modified(c));
    c->RemoveSpectrum(f.r2);
    EXPECT_EQ((std::vector<ISpectrum*>{f.r1.Get(), f.c2.Get()}), Items(c));
}

TEST(Analysis, RemovingAProcessedSpectrumHandsItsChildrenToItsParent) {
    Family f;
    CPELTPtr<IAnalysis> a = CAnalysis::Create();
    f.Into(a);
    a->SetResultSpectrum(f.c1);
    // c1 is both the parent of g1 and the result of r1, so its removal has to mend the parent link
    // and drop the result entry.
    a->RemoveAt(1); // c1
    EXPECT_TRUE(f.g1->GetParentSpectrum() == f.r1);
    EXPECT_TRUE(a->GetResultSpectrum(f.r1) == f.g1); // no result left: the last descendant
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] { a->RemoveAt(4); }));

    a->RemoveChildSpectra(f.r2);
    EXPECT_EQ((std::vector<ISpectrum*>{f.r1.Get(), f.r2.Get(), f.g1.Get()}),
              Items(CPELTPtr<ISpectrumCollection>(a)));
    EXPECT_TRUE(a->GetResultSpectrum(f.r2) == f.r2); // no descendants: the root itself
}

TEST(Analysis, OneResultPerRawSpectrum) {
    Family f;
    CPELTPtr<IAnalysis> a = CAnalysis::Create();
    f.Into(a);
    // The question need not name the raw spectrum: the lookup goes from c1 up to r1 and, with no
    // result set, answers the last descendant.
    EXPECT_TRUE(a->GetResultSpectrum(f.c1) == f.g1);
    a->SetResultSpectrum(f.c1);
    a->SetResultSpectrum(f.g1); // replaces c1: same root
    a->SetResultSpectrum(f.r2);
    CPELTPtr<ISpectrumCollection> results;
    a->GetResultSpectra(results);
    EXPECT_EQ((std::vector<ISpectrum*>{f.g1.Get(), f.r2.Get()}), Items(results));
    a->ResetResultSpectrum(f.g1);
    EXPECT_TRUE(a->GetResultSpectrum(f.r1) == f.g1); // found as the last descendant now
    a->SetResultSpectrum(f.c1);
    // Slot 1 holds c1, but c2 descends from r2. After the swap r2 therefore answers c2 and no
    // longer the r2 set above.
    a->SetItem(1, f.c2); // the replacement takes over the result place
    EXPECT_TRUE(a->GetResultSpectrum(f.r2) == f.c2);

    for (auto call : {std::function<void()>([&] { a->SetResultSpectrum(nullptr); }),
                      std::function<void()>([&] { a->ResetResultSpectrum(nullptr); }),
                      std::function<void()>([&] { a->GetResultSpectrum(nullptr); })})
        EXPECT_EQ(kMissingObject, ThrownCode(call));
}

TEST(Analysis, FragmentAnalysesAnswerTheirOneResultAndAnEmptyOneNothing) {
    CPELTPtr<IAnalysis> a = CAnalysis::Create();
    CPELTPtr<ISpectrum> z = CZOLTSpectrum::Create();
    // No spectra and no results: nothing is read outside the storage.
    EXPECT_FALSE(a->GetResultSpectrum(z));
    CPELTPtr<ISpectrum> pasted = CZOLTSpectrum::Create();
    a->Add(z);
    a->Add(pasted);
    // Neither spectrum has a parent, so the answer goes by position and not by ancestry: asking
    // about z yields the one added last.
    EXPECT_TRUE(a->GetResultSpectrum(z) == pasted); // the last spectrum
    CPELTPtr<ISpectrumCollection> results;
    a->GetResultSpectra(results);
    EXPECT_EQ((std::vector<ISpectrum*>{pasted.Get()}), Items(results));
    a->SetResultSpectrum(z);
    EXPECT_TRUE(a->GetResultSpectrum(pasted) == z);
    a->ResetResultSpectrum(pasted); // a Zolt spectrum clears the whole list
    EXPECT_TRUE(a->GetResultSpectrum(z) == pasted);
}

TEST(Analysis, EnabledAndMetaDataAndCopies) {
    Family f;
    CPELTPtr<IAnalysis> a = CAnalysis::Create();
    f.Into(a);
    a->SetResultSpectrum(f.c1);
    Reset(a);
    a->SetEnabled(true);
    a->SetMetaData(a->GetMetaData());
    EXPECT_FALSE(Modified(a));
    EXPECT_TRUE(a->IsEnabled());
    a->GetMetaData()->SetTitle("Plate 4");
    EXPECT_TRUE(Modified(a));
    std::string title;
    EXPECT_TRUE(a->GetMetaData()->GetTitle(title));
    EXPECT_FALSE(CAnalysisMetaData::Create()->GetTitle(title));

    CPELTPtr<IAnalysis> copy = a.Clone();
    EXPECT_NE(CPELTPtr<ICreationCounter>(copy)->GetCreationID(),
              CPELTPtr<ICreationCounter>(a)->GetCreationID());
    EXPECT_TRUE(copy->IsEnabled());
    EXPECT_EQ(5u, copy->GetSize());
    EXPECT_FALSE(copy->GetItem(0) == f.r1);
    EXPECT_TRUE(copy->GetItem(1)->GetParentSpectrum() == f.r1); // parents point into the source
    EXPECT_FALSE(copy->GetMetaData() == a->GetMetaData());
    // Cleared first so that the flag can only come from the rename, which proves that the copy
    // listens to its own cloned spectra.
    Reset(copy);
    copy->GetItem(0)->GetMetaData()->SetName("copy");
    EXPECT_TRUE(Modified(copy));
}

TEST(SpectrumKinds, TypesCopiesAndTheParentMass) {
    struct Case {
        CPELTPtr<ISpectrum> spectrum;
        _ESpectrumType type;
    };
    for (const Case& c :
         {Case{CMSSpectrum::Create(), eMSSpectrum}, Case{CZOLTSpectrum::Create(), eZoltSpectrum},
          Case{CVREKSpectrum::Create(), eVrekSpectrum}}) {
        EXPECT_EQ(c.type, c.spectrum->GetSpectrumType());
        EXPECT_EQ(c.type, c.spectrum.Clone()->GetSpectrumType());
        EXPECT_EQ(kMissingObject,
                  ThrownCode([&] { CPELTPtr<ICalibratable>(c.spectrum)->Calibrate(nullptr); }));
    }
    CPELTPtr<IMSMSParameter> z(CZOLTSpectrum::Create());
    ASSERT_TRUE(z);
    EXPECT_FALSE(CPELTPtr<IMSMSParameter>(CMSSpectrum::Create()));
    // The generic variable table has no parent mass.
    EXPECT_EQ(kMissingObject, ThrownCode([&] { z->GetParentMass(); }));
    EXPECT_EQ(kMissingObject, ThrownCode([&] { z->SetParentMass(1000.0); }));
    EXPECT_EQ(0u, ThrownCode([&] { z->SetParentMass(-1.0); })); // ignored before the table is asked
}

TEST(AnalysisCollection, HearsItsAnalysesButNotItsOwnMembership) {
    CPELTPtr<IAnalysisCollection> open = CAnalysisCollection::Create();
    Reset(open);
    CPELTPtr<IAnalysis> a = CAnalysis::Create();
    CPELTPtr<ISpectrum> s = CSpectrum::Create();
    a->Add(s);
    Reset(a);
    open->Add(a);
    EXPECT_FALSE(Modified(open));
    s->GetMetaData()->SetName("A1");
    EXPECT_TRUE(Modified(open));
    Reset(open);
    // The rename marked the analysis on its way up, so this shows that resetting the outer
    // collection also resets the analysis it holds.
    EXPECT_FALSE(Modified(a));
    open->RemoveAt(0);
    EXPECT_FALSE(Modified(open));
    s->GetMetaData()->SetName("A2"); // no longer held
    EXPECT_FALSE(Modified(open));
    EXPECT_EQ(kIndexOutOfRange, ThrownCode([&] { open->RemoveAt(0); }));
}
