/*
 * Turns reply bytes into a result holding raw data, text, a dictionary or a typed record. The
 * text, dictionary and record mappers catch standard exceptions and send their failures through
 * one helper that logs and wraps the error. The record mapper has the longest path: it parses,
 * reads the status, replaces the session token if told to, checks the target class and then builds
 * the record. That token step changes the shared logon session, so mapping a reply can have an
 * effect beyond its return value.
 */
#include "Vessa/Networking/Mapping/RXResponseMapper.h"

#include <exception>

#include "Kits/Logging/LogFacade.h"
#include "Vessa/JSON/JSON.h"
#include "Vessa/Networking/Records/RXJSONModel.h"
#include "Vessa/Networking/Session/KBLoginModel.h"
#include "Vessa/Networking/Session/RXLogonSingleton.h"
#include "Vessa/Path/VSADigest.h"

namespace {

std::string nameOf(const ClassInfo* cls) {
    return cls ? std::string(cls->name()) : std::string("nil");
}

JsonValue rawOf(const NSData& data) {
    if (auto text = vsa_utf8String(data)) return *text;
    return JsonValue::binary(data.vector());
}

Ref<VSAResult> fail(NSError error) {
    // Logging has to come before the std::move below, which may leave the error's texts empty.
    LOG_ERROR("%s code %lld: %s", error.domain.c_str(), static_cast<long long>(error.code),
              error.localizedDescription.c_str());
    return VSAResult::resultWithError(std::move(error));
}

// One byte of 0x80 or above rejects the whole input; empty input gives an empty text, not nullopt.
std::optional<std::string> asciiText(const NSData& data) {
    std::string out;
    out.reserve(data.length());
    for (uint8_t b : data.vector()) {
        if (b >= 0x80) return std::nullopt;
        out.push_back(char(b));
    }
    return out;
}

// "s" as text, whether the server sent it as text or as a number.
std::optional<std::string> statusOf(const JsonValue& dict) {
    // A missing "s" gives nullopt, and both "-3" and -3 give "-3". Other kinds, such as true or
    // 1.5, give an empty text: the field counts as present but matches no status.
    auto it = dict.find("s");
    if (it == dict.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
    return std::string();
}

// The service replaced the session token: "d" holds the new one. Only a
// non-empty text replaces it; anything else leaves the session as it was.
void applyTokenReplacement(const JsonValue& dict) {
    auto d = dict.find("d");
    // The order of the tests matters: the text is looked at only once "d" is known to exist and to
    // be a string.
    if (d == dict.end() || !d->is_string() || d->get_ref<const std::string&>().empty()) {
        LOG_WARNING("token replacement without a usable token; session left unchanged");
        return;
    }
    const std::string token = d->get<std::string>();
    auto session = RXLogonSingleton::shared();
    // The token is set on the session directly, then passed again in a fresh login model on which
    // only `token` is assigned here.
    session->setToken(token);
    auto model = alloc<KBLoginModel>();
    model->token = token;
    session->updataByModel(model);
}

}  // namespace

Ref<VSAResult> RXResponseMapper::map(const NSData& data, const ClassInfo*) const {
    // The base class behaves as the raw mapper, which ignores the request class, so null is
    // enough.
    return RXRawResponseMapper::shared()->map(data, nullptr);
}

Ref<RXRawResponseMapper> RXRawResponseMapper::shared() {
    // A function-local static is built on the first call, and C++ makes that thread-safe; later
    // calls share the same mapper.
    static const Ref<RXRawResponseMapper> instance = alloc<RXRawResponseMapper>();
    return instance;
}

Ref<VSAResult> RXRawResponseMapper::map(const NSData& data, const ClassInfo*) const {
    return VSAResult::resultWithValue(data);
}

Ref<RXStringResponseMapper> RXStringResponseMapper::shared() {
    static const Ref<RXStringResponseMapper> instance = alloc<RXStringResponseMapper>();
    return instance;
}

Ref<VSAResult> RXStringResponseMapper::map(const NSData& data,
                                           const ClassInfo* requestClass) const {
    std::string exception;
    try {
        auto text = vsa_utf8String(data);
        // ASCII is tried only when the UTF-8 conversion yields nothing. If both fail, or one
        // throws, control reaches the error below.
        if (!text) text = asciiText(data);
        if (text) return VSAResult::resultWithValue(*text);
    } catch (const std::exception& e) {
        exception = e.what();
    }
    NSError error = NSError::make(RXStringResponseMapperDomain, 0,
                                  nameOf(requestClass) + " data转换为string失败.");
    // The "exception" entry is present only if something was thrown with a non-empty message,
    // which tells that case from a plain conversion failure.
    if (!exception.empty()) error.userInfo["exception"] = exception;
    error.userInfo["raw"] = JsonValue::binary(data.vector());
    return fail(std::move(error));
}

Ref<RXDictionayResponseMapper> RXDictionayResponseMapper::shared() {
    static const Ref<RXDictionayResponseMapper> instance = alloc<RXDictionayResponseMapper>();
    return instance;
}

Ref<VSAResult> RXDictionayResponseMapper::map(const NSData& data,
                                              const ClassInfo* requestClass) const {
    try {
        auto parsed = JSON::parse(data);
        // Valid JSON is not enough: a reply such as [1] parses but is no object, so it ends in the
        // error below.
        if (parsed && parsed->is_object()) return VSAResult::resultWithValue(*parsed);
        NSError error = NSError::make(RXDictionayResponseMapperDomain, 0,
                                      nameOf(requestClass) + " 无效的JSON数据");
        error.userInfo["raw"] = rawOf(data);
        return fail(std::move(error));
    } catch (const std::exception& e) {
        NSError error =
            NSError::make(RXDictionayResponseMapperDomain, 0, nameOf(requestClass) + " 出现异常");
        error.userInfo["exception"] = e.what();
        error.userInfo["raw"] = rawOf(data);
        return fail(std::move(error));
    }
}

Ref<RXJSONResponseMapper> RXJSONResponseMapper::mapWithResponseClass(
    const ClassInfo* responseClass) {
    // Each call makes a new mapper because the response class is kept in the object. The class is
    // not checked here but when a reply is mapped.
    auto mapper = alloc<RXJSONResponseMapper>();
    mapper->responseClass_ = responseClass;
    return mapper;
}

Ref<VSAResult> RXJSONResponseMapper::map(const NSData& data, const ClassInfo*) const {
    try {
        // Whatever standard exception parsing, the token replacement or record building raises
        // ends up here as code 4.
        return mapUnguarded(data);
    } catch (const std::exception& e) {
        NSError error = NSError::make(RXJSONResponseMapperDomain, RXJSONResponseMapperException,
                                      nameOf(responseClass_) + " 出现异常");
        error.userInfo["exception"] = e.what();
        error.userInfo["raw"] = rawOf(data);
        return fail(std::move(error));
    }
}

Ref<VSAResult> RXJSONResponseMapper::mapUnguarded(const NSData& data) const {
    auto parsed = JSON::parse(data);
    if (!parsed || !parsed->is_object()) {
        NSError error = NSError::make(RXJSONResponseMapperDomain, RXJSONResponseMapperInvalidJSON,
                                      nameOf(responseClass_) + "无效的JSON数据");
        error.userInfo["raw"] = rawOf(data);
        return fail(std::move(error));
    }
    const JsonValue& dict = *parsed;

    auto status = statusOf(dict);
    // A reply without a status is only logged and still becomes a record.
    if (!status) {
        LOG_WARNING("没有找到code字段,请确认是否正常");
    } else if (*status == "-3" && dict.contains("d")) {
        // This runs before the class check and the record creation, so a new token stays in the
        // session even if this reply then fails to map. The "-3" reply itself goes on to be mapped
        // like any other.
        applyTokenReplacement(dict);
    }

    // The null test must come first, since the other two tests call through the pointer.
    if (!responseClass_ || !responseClass_->isSubclassOf(RXJSONModel::classInfo()) ||
        !responseClass_->hasFactory()) {
        return fail(NSError::make(RXJSONResponseMapperDomain, RXJSONResponseMapperNotARecordClass,
                                  nameOf(responseClass_) + " 不是RXJSONModel的子类"));
    }

    NSError underlying;
    auto model = RXJSONModel::modelOfClass(*responseClass_, dict, &underlying);
    if (!model) {
        // An empty domain means the record builder failed without giving a reason; a placeholder
        // is put in so that the underlying error has a domain and a text.
        if (underlying.domain.empty()) {
            underlying = NSError::make(std::string(objcClass().name()), 0, "unknown");
        }
        NSError error = NSError::make(RXJSONResponseMapperDomain, RXJSONResponseMapperCreateFailed,
                                      "创建 " + nameOf(responseClass_) + " 失败");
        error.underlying = std::make_shared<NSError>(std::move(underlying));
        error.userInfo["raw"] = rawOf(data);
        return fail(std::move(error));
    }
    return VSAResult::resultWithValue(model);
}
