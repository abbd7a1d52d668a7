#pragma once
// Per-owner request lists: an object that starts requests can attach them
// to itself (RXRequestBase::attach) so that they are cancelled when it goes
// away. The manager holds its requests strongly, each request holds its
// owner weakly, so neither keeps the other alive. The list is locked:
// requests are attached on the caller's thread and removed on the HTTP
// completion queue.
#include <mutex>
#include <vector>

#include "Core/NSObject.h"

class RXRequestBase;

class RXRequestManager : public NSObject {
    PF_CLASS(RXRequestManager, NSObject)
  public:
    RXRequestManager() { requests_.reserve(16); }
    ~RXRequestManager() override;

    // Adds `request` at the end unless that very object is listed.
    void append(const Ref<RXRequestBase>& request);
    // Cancels `request`, then removes it from the list.
    void remove(const Ref<RXRequestBase>& request);
    // Cancels every listed request, in list order; the list stays.
    void cancelAll();
    std::vector<Ref<RXRequestBase>> requests() const;

  private:
    mutable std::mutex mutex_;
    std::vector<Ref<RXRequestBase>> requests_;
};

// The owner side: the owner's manager, made on first use and kept with the
// owner for its whole life.
Ref<RXRequestManager> wp_requestManager(NSObject& owner);
void wp_append(NSObject& owner, const Ref<RXRequestBase>& request);
void wp_remove(NSObject& owner, const Ref<RXRequestBase>& request);
