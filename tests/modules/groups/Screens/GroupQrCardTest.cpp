// The QR card in a real window, signed in as Dave: a group's card from
// the chat-info record or a name card's three fields, a person's card that
// prefers the friend list's remark, and a copy of the number without the
// white space it was stored with.
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPasteboard.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "app/Base/ZVOpeners.h"
#include "modules/groups/Model/ZVGroupRecords.h"
#include "modules/groups/Screens/ZVGroupQrViewVc.h"
#include "modules/groups/Screens/ZVGroupsInstall.h"
#include "tests/modules/me/MeFixture.h"

namespace groupsqr {
namespace {

devhost::Json qrSeed() {
    return devhost::Json::parse(R"({
    "version": 1,
    "settings": {"random_header": "a0123456789"},
    "users": [
      {"user_id": "10000004", "zv_id": "M000000004", "user_name": "Dave"},
      {"user_id": "10000005", "zv_id": "M000000005", "user_name": "Eve"}
    ]
  })");
}

class GroupQrCardTest : public metest::MeTest {
  protected:
    void SetUp() override {
        startHost(qrSeed());
        auto own = alloc<KBAccountGetModel>();
        own->user_id = std::string("10000004");
        own->user_name = std::string("Dave");
        own->zv_id = std::string("M000000004");
        own->saveData();
        startWindow();
        ZVGroupsScreens::install();
    }
    Ref<ZVGroupQrViewVc> open(const Ref<RXJSONModel>& record) {
        ZVOpeners::shared().ZVGroupQrViewVc.pushFromVC(nav->topViewController(), record);
        settle();
        return std::dynamic_pointer_cast<ZVGroupQrViewVc>(nav->topViewController());
    }
    static Ref<ZVFriendListModel> person(const std::string& id, const std::string& name,
                                         const std::string& zvId, const std::string& alias) {
        auto p = alloc<ZVFriendListModel>();
        p->user_id = id;
        p->user_name = name;
        p->zv_id = zvId;
        if (!alias.empty()) p->user_alias = alias;
        return p;
    }
};

TEST_F(GroupQrCardTest, AGroupCardShowsItsNumberAndCopiesItTrimmed) {
    auto group = alloc<ZVGroupDetailDataModel>();
    group->group_id = std::string("2000000002");
    group->group_name = std::string("周末徒步");
    group->group_no = std::string("600002 \n");
    auto vc = open(group);
    ASSERT_TRUE(vc);
    EXPECT_TRUE(vc->isGroup());
    EXPECT_EQ(vc->navigationItem()->title(), "群二维码名片");
    EXPECT_EQ(vc->nameLabel()->text(), "周末徒步");
    EXPECT_EQ(vc->detailsLabel()->text(), "佐群号: 600002 \n");
    EXPECT_EQ(vc->captionLabel()->text(), "使用佐维扫一扫功能\n拍摄上面的二维码图案，加入佐群");
    EXPECT_EQ(vc->qrText(), "vantrel://?to=/userInfo?group_no=600002 \n");
    EXPECT_TRUE(vc->qrView()->image());
    settle();
    screenshot("group_qr_group.png");

    tap(vc->detailsLabel());
    settle();
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string().value_or(""), "600002");
    EXPECT_TRUE(shows("已经复制"));
    EXPECT_TRUE(tapText("确定"));
}

TEST_F(GroupQrCardTest, APersonsCardPrefersTheFriendListsRemark) {
    auto friends = alloc<ZVFriendListArarryModel>();
    friends->dataAr.push_back(person("10000005", "Eve", "M000000005", "小E"));
    friends->saveData();
    struct Case {
        Ref<ZVFriendListModel> card;
        const char* title;
        const char* number;
    } cases[] = {
        // A friend: the remark from the friend list, not the card's name.
        {person("10000005", "Eve", "M000000005", ""), "小E 二维码", "佐维号: M000000005"},
        // A stranger: what the card carries.
        {person("10000009", "Zed", "M000000009", ""), "Zed 二维码", "佐维号: M000000009"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto vc = open(c.card);
        ASSERT_TRUE(vc);
        EXPECT_FALSE(vc->isGroup());
        EXPECT_EQ(vc->navigationItem()->title(), c.title);
        EXPECT_EQ(vc->detailsLabel()->text(), c.number);
        EXPECT_EQ(vc->captionLabel()->text(), "使用佐维扫一扫功能\n拍摄上面的二维码图案, 加我佐维");
        EXPECT_EQ(vc->qrText(), "vantrel://?to=/userInfo?zv_id=" + c.card->zv_id.value_or(""));
        settle();
        screenshot("group_qr_person_" + c.card->user_id.value_or("") + ".png");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

}  // namespace
}  // namespace groupsqr
