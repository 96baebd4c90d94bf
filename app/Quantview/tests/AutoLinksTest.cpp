// Linked automation objects and their collections: position-by-position update, the
// answer of an object whose document object is gone, 1-based items, the enumerator's
// snapshot, and the document's update pass.

#include "app/Quantview/automation/AutoLinks.h"

#include "app/support/PKException.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace VEXA::PEAKORA;
namespace com = platform::com;
using com::HRESULT;

// A document: objects by creation number, in list order.
struct FakeDocument {
    // The position in this list is what the collection follows; the number beside the name
    // identifies the object.
    std::vector<std::pair<uint32_t, std::string>> objects;
    // Numbers start at 1 because CTestLink takes 0 for no object. They are not reused after a
    // removal, so an old link cannot come to mean a newer object.
    uint32_t next = 1;
    uint32_t Add(std::string name) {
        objects.emplace_back(next, std::move(name));
        return next++;
    }
    // Later objects move up one position but keep their numbers.
    void Remove(uint32_t key) {
        std::erase_if(objects, [key](const auto& o) { return o.first == key; });
    }
    // The result points into the list, so it is valid only until the list is next changed.
    const std::string* Find(uint32_t key) const {
        for (const auto& o : objects)
            if (o.first == key)
                return &o.second;
        return nullptr;
    }
};

// Names an object by document and number instead of by address. After a removal the look-up simply
// finds nothing, where a stored address would dangle.
class CTestLink : public CComLink {
public:
    CTestLink() = default;
    CTestLink(FakeDocument* doc, uint32_t key) : m_pDoc(doc), m_nKey(key) {}
    bool IsValid() const override { return m_pDoc && m_nKey; }
    void Invalidate() override {
        m_pDoc = nullptr;
        m_nKey = 0;
    }
    // The name plays no part: the same document and number mean the same object. Two invalidated
    // links are equal as well.
    bool operator==(const CTestLink& o) const { return m_pDoc == o.m_pDoc && m_nKey == o.m_nKey; }
    FakeDocument* m_pDoc = nullptr;
    uint32_t m_nKey = 0;
};

// The member id 0 here has to agree with the binding in CTestItem::Table and with the id that
// NameOf asks for.
const Peakora::InterfaceDescription& ItemDescription() {
    static const Peakora::InterfaceDescription d{
        "ISIAnalysis",
        Peakora::IID_ISIAnalysis,
        {{0, "Name", com::MemberKind::PropertyGet, {}, "get_Name(BSTR* pVal)"}}};
    return d;
}
const Peakora::InterfaceDescription& CollectionDescription() {
    static const Peakora::InterfaceDescription d{"ISIAnalyses", Peakora::IID_ISIAnalyses,
                                                 Peakora::CollectionMembers()};
    return d;
}

class CTestItem : public CAutomationObject<CTestItem, Peakora::Analysis>,
                  public CComLinkedObject<CTestLink> {
public:
    // Goes up in the constructor and down in the destructor, so TearDown can detect an item that
    // is still referenced.
    static inline int s_Live = 0;
    // Shared by all tests in the process, which is why SetUp puts it back to false.
    static inline bool s_FailCreation = false;
    CTestItem() { ++s_Live; }
    ~CTestItem() override { --s_Live; }
    // Fails the creation after the constructor has run, which stands for an item that cannot be
    // made during an update.
    HRESULT FinalConstruct() override { return s_FailCreation ? com::E_OUTOFMEMORY : com::S_OK; }
    void Update() override { ++updates; }

    static const CAutomationTable<CTestItem>& Table() {
        static const CAutomationTable<CTestItem> t{
            ItemDescription(),
            {{0, com::MemberKind::PropertyGet,
              [](CTestItem& self, com::DispArgs&, com::Variant& r) {
                  return self.E_get_Name(r);
              }}}};
        return t;
    }
    HRESULT E_get_Name(com::Variant& result) {
        // The link test with the look-up: an empty look-up is never used.
        const std::string* name = LookUp(*this, [&] { return m_Link.m_pDoc->Find(m_Link.m_nKey); });
        if (!name)
            return ReportError(IDS_AUTO_OBJECT_DELETED, com::E_FAIL);
        result = com::Variant(*name);
        return com::S_OK;
    }
    int updates = 0;
};

class CTestItems : public CAutomationObject<CTestItems, Peakora::Analyses>,
                   public CComLinkedObjectCollection<CTestItems, CTestItem, CTestLink> {
public:
    explicit CTestItems(FakeDocument* doc) : m_pDoc(doc) {}
    // The collection holds references to its items; they are given up here when its own last
    // reference goes.
    void FinalRelease() override { ReleaseCollectionObjects(); }

    static const CAutomationTable<CTestItems>& Table() {
        static const CAutomationTable<CTestItems> t{CollectionDescription(), CollectionBindings()};
        return t;
    }
    // Hands over one link for each document object, in list order. After the first of the objects
    // 1, 2, 3 is removed the links are 2, 3, so position one changes from 1 to 2 and position two
    // from 2 to 3.
    void UpdateCollection() {
        std::vector<CTestLink> links;
        for (const auto& o : m_pDoc->objects)
            links.emplace_back(m_pDoc, o.first);
        UpdateCollectionObjects(links);
    }
    // The collection comes first, so that the items updated afterwards are the current ones,
    // including any just created.
    void Update() override {
        UpdateCollection();
        UpdateItems();
    }
    // Not owned; the document has to live longer than the collection.
    FakeDocument* m_pDoc;
};

// Returns the name on success and the error description on failure, so a test can compare either
// with one call.
std::string NameOf(com::IDispatch* item, HRESULT* hr = nullptr) {
    com::Variant name;
    com::EXCEPINFO info{};
    const HRESULT got = com::DispGet(item, 0, &name, &info);
    if (hr)
        *hr = got;
    // The text is copied before the exception information is cleared, because clearing it frees
    // the string.
    std::string text = com::SUCCEEDED(got) ? name.ToUtf8() : com::BstrToUtf8(info.bstrDescription);
    com::ClearExcepInfo(&info);
    return text;
}

class AutoLinksTest : public ::testing::Test {
protected:
    void SetUp() override {
        CTestItem::s_FailCreation = false;
        for (const char* n : {"first", "second", "third"})
            keys.push_back(doc.Add(n));
        ASSERT_EQ(CTestItems::CreateInstance(items, &doc), com::S_OK);
        // The constructor only stores the document, so the collection has no items until this
        // first update.
        items->Update();
    }
    void TearDown() override {
        // The update root may be a lambda that refers to locals of a finished test, so it must not
        // stay installed.
        SetAutomationUpdateRoot(nullptr);
        // The fixture's reference goes before the count is read; otherwise the items would still
        // be alive.
        items.Reset();
        EXPECT_EQ(CTestItem::s_Live, 0) << "every item went with its collection";
    }
    // Null can mean a failed call or an empty entry returned with S_OK. Pass hr where the
    // difference matters.
    com::ComPtr<com::IDispatch> ItemAt(int32_t position, HRESULT* hr = nullptr,
                                       std::string* error = nullptr) {
        com::Variant v;
        com::EXCEPINFO info{};
        const HRESULT got =
            com::DispInvoke(items.Get(), 0, com::DISPATCH_PROPERTYGET,
                            std::vector<com::Variant>{com::Variant(position)}, &v, &info);
        if (hr)
            *hr = got;
        if (error)
            *error = com::BstrToUtf8(info.bstrDescription);
        com::ClearExcepInfo(&info);
        return got == com::S_OK && v.vt == com::VT_DISPATCH
                   ? com::ComPtr<com::IDispatch>(v.pdispVal)
                   : nullptr;
    }
    // Returns -1 for a failed call, so that it cannot be taken for an empty collection.
    int32_t Count() {
        com::Variant v;
        return com::SUCCEEDED(com::DispGet(items.Get(), 1, &v)) ? v.lVal : -1;
    }

    // Declared before items and therefore destroyed after it, as the collection keeps a plain
    // pointer to it.
    FakeDocument doc;
    std::vector<uint32_t> keys;
    com::ComPtr<CTestItems> items;
};

TEST_F(AutoLinksTest, ItemsCountFromOneAndOutsideIsAnInvalidIndex) {
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(NameOf(ItemAt(1).Get()), "first");
    EXPECT_EQ(NameOf(ItemAt(3).Get()), "third");
    EXPECT_EQ(ItemAt(2).Get(), ItemAt(2).Get()) << "the same object each time";
    // With three items these are the values just below and just above the range, and a negative
    // one.
    for (const int32_t position : {0, 4, -1}) {
        HRESULT hr = com::S_OK;
        std::string error;
        EXPECT_FALSE(ItemAt(position, &hr, &error));
        EXPECT_EQ(hr, com::DISP_E_EXCEPTION) << position;
        EXPECT_EQ(error, "Invalid index.") << position;
    }
    com::IDispatch* raw = nullptr;
    EXPECT_EQ(items->get_Item(0, &raw), com::E_FAIL)
        << "the template's own check, without error information";
    EXPECT_EQ(items->get_Count(nullptr), com::E_POINTER);
    EXPECT_EQ(items->get__NewEnum(nullptr), com::E_POINTER);
}

TEST_F(AutoLinksTest, ClosingTheFirstOfThreeReplacesTheItemsAfterIt) {
    // Holding all three keeps the old objects alive through the update, so their answers and
    // addresses can still be compared.
    auto first = ItemAt(1), second = ItemAt(2), third = ItemAt(3);
    doc.Remove(keys[0]);
    // Before the update pass the first object's look-up comes back empty.
    HRESULT hr = com::S_OK;
    EXPECT_EQ(NameOf(first.Get(), &hr), "The object was deleted.");
    EXPECT_EQ(hr, com::DISP_E_EXCEPTION);

    items->Update();
    EXPECT_EQ(Count(), 2);
    // All three lose their link: positions one and two now belong to other numbers, and position
    // three no longer exists. The second and third are still in the document, but only new objects
    // stand for them.
    for (const auto& held : {first, second, third})
        EXPECT_EQ(NameOf(held.Get()), "The object was deleted.");
    auto newFirst = ItemAt(1), newSecond = ItemAt(2);
    EXPECT_NE(newFirst.Get(), second.Get()) << "matched by position: a new object";
    EXPECT_EQ(NameOf(newFirst.Get()), "second");
    EXPECT_EQ(NameOf(newSecond.Get()), "third");

    // Appending keeps the items before it; emptying the list drops them all.
    doc.Add("fourth");
    items->Update();
    // The numbers at positions one and two did not change, so their objects stay, and only
    // "fourth" gets a new one.
    EXPECT_EQ(ItemAt(1).Get(), newFirst.Get());
    EXPECT_EQ(NameOf(ItemAt(3).Get()), "fourth");
    doc.objects.clear();
    items->Update();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(NameOf(newFirst.Get()), "The object was deleted.");
}

TEST_F(AutoLinksTest, FailedCreationLeavesANullEntryOrAppendsNothing) {
    // The document now holds 1 and 3 against items for 1, 2 and 3. Position one matches, position
    // two needs a new item that cannot be created, and position three is dropped.
    doc.Remove(keys[1]);
    CTestItem::s_FailCreation = true;
    items->Update();
    EXPECT_EQ(Count(), 2) << "the replaced position stays, empty";
    HRESULT hr = com::E_FAIL;
    com::Variant v;
    // Called directly and not through ItemAt, which would give null both for an error and for an
    // empty entry. Here it has to be a successful call with a null object.
    hr = com::DispInvoke(items.Get(), 0, com::DISPATCH_PROPERTYGET,
                         std::vector<com::Variant>{com::Variant(2)}, &v);
    EXPECT_EQ(hr, com::S_OK);
    EXPECT_EQ(v.vt, com::VT_DISPATCH);
    EXPECT_EQ(v.pdispVal, nullptr);
    doc.Add("new");
    items->Update();
    EXPECT_EQ(Count(), 2) << "nothing appended";
    CTestItem::s_FailCreation = false;
    // With creation working again, the update fills the empty second position and appends "new",
    // which makes three.
    items->Update();
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(NameOf(ItemAt(2).Get()), "third");
}

TEST_F(AutoLinksTest, EnumeratorWalksASnapshotThatAnUpdateCannotPullAway) {
    com::Variant made;
    ASSERT_EQ(com::DispGet(items.Get(), com::DISPID_NEWENUM, &made), com::S_OK);
    ASSERT_EQ(made.vt, com::VT_UNKNOWN);
    com::ComPtr<com::IEnumVARIANT> e;
    ASSERT_EQ(made.punkVal->QueryInterface(com::IEnumVARIANT::kIid, e.PutVoid()), com::S_OK);
    // Gives up the variant's reference, so that only e holds the enumerator when its hold on the
    // collection is tested below.
    made = com::Variant();

    // The document loses its last analysis, the collection drops that item; the walk goes
    // on over what it was given.
    doc.Remove(keys[2]);
    items->Update();
    ASSERT_EQ(Count(), 2);
    com::VARIANT got[4];
    com::ULONG fetched = 0;
    // Four are asked for and the snapshot has three, so Next fills three and reports S_FALSE for
    // the short count.
    ASSERT_EQ(e->Next(4, got, &fetched), com::S_FALSE);
    ASSERT_EQ(fetched, 3u);
    std::vector<std::string> names;
    for (com::ULONG i = 0; i < fetched; ++i) {
        EXPECT_EQ(got[i].vt, com::VT_DISPATCH);
        names.push_back(NameOf(got[i].pdispVal));
        // Each fetched variant holds a reference to its item. Left uncleared, it would keep the
        // item alive and fail the count in TearDown.
        com::VariantClear(&got[i]);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "The object was deleted."}));

    // The enumerator keeps the collection alive.
    CTestItems* raw = items.Get();
    com::ComPtr<com::IUnknown> keep(e.Get());
    items.Reset();
    e.Reset();
    EXPECT_GT(raw->RefCount(), 0u);
    // The fixture takes its reference back before the enumerator goes, so the collection survives
    // until TearDown.
    items = raw;
    keep.Reset();
}

TEST_F(AutoLinksTest, UpdatePassRunsTheTreeTopDownAndOnceMoreForAChangeDuringIt) {
    int passes = 0;
    SetAutomationUpdateRoot([&] {
        ++passes;
        items->Update();
        // A change made by the tree during the pass asks for another, not a nested one.
        if (passes == 1)
            RunAutomationUpdatePass();
    });
    auto first = ItemAt(1);
    doc.Remove(keys[0]);
    RunAutomationUpdatePass();
    // The request made inside the first run is served after it by a second run, which asks for
    // nothing more: two runs in all.
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(NameOf(first.Get()), "The object was deleted.");
    EXPECT_EQ(Count(), 2);
    // The item at position one was created during the pass, because the removal changed that
    // position, so its count shows that new items are updated as well.
    EXPECT_GE(static_cast<CTestItem*>(items->Items()[0])->updates, 1)
        << "items are updated after their collection";

    // A failing tree does not throw into the document's work.
    SetAutomationUpdateRoot(
        [] { throw VEXA::PEAKORA::CPKException(0xC8200092, 3, "x", "", "", "", ""); });
    EXPECT_NO_THROW(RunAutomationUpdatePass());
    SetAutomationUpdateRoot(nullptr);
    EXPECT_NO_THROW(RunAutomationUpdatePass()) << "no tree: nothing to do";
}

} // namespace
