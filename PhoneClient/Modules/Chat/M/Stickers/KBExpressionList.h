#pragma once
// The signed-in user's sticker list, one for the process: every sticker
// panel shows it, and asks for it when it is built and whenever the set
// changed. At most one list request is in flight: asks that come while one
// runs are folded into one more request after it, and the asks of one turn
// of the main loop (every live panel hearing the same change) into one.
// Each finished request (answered or not) posts
// kKBExpressionListDidLoadNotification, so every panel rebuilds its pages;
// only an answer with "s" "1" replaces the list, anything else keeps it.
// Main thread only.
#include <vector>

#include "Core/NSObject.h"
#include "PhoneClient/Modules/Chat/M/Stickers/KBExpressionModel.h"

inline constexpr const char* kKBExpressionListDidLoadNotification =
    "KBExpressionListDidLoadNotification";
// Posted when stickers were added, moved or deleted.
inline constexpr const char* kChangeEMJ = "kChangeEMJ";

class KBExpressionList : public NSObject {
    PF_CLASS(KBExpressionList, NSObject)
  public:
    // The runtime's list.
    static Ref<KBExpressionList> shared();

    // The stickers of the last successful answer, empty before one.
    const std::vector<Ref<KBExpressionModel>>& list() const { return list_; }
    // Asks for the list (see above).
    void load();
    bool isLoading() const { return inFlight_; }

  private:
    void start();
    void finished(const Ref<KBExpressionListModel>& reply);

    std::vector<Ref<KBExpressionModel>> list_;
    bool inFlight_ = false;
    bool scheduled_ = false;
    bool wanted_ = false;
};
