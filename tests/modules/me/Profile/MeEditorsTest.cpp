// The profile editors against the local service host: the nickname and
// signature editors' input rules and requests, and the region picker's
// chain, with what the host stores and the replies' failure roads.
#include "Automation/Typing.h"
#include "Foundation/NSStringUtil.h"
#include "Vessa/Networking/Session/KBAccountGetModel.h"
#include "modules/me/Profile/ZVAdderssVc.h"
#include "modules/me/Profile/ZVSettingNikNameVc.h"
#include "modules/me/Profile/ZVSignatureVc.h"
#include "modules/me/Profile/ZVUpDataInforReuqest.h"
#include "tests/modules/me/MeFixture.h"

namespace metest {
namespace {

// Exercises the editors at two levels: static functions take tables of edits or parameters, and
// pushed screens are driven by taps and typing. A screen test waits for the request in the host
// log, drains so that the reply can reach the screen, then compares the host's user, the
// callback's values and the top controller. Faults stay set until cleared, so each failure step
// clears its own before the next attempt. The region pages share one model object, through which a
// choice on one page reaches the next.
constexpr const char* kNote = "/api/srvc/v1/accountNoteUpdate";
const std::string kSmile = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units

class MeEditorsTest : public MeTest {
  protected:
    void SetUp() override {
        startHost();
        startWindow();
    }
    // Builds a new record on each call, so a test can drop a field, such as the region, without
    // affecting another.
    Ref<KBAccountGetModel> dave() {
        auto r = alloc<KBAccountGetModel>();
        r->user_id = kDaveId;
        r->zv_id = kDaveNumber;
        r->user_name = "Dave";
        r->user_sex = "1";
        r->user_area = "北京/海淀";
        r->note = "hello";
        return r;
    }
    // Returns a copy taken inside withState. It does not follow later changes, so call it again
    // after each request.
    devhost::User hostDave() {
        devhost::User u;
        server_->withState([&](devhost::State& st) { u = *st.userById(kDaveId); });
        return u;
    }
    // Gives only the names of the sent fields, sorted so that their order does not matter. Values
    // are checked through the user the host stores.
    std::vector<std::string> fieldsOf(devhost::LogEntry e) {
        std::vector<std::string> out;
        for (const auto& k : e.body["fields"]) out.push_back(k.get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts requests in the host log, not replies that reached the screen: it also succeeds when
    // the reply is dropped. Call drain() before checking what a successful reply changes.
    bool replied(const std::string& path, size_t n) {
        return waitUntil([&] {
            settle(0.05);
            return hostLog(path).size() >= n;
        });
    }
    // Scrolls the picker page in front to the row named `name` and taps it.
    bool tapRow(const std::string& name) {
        // Returns false when another kind of screen is in front or the name is not listed, so a
        // caller's assertion stops there instead of tapping something else.
        auto page = std::dynamic_pointer_cast<ZVAdderssVc>(nav->topViewController());
        if (!page) return false;
        const auto& names = page->myDataArrary();
        auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) return false;
        // The position in the name list is the row number in section 0. Scrolling without
        // animation lets the short settle suffice before the text is looked up on screen.
        page->myTableView()->scrollToRowAtIndexPath(
            NSIndexPath::indexPathForRow(int64_t(it - names.begin()), 0),
            UITableViewScrollPosition::Middle, false);
        settle(0.2);
        return tapText(name);
    }
    // Lets the reply reach the screen.
    void drain() {
        // The predicate never holds, so this runs for the full 0.4 limit. It also gives an
        // unwanted second request time to show up in the log.
        waitUntil(
            [&] {
                settle(0.05);
                return false;
            },
            0.4);
    }
};

TEST_F(MeEditorsTest, NicknameInputRules) {
    const std::string sixteen = "abcdefghijklmnop";
    // Covers three outcomes of an edit: no result at all, an accepted change the field can make
    // itself, or a change not accepted that comes with the text to show instead.
    struct Row {
        const char* name;
        std::string current;
        NSRange range;
        std::string inserted;
        bool refused;                    // nothing changes at all
        std::optional<std::string> cut;  // else the field becomes this
    };
    // The cap is 16 UTF-16 units, applied to the text after the change. An x at 5 in the full
    // sixteen makes 17 units, so the final p is lost. The emoji takes two units: after 14 letters
    // it ends at 16 and fits, after 15 it would end at 17, and cutting at 16 would split it, so
    // the whole emoji goes and 15 units remain.
    const Row rows[] = {
        {"a space into an empty field", "", {0, 0}, " ", true, std::nullopt},
        {"a space after text", "a", {1, 0}, " ", false, std::nullopt},
        {"a space before text", "a", {0, 0}, " ", false, std::nullopt},
        {"a paste that starts with a space", "", {0, 0}, " ab", false, std::nullopt},
        {"twenty pasted into an empty field", "", {0, 0}, "abcdefghijklmnopqrst", false, sixteen},
        {"one more at the end of sixteen", sixteen, {16, 0}, "x", false, sixteen},
        {"one more in the middle of sixteen",
         sixteen,
         {5, 0},
         "x",
         false,
         std::string("abcdexfghijklmno")},
        {"an emoji that would end half way",
         "abcdefghijklmno",
         {15, 0},
         kSmile,
         false,
         std::string("abcdefghijklmno")},
        {"an emoji that fits", "abcdefghijklmn", {14, 0}, kSmile, false, std::nullopt},
        {"an emoji pushed half over the cap",
         "abcdefghijklmn" + kSmile,
         {0, 0},
         "z",
         false,
         std::string("zabcdefghijklmn")},
        {"replacing the whole text", sixteen, {0, 16}, "Dave Li", false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto e = ZVSettingNikNameVc::edit(row.current, row.range, row.inserted);
        // A refused edit has no result to read, so the row ends here.
        if (row.refused) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(e->accept, !row.cut);
        if (row.cut) {
            EXPECT_EQ(e->text, *row.cut);
        }
    }
}

TEST_F(MeEditorsTest, NicknameReachesTheHostWithTheRecordsRegionAndSex) {
    std::vector<std::string> heard;
    auto editor = ZVSettingNikNameVc::pushFromVC(
        home, dave(), [&](const std::string& name) { heard.push_back(name); });
    settle();
    EXPECT_EQ(editor->title(), "设置昵称");
    EXPECT_EQ(editor->textFileld()->text(), "Dave");
    EXPECT_FALSE(editor->closeIm()->isHidden());
    // Puts the cursor in the field first; the typed " Li" then follows the existing "Dave".
    tap(editor->textFileld());
    ASSERT_TRUE(automation::typeText(" Li"));
    EXPECT_EQ(editor->textFileld()->text(), "Dave Li");
    screenshot("me-nickname.png");
    // Two quick taps: one request.
    tap(editor->doneButton());
    tap(editor->doneButton());
    ASSERT_TRUE(replied(kAccountUpdate, 1));
    // Without this wait the count below could be read before a second request had arrived, and a
    // double send would go unnoticed.
    drain();
    EXPECT_EQ(hostLog(kAccountUpdate).size(), 1u);
    // The nickname request also carries the record's region and sex, though only the name was
    // edited.
    EXPECT_EQ(fieldsOf(hostLog(kAccountUpdate)[0]),
              (std::vector<std::string>{"user_area", "user_name", "user_sex"}));
    EXPECT_EQ(hostDave().user_name, "Dave Li");
    EXPECT_EQ(hostDave().user_area, "北京/海淀");
    EXPECT_EQ(heard, std::vector<std::string>{"Dave Li"});
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(MeEditorsTest, NicknameRefusalsAndSilenceKeepTheEditorAndItsText) {
    struct Row {
        const char* name;
        devhost::Json action;
        const char* told;
    };
    const Row rows[] = {
        {"refused", {{"reply", {{"s", "0"}, {"m", "昵称含有敏感词"}}}}, "昵称含有敏感词"},
        {"no reply", {{"drop", "before_reply"}}, "网络异常，请稍后重试"},
    };
    // A dropped reply may be tried again on a new connection: every try
    // of the row is dropped.
    auto record = dave();
    // Leaves the region out for the last part of this test, where the request must then omit that
    // field. The failure rows do not depend on it.
    record->user_area.reset();
    bool heard = false;
    auto editor =
        ZVSettingNikNameVc::pushFromVC(home, record, [&](const std::string&) { heard = true; });
    settle();
    // Holds the log size reached so far. A dropped reply can add several entries, so it is read
    // again from the log after each row instead of being raised by one.
    size_t sent = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fault(kAccountUpdate, row.action, -1);
        tap(editor->doneButton());
        ASSERT_TRUE(replied(kAccountUpdate, sent + 1));
        ASSERT_TRUE(waitUntil([&] {
            settle(0.05);
            return shows(row.told);
        }));
        EXPECT_EQ(nav->topViewController(), editor);
        EXPECT_EQ(editor->textFileld()->text(), "Dave");
        // The button has to be usable again after a failure, as the next row taps it on this same
        // editor.
        EXPECT_TRUE(editor->doneButton()->isEnabled());
        clearFaults();
        sent = hostLog(kAccountUpdate).size();
        settle(2.5);
    }
    EXPECT_FALSE(heard);
    EXPECT_EQ(hostDave().user_name, "Dave");

    // The clear icon empties the field; "完成" then asks for a name.
    tap(editor->closeIm());
    EXPECT_EQ(editor->textFileld()->text(), "");
    EXPECT_TRUE(editor->closeIm()->isHidden());
    EXPECT_EQ(editor->textFileld()->placeholder(), "输入新昵称");
    tap(editor->doneButton());
    EXPECT_TRUE(shows("昵称不能为空!"));
    // Allows time for a request to appear, so the unchanged count shows that the empty name was
    // stopped before sending.
    settle(0.5);
    EXPECT_EQ(hostLog(kAccountUpdate).size(), sent);
    settle(2.5);

    // A record without a region sends only the name and the sex.
    tap(editor->textFileld());
    ASSERT_TRUE(automation::typeText("Davey"));
    tap(editor->doneButton());
    ASSERT_TRUE(replied(kAccountUpdate, sent + 1));
    drain();
    EXPECT_EQ(fieldsOf(hostLog(kAccountUpdate).back()),
              (std::vector<std::string>{"user_name", "user_sex"}));
    EXPECT_EQ(hostDave().user_name, "Davey");
    // The callback stayed silent through both failures and the empty name; only the stored name
    // sets this flag.
    EXPECT_TRUE(heard);
}

TEST_F(MeEditorsTest, SignatureCountsTheTextAChangeLeaves) {
    const std::string thirty(30, 'a'), twentyEight(28, 'a');
    struct Row {
        const char* name;
        std::string current;
        NSRange range;
        std::string inserted;
        bool accepted;
    };
    // The limit is 30 UTF-16 units in the resulting text: current length, minus the selection,
    // plus the insertion. So 28 - 5 + 3 = 26 passes and 28 - 1 + 4 = 31 does not. The emoji counts
    // as two: 28 + 2 = 30 passes, 29 + 2 = 31 fails. Unlike the nickname rule, which can cut, this
    // one gives only yes or no.
    const Row rows[] = {
        {"a 31st character", thirty, {30, 0}, "b", false},
        {"deleting at 30", thirty, {29, 1}, "", true},
        {"28, select 5, type 3", twentyEight, {10, 5}, "xyz", true},
        {"28, select 1, type 4", twentyEight, {10, 1}, "wxyz", false},
        {"31 pasted into an empty text", "", {0, 0}, std::string(31, 'p'), false},
        {"30 pasted into an empty text", "", {0, 0}, thirty, true},
        {"an emoji at 29", std::string(29, 'a'), {29, 0}, kSmile, false},
        {"an emoji at 28", twentyEight, {28, 0}, kSmile, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ZVSignatureVc::accepts(row.current, row.range, row.inserted), row.accepted);
    }
}

TEST_F(MeEditorsTest, SignatureShowsItsPromptOnlyWhileEmptyAndSendsTheText) {
    std::vector<std::string> heard;
    // A missing note opens the editor with empty text, and the prompt is a separate view, so it
    // never appears in the field's own text.
    auto editor = ZVSignatureVc::pushFromVC(
        home, std::nullopt, [&](const std::string& note) { heard.push_back(note); });
    settle();
    EXPECT_EQ(editor->textFileld()->text(), "");
    EXPECT_FALSE(editor->placeholder()->isHidden());
    screenshot("me-signature-empty.png");
    // The prompt is no text to save.
    tap(editor->doneButton());
    EXPECT_TRUE(shows("签名不能为空!"));
    settle(2.5);
    EXPECT_TRUE(hostLog(kNote).empty());

    tap(editor->textFileld());
    // Two spaces and a line break are three characters of text, so they hide the prompt even
    // though nothing visible was typed. Deleting all three must bring it back.
    ASSERT_TRUE(automation::typeText("  \n"));
    EXPECT_TRUE(editor->placeholder()->isHidden());
    ASSERT_TRUE(automation::deleteBackward(3));
    EXPECT_FALSE(editor->placeholder()->isHidden());
    ASSERT_TRUE(automation::typeText("周末去爬山"));
    screenshot("me-signature.png");

    fault(kNote, {{"drop", "before_reply"}}, -1);
    tap(editor->doneButton());
    ASSERT_TRUE(replied(kNote, 1));
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return shows("网络异常，请稍后重试");
    }));
    clearFaults();
    // Counts every dropped attempt, since the request may have been tried more than once. The next
    // send is then recognised as one entry beyond these.
    const size_t tries = hostLog(kNote).size();
    EXPECT_EQ(editor->textFileld()->text(), "周末去爬山");
    settle(2.5);

    // Sends the kept text again without retyping. The callback list must hold it once, so the
    // failed attempt reported nothing.
    tap(editor->doneButton());
    ASSERT_TRUE(replied(kNote, tries + 1));
    drain();
    EXPECT_EQ(hostDave().note, "周末去爬山");
    EXPECT_EQ(heard, std::vector<std::string>{"周末去爬山"});
    EXPECT_EQ(nav->topViewController(), home);
}

TEST_F(MeEditorsTest, RegionChainSendsProvinceSlashCityAndResetsTheCity) {
    // All pages of the chain write into this object, so the test can read the choice from it at
    // any step. Name and sex are filled in here because the update sends them with the region.
    auto pick = alloc<ZVaddressUserModel>();
    pick->userName = "Dave";
    pick->userSex = "1";
    std::vector<std::string> heard;
    ZVAdderssVc::pushFromVC(home, pick, 0, [&](const std::string& r) { heard.push_back(r); });
    settle();
    // Looks up the front controller on each call, because every step of the chain puts a different
    // page on top. A reference kept from an earlier step would still point at the old page.
    auto page = [&] { return std::dynamic_pointer_cast<ZVAdderssVc>(nav->topViewController()); };
    ASSERT_TRUE(page());
    EXPECT_EQ(page()->myDataArrary(), std::vector<std::string>{"中国"});
    screenshot("me-region-0.png");
    ASSERT_TRUE(tapText("中国"));
    settle();
    ASSERT_EQ(page()->myPage(), 1);
    EXPECT_GE(page()->myDataArrary().size(), 34u);
    screenshot("me-region-1.png");
    // Uses tapRow and not tapText, as the province may lie outside the visible rows and has to be
    // scrolled to first.
    ASSERT_TRUE(tapRow("广东"));
    settle();
    ASSERT_EQ(page()->myPage(), 2);
    // The province is stored as soon as its row is tapped, before any city is chosen or anything
    // is sent.
    EXPECT_EQ(pick->province, "广东");
    // "完成" before a city.
    tap(page()->doneButton());
    EXPECT_TRUE(shows("选择的城市不能为空!"));
    settle(2.5);
    ASSERT_TRUE(tapRow("深圳"));
    EXPECT_EQ(pick->myCity, "深圳");
    EXPECT_TRUE(shows("深圳"));
    screenshot("me-region-2.png");
    // Back to the provinces and into one again: no city chosen.
    nav->popViewControllerAnimated(true);
    settle();
    // Going back clears the city but leaves the model in use. Otherwise entering another province
    // could pair it with the old city.
    EXPECT_EQ(pick->myCity, "");
    ASSERT_TRUE(tapRow("广东"));
    settle();
    tap(page()->doneButton());
    EXPECT_TRUE(shows("选择的城市不能为空!"));
    settle(2.5);
    // Neither tap on the button without a city may have reached the host, so the next request is
    // the first in the log.
    EXPECT_TRUE(hostLog(kAccountUpdate).empty());

    ASSERT_TRUE(tapRow("深圳"));
    tap(page()->doneButton());
    ASSERT_TRUE(replied(kAccountUpdate, 1));
    drain();
    EXPECT_EQ(hostDave().user_area, "广东/深圳");
    EXPECT_EQ(hostDave().user_name, "Dave");
    EXPECT_EQ(heard, std::vector<std::string>{"广东/深圳"});
}

TEST_F(MeEditorsTest, ChosenCityMarkFollowsItsRowAcrossReuse) {
    auto pick = alloc<ZVaddressUserModel>();
    // The largest list: scrolling reuses the chosen row's cell.
    const auto list = ZVAdderssVc::regionList();
    size_t largest = 0;
    // The strict comparison keeps the first of several equally long lists. The choice follows the
    // data, so no province name is fixed here.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].cities.size() > list[largest].cities.size()) largest = i;
    ASSERT_GT(list[largest].cities.size(), 20u);
    // Opening page 2 directly skips the pages where the province is chosen, so its index and name
    // must be set by hand, and both must refer to the same entry.
    pick->myType = int64_t(largest);
    pick->province = list[largest].state;
    auto page = ZVAdderssVc::pushFromVC(home, pick, 2, nullptr);
    settle();
    ASSERT_TRUE(tapText(list[largest].cities[1]));
    // One label serves as the mark for the whole page. The cell whose content view is its
    // superview is the one showing it, so a reused cell that kept the label would mark the wrong
    // city.
    auto mark = page->detelLabel();
    auto table = page->myTableView();
    table->setContentOffset(CGPointMake(0, 43 * 15), false);
    settle(0.2);
    // Any visible cell that shows the mark is the chosen city's.
    for (const auto& cell : table->visibleCells())
        if (mark->superview() == cell->contentView()) {
            EXPECT_EQ(std::dynamic_pointer_cast<ZVAdderssVcCell>(cell)->titelLabel()->text(),
                      list[largest].cities[1]);
        }
    // Returns to the top, where the chosen city, the second row, is visible again and must have
    // its mark back.
    table->setContentOffset(CGPointMake(0, 0), false);
    settle(0.2);
    // The earlier loop also passes when no visible cell has the mark. This flag makes the second
    // one fail in that case, so a mark that was lost for good is noticed.
    bool shown = false;
    for (const auto& cell : table->visibleCells())
        if (mark->superview() == cell->contentView()) {
            shown = true;
            EXPECT_EQ(std::dynamic_pointer_cast<ZVAdderssVcCell>(cell)->titelLabel()->text(),
                      list[largest].cities[1]);
        }
    EXPECT_TRUE(shown);
}

TEST_F(MeEditorsTest, AccountUpdateParametersLeaveOutAbsentValues) {
    struct Row {
        std::optional<std::string> name, area, sex;
        devhost::Json d;
    };
    // An absent value drops its key, while an empty string is kept: the last row still sends
    // user_area as "". Whole objects are compared, so a surplus key such as a null user_sex fails
    // too.
    const Row rows[] = {
        {"Dave",
         "北京/海淀",
         "3",
         {{"user_name", "Dave"}, {"user_area", "北京/海淀"}, {"user_sex", "3"}}},
        {"Dave", std::nullopt, "3", {{"user_name", "Dave"}, {"user_sex", "3"}}},
        {"Dave", "", std::nullopt, {{"user_name", "Dave"}, {"user_area", ""}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ZVUpDataInforReuqest::parameters(row.name, row.area, row.sex), row.d);
}

}  // namespace
}  // namespace metest
