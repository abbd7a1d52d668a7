// Archived records come back from cache files that may be corrupt: reading
// any JSON as an archive never crashes, and whatever unarchives archives
// again to a value that unarchives once more.
#include <cstdint>
#include <cstdlib>

#include "Core/Archive.h"
#include "Core/Reflection.h"
#include "Foundation/NSJSONSerialization.h"

namespace {
class FuzzLeaf : public NSObject {
    PF_CLASS(FuzzLeaf, NSObject)
  public:
    std::string name;
    FieldBytes bytes;
    std::optional<double> score;
    PF_FIELDS(FuzzLeaf, (name)(bytes)(score))
};

class FuzzRecord : public NSObject {
    PF_CLASS(FuzzRecord, NSObject)
  public:
    int64_t seq = 0;
    bool flag = false;
    JsonValue extra;
    std::set<std::string> tags;
    FieldDate at;
    Ref<FuzzLeaf> leaf;
    std::vector<Ref<FuzzLeaf>> leaves;
    Ref<FuzzRecord> next;
    PF_FIELDS(FuzzRecord, (seq)(flag)(extra)(tags)(at)(leaf)(leaves)(next))
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool registered = [] {
        registerClass(FuzzLeaf::classInfo());
        registerClass(FuzzRecord::classInfo());
        return true;
    }();
    (void)registered;
    auto json = NSJSONSerialization::JSONObjectWithData(NSData(bytes, size));
    if (!json) return 0;
    auto object = unarchive(*json);
    if (!object) return 0;
    if (!unarchive(archive(*object))) std::abort();
    return 0;
}
