#include "PhoneClient/Modules/Chat/C/Side/ZVContactListSync.h"

#include "PhoneClient/Modules/Chat/M/Contacts/ZVContactRequests.h"
#include "app/Base/ZVReplies.h"

namespace zvside {
namespace {

template <class Request, class Reply>
void sync(ListSynced<Reply> done) {
    alloc<Request>()->post(
        Reply::synchronisationBody(), [done = std::move(done)](const Ref<VSAResult>& result) {
            auto reply = zv::replyOf<Reply>(result);
            if (!zv::succeeded(reply)) {
                if (done) done(nullptr, result);
                return;
            }
            auto cached = Reply::getData();
            reply->dataAr = Reply::modelArarryWith(
                cached ? cached->dataAr : decltype(reply->dataAr){}, reply->dataAr);
            if (done) done(reply, result);
            reply->saveData();
        });
}

}  // namespace

void syncFriendList(ListSynced<ZVFriendListArarryModel> done) {
    sync<ZVFriendListReuqest, ZVFriendListArarryModel>(std::move(done));
}

void syncGroupList(ListSynced<ZVGroupListArarryModel> done) {
    sync<ZVGroupListReuqest, ZVGroupListArarryModel>(std::move(done));
}

}  // namespace zvside
