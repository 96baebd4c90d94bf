/*
 * Writes values, strings and object graphs through a storing CArchive into memory or a temporary
 * file, compares the bytes with literal lists and loads them again. Store returns the bytes that a
 * callback wrote, and LoadError feeds bytes to a reading callback and returns the text of the
 * exception that stopped it. Four small CObject classes differ in how they are registered, which
 * decides what the archive accepts from them. The archive throws its exceptions as pointers, so a
 * catch block has to call Delete, and loaded objects belong to the test that loaded them.
 */
#include "platform/framework/Archive.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace platform::framework;

namespace {

// A small object graph: shapes that may share a style object.
class CStyle : public CObject {
    DECLARE_SERIAL(CStyle)
public:
    // Styles on the stack register here too, so a search for leftovers has to compare with a
    // snapshot taken beforehand.
    CStyle() { Live().insert(this); }
    ~CStyle() override { Live().erase(this); }
    // Every style alive: a load that fails inside one leaves it to the test.
    static std::set<CStyle*>& Live() {
        static std::set<CStyle*> live;
        return live;
    }
    int32_t color = 0;
    // The stream holds no field names, so both branches must handle the same fields in the same
    // order. A color of 7 is stored as 07 00 00 00.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << color;
        else
            ar >> color;
    }
};
IMPLEMENT_SERIAL(CStyle, CObject, 1)

class CShape : public CObject {
    DECLARE_SERIAL(CShape)
public:
    std::string name;
    // Not owned, because two shapes may point to one style. Whoever loads the shapes deletes the
    // style, once.
    CStyle* style = nullptr;
    // Schema found in the stream; it stays 0 in a shape that was never loaded.
    uint32_t loadedSchema = 0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // The style goes out as an object, not as an address: a full record the first time, an
            // index when the archive has already stored it.
            ar << name << style;
        } else {
            // Taken before the style is read, since that nested object comes with a schema of its
            // own.
            loadedSchema = ar.GetObjectSchema();
            ar >> name >> style;
        }
    }
};
// The flag lets a load accept schemas other than 2. It does not reach the stream, where the schema
// is the plain word 02 00.
IMPLEMENT_SERIAL(CShape, CObject, VERSIONABLE_SCHEMA | 2)

// A class whose stored schema must match exactly.
class CStrict : public CObject {
    DECLARE_SERIAL(CStrict)
};
IMPLEMENT_SERIAL(CStrict, CObject, 3)

// Creatable but not archivable.
class CPlain : public CObject {
    DECLARE_DYNCREATE(CPlain)
};
IMPLEMENT_DYNCREATE(CPlain, CObject)

std::vector<uint8_t> Store(const std::function<void(CArchive&)>& write) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Pushes what the archive still buffers into the file, so it has to come before the bytes
        // are taken. The inner scope also ends the archive before its file is emptied.
        ar.Close();
    }
    return file.Detach();
}

// Runs the read and answers the text of the archive exception it ends with ("" if none).
std::string LoadError(std::vector<uint8_t> bytes, const std::function<void(CArchive&)>& read,
                      const std::string& fileName = "layout.layout") {
    CMemFile file(std::move(bytes));
    CArchive ar(&file, CArchive::load);
    // The error texts name the archive's file, and a memory file is given its name here, before
    // the read can fail.
    ar.m_strFileName = fileName;
    try {
        read(ar);
    } catch (CArchiveException* e) {
        // The text is copied out first because Delete frees the exception.
        std::string text = e->Message();
        e->Delete();
        return text;
    }
    // Reached when the read ended normally; exceptions of other types pass through to the test.
    return "";
}

// Takes int so that numbers and letters can be mixed in one list; the cast keeps the low byte of a
// value.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

} // namespace

// Lengths up to 254 take one byte. FF announces a 16-bit length, and the word FFFF after it a
// 32-bit one. 65534 already needs the long form, because FF followed by the word FFFE marks a
// UTF-16 string. 70000 is 0x11170, hence the final bytes 70 11 01 00.
TEST(Archive, StringLengthPrefixesAtEveryBoundary) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    } cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        std::string text(c.length, 'x');
        // Cycling through the alphabet makes a shifted or repeated stretch visible, which a run of
        // one letter would hide.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        const auto bytes = Store([&](CArchive& ar) { ar << text; });
        // Must stop the test on a mismatch, as the next check forms an iterator at the prefix
        // length.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix)
            << c.length;
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        std::string back;
        ar >> back;
        EXPECT_EQ(back, text) << c.length;
        EXPECT_TRUE(ar.IsBufferEmpty());
    }
}

TEST(Archive, Utf16StringsCarryTheMarkerAndReadAsUtf8) {
    const std::u16string wide = u"\u00c4ther \u00b5s";
    const auto bytes = Store([&](CArchive& ar) { ar << wide; });
    ASSERT_GE(bytes.size(), 4u);
    // The length after the marker counts 16-bit units, not bytes: 8 units make 16 bytes of text
    // and 20 bytes in all.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
              Bytes({0xFF, 0xFE, 0xFF, 0x08}));
    EXPECT_EQ(bytes.size(), 4u + 2 * wide.size());

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    std::string narrow;
    ar >> narrow;
    // The two non-ASCII letters take two UTF-8 bytes each, so 8 units come back as 10 bytes.
    EXPECT_EQ(narrow, "\xC3\x84ther \xC2\xB5s");
}

TEST(Archive, ValuesAreLittleEndianAndRoundTrip) {
    const auto bytes = Store([](CArchive& ar) {
        ar << uint8_t{0x12} << uint16_t{0x3456} << int32_t{-2} << 1.5 << 2.25f << true
           << int64_t{-3};
    });
    // The first three values fill seven bytes: 12, then 56 34 for 0x3456, then FE FF FF FF for -2.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 7),
              Bytes({0x12, 0x56, 0x34, 0xFE, 0xFF, 0xFF, 0xFF}));
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    uint8_t a;
    uint16_t b;
    int32_t c;
    double d;
    float e;
    bool f;
    int64_t g;
    // Nothing in the stream tells the types apart, so the variables must repeat the types and
    // order of the write.
    ar >> a >> b >> c >> d >> e >> f >> g;
    EXPECT_EQ(a, 0x12);
    EXPECT_EQ(b, 0x3456);
    EXPECT_EQ(c, -2);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(e, 2.25f);
    EXPECT_TRUE(f);
    EXPECT_EQ(g, -3);
}

TEST(Archive, ObjectGraphSharesRepeatedObjectsAndClasses) {
    CStyle style;
    style.color = 7;
    CShape first, second;
    first.name = "a";
    first.style = &style;
    second.name = "b";
    second.style = &style;
    // Classes and objects share one numbering in order of first appearance, with 0 for null. The
    // high bit of a tag marks a class: 01 80 is 0x8001, a further object of class 1, while 04 00
    // without that bit points back to object 4.
    const auto bytes =
        Store([&](CArchive& ar) { ar << &first << &second << static_cast<CObject*>(nullptr); });

    // new class CShape (index 1), object (2), its name, new class CStyle (3), object (4),
    // color; then class 1 again, object (5), name, a back-reference to object 4; null.
    const auto expected =
        Bytes({0xFF, 0xFF, 0x02, 0x00, 0x06, 0x00, 'C',  'S', 'h',  'a',  'p',  'e', 0x01,
               'a',  0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00, 'C', 'S',  't',  'y',  'l', 'e',
               0x07, 0x00, 0x00, 0x00, 0x01, 0x80, 0x01, 'b', 0x04, 0x00, 0x00, 0x00});
    EXPECT_EQ(bytes, expected);

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    CShape* a = nullptr;
    CShape* b = nullptr;
    // Starts as a non-null value, so the null check below can pass only through what ReadObject
    // returns.
    CObject* none = reinterpret_cast<CObject*>(1);
    ar >> a >> b;
    none = ar.ReadObject(nullptr);
    // Ownership is taken before the first assertion that can leave the test, so the shapes are
    // freed in that case too.
    std::unique_ptr<CShape> ownA(a), ownB(b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(a->name, "a");
    EXPECT_EQ(b->name, "b");
    ASSERT_NE(a->style, nullptr);
    // Compares addresses: the load must rebuild the sharing, not make two equal copies.
    EXPECT_EQ(a->style, b->style);
    EXPECT_EQ(a->style->color, 7);
    EXPECT_EQ(a->loadedSchema, 2u);
    // One delete for both shapes, which never free their style.
    delete a->style;
}

TEST(Archive, ManyObjectsUseTheBigTag) {
    // The class takes index 1 and the 0x7FFF styles take 2 to 0x8000. The last index collides with
    // the high bit that marks classes, so a 16-bit tag cannot refer to it.
    std::vector<std::unique_ptr<CStyle>> styles(0x7FFF);
    for (size_t i = 0; i < styles.size(); ++i) {
        styles[i] = std::make_unique<CStyle>();
        styles[i]->color = static_cast<int32_t>(i);
    }
    const auto bytes = Store([&](CArchive& ar) {
        for (auto& s : styles)
            ar << s.get();
        ar << styles.back().get(); // index 0x8000: beyond 16-bit tags
    });
    // The back-reference at the end: 0x7FFF, then the 32-bit index.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 6, bytes.end()),
              Bytes({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}));
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CStyle>> back;
    for (size_t i = 0; i < styles.size(); ++i) {
        CStyle* s = nullptr;
        ar >> s;
        // Owned as soon as it is read, so the styles loaded so far are freed if the test ends
        // early.
        back.emplace_back(s);
    }
    CStyle* last = nullptr;
    ar >> last;
    // The back-reference yields the object already loaded, so this pointer must not be given a
    // second owner.
    EXPECT_EQ(last, back.back().get());
    EXPECT_EQ(last->color, 0x7FFE);
}

TEST(Archive, ErrorsEndTheLoadWithTheFrameworkTexts) {
    // The delete is reached only if the load succeeds, and LoadError then returns an empty text
    // that fails the comparison.
    auto readShape = [](CArchive& ar) {
        CShape* s = nullptr;
        ar >> s;
        delete s;
    };
    // A class of a schema the non-versionable class does not accept.
    auto strictSchema4 =
        Bytes({0xFF, 0xFF, 0x04, 0x00, 0x07, 0x00, 'C', 'S', 't', 'r', 'i', 'c', 't'});
    // CStrict is registered with schema 3 and without the versionable flag, so a stored 4 is
    // refused.
    EXPECT_EQ(LoadError(strictSchema4, [](CArchive& ar) { ar.ReadObject(nullptr); }),
              "layout.layout contains an incorrect schema.");
    // A versionable class accepts another stored schema and lets the record see it.
    auto shapeSchema5 =
        Bytes({0xFF, 0xFF, 0x05, 0x00, 0x06, 0x00, 'C', 'S', 'h', 'a', 'p', 'e', 0x00, 0x00, 0x00});
    {
        // After the class come an empty name (00) and a null style (00 00), so deleting the shape
        // frees all that was loaded.
        CMemFile file(shapeSchema5);
        CArchive ar(&file, CArchive::load);
        CShape* s = nullptr;
        ar >> s;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->loadedSchema, 5u);
        delete s;
    }
    // An unknown class name.
    auto unknown = Bytes({0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00, 'C', 'Z', 'a', 'p'});
    EXPECT_EQ(LoadError(unknown, readShape), "layout.layout contained an unexpected object.");
    // The wrong class for the pointer.
    CStyle style;
    auto styleBytes = Store([&](CArchive& ar) { ar << &style; });
    // The bytes form a valid CStyle record; the refusal comes from the CShape pointer they are
    // read into.
    EXPECT_EQ(LoadError(styleBytes, readShape), "layout.layout contained an unexpected object.");
    // A reference to an object that was never stored, and a class index used as object.
    EXPECT_EQ(LoadError(Bytes({0x05, 0x00}), readShape), "layout.layout has a bad format.");
    // 0x8001 asks for an object of class 1, but no class has been read at this point.
    EXPECT_EQ(LoadError(Bytes({0x01, 0x80}), readShape), "layout.layout has a bad format.");
    // Truncated inside the record.
    auto truncated = styleBytes;
    // The record has 12 bytes of class header and 4 of color. Cutting two leaves half a color, so
    // the style already exists when the read fails.
    truncated.resize(truncated.size() - 2);
    auto readStyle = [](CArchive& ar) {
        CStyle* s = nullptr;
        ar >> s;
        delete s;
    };
    // Holds the style on the stack above, which must not be taken for a leftover and deleted.
    const std::set<CStyle*> before = CStyle::Live();
    EXPECT_EQ(LoadError(truncated, readStyle),
              "Unexpected end of file while reading layout.layout.");
    // The archive does not own an object whose reading failed (objects may be shared by
    // then), so the one it made here is dropped by the test.
    std::vector<CStyle*> halfRead;
    // Collected first and deleted in a second loop, because the destructor erases from the very
    // set this loop walks.
    for (CStyle* s : CStyle::Live())
        if (!before.count(s))
            halfRead.push_back(s);
    // Does not stop the test on a mismatch, so the loop below still frees whatever was found.
    EXPECT_EQ(halfRead.size(), 1u);
    for (CStyle* s : halfRead)
        delete s;
    // A creatable class that is not archivable cannot be written.
    CPlain plain;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    try {
        ar << &plain;
        FAIL() << "no exception";
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::badClass);
        e->Delete();
    }
    // No file name: the framework's placeholder.
    EXPECT_EQ(LoadError(Bytes({0x05, 0x00}), readShape, ""), "an unnamed file has a bad format.");
    EXPECT_EQ(CArchiveException(CArchiveException::genericException).Message(),
              "Unexpected file format.");
}

TEST(Archive, DirectionIsChecked) {
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    uint32_t v = 0;
    // The inner handler checks the cause, frees the exception and throws an int in its place. If
    // the operator throws nothing, no int arrives and the check fails.
    EXPECT_THROW(
        {
            try {
                storing >> v;
            } catch (CArchiveException* e) {
                // The cause names what the archive can do, not what was tried: reading from a
                // storing archive gives writeOnly.
                EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
                e->Delete();
                throw 1;
            }
        },
        int);
    CMemFile input(Bytes({1, 2, 3, 4}));
    CArchive loading(&input, CArchive::load);
    EXPECT_THROW(
        {
            try {
                loading << v;
            } catch (CArchiveException* e) {
                EXPECT_EQ(e->m_cause, CArchiveException::readOnly);
                e->Delete();
                throw 1;
            }
        },
        int);
}

TEST(Archive, FlushOnLoadHandsUnreadBytesBackToTheFile) {
    // A record, then trailing data that the reader may or may not have: the position
    // after Flush tells which.
    const auto bytes = Store([](CArchive& ar) { ar << int32_t{5} << int32_t{6}; });
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    int32_t first = 0;
    ar >> first;
    EXPECT_EQ(file.GetPosition(), bytes.size()); // read ahead into the buffer
    // Of the 8 buffered bytes 4 are used, so the file moves back from 8 to 4, and the next read
    // fills the buffer again from there.
    ar.Flush();
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_LT(file.GetPosition(), file.GetLength());
    int32_t second = 0;
    ar >> second;
    EXPECT_EQ(second, 6);
    ar.Flush();
    // With nothing unread the position stays at the end, which is how a caller can tell that no
    // trailing data is left.
    EXPECT_EQ(file.GetPosition(), file.GetLength());
}

TEST(Archive, StringListsAndTextLines) {
    std::vector<std::string> list{"one", "", "three"};
    const auto bytes = Store([&](CArchive& ar) {
        SerializeStringArray(ar, list);
        // Written without a length prefix, so the line ends alone separate this text on reading.
        ar.WriteString("line 1\r\nline 2\n");
    });
    // The list starts with its count as a 16-bit word; the empty string counts as an entry.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2), Bytes({0x03, 0x00}));
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    std::vector<std::string> back;
    SerializeStringArray(ar, back);
    EXPECT_EQ(back, list);
    std::string line;
    ASSERT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "line 1");
    ASSERT_TRUE(ar.ReadString(line));
    EXPECT_EQ(line, "line 2");
    EXPECT_FALSE(ar.ReadString(line));
}

TEST(Archive, FilesOnDiskRoundTripAndReportMissingFiles) {
    suite::test::TempDir dir;
    const std::string path = dir / "method.bin";
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store, 4096);
        ar << std::string("<method/>");
        // The archive is closed before the file, since its buffered bytes still have to be written
        // there.
        ar.Close();
        file.Close();
    }
    {
        CFile file(path, CFile::modeRead);
        // One length byte and the nine characters of the text.
        EXPECT_EQ(file.GetLength(), 10u);
        CArchive ar(&file, CArchive::load, 4096);
        std::string text;
        ar >> text;
        EXPECT_EQ(text, "<method/>");
        // The archive took the name from its file, without the assignment LoadError needs.
        EXPECT_EQ(ar.m_strFileName, path);
    }
    CFile missing;
    CFileException error;
    // With an error object passed in, a failed open is reported through the return value and that
    // object.
    EXPECT_FALSE(missing.Open(dir / "nope.bin", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    char text[256];
    ASSERT_TRUE(error.GetErrorMessage(text, sizeof text));
    EXPECT_EQ(std::string(text), (dir / "nope.bin") + " was not found.");
    CFile reading(path, CFile::modeRead);
    try {
        reading.Write("x", 1);
        FAIL() << "wrote to a file opened for reading";
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::accessDenied);
        e->Delete();
    }
}

TEST(RuntimeClass, RegistryCreatesByNameAndKnowsTheHierarchy) {
    EXPECT_EQ(CRuntimeClass::FromName("CShape"), RUNTIME_CLASS(CShape));
    // Class names are matched with regard to case.
    EXPECT_EQ(CRuntimeClass::FromName("cshape"), nullptr);
    // The caller owns the new object.
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("CPlain"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CPlain)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CShape)));
    // Creating by name and archiving are separate abilities: CPlain has the first, CShape both.
    EXPECT_FALSE(made->IsSerializable());
    EXPECT_TRUE(CShape().IsSerializable());
}
