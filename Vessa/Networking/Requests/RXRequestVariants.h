#pragma once
// The request variants: each fixes the mapper of its kind. Every API
// request class derives from one of them and names only its path and its
// reply record (a GET class also declares its query fields):
//
//   class KBMsgSendReuqest : public RXJSONPostReuqest {
//       RX_REQUEST(KBMsgSendReuqest, RXJSONPostReuqest, "/api/srvc/v2/msgSend", RXJSONResponse)
//   };
//
//   class KBFooGetRequest : public RXJSONRequest {
//       RX_REQUEST(KBFooGetRequest, RXJSONRequest, "/api/srvc/v1/foo", KBFooModel)
//     public:
//       RXText uid;                        // sent as ?uid=… when set
//       PF_FIELDS(KBFooGetRequest, (uid))
//   };
//
// RX_REQUEST_ACTION declares a class whose variant asks no reply record
// (RXStringRequest, RXDictionayRequest, a plain RXGetRequest).
#include <string>

#include "Vessa/Networking/Requests/RXRequestBase.h"

// A JSON variant's reply mapper: a new RXJSONResponseMapper for
// responseClass(). Without an override of responseClass() it reports the
// programming error and maps into the request's own class.
Ref<RXResponseMapper> RXJSONMapperForRequest(const RXRequestBase& request);

class RXJSONPostReuqest : public RXPostRequest {
    PF_CLASS(RXJSONPostReuqest, RXPostRequest)
  public:
    Ref<RXResponseMapper> mapper() const override { return RXJSONMapperForRequest(*this); }
};

class RXJSONRequest : public RXGetRequest {
    PF_CLASS(RXJSONRequest, RXGetRequest)
  public:
    Ref<RXResponseMapper> mapper() const override { return RXJSONMapperForRequest(*this); }
};

class RXJSONRXFormRequest : public RXFormRequest {
    PF_CLASS(RXJSONRXFormRequest, RXFormRequest)
  public:
    Ref<RXResponseMapper> mapper() const override { return RXJSONMapperForRequest(*this); }
};

// The reply as text.
class RXStringRequest : public RXGetRequest {
    PF_CLASS(RXStringRequest, RXGetRequest)
  public:
    Ref<RXResponseMapper> mapper() const override;
};

// The reply as a parsed dictionary.
class RXDictionayRequest : public RXGetRequest {
    PF_CLASS(RXDictionayRequest, RXGetRequest)
  public:
    Ref<RXResponseMapper> mapper() const override;
};

#define RX_REQUEST_ACTION(Self, Variant, Path) \
    PF_CLASS(Self, Variant)                    \
  public:                                      \
    std::string action() const override {      \
        return Path;                           \
    }                                          \
                                               \
  private:

#define RX_REQUEST(Self, Variant, Path, Response)       \
    PF_CLASS(Self, Variant)                             \
  public:                                               \
    std::string action() const override {               \
        return Path;                                    \
    }                                                   \
    const ::ClassInfo* responseClass() const override { \
        return &Response::classInfo();                  \
    }                                                   \
                                                        \
  private:
