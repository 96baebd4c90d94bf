/*
 * Tests the parameter objects through their shared interface: creation by kind, access to facets,
 * writing and reading XML, comparison, copying, and notification of observers. Most tests loop
 * over kinds 0 to 4 and use a facet query to find out whether a kind has an extra record. A
 * typical path creates an object, changes it with Scribble, sends it through text or Clone and
 * Copy, and compares the result. Some kinds hold their general part as a separate object, which is
 * a subject with observers of its own, so several tests watch both.
 */
#include "analysis/QVMethodParams/PKTOFMethodParams.h"
#include "analysis/QVMethodParams/tests/ExpectedMethodText.h"
#include "app/support/PKException.h"

#include <gtest/gtest.h>

#include <vector>

using namespace VEXA::PEAKORA;
using Params = boost::shared_ptr<IPKTOFMethodParams>;
using Kind = IPKTOFMethodParams::EMethodParamsType;

namespace {

// Records the hint of each update, so a test can check the number of notifications as well as
// their value. The other two arguments are expected to be 0.
struct Listener : CObserver {
    std::vector<int> hints;
    void OnUpdateFromSubject(const CSubject*, int hint, uint32_t w, int32_t l) override {
        EXPECT_EQ(0u, w);
        EXPECT_EQ(0, l);
        hints.push_back(hint);
    }
};

// Cross-casts from the interface to the subject base; the result is null if the object has none.
// The pointer is borrowed, so the shared pointer must outlive its use.
const CSubject* SubjectOf(const Params& p) {
    return dynamic_cast<const CSubject*>(p.get());
}

// The element is created by the same document it is then added to, and becomes that document's
// root.
std::string ElementText(const IPKTOFMethodParams& params) {
    CXMLDocument document;
    document.AddElement(params.ToXMLElement(document));
    return document.GetXMLString();
}

// Reads into the object passed in and returns the same pointer, so values the text lacks stay as
// the caller set them. An exception from FromXMLElement passes through to the caller.
Params ReadInto(const std::string& text, Params into) {
    CXMLDocument document;
    EXPECT_TRUE(document.SetXMLString(text));
    CXMLElement root(document.GetDocument().DocumentElement());
    into->FromXMLElement(root);
    return into;
}

// Values away from every default in each general record.
void Scribble(IPKTOFMethodParams& p) {
    p.GetDisplayParams().m_iMassPrecision = 4;
    p.GetProcParams().m_dSmoothingWidth = 0.75;
    p.GetProcParams().m_iSmoothingCycles = 3;
    p.GetMassListLayoutParams().m_aColumnIDs = {3, 1, 7};
    p.GetMassListLayoutParams().m_aColumnWidths = {40, 50, 60};
    p.GetMassListFindParams().m_iPeakFinderAlgorithm = 5;
    p.GetMassListFindParams().m_Sum.m_dThreshSN = 8.5;
    p.GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks = 33;
    // The second entry is a letter outside ASCII in UTF-8. The document declares ISO8859-1, so the
    // round trip has to convert it both ways.
    p.GetMassListEditParams().m_Quil.m_BuildingBlocks.m_vBuildingBlocks = {"C2H3NO", "\xC3\x9F"};
    // Brings the edit record changed above into effect; with the flag clear, the comparison would
    // use the default-edit record instead.
    p.SetUseSpecificEditParameters(true);
}

} // namespace

TEST(MethodParams, CreateGivesTheKindAskedFor) {
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_EQ(kind, IPKTOFMethodParams::Create(static_cast<Kind>(kind))->GetMethodParamsType());
    // A number outside the known kinds falls back to the general object and not to a null pointer.
    EXPECT_EQ(IPKTOFMethodParams::eGeneral,
              IPKTOFMethodParams::Create(static_cast<Kind>(7))->GetMethodParamsType());
    EXPECT_NE(nullptr, dynamic_cast<CPKZOLTPasteMethodParams*>(
                           IPKTOFMethodParams::Create(IPKTOFMethodParams::eZOLT).get()));
    EXPECT_NE(nullptr, dynamic_cast<CPKVrekMethodParams*>(
                           IPKTOFMethodParams::Create(IPKTOFMethodParams::eVrek).get()));
}

TEST(MethodParams, QueryFacets) {
    const Params ms = IPKTOFMethodParams::Create(IPKTOFMethodParams::eMS);
    // Any non-null value will do: it lets the test see that a refused query sets the pointer to
    // null.
    void* out = &out;
    EXPECT_FALSE(ms->QueryMethodParamsInterface(nullptr, IPKTOFMethodParams::eMS));
    ASSERT_TRUE(ms->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eMS));
    // The facet travels as void*, so it must be exactly the address of the IPKMSMethodParams base.
    // With several bases, the object's own address can differ from it, and the caller's
    // static_cast would then be wrong.
    EXPECT_EQ(static_cast<IPKMSMethodParams*>(dynamic_cast<CPKMSMethodParams*>(ms.get())), out);
    ASSERT_TRUE(ms->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eGeneral));
    auto* general = static_cast<IPKTOFMethodParams*>(out);
    // The general facet is a separate object inside the MS one. It reports its own kind, eGeneral,
    // yet shares its records with the outer object, as the equal addresses below show.
    EXPECT_NE(static_cast<void*>(ms.get()), out);
    EXPECT_EQ(IPKTOFMethodParams::eGeneral, general->GetMethodParamsType());
    EXPECT_EQ(&ms->GetProcParams(), &general->GetProcParams()); // the MS object's own general part
    EXPECT_FALSE(ms->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eZOLTSegment));
    EXPECT_EQ(nullptr, out);

    const Params seg = IPKTOFMethodParams::Create(IPKTOFMethodParams::eZOLTSegment);
    ASSERT_TRUE(seg->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eZOLTSegment));
    EXPECT_FALSE(static_cast<IPKZOLTSegMethodParams*>(out)->GetZOLTPasteParams().m_bSmooth);
    // The segment object answers for eZOLT as well as for its own kind.
    EXPECT_TRUE(seg->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eZOLT));

    const Params tof = IPKTOFMethodParams::Create(IPKTOFMethodParams::eGeneral);
    out = &out;
    EXPECT_FALSE(tof->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eMS));
    EXPECT_EQ(nullptr, out);
    const Params vrek = IPKTOFMethodParams::Create(IPKTOFMethodParams::eVrek);
    // This object gives no facet under its own kind. It answers as eGeneral with itself, not with
    // an inner part, and it also answers as eZOLT.
    EXPECT_FALSE(vrek->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eVrek));
    EXPECT_TRUE(vrek->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eGeneral));
    EXPECT_EQ(static_cast<void*>(vrek.get()), out);
    EXPECT_TRUE(vrek->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eZOLT));
}

TEST(MethodParams, DefaultElementOfEachKindIsExact) {
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        // The kind number selects the extra section in DefaultMethodParameter, so its cases 1 and
        // 2 have to stay in step with the values of the enumeration.
        method_test::ExpectedText expected;
        expected.Line(0, method_test::kDeclaration);
        method_test::DefaultMethodParameter(expected, 0, kind);
        EXPECT_EQ(expected.Text(),
                  ElementText(*IPKTOFMethodParams::Create(static_cast<Kind>(kind))));
    }
}

TEST(MethodParams, EveryKindRoundTrips) {
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const Params source = IPKTOFMethodParams::Create(static_cast<Kind>(kind));
        Scribble(*source);
        void* facet = nullptr;
        // The query doubles as the test for an extra record; kinds without one skip the block.
        if (source->QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eMS)) {
            auto& recal = static_cast<IPKMSMethodParams*>(facet)->GetMSRecalibrationParams();
            // The literal is split because a hex escape takes in as many hex digits as follow:
            // written in one piece, the "f" would become part of the escape after C3.
            recal.SetListName("R\xC3\xA9"
                              "f");
            recal.SetQuadraticCalibration(true);
        }
        if (source->QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eZOLTSegment))
            static_cast<IPKZOLTSegMethodParams*>(facet)->GetZOLTPasteParams().m_bSmooth = true;
        const Params back =
            ReadInto(ElementText(*source), IPKTOFMethodParams::Create(static_cast<Kind>(kind)));
        // Compared in both directions, because the call is dispatched on the left object, which
        // may be of a class with its own comparison.
        EXPECT_TRUE(source->IsEqual(back));
        EXPECT_TRUE(back->IsEqual(source));
        EXPECT_TRUE(back->UseSpecificEditParameters());
        EXPECT_EQ(33, back->GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks);
        // A value changed in the extra record is seen by the comparison.
        if (back->QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eMS)) {
            // The facet points into the object read back, so the change alters that object and not
            // a copy of its record.
            static_cast<IPKMSMethodParams*>(facet)->GetMSRecalibrationParams().SetTolerancePPM(1.0);
            EXPECT_FALSE(source->IsEqual(back));
        }
        if (back->QueryMethodParamsInterface(&facet, IPKTOFMethodParams::eZOLTSegment)) {
            static_cast<IPKZOLTSegMethodParams*>(facet)->GetZOLTPasteParams().m_bSubtractBaseline =
                true;
            EXPECT_FALSE(source->IsEqual(back));
        }
    }
}

TEST(MethodParams, ReadingKeepsWhatTheFileLacks) {
    const Params ms = IPKTOFMethodParams::Create(IPKTOFMethodParams::eMS);
    auto& recal = dynamic_cast<IPKMSMethodParams&>(*ms).GetMSRecalibrationParams();
    // Moved away from the default of 500, so that a reset to defaults during reading would show.
    recal.SetTolerancePPM(42.0);
    ms->GetMassListDefaultEditParams().m_Sum.m_dPeakWidth = 7.0;
    ReadInto(
        "<MethodParameter><DisplayParameter><MassPrecision>6</MassPrecision></DisplayParameter>"
        "<LayoutParameter/></MethodParameter>",
        ms);
    EXPECT_EQ(6, ms->GetDisplayParams().m_iMassPrecision);
    EXPECT_EQ(42.0, recal.GetTolerancePPM());
    // "LayoutParameter" outside "MassListLayoutParameter" is not the layout.
    EXPECT_EQ(2u, ms->GetMassListLayoutParams().m_aColumnIDs.size());
    // The default-edit record is never written or read.
    EXPECT_EQ(7.0, ms->GetMassListDefaultEditParams().m_Sum.m_dPeakWidth);
    // In the 16-digit form 7.0 is written as exactly this text, and no other value of the object
    // contains it.
    EXPECT_EQ(std::string::npos, ElementText(*ms).find("7.000000000000000"));
}

TEST(MethodParams, WrongElementAndNullSourceAreRefused) {
    for (int kind = 0; kind <= 2; ++kind) {
        const Params p = IPKTOFMethodParams::Create(static_cast<Kind>(kind));
        try {
            ReadInto("<MethodParameters/>", p);
            ADD_FAILURE() << "no exception for kind " << kind;
        } catch (const CPKException& e) {
            // The constant does not fit a signed 32-bit integer, so it is cast to the type of the
            // id. Insert 2 carries the name found, insert 3 the name expected.
            EXPECT_EQ(static_cast<int32_t>(0xC82000AC), e.GetMessageId());
            EXPECT_EQ("MethodParameters", e.GetMessage2());
            EXPECT_EQ("MethodParameter", e.GetMessage3());
        }
        try {
            // An empty shared pointer as the source must raise an exception and not be
            // dereferenced.
            p->Copy(Params());
            ADD_FAILURE() << "no exception for kind " << kind;
        } catch (const CPKException& e) {
            EXPECT_EQ(static_cast<int32_t>(0xC82000A6), e.GetMessageId());
            EXPECT_EQ(3, e.GetCategory());
            EXPECT_EQ("PKTOFMethodParams.cpp", e.GetMessage1());
            EXPECT_FALSE(e.GetMessage2().empty());
        }
    }
}

TEST(MethodParams, EditRecordInEffect) {
    const Params p = IPKTOFMethodParams::Create(IPKTOFMethodParams::eGeneral);
    // Needed to select the const overload. The const getter returns the record in effect, which
    // depends on the flag; the non-const getter returns the specific edit record whatever the flag
    // says.
    const IPKTOFMethodParams& c = *p;
    // A new object: the default-edit record holds the default peak-picking values.
    EXPECT_EQ(0, c.GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks);
    EXPECT_EQ(&c.GetMassListDefaultEditParams(), &c.GetMassListEditParams());
    // Same getter name, other record: 500 is the default of the specific edit record, while the
    // default-edit record above has 0.
    EXPECT_EQ(500, p->GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks);

    p->GetMassListFindParams().m_Apex.m_dPeakWidth = 0.9;
    p->SetUseSpecificEditParameters(
        false); // unchanged flag: the default-edit record is still derived afresh
    // The derived record takes its peak width from the find record, 0.9 here, but its threshold is
    // reset to 0 and not taken from the 4.0 there.
    EXPECT_EQ(0.9, c.GetMassListEditParams().m_Apex.m_dPeakWidth);
    EXPECT_EQ(0.0, c.GetMassListEditParams().m_Apex.m_dThreshSN);
    p->SetUseSpecificEditParameters(true);
    EXPECT_EQ(&p->GetMassListEditParams(), &c.GetMassListEditParams());

    // A clone takes the active edit record as its edit record, and still compares equal.
    p->SetUseSpecificEditParameters(false);
    const Params clone = p->Clone();
    // The specific record of the source still has 500 here; the clone has 0 because it was given
    // the record in effect.
    EXPECT_EQ(0, clone->GetMassListEditParams().m_Apex.m_iMaxNumberOfPeaks);
    EXPECT_EQ(0.9, clone->GetMassListEditParams().m_Apex.m_dPeakWidth);
    EXPECT_TRUE(p->IsEqual(clone));
    clone->GetMassListEditParams().m_Apex.m_dPeakWidth =
        1.0; // not in effect while the flag is clear
    EXPECT_TRUE(p->IsEqual(clone));
    // The same width of 1.0 now counts: the flag puts the changed record into effect, and the
    // clone no longer equals its source.
    clone->SetUseSpecificEditParameters(true);
    EXPECT_FALSE(p->IsEqual(clone));
}

TEST(MethodParams, KindsCompareAndCopyByTheirGeneralPart) {
    const Params ms = IPKTOFMethodParams::Create(IPKTOFMethodParams::eMS);
    const Params general = IPKTOFMethodParams::Create(IPKTOFMethodParams::eGeneral);
    EXPECT_FALSE(ms->IsEqual(general));
    EXPECT_FALSE(general->IsEqual(ms));
    EXPECT_FALSE(general->IsEqual(IPKTOFMethodParams::Create(IPKTOFMethodParams::eZOLT)));
    EXPECT_FALSE(ms->IsEqual(Params()));

    Listener onMS, onGeneralPart;
    onMS.AttachToSubject(SubjectOf(ms));
    void* out = nullptr;
    ASSERT_TRUE(ms->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eGeneral));
    // The void pointer must first go back to the interface type it was made from; only then can a
    // dynamic cast reach the subject base.
    onGeneralPart.AttachToSubject(dynamic_cast<CSubject*>(static_cast<IPKTOFMethodParams*>(out)));

    Scribble(*general);
    auto& recal = dynamic_cast<IPKMSMethodParams&>(*ms).GetMSRecalibrationParams();
    recal.SetListName("kept");
    // Copying across kinds transfers the general part alone. The inner general object notifies its
    // observers once, the MS object stays silent, and its recalibration record keeps its list
    // name.
    ms->Copy(general);
    EXPECT_TRUE(onMS.hints.empty());
    EXPECT_EQ(std::vector<int>{0}, onGeneralPart.hints);
    EXPECT_EQ(4, ms->GetDisplayParams().m_iMassPrecision);
    EXPECT_EQ("kept", recal.GetListName());
    // Compares the general parts only, so the two objects match here although IsEqual refuses
    // objects of different kinds.
    EXPECT_TRUE(CPKTOFMethodParams::CompareGeneral(*ms, *general));
}

TEST(MethodParams, EditorRoundTripMarksAndNotifies) {
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const Params own = IPKTOFMethodParams::Create(static_cast<Kind>(kind));
        Listener listener;
        listener.AttachToSubject(SubjectOf(own));
        // The steps of an editing session: clone, change the clone, mark it as modified, copy it
        // back.
        const Params copy = own->Clone();
        EXPECT_TRUE(own->IsEqual(copy));
        Scribble(*copy);
        // Shows that the clone has records of its own; shared records would have changed both
        // objects and left them equal.
        ASSERT_FALSE(own->IsEqual(copy));
        copy->SetModified();
        own->Copy(copy);
        EXPECT_TRUE(own->IsEqual(copy));
        EXPECT_TRUE(own->IsModified());
        // A copy from the same kind notifies the observers of the object itself, once and with
        // hint 0, unlike the copy across kinds in the test above.
        EXPECT_EQ(std::vector<int>{0}, listener.hints);
        own->ResetModified();
        EXPECT_FALSE(own->IsModified());
    }
}

// A clone is a new subject: observers of the source (or of its general part) are not
// attached to it.
TEST(MethodParams, CloneHasNoObservers) {
    for (int kind = 0; kind <= 4; ++kind) {
        SCOPED_TRACE(kind);
        const Params source = IPKTOFMethodParams::Create(static_cast<Kind>(kind));
        Listener onSource, onGeneralPart;
        onSource.AttachToSubject(SubjectOf(source));
        void* out = nullptr;
        ASSERT_TRUE(source->QueryMethodParamsInterface(&out, IPKTOFMethodParams::eGeneral));
        auto* generalPart = static_cast<IPKTOFMethodParams*>(out);
        // For some kinds the general facet is the object itself, which already has a listener.
        if (generalPart != source.get())
            onGeneralPart.AttachToSubject(dynamic_cast<CSubject*>(generalPart));
        const Params clone = source->Clone();
        EXPECT_EQ(source->GetMethodParamsType(), clone->GetMethodParamsType());
        // Copies once from a general object and once from the clone's own kind, since the two ways
        // notify different subjects. Neither may reach the listeners on the source.
        clone->Copy(IPKTOFMethodParams::Create(IPKTOFMethodParams::eGeneral));
        clone->Copy(source->Clone());
        EXPECT_TRUE(onSource.hints.empty());
        EXPECT_TRUE(onGeneralPart.hints.empty());
    }
}
