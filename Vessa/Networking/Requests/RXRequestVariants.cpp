/*
 * Supplies the reply mappers of the request variants; the JSON ones name their record class
 * through responseClass().
 */
#include "Vessa/Networking/Requests/RXRequestVariants.h"

#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogFacade.h"
#include "Vessa/Networking/Mapping/RXResponseMapper.h"

Ref<RXResponseMapper> RXJSONMapperForRequest(const RXRequestBase& request) {
    const ClassInfo* cls = request.responseClass();
    if (!cls) {
        std::string name(request.objcClass().name());
        LOG_ERROR("%s.m:10 请实现自己的 'responseClass' 方法", name.c_str());
        NSAssert(false, "%s.m:10 请实现自己的 'responseClass' 方法", name.c_str());
        // Where the assertion does not stop the program, this keeps the class pointer non-null for
        // the mapper.
        cls = &request.objcClass();
    }
    return RXJSONResponseMapper::mapWithResponseClass(cls);
}

Ref<RXResponseMapper> RXStringRequest::mapper() const {
    return RXStringResponseMapper::shared();
}

Ref<RXResponseMapper> RXDictionayRequest::mapper() const {
    return RXDictionayResponseMapper::shared();
}
