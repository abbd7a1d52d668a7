// The friends tab against the local service host: the A–Z list from the
// fetch (blocked friends left out, the count line), the request badge on
// the row and the tab, the new-friends list with its states, answering a
// request, and the one-fetch-at-a-time rule.
#include <optional>

#include "Foundation/NSNotificationCenter.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Socket/KBMessageFrames.h"
#include "UIKit/UITabBarItem.h"
#include "modules/friends/Screens/ZVAddNewFriendVc.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "modules/friends/Views/ZVFriendRowViews.h"
#include "tests/modules/friends/FriendsFixture.h"
#include "ui/Labels/ZVListLabels.h"

namespace friendstest {
namespace {

class FriendsTabTest : public FriendsTest {
  protected:
    // A missing badge becomes the word "none", so tests can compare one string for both cases. It
    // reads nav, so showTab must have run.
    std::string tabBadge() { return nav->tabBarItem()->badgeValue().value_or("none"); }
    // The count line is the sign that the list has been filled. The view is checked first, so that
    // polling does not touch the label before there is a view.
    bool listed() {
        return root->isViewLoaded() && root->bottomLa()->text().find("位佐友") != std::string::npos;
    }
    // Returns null when the row led to some other screen, which is why callers assert the result
    // before using it. Waiting for a section title means the rows can be searched straight away.
    Ref<ZVAddNewFriendVc> openRequests() {
        root->headView()->rowTapped(1);
        settle();
        auto list = std::dynamic_pointer_cast<ZVAddNewFriendVc>(top());
        EXPECT_TRUE(list);
        if (list) {
            EXPECT_TRUE(until([&] { return !list->titleAr().empty(); }));
        }
        return list;
    }
    // Looks for the other party's id, whichever side asked: Dave's own request to 10000013 is
    // found under "10000013". The path is written only on a match, so it keeps its old value when
    // null is returned.
    Ref<ZVNewFriendListItemModel> requestOf(const Ref<ZVAddNewFriendVc>& list,
                                            const std::string& userId, NSIndexPath* at) {
        for (size_t s = 0; s < list->dataAr().size(); ++s)
            for (size_t r = 0; r < list->dataAr()[s].size(); ++r)
                if (list->dataAr()[s][r]->user_id == userId) {
                    *at = NSIndexPath::indexPathForRow(int64_t(r), int64_t(s));
                    return list->dataAr()[s][r];
                }
        return nullptr;
    }
};

TEST_F(FriendsTabTest, ListsFriendsByLetterWithCountAndRequestBadge) {
    showTab();
    // Both are awaited, since seeing the count line does not show that the badge has been set too.
    ASSERT_TRUE(until([&] { return listed() && tabBadge() != "none"; }));
    // Remarks decide the letter before names do: Eve is 小E and stands under X. 阿强 gives A, 雷哥 L,
    // 欧阳娜娜 O, and 9号 has no letter, so it goes under "#", which comes last.
    EXPECT_EQ(root->mainView()->keyArs(), (std::vector<std::string>{"A", "L", "O", "X", "#"}));
    EXPECT_EQ(root->bottomLa()->text(), "5位佐友") << "Judy is blocked";
    EXPECT_TRUE(shows("雷哥"));
    EXPECT_FALSE(shows("Judy"));
    // Three is two requests waiting for Dave plus his own refused one, so the badge is not just a
    // count of requests he can answer.
    EXPECT_EQ(tabBadge(), "3");
    EXPECT_EQ(root->headView()->cellAr()[0]->numberLabel()->text(), "3");
    screenshot("friends_tab.png");

    // A pull changes nothing.
    const auto keys = root->mainView()->keyArs();
    root->getFriendListData();
    drain();
    EXPECT_EQ(root->mainView()->keyArs(), keys);
}

// The source line of a request that came through a shared card names the
// friend who shared it as the list shows her (remark, else name), else her
// id, else the asker's id; never an empty name.
TEST_F(FriendsTabTest, ASharedCardsSourceLineNamesTheSharer) {
    showTab();
    // The label code is handed ids only, so the names expected below depend on the friend list
    // having arrived first.
    ASSERT_TRUE(until([&] { return listed(); }));
    // An empty sharer and a missing one are separate cases that must end alike, with the asker's
    // id 10000011. The sharer counts only for type "1": types "2" and "0" are given Eve's id as
    // well, and her name must not appear.
    struct Case {
        const char* name;
        std::optional<std::string> type, sharer;
        std::string line;
    } cases[] = {
        {"a friend with a remark", "1", "10000005", "来源: 小E 好友分享名片"},
        {"a friend without one", "1", "10000006", "来源: 阿强 好友分享名片"},
        {"someone not in the list", "1", "10000099", "来源: 10000099 好友分享名片"},
        {"no sharer given", "1", "", "来源: 10000011 好友分享名片"},
        {"no sharer key at all", "1", std::nullopt, "来源: 10000011 好友分享名片"},
        {"a group's card", "2", "10000005", "来源： 群分享名片"},
        {"typed in", "0", "10000005", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The static function is checked first and the cell after it, so a failure shows whether
        // the text or its display went wrong.
        EXPECT_EQ(ZVNewFriendCell::typToString(c.type, c.sharer, std::string("10000011")), c.line);
        // On the row: the line under the greeting, in the taller row.
        auto record = alloc<ZVNewFriendListItemModel>();
        record->user_id = std::string("10000011");
        record->user_name = std::string("张伟");
        record->msg = std::string("你好");
        record->source_type = c.type;
        record->source_uid = c.sharer;
        record->invite_state = std::string("1");
        auto cell = alloc<ZVNewFriendCell>();
        cell->initWithStyle(UITableViewCellStyle::Default, ZVNewFriendCell::kIdentifier);
        cell->cellDataWith(record);
        EXPECT_EQ(cell->detailLabelT()->text(), c.line);
    }
}

// The badge goes from "3" to none to "1": looking at the list uses up the old requests, and only
// one that comes later counts again.
TEST_F(FriendsTabTest, OpeningRequestsClearsTheBadgeAndANewRequestCountsAgain) {
    showTab();
    ASSERT_TRUE(until([&] { return tabBadge() == "3"; }));
    auto list = openRequests();
    ASSERT_TRUE(list);
    // Each request under its state's badge.
    NSIndexPath at;
    auto waiting = requestOf(list, "10000011", &at);
    ASSERT_TRUE(waiting);
    // Uses the path requestOf has just written. The same variable is overwritten by the next
    // search, so the cell must be taken before that.
    auto cell =
        std::dynamic_pointer_cast<ZVNewFriendCell>(list->myTableView()->cellForRowAtIndexPath(at));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->tapLable()->text(), "查看");
    EXPECT_EQ(cell->detailLabelN()->text(), "你好，我是张伟");
    auto refused = requestOf(list, "10000013", &at);
    ASSERT_TRUE(refused);
    // "4" is a refusal of Dave's own request. When Dave is the one refusing, the state is "3", as
    // the refusing test below expects.
    EXPECT_EQ(refused->invite_state, "4");
    screenshot("friends_new_requests.png");

    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_TRUE(until([&] { return tabBadge() == "none"; }));

    // Someone else asks; the next appearance shows one.
    devhost::Json r = as("10000014", "/api/srvc/v1/friendInvite",
                         {{"invite_code", ""},
                          {"zv_id", "M000000004"},
                          {"msgs", devhost::Json::array({"我是赵敏"})},
                          {"source_gid", ""},
                          {"source_type", "0"},
                          {"source_uid", ""},
                          {"user_id", kDave}});
    ASSERT_EQ(r.value("s", ""), "1") << r.dump();
    // The root is already on top, so no navigation would make it appear; the call stands in for
    // that and starts the fetch.
    root->viewWillAppear(false);
    EXPECT_TRUE(until([&] { return tabBadge() == "1"; }));
    list = openRequests();
    ASSERT_TRUE(list);
    // The seeded requests are at least 60000 ms old, so the one just made must be in the first row
    // of the first section.
    EXPECT_EQ(list->dataAr()[0][0]->user_id, "10000014") << "the newest first";
}

// Follows one request from the list through a reply and the acceptance to the friend list,
// checking the host's state beside the screen, so that a change made only on screen would not
// pass.
TEST_F(FriendsTabTest, AcceptingARequestMakesAFriend) {
    showTab();
    ASSERT_TRUE(until([&] { return listed(); }));
    auto list = openRequests();
    ASSERT_TRUE(list);
    NSIndexPath at;
    ASSERT_TRUE(requestOf(list, "10000011", &at));
    list->didSelectRowAtIndexPath(*list->myTableView(), at);
    settle();
    auto detail = std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(until([&] { return shows("通过验证"); }));
    EXPECT_TRUE(shows("拒绝邀请"));
    EXPECT_TRUE(shows("湖北/武汉"));
    // The thread, read with the requester's id first, answered from here.
    ASSERT_TRUE(until([&] { return shows("张伟: 你好，我是张伟"); }));
    // The key is the two ids joined without a separator: 10000011, who asked, then 10000004, Dave.
    EXPECT_EQ(detail->threadKey(), "1000001110000004");
    detail->replyMsg("我们在哪见过？");
    ASSERT_TRUE(until([&] { return shows("已发送"); }));
    EXPECT_FALSE(shows("我: 我们在哪见过？")) << "only once confirmed";
    ASSERT_TRUE(tapText("确认"));
    EXPECT_TRUE(until([&] { return shows("我: 我们在哪见过？"); }));
    size_t entries = 0;
    // The count is copied out inside the callback, so nothing refers to host state after it
    // returns. Invitations are keyed by asker, then receiver; the reversed pair would not be found
    // and at() would throw.
    server_->withState([&](devhost::State& st) {
        entries = st.invitations.at({"10000011", kDave}).thread.size();
    });
    // One entry is the seeded greeting, the other the reply just sent.
    EXPECT_EQ(entries, 2u);
    screenshot("friends_request_detail.png");
    ASSERT_TRUE(tapText("通过验证"));
    ASSERT_TRUE(until([&] { return shows("发送消息"); }));
    bool both = false;
    server_->withState([&](devhost::State& st) {
        // A friendship is looked up by direction, so both edges are needed: one alone would make
        // them friends on one side only.
        both = st.friendEdge(kDave, "10000011") && st.friendEdge("10000011", kDave);
    });
    EXPECT_TRUE(both);
    nav->popViewControllerAnimated(false);
    settle();
    // The list is read again on every check because its rows may be replaced by a fetch. A row
    // that is absent for the moment counts as not yet, hence the null test before the state "6" is
    // compared.
    ASSERT_TRUE(until([&] {
        NSIndexPath p;
        auto r = requestOf(list, "10000011", &p);
        return r && r->invite_state == "6";
    }));
    nav->popToRootViewControllerAnimated(false);
    root->viewWillAppear(false);
    // The five listed friends plus 10000011 make six; the blocked one is still left out.
    EXPECT_TRUE(until([&] { return root->bottomLa()->text() == "6位佐友"; }));
}

TEST_F(FriendsTabTest, RefusingClosesTheDetailAndAFailureKeepsTheBar) {
    showTab();
    auto list = openRequests();
    ASSERT_TRUE(list);
    NSIndexPath at;
    ASSERT_TRUE(requestOf(list, "10000012", &at));
    list->didSelectRowAtIndexPath(*list->myTableView(), at);
    settle();
    ASSERT_TRUE(until([&] { return shows("拒绝邀请"); }));
    // The host drops its answer to the acceptance, so the app sees a network failure rather than a
    // refusal from the host.
    fault("/api/srvc/v1/invitedUpdate", {{"drop", "before_reply"}}, -1);
    ASSERT_TRUE(tapText("通过验证"));
    EXPECT_TRUE(until([&] { return shows("网络异常，请稍后重试"); }));
    EXPECT_TRUE(shows("通过验证")) << "the bar stays for a retry";
    // The fault has to go before the refusal is tapped, or it could still stand between that
    // request and its answer.
    clearFaults();
    settle(3);
    ASSERT_TRUE(tapText("拒绝邀请"));
    // Nothing is popped by the test here: after a refusal the detail must close by itself and
    // uncover the list.
    EXPECT_TRUE(
        until([&] { return std::dynamic_pointer_cast<ZVAddNewFriendVc>(top()) != nullptr; }));
    EXPECT_TRUE(until([&] {
        NSIndexPath p;
        auto r = requestOf(list, "10000012", &p);
        return r && r->invite_state == "3";
    }));
}

TEST_F(FriendsTabTest, AFriendsRequestOpensTheFriendWithTheThread) {
    // Dave asked Eve, who accepted; the thread has a line from each.
    server_->withState([&](devhost::State& st) {
        devhost::Invitation inv;
        inv.state = devhost::Invitation::State::Accepted;
        inv.created = inv.stamp = st.tick();
        // The elements of a braced list are evaluated in order, so Dave's line gets the lower
        // thread id and comes before Eve's.
        inv.thread = {{st.nextThreadId++, kDave, {"加我"}},
                      {st.nextThreadId++, "10000005", {"好"}}};
        st.invitations[{kDave, "10000005"}] = inv;
    });
    showTab();
    ASSERT_TRUE(until([&] { return listed(); }));
    auto list = openRequests();
    ASSERT_TRUE(list);
    NSIndexPath at;
    ASSERT_TRUE(requestOf(list, "10000005", &at));
    list->didSelectRowAtIndexPath(*list->myTableView(), at);
    settle();
    auto detail = std::dynamic_pointer_cast<ZVUserInforDetailVc>(top());
    ASSERT_TRUE(detail);
    // Only a waiting or refused request of Dave's puts his id first; the
    // host finds the thread with the ids in either order.
    EXPECT_EQ(detail->threadKey(), "1000000510000004");
    // Dave's own line is marked 我, while Eve's carries his remark for her, 小E, not her name.
    EXPECT_TRUE(until([&] { return shows("我: 加我") && shows("小E: 好"); }));
    EXPECT_TRUE(until([&] { return shows("发送消息"); }));
    screenshot("friends_friend_detail_thread.png");
}

TEST_F(FriendsTabTest, ABurstOfChangesPutsAtMostTwoFetchesOnTheWire) {
    showTab();
    ASSERT_TRUE(until([&] { return listed(); }));
    // Replies from opening the tab are let in and the log emptied, so that only fetches caused by
    // the burst are counted below.
    drain();
    clearLog();
    // The clock does not run between the posts, so all twenty arrive while at most the first fetch
    // can be under way. One more may follow for the later changes; the lower bound catches a burst
    // that is ignored altogether.
    for (int i = 0; i < 20; ++i)
        NSNotificationCenter::defaultCenter()->postNotificationName(kChangeFriends, nullptr);
    drain(1);
    EXPECT_LE(hostLog(kListGet).size(), 2u);
    EXPECT_GE(hostLog(kListGet).size(), 1u);
}

TEST_F(FriendsTabTest, AReplyOlderThanTheCacheLeavesItAsItWas) {
    // A cache saved by a reply from the future: every reply now is older.
    auto cached = alloc<ZVFriendListArarryModel>();
    cached->s = "1";
    cached->t = "99999999999999";
    auto eve = alloc<ZVFriendListModel>();
    eve->user_id = std::string("10000005");
    eve->user_name = std::string("Eve");
    eve->status = "1";
    cached->dataAr = {eve};
    cached->saveData();
    // saved starts as true so that the false expected below can only have come from the callback.
    // The wait on handled also keeps these locals alive until the callback has used them.
    bool handled = false, saved = true;
    ZVFriendListArarryModel::onlyGetFriendListData([&](bool s) {
        handled = true;
        saved = s;
    });
    ASSERT_TRUE(until([&] { return handled; }));
    EXPECT_FALSE(saved);
    // The same rule is tried again through the screen, whose own fetch must not overwrite the
    // newer cache either.
    showTab();
    ASSERT_TRUE(until([&] { return listed(); }));
    drain();
    auto after = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->t, "99999999999999");
    // The host would answer with more friends than Eve, so a single entry shows that nothing was
    // merged in.
    EXPECT_EQ(after->dataAr.size(), 1u);
}

TEST_F(FriendsTabTest, AListSavedElsewhereBetweenFetchesIsWhatTheNextReplyJoins) {
    showTab();
    ASSERT_TRUE(until([&] { return listed(); }));
    drain();
    // Two fetches with nothing saved in between, then another writer (a
    // profile screen, the engine's sync) stores a friend the host's next
    // answer will not mention again.
    root->getFriendListData();
    drain();
    auto other = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(other);
    auto zoe = alloc<ZVFriendListModel>();
    zoe->user_id = std::string("10000099");
    zoe->user_name = std::string("Zoe");
    zoe->status = "1";
    other->dataAr.push_back(zoe);
    other->saveData();
    root->getFriendListData();
    drain();
    // Five from the host and Zoe, whom the host does not know, make six.
    EXPECT_TRUE(until([&] { return root->bottomLa()->text() == "6位佐友"; }))
        << root->bottomLa()->text();
    auto after = ZVFriendListArarryModel::getData();
    ASSERT_TRUE(after);
    // The function gives a position, so zero is a hit too and only a negative result means absent.
    EXPECT_EQ(ZVFriendListArarryModel::ararryContainsWithArarry(after->dataAr, "10000099") >= 0,
              true)
        << "the other writer's friend is kept";
}

// The list gets what the bars leave: 667 - 64 - 49 = 554 on the smaller screen and 812 - 88 - 83 =
// 641 on the taller one. The tab is built anew for each screen.
TEST_F(FriendsTabTest, ListHeightsFollowTheScreen) {
    struct Case {
        platform::ScreenPreset screen;
        CGFloat height;
    } cases[] = {{platform::Screen375x667, 667 - 64 - 49},
                 {platform::Screen375x812, 812 - 88 - 83}};
    for (const auto& c : cases) {
        showTab(c.screen);
        root->view();
        EXPECT_EQ(root->mainView()->frame().size.height, c.height);
    }
}

}  // namespace
}  // namespace friendstest
