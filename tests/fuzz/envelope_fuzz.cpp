// Reply envelopes from the service, mapped into records: mapping never
// crashes or throws, and every reply ends as exactly one of a record of the
// asked class and an error.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "Vessa/Networking/Mapping/RXResponseMapper.h"
#include "Vessa/Networking/Records/RXJSONResponse.h"

namespace {

class FuzzPerson : public RXJSONModel {
    PF_CLASS(FuzzPerson, RXJSONModel)
  public:
    RXText user_id;
    std::optional<double> age;
    PF_FIELDS(FuzzPerson, (user_id)(age))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
};

// Every kind of field a reply record has: text, numbers, a nested record, a
// list of records, a free JSON value.
class FuzzReply : public RXJSONResponse {
    PF_CLASS(FuzzReply, RXJSONResponse)
  public:
    RXText file_key;
    std::optional<double> size;
    Ref<FuzzPerson> owner;
    std::vector<Ref<FuzzPerson>> members;
    JsonValue extra;
    PF_FIELDS(FuzzReply, (file_key)(size)(owner)(members)(extra))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
};

class FuzzRequest : public NSObject {
    PF_CLASS(FuzzRequest, NSObject)
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A "-3" reply stores the new token: keep it in a sandbox of its own.
    static char home[] = "/tmp/envelope-fuzz-XXXXXX";
    if (!::mkdtemp(home)) std::abort();
    ::setenv("PHONECLIENT_HOME", home, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const NSData data(bytes, size);
    for (const ClassInfo* cls : {&FuzzReply::classInfo(), &RXJSONResponse::classInfo()}) {
        Ref<VSAResult> result =
            RXJSONResponseMapper::mapWithResponseClass(cls)->map(data, &FuzzRequest::classInfo());
        if (!result || result->error().has_value() == result->value().has_value()) std::abort();
    }
    auto dict = RXDictionayResponseMapper::shared()->map(data, &FuzzRequest::classInfo());
    if (!dict || dict->error().has_value() == dict->value().has_value()) std::abort();
    return 0;
}
