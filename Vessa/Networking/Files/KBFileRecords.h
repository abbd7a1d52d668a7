#pragma once
// Reply records of the file service.
#include <optional>

#include "Vessa/Networking/Records/RXJSONResponse.h"

// Reply of a put: the key of the stored file.
class KBPutFileModel : public RXJSONResponse {
    PF_CLASS(KBPutFileModel, RXJSONResponse)
  public:
    RXText file_key;
    PF_FIELDS(KBPutFileModel, (file_key))
};

// Reply of a set (copy): the key of the new copy.
class KBSetFileKey : public RXJSONResponse {
    PF_CLASS(KBSetFileKey, RXJSONResponse)
  public:
    RXText file_key;
    PF_FIELDS(KBSetFileKey, (file_key))
};

// Temporary credentials of the cloud video service. They are secrets: never
// log them.
class KBfileStsGetDataTokenModel : public RXJSONModel {
    PF_CLASS(KBfileStsGetDataTokenModel, RXJSONModel)
  public:
    RXText status;  // not read by the client
    RXText access_key_id;
    RXText access_key_secret;
    RXText security_token;
    RXText expiration;
    RXText verification_code;  // goes into the upload's user data
    PF_FIELDS(
        KBfileStsGetDataTokenModel,
        (status)(access_key_id)(access_key_secret)(security_token)(expiration)(verification_code))
};

// Where the cloud video service stores the upload.
class KBfileStsGetDataOssinfoModel : public RXJSONModel {
    PF_CLASS(KBfileStsGetDataOssinfoModel, RXJSONModel)
  public:
    RXText endpoint;
    RXText bucket;
    RXText dir;  // not read by the client
    PF_FIELDS(KBfileStsGetDataOssinfoModel, (endpoint)(bucket)(dir))
};

// The upload answer: for "s" "1" the credentials and location of a new
// upload; for "s" "2" the already stored video (src, w, h, d).
class KBfileStsGetDataModel : public RXJSONModel {
    PF_CLASS(KBfileStsGetDataModel, RXJSONModel)
  public:
    std::optional<double> w;  // width of the stored video
    RXText d;                 // its duration text
    std::optional<double> h;  // its height
    RXText src;               // its file key
    Ref<KBfileStsGetDataTokenModel> token;
    Ref<KBfileStsGetDataOssinfoModel> ossinfo;
    PF_FIELDS(KBfileStsGetDataModel, (w)(d)(h)(src)(token)(ossinfo))
};

// Reply of the credentials request: `data` is the whole "d" object.
class KBfileStsGetData : public RXJSONResponse {
    PF_CLASS(KBfileStsGetData, RXJSONResponse)
  public:
    Ref<KBfileStsGetDataModel> data;
    PF_FIELDS(KBfileStsGetData, (data))

  public:
    JsonValue keyMapperDictionary() const override;
};
