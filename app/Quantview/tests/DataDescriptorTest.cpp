/*
 * Tests the two-number key that names an analysis or one of its spectra, the array of such keys,
 * and the lookup that turns a key back into an object. The first tests need only plain values. The
 * fixture then builds a small collection of analyses, makes keys from its objects and resolves
 * them again, also after an analysis was removed. Lookups that find nothing give an empty pointer,
 * while making a key from a null object throws.
 */
#include "app/Quantview/document/DataDescriptor.h"
#include "app/Quantview/document/DescriptorLookup.h"

#include "app/support/PKException.h"

#include <gtest/gtest.h>

namespace {

using namespace VEXA::PEAKORA;
using VEXA::PELT::CAnalysis;
using VEXA::PELT::CAnalysisCollection;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::CSpectrum;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IAnalysisCollection;
using VEXA::PELT::ISpectrum;

using D = CDataDescriptor;

// Zero means "not set" in both numbers, so D(7) names an analysis without a spectrum and D() names
// nothing.
TEST(DataDescriptor, ShapesAndOrder) {
    EXPECT_EQ(CDataDescriptor::s_InvalidPosition, 0u);
    EXPECT_EQ(D(), D(0, 0));
    EXPECT_EQ(D(7), D(7, 0));
    EXPECT_FALSE(D().HasAnalysis());
    EXPECT_TRUE(D(7).HasAnalysis());
    EXPECT_FALSE(D(7).HasSpectrum());

    // The analysis number decides first: (2, 5) sorts before (3, 1) although 5 is greater than 1.
    // An analysis key sorts before the keys of its own spectra.
    EXPECT_TRUE(D(2, 0) < D(2, 5));
    EXPECT_TRUE(D(2, 5) < D(3, 1));
    // An equal key is not less, as std::sort requires of an ordering.
    EXPECT_FALSE(D(3, 1) < D(3, 1));
    // Unsigned: the largest number sorts last, not first.
    EXPECT_TRUE(D(1, 0) < D(0xFFFFFFFFu, 0));
    EXPECT_TRUE(D(1, 1) < D(1, 0x80000000u));
}

TEST(DataDescriptorArray, BoundsIndexAppendSortEquality) {
    CDataDescriptorArray a;
    EXPECT_EQ(a.GetUpperBound(), -1);
    EXPECT_EQ(a.GetDescriptorIndex(D(1)), -1);
    a.Add(D(3, 1));
    EXPECT_EQ(a.GetUpperBound(), 0);
    a.Add(D(2, 5));
    a.Add(D(3, 1));
    a.Add(D(2));
    EXPECT_EQ(a.GetDescriptorIndex(D(3, 1)), 0); // the first of equal keys
    EXPECT_EQ(a.GetDescriptorIndex(D(2)), 3);
    EXPECT_EQ(a.GetDescriptorIndex(D(9)), -1);

    CDataDescriptorArray b = a; // copies the values
    b.Sort();
    const std::vector<D> sorted{D(2), D(2, 5), D(3, 1), D(3, 1)};
    EXPECT_TRUE(std::equal(b.begin(), b.end(), sorted.begin(), sorted.end()));
    EXPECT_NE(a, b); // same keys, other order
    b = a;
    EXPECT_EQ(a, b);

    a.Append(CDataDescriptorArray());
    EXPECT_EQ(a.GetSize(), 4);
    // The length to copy must be fixed before the array grows; a loop up to the current size would
    // never end.
    a.Append(a); // onto itself: each key once more, in order
    ASSERT_EQ(a.GetSize(), 8);
    EXPECT_EQ(a[4], D(3, 1));
    EXPECT_EQ(a[7], D(2));
    a.RemoveAll();
    EXPECT_EQ(a.GetUpperBound(), -1);
}

// Two open analyses of two spectra each, made in the object model.
class DescriptorLookup : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            CPELTPtr<IAnalysis> analysis = CAnalysis::Create();
            for (int s = 0; s < 2; ++s)
                analysis->Add(CSpectrum::Create());
            open->Add(analysis);
        }
    }
    // Takes the place in the collection, counted from 0, which is not the number a key holds.
    // After RemoveAt(0) the former second analysis is at place 0.
    CPELTPtr<IAnalysis> Analysis(uint32_t i) const { return open->GetItem(i); }
    CPELTPtr<ISpectrum> Spectrum(uint32_t i, uint32_t s) const { return Analysis(i)->GetItem(s); }

    CPELTPtr<IAnalysisCollection> open = CAnalysisCollection::Create();
};

TEST_F(DescriptorLookup, ResolvesByCreationNumbers) {
    const D key = MakeDescriptor(Analysis(1).Get(), Spectrum(1, 1).Get());
    // Comparing the raw pointers proves that the very same object is found, not an equal copy.
    EXPECT_EQ(FindAnalysis(*open.Get(), key).Get(), Analysis(1).Get());
    EXPECT_EQ(FindSpectrum(*open.Get(), key).Get(), Spectrum(1, 1).Get());
    EXPECT_EQ(FindData(*open.Get(), key).Get(), Spectrum(1, 1)->GetData().Get());
    EXPECT_EQ(FindAnalysis(*open.Get(), MakeDescriptor(Analysis(0).Get())).Get(),
              Analysis(0).Get());
    // An analysis key names no spectrum; the empty key names nothing.
    EXPECT_FALSE(FindSpectrum(*open.Get(), MakeDescriptor(Analysis(0).Get())));
    EXPECT_FALSE(FindAnalysis(*open.Get(), D()));
    // A spectrum of another analysis than the key's.
    const D crossed(MakeDescriptor(Analysis(0).Get()).m_nAnalysisPosition,
                    MakeDescriptor(Analysis(1).Get(), Spectrum(1, 0).Get()).m_nSpectrumPosition);
    // The analysis half still resolves, but the spectrum is looked for only within that analysis.
    EXPECT_TRUE(FindAnalysis(*open.Get(), crossed));
    EXPECT_FALSE(FindSpectrum(*open.Get(), crossed));
    EXPECT_FALSE(FindData(*open.Get(), crossed));
}

TEST_F(DescriptorLookup, ClosedAnalysisNamesNothingAndNewOnesGetNewNumbers) {
    // Both values are taken before the removal, because the objects they come from are then no
    // longer at these places.
    const D key = MakeDescriptor(Analysis(0).Get(), Spectrum(0, 0).Get());
    const uint32_t largest = MakeDescriptor(Analysis(1).Get()).m_nAnalysisPosition;
    open->RemoveAt(0);
    EXPECT_FALSE(FindAnalysis(*open.Get(), key));
    EXPECT_FALSE(FindSpectrum(*open.Get(), key));

    CPELTPtr<IAnalysis> later = CAnalysis::Create();
    later->Add(CSpectrum::Create());
    open->Add(later);
    // Numbers are not reused, so an old key can't name an analysis that was opened later.
    EXPECT_GT(MakeDescriptor(later.Get()).m_nAnalysisPosition, largest);
    EXPECT_FALSE(FindSpectrum(*open.Get(), key));
}

TEST_F(DescriptorLookup, KeyOfNullObjectIsAnInternalError) {
    // Caught by hand, because EXPECT_THROW alone would not show the number, category and insert
    // text.
    try {
        MakeDescriptor(Analysis(0).Get(), nullptr);
        FAIL() << "no exception";
    } catch (const CPKException& e) {
        EXPECT_EQ(static_cast<uint32_t>(e.GetMessageId()), 0xC8200004u);
        EXPECT_EQ(e.GetCategory(), 3);
        EXPECT_EQ(e.GetMessage1(), "");
    }
    EXPECT_THROW(MakeDescriptor(nullptr), CPKException);
}

} // namespace
