#pragma once
// Openers: how a screen opens a screen of a library above it.
//
// Screen libraries link downward only, yet a lower screen must at times open
// a higher one (the chat screen opens a user's detail, the friends screens
// open the group detail). The lower screen calls a typed slot here; the
// library that owns the opened screen fills the slot.
//
// One slot per class operation that opens a screen, grouped under the
// opened class's name and named after its operation, with that operation's
// arguments:
//
//   ZVOpeners::shared().ZVGroupChartDetailVc.pushFromVC(screen, groupId);
//
// Screens made plainly and pushed or presented by the caller have a `make`
// slot that answers the new screen (nullptr while the slot is empty), with
// the properties the caller would set right after making it:
//
//   if (auto scan = ZVOpeners::shared().ZVQrScanVc.make())
//       navigationController()->pushViewController(scan, true);
//
// Installing. Each screen library offers one `install()` that fills the
// slots of its own screens (and its other start-up registrations); the app
// calls every library's install at start-up (app::installScreens), a test
// calls the installs it needs. The slots live in the current runtime, so a
// runtime reset (a test's end, a relaunch) empties them all and the installs
// run again.
//
// An empty slot (its owner not installed) logs one line naming it, the
// first time it is called in a runtime, and does nothing: no screen opens
// and no completion is called.
//
// Arguments use the lowest types that carry them: records this layer does
// not know are passed as their base record; an operation that takes any
// object takes std::any. The owner of a slot may narrow a type once its
// record exists below the callers. A library that needs a slot not here
// adds it here, next to its class's other slots. Main thread only.
#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"

class KBChatBaseMessage;
class RXJSONModel;
class UIViewController;
class ZVFriendListModel;
class ZVGroupItemsDatModel;

namespace zv::detail {
void logEmptyOpener(const char* name);
}  // namespace zv::detail

template <class Signature>
class ZVOpener;

// One typed slot. `set` fills it; calling it runs what was set, or, while
// empty, logs once and answers a default (nullptr for a screen).
template <class R, class... Args>
class ZVOpener<R(Args...)> {
  public:
    using Function = std::function<R(Args...)>;

    explicit ZVOpener(const char* name) : name_(name) {}

    const char* name() const { return name_; }
    bool isSet() const { return static_cast<bool>(function_); }
    // An empty function empties the slot.
    void set(Function function) { function_ = std::move(function); }

    R operator()(Args... args) const {
        if (function_) return function_(std::forward<Args>(args)...);
        if (!logged_) {
            logged_ = true;
            zv::detail::logEmptyOpener(name_);
        }
        if constexpr (!std::is_void_v<R>) return R{};
    }

  private:
    const char* name_;
    Function function_;
    mutable bool logged_ = false;
};

struct ZVOpeners {
    using From = const Ref<UIViewController>&;
    using Screen = Ref<UIViewController>;
    using Records = std::vector<Ref<RXJSONModel>>;

    // The current runtime's slots.
    static ZVOpeners& shared();

    // ---- friends ----

    // The user-detail opener: a user id (or, with type 1 or 3, an account
    // number), the parameter dictionary of type 2 ({"group_id",
    // "target_id"}; null otherwise) and the type.
    struct {
        ZVOpener<void(From from, const std::string& userId, const JsonValue& postDic, int64_t type)>
            pushFromVC{"ZVFrienDetailMangObiect.pushFromVC"};
    } ZVFrienDetailMangObiect;

    // The friend detail of a friend record; the completion takes a string.
    struct {
        ZVOpener<void(From from, const Ref<ZVFriendListModel>& friendRecord,
                      std::function<void(const std::string&)> success)>
            pushFromVC{"ZVUserInforDetailVc.pushFromVC"};
    } ZVUserInforDetailVc;

    // The stranger and applicant detail: the parameter object by type (a
    // record, or a dictionary for types 2 and 4), the group flag, the type.
    struct {
        ZVOpener<void(From from, const std::any& requestParams, bool andGroup, uint64_t type)>
            pushFromVC{"ZVNewFriendDetailVc.pushFromVC"};
    } ZVNewFriendDetailVc;

    // The new-friends list (type 0) or the group notices (type 1).
    struct {
        ZVOpener<void(From from, const JsonValue& requestParams, uint64_t type,
                      std::function<void()> success)>
            pushFromVC{"ZVAddNewFriendVc.pushFromVC"};
    } ZVAddNewFriendVc;

    // Adding by number: type 1 a person, type 2 a group.
    struct {
        ZVOpener<void(From from, const JsonValue& requestParams, int64_t type)> pushFromVC{
            "ZVCreatZvGroupVc.pushFromVC"};
    } ZVCreatZvGroupVc;

    struct {
        ZVOpener<Screen()> make{"ZVQrScanVc.make"};
    } ZVQrScanVc;

    struct {
        ZVOpener<Screen()> make{"ZVBlackListVc.make"};
    } ZVBlackListVc;

    // The remark and tags screen of a friend: the tag records, the remark,
    // the user id and the type (0 remark and tags, 1 remark only); the block
    // takes the remark and the tags.
    struct {
        ZVOpener<void(From from, const Records& tags, const std::string& markString,
                      const std::string& userID, uint64_t type,
                      std::function<void(const std::string&, const Records&)> success)>
            pushFromVC{"ZVSettingTagRemarksVc.pushFromVC"};
    } ZVSettingTagRemarksVc;

    // The friend settings screen of a friend record with its tags; the
    // block takes a text ("deleteModel" after a deletion) or the changed
    // friend record.
    struct {
        ZVOpener<void(From from, const Ref<ZVFriendListModel>& friendRecord, const Records& tags,
                      std::function<void(const std::any&)> success)>
            pushFromVC{"ZVSettingFriendDataVc.pushFromVC"};
    } ZVSettingFriendDataVc;

    // ---- groups ----

    struct {
        // The group detail of a group id.
        ZVOpener<void(From from, const std::string& groupId)> pushFromVC{
            "ZVGroupChartDetailVc.pushFromVC"};
        // The same screen pushed with an empty id and then given a group
        // number to look up (setGroupNo).
        ZVOpener<void(From from, const std::string& groupNo)> pushFromVCWithGroupNo{
            "ZVGroupChartDetailVc.pushFromVCWithGroupNo"};
    } ZVGroupChartDetailVc;

    // The group information screen of a group chat room id, in a mode.
    struct {
        ZVOpener<void(From from, const std::string& groupId, int64_t materialTyp,
                      std::function<void()> success)>
            pushFromVC{"ZVGroupMaterialVc.pushFromVC"};
    } ZVGroupMaterialVc;

    // The QR card of a group record or a user record.
    struct {
        ZVOpener<void(From from, const Ref<RXJSONModel>& record)> pushFromVC{
            "ZVGroupQrViewVc.pushFromVC"};
    } ZVGroupQrViewVc;

    // ---- pickers, tags and search ----

    // The member chooser over the given members; the block takes the chosen
    // member.
    struct {
        ZVOpener<void(From from, const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                      std::function<void(const Ref<ZVGroupItemsDatModel>&)> success)>
            pushFromVC{"ZVChooseAllGroupVc.pushFromVC"};
    } ZVChooseAllGroupVc;

    // The multi-select contact picker in a mode (0 batch delete, 6 new
    // group, …); the parameters and the block's value are by mode (mode 6
    // hands back the new group's id as a std::string).
    struct {
        ZVOpener<void(From from, const std::any& requestParams, int64_t vcType,
                      std::function<void(const std::any&)> success)>
            pushFromVC{"ZVFriendDeleteVc.pushFromVC"};
        // The member modes (4 invite, 5 remove, 7 hand over, 8 mutes) with the
        // group they act on, set before the picker loads: its id, and its
        // name for the hand-over question.
        ZVOpener<void(From from, const std::any& requestParams, int64_t vcType,
                      const std::string& groupId, const std::string& groupName,
                      std::function<void(const std::any&)> success)>
            pushForGroup{"ZVFriendDeleteVc.pushForGroup"};
    } ZVFriendDeleteVc;

    struct {
        ZVOpener<Screen()> make{"ZVMainSearchVc.make"};
    } ZVMainSearchVc;

    // The tag chooser of a friend: the friend's tag records and user id; the
    // block takes the saved tag list.
    struct {
        ZVOpener<void(From from, const Records& tags, const std::string& userID,
                      std::function<void(const Records&)> success)>
            pushFromVC{"ZVSettingUserTagVc.pushFromVC"};
    } ZVSettingUserTagVc;

    struct {
        ZVOpener<Screen()> make{"ZVUserTagVc.make"};
    } ZVUserTagVc;

    // ---- chat side screens ----

    // The name-card picker; the block takes the kind and the chosen friend
    // or group record.
    struct {
        ZVOpener<void(From from, uint64_t vcType,
                      std::function<void(int64_t kind, const Ref<RXJSONModel>& record)> success)>
            pushFromVC{"ZVChatFriendSearchVc.pushFromVC"};
    } ZVChatFriendSearchVc;

    // The chat information screen of a one-to-one chat, by the friend's id.
    struct {
        ZVOpener<void(From from, const std::string& userId)> pushFromVC{
            "ZVChatFriendUserInforVc.pushFromVC"};
    } ZVChatFriendUserInforVc;

    // The forwarding chooser of a message; without one, the mass-send
    // recipient chooser.
    struct {
        ZVOpener<Screen(const Ref<KBChatBaseMessage>& message)> make{
            "KBForwardingViewController.make"};
        // In share mode, for an object the applet page posted.
        ZVOpener<Screen(const JsonValue& dic)> makeForShare{
            "KBForwardingViewController.makeForShare"};
    } KBForwardingViewController;

    // The sticker editor over the user's sticker records.
    struct {
        ZVOpener<Screen(const Records& dataArray)> make{"KBExpressiontEditVc.make"};
    } KBExpressiontEditVc;

    // ---- money ----

    // The open-red-packet popup of a chat message over its state record
    // (the money reply's "data": "amount", "state", the times, sender and
    // receiver), shown on the popup stack.
    struct {
        ZVOpener<void(const Ref<KBChatBaseMessage>& message, const JsonValue& model)> show{
            "KBRedGetView.show"};
    } KBRedGetView;

    // ---- plans ----

    // The records of a plan (an empty id lists without a plan).
    struct {
        ZVOpener<Screen(const std::string& playID)> make{"KBPlanRecordViewController.make"};
    } KBPlanRecordViewController;
};
