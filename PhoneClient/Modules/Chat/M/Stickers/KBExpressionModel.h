#pragma once
// The user's own stickers: the records of the file service's sticker list,
// its request, and the one list every sticker panel of the process shares.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Vessa/Networking/Records/RXJSONResponse.h"
#include "Vessa/Networking/Requests/RXRequestVariants.h"

// One sticker; every field optional.
class KBExpressionModel : public RXJSONModel {
    PF_CLASS(KBExpressionModel, RXJSONModel)
  public:
    RXText file_key;  // the image in the file service, and its image-cache key
    RXText updated_at;
    std::optional<int64_t> state;
    PF_FIELDS(KBExpressionModel, (file_key)(updated_at)(state))
  public:
    bool propertyIsOptional(const std::string&) const override { return true; }
};

// The reply's "d": the stickers in the server's order, and the count the
// server holds (unused).
class KBExpressionListModel : public RXJSONResponse {
    PF_CLASS(KBExpressionListModel, RXJSONResponse)
  public:
    std::vector<Ref<KBExpressionModel>> list;
    std::optional<int64_t> total;
    PF_FIELDS(KBExpressionListModel, (list)(total))
};

// GET "/api/file/v2/list?type=user_sticker&owner=…&offset=0&limit=20&t=".
class KBExpressionListRequest : public RXJSONRequest {
    RX_REQUEST(KBExpressionListRequest, RXJSONRequest, "/api/file/v2/list", KBExpressionListModel)
  public:
    RXText type;
    RXText owner;
    std::optional<int64_t> offset;
    std::optional<int64_t> limit;
    RXText t;
    RXText msg_type;
    RXText v;
    PF_FIELDS(KBExpressionListRequest, (type)(owner)(offset)(limit)(t)(msg_type)(v))
  public:
    static constexpr int64_t kLimit = 20;
    // The request for the signed-in user's first stickers.
    static Ref<KBExpressionListRequest> forOwner(const std::string& owner);
    // Each list request is its own: a newer list request of another screen
    // must not cancel this one, whose completion would then never come and
    // leave the shared list waiting for good.
    std::string ID() const override;
};
