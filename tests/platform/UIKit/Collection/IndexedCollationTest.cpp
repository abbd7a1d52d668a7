// The indexed collation of A–Z lists: titles "A" … "Z" then "#", the
// section of Chinese, Latin and other names, and the stable pinyin sort.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Testing/Harness.h"
#include "UIKit/UILocalizedIndexedCollation.h"

namespace {

// Checks how names are filed into 27 sections, "A" to "Z" at 0 to 25 and "#" at 26, and how
// records are sorted by a key taken from them. The tests use one collation fetched by the fixture,
// and the last one reads it from several threads at once.
class IndexedCollation : public ::testing::Test {
  protected:
    // Declared before the collation, so it is built first and destroyed last.
    platform::testing::Harness harness;
    Ref<UILocalizedIndexedCollation> collation = UILocalizedIndexedCollation::currentCollation();
};

TEST_F(IndexedCollation, TitlesAreTheLettersThenHash) {
    std::vector<std::string> expected;
    for (char c = 'A'; c <= 'Z'; ++c) expected.emplace_back(1, c);
    expected.emplace_back("#");
    EXPECT_EQ(collation->sectionTitles(), expected);
    EXPECT_EQ(collation->sectionIndexTitles(), expected);
    // One shared collation per runtime.
    EXPECT_EQ(UILocalizedIndexedCollation::currentCollation(), collation);
}

struct SectionCase {
    const char* name;
    const char* title;
};

TEST_F(IndexedCollation, EachNameFilesUnderTheTitleOfItsSection) {
    // The first character decides: "9号" and "😀张三" go under "#" although Chinese follows, and so
    // does the empty string. Case and accents do not matter, so "Émile" files under "E".
    const SectionCase cases[] = {
        {"张三", "Z"},  {"阿", "A"},    {"李四", "L"},  {"王五", "W"}, {"吕布", "L"},
        {"欧阳", "O"},  {"apple", "A"}, {"Apple", "A"}, {"bob", "B"},  {"Bob", "B"},
        {"zoe", "Z"},   {"Émile", "E"}, {"123", "#"},   {"9号", "#"},  {"😀", "#"},
        {"😀张三", "#"}, {"", "#"},      {"_x", "#"},    {"#1", "#"},   {"  ", "#"},
    };
    const auto& titles = collation->sectionTitles();
    for (const auto& c : cases) {
        const int64_t section = collation->sectionForString(c.name);
        // The range is asserted before the section is used as an index below.
        ASSERT_GE(section, 0) << c.name;
        ASSERT_LT(section, static_cast<int64_t>(titles.size())) << c.name;
        EXPECT_EQ(titles[static_cast<size_t>(section)], c.title) << c.name;
    }
}

// The id tells records with equal names apart, which makes the stability of the sort visible.
struct Person {
    int id;
    std::string name;
};

TEST_F(IndexedCollation, RecordsAreFiledAndSortedThroughTheirKey) {
    const std::vector<Person> people = {
        {1, "张三"}, {2, "Bob"},  {3, "李四"}, {4, "张三"}, {5, "123"},
        {6, "阿"},   {7, "张三"}, {8, "bob"},  {9, "Bob"},
    };
    // 张 reads "zhang", so the section is "Z", index 25. The key may be a member pointer or a
    // callable.
    EXPECT_EQ(collation->sectionForObject(people[0], &Person::name), 25);
    EXPECT_EQ(collation->sectionForObject(people[4], [](const Person& p) { return p.name; }), 26);

    const auto sorted = collation->sortedArrayFromArray(people, &Person::name);
    std::vector<int> ids;
    for (const auto& p : sorted) ids.push_back(p.id);
    // Digits first, Chinese by pinyin (a, li, zhang), then Latin with lower
    // case before upper case; equal names keep their order.
    EXPECT_EQ(ids, (std::vector<int>{5, 6, 3, 1, 4, 7, 8, 2, 9}));
}

TEST_F(IndexedCollation, AnEmptyListSortsToAnEmptyList) {
    EXPECT_TRUE(collation->sortedOrder({}).empty());
}

TEST_F(IndexedCollation, ThreadsShareTheCollation) {
    // One slot per thread, sized up front, so the threads write without a lock; −1 would show a
    // slot left unwritten.
    std::vector<int64_t> sections(4, -1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < sections.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 50; ++k) sections[i] = collation->sectionForString("张三");
        });
    // The slots may be read only after the joins.
    for (auto& t : threads) t.join();
    EXPECT_EQ(sections, (std::vector<int64_t>(4, 25)));
}

}  // namespace
