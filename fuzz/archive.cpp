// The framework's object archive (CArchive, as method clipboard data and report layouts
// use it): a small object graph of strings, counts, numbers and shared objects is read
// from the input's bytes.
#include "platform/framework/Archive.h"
#include "fuzz/FuzzSupport.h"
#include "platform/framework/Exception.h"
#include "platform/framework/File.h"

#include <memory>
#include <vector>

using namespace platform::framework;

namespace {

// Objects read from an archive belong to the caller, and one object may be referenced
// from several places: every object made while reading is kept here and freed after the
// input, once each.
std::vector<std::unique_ptr<CObject>>& Made() {
    static std::vector<std::unique_ptr<CObject>> made;
    return made;
}

class CFuzzLeaf : public CObject {
    DECLARE_SERIAL(CFuzzLeaf)
public:
    CFuzzLeaf() { Made().emplace_back(this); }
    std::u16string text;
    double value = 0.0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << text << value;
        else
            ar >> text >> value;
    }
};
IMPLEMENT_SERIAL(CFuzzLeaf, CObject, VERSIONABLE_SCHEMA | 1)

class CFuzzNode : public CObject {
    DECLARE_SERIAL(CFuzzNode)
public:
    CFuzzNode() { Made().emplace_back(this); }
    std::string name;
    std::vector<std::string> lines;
    CFuzzLeaf* leaf = nullptr;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << name << leaf;
            SerializeStringArray(ar, lines);
        } else {
            (void)ar.GetObjectSchema();
            ar >> name >> leaf;
            SerializeStringArray(ar, lines);
        }
    }
};
IMPLEMENT_SERIAL(CFuzzNode, CObject, VERSIONABLE_SCHEMA | 2)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile file(std::vector<uint8_t>(data, data + size));
    try {
        CArchive ar(&file, CArchive::load);
        for (int i = 0; i < 8; ++i) {
            uint32_t count = ar.ReadCount();
            std::string text;
            ar >> text;
            CObject* object = ar.ReadObject(nullptr);
            (void)count;
            (void)object; // freed with everything else made (Made)
        }
    } catch (CException* e) {
        e->Delete();
    }
    Made().clear();
    return 0;
}
