// The scanner: what each kind of scanned text means, and cards shown to the
// fake camera opening a friend without a request, or a stranger after a
// lookup.
#include "AVFoundation/CaptureCamera.h"
#include "modules/friends/Screens/ZVNewFriendDetailVc.h"
#include "modules/friends/Screens/ZVQrScanVc.h"
#include "modules/friends/Screens/ZVUserInforDetailVc.h"
#include "tests/modules/friends/FriendsFixture.h"

namespace friendstest {
namespace {

using Kind = ZVQrScanVc::Reading::Kind;

// Needs no fixture, since reading is a static function of the text alone. An id ends at "&" or
// "#", loses the spaces around it and keeps its case, so " m000000005 #frag" gives "m000000005". A
// bare group_no is accepted but a bare zv_id is not, and an address must begin the text and be
// http or https.
TEST(QrScanReading, CardsAddressesAndInvalidTexts) {
    struct Case {
        const char* text;
        Kind kind;
        const char* value;
    } cases[] = {
        {"vantrel://?to=/userInfo?zv_id=M000000005", Kind::Person, "M000000005"},
        {"vantrel://?to=/userInfo?zv_id=M000000005&x=1", Kind::Person, "M000000005"},
        {"vantrel://?to=/userInfo?zv_id= m000000005 #frag", Kind::Person, "m000000005"},
        {"vantrel://?to=/userInfo?zv_id=M0000", Kind::Invalid, ""},
        {"vantrel://?to=/userInfo?group_no=600002", Kind::Group, "600002"},
        {"group_no=600002", Kind::Group, "600002"},
        {"vantrel://?to=/userInfo?group_no=60", Kind::Invalid, ""},
        {"vantrel://?to=/userInfo", Kind::Invalid, ""},
        {"https://example.com/a", Kind::Address, "https://example.com/a"},
        {"http://example.com", Kind::Address, "http://example.com"},
        {"ftp://example.com", Kind::Invalid, ""},
        {"see https://example.com", Kind::Invalid, ""},
        {"zv_id=M000000005", Kind::Invalid, ""},
        {"", Kind::Invalid, ""},
    };
    for (const auto& c : cases) {
        const auto r = ZVQrScanVc::read(c.text);
        // The kinds are compared as integers so that a failure prints readable numbers.
        EXPECT_EQ(int(r.kind), int(c.kind)) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
    }
}

class QrScanTest : public FriendsTest {
  protected:
    // The order matters: the camera is attached before the scanner that will use it is made, and
    // the log is cleared once the tab's replies are in, so lookups are counted from zero. A failed
    // ASSERT here makes the test framework skip the test body.
    void SetUp() override {
        FriendsTest::SetUp();
        showTab();
        // The friend list must be stored before scanning, as a friend's card is expected to open
        // without asking the host.
        ASSERT_TRUE(until([&] { return ZVFriendListArarryModel::getData() != nullptr; }));
        drain();
        clearLog();
        platform::testing::Camera::attach();
        scanner = alloc<ZVQrScanVc>();
        scanner->init();
        push(scanner);
        ASSERT_TRUE(until([&] { return scanner->session() && scanner->session()->isRunning(); }));
    }
    // A code inside the scan square (the camera's frame lies turned a
    // quarter against the screen).
    static bool show(const std::string& text) {
        // The rectangle covers 140 to 320 across and 120 to 300 down in the camera's frame, not in
        // screen points.
        return platform::testing::Camera::showCode(text, CGRectMake(140, 120, 180, 180));
    }
    Ref<ZVQrScanVc> scanner;
};

TEST_F(QrScanTest, ACodeOutsideTheSquareIsNotRead) {
    // The card itself is valid, and its rectangle starts at 400 across, beyond the 320 where the
    // one used by show ends, so position alone keeps it from being read. A true result speaks for
    // the camera, not for the scanner having accepted the code.
    ASSERT_TRUE(platform::testing::Camera::showCode("vantrel://?to=/userInfo?zv_id=M000000005",
                                                    CGRectMake(400, 20, 200, 200)));
    // Something that must not happen cannot be waited for, so a full second passes before the
    // checks.
    drain(1);
    EXPECT_EQ(top(), scanner);
    EXPECT_TRUE(scanner->session()->isRunning());
    screenshot("friends_scanner.png");
}

TEST_F(QrScanTest, AFriendsCardOpensTheFriendWithoutALookup) {
    ASSERT_TRUE(show("vantrel://?to=/userInfo?zv_id=M000000005"));
    ASSERT_TRUE(
        until([&] { return std::dynamic_pointer_cast<ZVUserInforDetailVc>(top()) != nullptr; }));
    EXPECT_TRUE(hostLog("/api/srvc/v1/userDetailGetByM").empty());
    // The session has to stop once a card is taken, or the camera would go on reading behind the
    // detail screen.
    EXPECT_FALSE(scanner->session()->isRunning());
}

// Takes the scanner through a whole round: a bad text stops the session and raises the box, and
// closing the box starts reading again.
TEST_F(QrScanTest, AStrangersCardIsLookedUpAndAnInvalidOneRestartsTheCamera) {
    ASSERT_TRUE(show("hello"));
    ASSERT_TRUE(until([&] { return shows(ZVQrScanVc::kInvalid); }));
    EXPECT_FALSE(scanner->session()->isRunning());
    // The camera moves on to a card while the box is up; "确认" reads it.
    ASSERT_TRUE(show("vantrel://?to=/userInfo?zv_id=M000000011"));
    // Time is given for the card to be read wrongly; the scanner must still be on top, since the
    // box has not been answered.
    drain();
    EXPECT_EQ(top(), scanner);
    ASSERT_TRUE(tapText("确认"));
    ASSERT_TRUE(
        until([&] { return std::dynamic_pointer_cast<ZVNewFriendDetailVc>(top()) != nullptr; }));
    // Exactly one lookup: the card was not read behind the box, nor read twice after it closed.
    EXPECT_EQ(hostLog("/api/srvc/v1/userDetailGetByM").size(), 1u);
    EXPECT_TRUE(until([&] { return shows("请求加为好友"); }));
}

}  // namespace
}  // namespace friendstest
