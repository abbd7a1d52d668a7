#pragma once
// The response mappers: each turns the bytes of a successful reply into a
// VSAResult. None raises; every failure comes back as an error result after
// an error-level log line (domain, code and description only: a reply can
// carry a token, so its text never reaches the log).
//
// Errors (domain = the mapper's class name):
//   RXStringResponseMapper    0  "<request> data转换为string失败."        exception, raw
//   RXDictionayResponseMapper 0  "<request> 无效的JSON数据" / "<request> 出现异常"
//   RXJSONResponseMapper      1  "<response>无效的JSON数据"               raw
//                             2  "<response> 不是RXJSONModel的子类"
//                             3  "创建 <response> 失败"  underlying error, raw
//                             4  "<response> 出现异常"                    exception, raw
// "raw" is the reply as UTF-8 text, or its bytes (JSON binary) when the
// reply is not valid UTF-8.
#include <memory>

#include "Core/NSObject.h"
#include "Foundation/NSData.h"
#include "Vessa/Result/VSAResult.h"

inline constexpr const char* RXRawResponseMapperDomain = "RXRawResponseMapper";
inline constexpr const char* RXStringResponseMapperDomain = "RXStringResponseMapper";
inline constexpr const char* RXDictionayResponseMapperDomain = "RXDictionayResponseMapper";
inline constexpr const char* RXJSONResponseMapperDomain = "RXJSONResponseMapper";

enum RXJSONResponseMapperCode : int64_t {
    RXJSONResponseMapperInvalidJSON = 1,
    RXJSONResponseMapperNotARecordClass = 2,
    RXJSONResponseMapperCreateFailed = 3,
    RXJSONResponseMapperException = 4,
};

// The mapper contract: reply bytes and the request's class in, a result out.
class RXResponseMapper : public NSObject {
    PF_CLASS(RXResponseMapper, NSObject)
  public:
    [[nodiscard]] virtual Ref<VSAResult> map(const NSData& data,
                                             const ClassInfo* requestClass) const;
};

// The bytes as they came.
class RXRawResponseMapper : public RXResponseMapper {
    PF_CLASS(RXRawResponseMapper, RXResponseMapper)
  public:
    static Ref<RXRawResponseMapper> shared();
    [[nodiscard]] Ref<VSAResult> map(const NSData& data,
                                     const ClassInfo* requestClass) const override;
};

// The bytes as text: UTF-8, else ASCII.
class RXStringResponseMapper : public RXResponseMapper {
    PF_CLASS(RXStringResponseMapper, RXResponseMapper)
  public:
    static Ref<RXStringResponseMapper> shared();
    [[nodiscard]] Ref<VSAResult> map(const NSData& data,
                                     const ClassInfo* requestClass) const override;
};

// The parsed dictionary (a JsonValue).
class RXDictionayResponseMapper : public RXResponseMapper {
    PF_CLASS(RXDictionayResponseMapper, RXResponseMapper)
  public:
    static Ref<RXDictionayResponseMapper> shared();
    [[nodiscard]] Ref<VSAResult> map(const NSData& data,
                                     const ClassInfo* requestClass) const override;
};

// A new record of responseClass; also applies the "-3" token replacement.
class RXJSONResponseMapper : public RXResponseMapper {
    PF_CLASS(RXJSONResponseMapper, RXResponseMapper)
  public:
    static Ref<RXJSONResponseMapper> mapWithResponseClass(const ClassInfo* responseClass);
    const ClassInfo* responseClass() const { return responseClass_; }
    [[nodiscard]] Ref<VSAResult> map(const NSData& data,
                                     const ClassInfo* requestClass) const override;

  private:
    [[nodiscard]] Ref<VSAResult> mapUnguarded(const NSData& data) const;
    const ClassInfo* responseClass_ = nullptr;
};
