// The pinyin search: which names a typed text finds (Chinese text, full
// pinyin, initials, plain names, case), order kept, and the empty-source
// alert.
#include "Kits/PinyinSearch/PinyinSearch.h"

#include "UIKit/UIAlertController.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

using kits::PinyinSearch;

class PinyinSearchTest : public vctest::ControllersTest {
  protected:
    void TearDown() override { PinyinSearch::setEmptySourceHandler(nullptr); }
};

TEST_F(PinyinSearchTest, MatchTable) {
    struct Row {
        const char* name;
        const char* text;
        bool found;
    };
    const Row rows[] = {
        // Chinese text: the name must contain it as written.
        {"张三", "张", true},
        {"张三", "三", true},
        {"张三", "张三丰", false},
        {"张三", "zhang三", false},
        // Latin text against a Chinese name: full pinyin or initials.
        {"张三", "zhangsan", true},
        {"张三", "angsa", true},
        {"张三", "zs", true},
        {"张三", "ZS", true},
        {"张三", "ZhangS", true},
        {"张三", "zsan", false},  // neither the pinyin nor the initials hold it
        {"欧阳娜娜", "ouyang", true},
        {"欧阳娜娜", "oynn", true},
        {"李四", "zs", false},
        // Other characters are kept in both forms.
        {"张三abc", "sanab", true},
        {"张三abc", "zsa", true},
        {"王5", "w5", true},
        // Names without Chinese: plain, case-insensitive containment.
        {"Alice", "ali", true},
        {"Alice", "LIC", true},
        {"Alice", "alx", false},
        {"M123456789", "3456", true},
        // An empty text finds nothing.
        {"张三", "", false},
        {"", "", false},
        {"", "a", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PinyinSearch::matches(r.name, r.text), r.found)
            << "\"" << r.name << "\" with \"" << r.text << "\"";
    }
}

TEST_F(PinyinSearchTest, FilterKeepsTheListOrderAndReadsTheKey) {
    struct Contact {
        std::string name;
        int id;
    };
    const std::vector<Contact> contacts = {
        {"张三", 1}, {"Zoe", 2}, {"赵四", 3}, {"李四", 4}, {"zs-team", 5}};
    const auto found = PinyinSearch::filter(
        contacts, [](const Contact& c) { return c.name; }, "zs");
    std::vector<int> ids;
    for (const auto& c : found) ids.push_back(c.id);
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));

    int reported = 0;
    PinyinSearch::setEmptySourceHandler([&] { ++reported; });
    EXPECT_TRUE(PinyinSearch::filter(
                    contacts, [](const Contact& c) { return c.name; }, "")
                    .empty());
    EXPECT_EQ(reported, 0);  // an empty text is not an empty source
    EXPECT_TRUE(PinyinSearch::filter(
                    std::vector<Contact>{}, [](const Contact& c) { return c.name; }, "zs")
                    .empty());
    EXPECT_EQ(reported, 1);
}

TEST_F(PinyinSearchTest, AnEmptySourceShowsTheAlertOverTheTopScreen) {
    auto screen = controller("contacts");
    show(screen);
    PinyinSearch::filter(
        std::vector<std::string>{}, [](const std::string& s) { return s; }, "a");
    settle();
    auto alert = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "数据源不能为空");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0]->title(), "确定");
}

}  // namespace
