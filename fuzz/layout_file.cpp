// The layout file (".layout") as the designer and the report engine read it: an input
// that reads is written and read back, and the second writing must give the same bytes
// as the first (nothing read is lost or changed by a round trip). Whatever is refused
// leaks nothing (the load guard frees what a failed read made).
#include "fuzz/FuzzSupport.h"
#include "platform/diagram/ODModel.h"
#include "platform/framework/Exception.h"
#include "platform/framework/File.h"

#include <vector>

namespace {

using platform::diagram::CODModel;
using platform::diagram::ODGridSpacing;
using platform::framework::CArchive;
using platform::framework::CMemFile;

bool Read(const std::vector<uint8_t>& bytes, CODModel& model, ODGridSpacing& grid) {
    try {
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        platform::diagram::ReadLayout(ar, model, grid);
        ar.Close();
        return true;
    } catch (platform::framework::CException* e) {
        e->Delete();
        return false;
    }
}

std::vector<uint8_t> Write(CODModel& model, const ODGridSpacing& grid) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    platform::diagram::WriteLayout(ar, model, grid);
    ar.Close();
    return file.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CODModel model;
    ODGridSpacing grid;
    if (!Read(std::vector<uint8_t>(data, data + size), model, grid))
        return 0;
    const std::vector<uint8_t> first = Write(model, grid);
    CODModel again;
    ODGridSpacing againGrid;
    suite::fuzz::Require(Read(first, again, againGrid), "a written layout reads again");
    suite::fuzz::Require(Write(again, againGrid) == first,
                         "a layout read back writes the same bytes");
    return 0;
}
