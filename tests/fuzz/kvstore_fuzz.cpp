// The key-value store's and the disk store's files, as another process or a
// damaged disk may leave them: reading never crashes (whatever the nesting),
// and a value that reads stores again and reads back the same.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Kits/KeyValueStore/DiskStore.h"
#include "Kits/KeyValueStore/KeyValueStore.h"

namespace {

std::string gDiskFolder;

void writeFile(const std::string& path, const uint8_t* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

template <class Store>
void readAndRewrite(Store& store) {
    kits::KVObject value = store.objectForKey("entry");
    if (!value || value.isRecord()) return;
    store.setObject(value, "copy");
    kits::KVObject again = store.objectForKey("copy");
    // Compared as CBOR: a NaN read from a file equals itself there.
    if (!again || JsonValue::to_cbor(again.json()) != JsonValue::to_cbor(value.json()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A sandbox home of its own, like every test run.
    static char home[] = "/tmp/kvstore-fuzz-XXXXXX";
    if (!::mkdtemp(home)) std::abort();
    ::setenv("PHONECLIENT_HOME", home, 1);
    gDiskFolder = std::string(home) + "/disk";
    kits::DiskStore(gDiskFolder).setObject("seed", "seed");  // makes the folder
    kits::KeyValueStore("fuzz").setObject("seed", "seed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    {
        kits::DiskStore probe(gDiskFolder);
        writeFile(probe.filePathForKey("entry"), bytes, size);
        kits::DiskStore fresh(gDiskFolder);  // nothing in memory: the file is read
        readAndRewrite(fresh);
    }
    {
        kits::KeyValueStore probe("fuzz");
        writeFile(probe.filePathForKey("entry"), bytes, size);
        kits::KeyValueStore fresh("fuzz");
        readAndRewrite(fresh);
    }
    return 0;
}
