// A-Z sectioning: titles paired with sections by position, "#" last, the
// order inside a section by `name` whatever the key, and the caller's own
// records kept (twice when given twice).
#include <gtest/gtest.h>

#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "Testing/Harness.h"
#include "modules/contacts/Model/ZVNameArGroup.h"

namespace {

// The user_id is "1" plus the name's hash modulo 10000000, so a name gives the same id each time
// within a run. The text goes into both user_name and name because the tests file by "name" and
// the order inside a section is read from name.
Ref<ZVFriendListModel> friendNamed(const std::string& name) {
    auto f = alloc<ZVFriendListModel>();
    f->user_id = "1" + std::to_string(std::hash<std::string>{}(name) % 10000000);
    f->user_name = name;
    f->name = name;
    return f;
}

// "T[a,b]U[c]" from the result.
template <class T>
std::string describe(const ZVNameGroups<T>& g, const std::string& field = "name") {
    std::string out;
    // A mismatch is recorded but does not stop the loop, which is why a section past the last
    // title is printed with "?" and not read out of range.
    EXPECT_EQ(g.sections.size(), g.titles.size());
    for (size_t i = 0; i < g.sections.size(); ++i) {
        out += (i < g.titles.size() ? g.titles[i] : "?") + "[";
        for (size_t j = 0; j < g.sections[i].size(); ++j) {
            // Reads the field by its name, so one helper serves friends and groups. The field has
            // to hold a string, since std::get throws for another alternative.
            const FieldValue v = ::valueForKey(*g.sections[i][j], field);
            out += (j ? "," : "") + std::get<std::string>(v);
        }
        out += "]";
    }
    return out;
}

class NameArGroupTest : public ::testing::Test {
    platform::testing::Harness harness_;
};

TEST_F(NameArGroupTest, SectionsAndTitlesByName) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* want;
    };
    // A null want marks the case whose exact order is not pinned. That case checks just that ten
    // names, Latin and Chinese, share the single title "A".
    const Case cases[] = {
        {"nothing in, nothing out", {}, ""},
        {"ten under one letter",
         {"a9", "A1", "阿强", "amy", "Adam", "a10", "安", "艾", "Alice", "安娜"},
         nullptr},
        {"only \"#\"", {"1号", "@小新", "🐼熊猫"}, "#[@小新,🐼熊猫,1号]"},
        {"\"#\" comes last, letters in order",
         {"Zed", "1号", "张三", "李四", "amy", "王五", "Adam"},
         "A[Adam,amy]L[李四]W[王五]Z[张三,Zed]#[1号]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Ref<ZVFriendListModel>> records;
        for (const auto& n : c.names) records.push_back(friendNamed(n));
        auto g = ZVNameArGroup::sortObjectsAccordingToInitialWith(records, "name");
        if (c.want) {
            EXPECT_EQ(describe(g), c.want);
        } else {
            // These two stop the test on failure, because sections[0] below is out of range when
            // there are no sections.
            ASSERT_EQ(g.titles, std::vector<std::string>{"A"});
            ASSERT_EQ(g.sections.size(), 1u);
            EXPECT_EQ(g.sections[0].size(), 10u);
        }
    }
}

TEST_F(NameArGroupTest, FiledByTheKeyOrderedByNameSameObjectsDuplicatesKept) {
    // Groups filed by group_name, ordered by name: "Beta" files under B but
    // sorts as "zz", after "Bob".
    auto group = [](const std::string& groupName, const std::string& name) {
        auto g = alloc<ZVGroupListModel>();
        g->group_name = groupName;
        g->name = name;
        return g;
    };
    std::vector<Ref<ZVGroupListModel>> groups{group("Beta", "zz"), group("Bob", "Bob"),
                                              group("Alpha", "Alpha")};
    auto g = ZVNameArGroup::sortObjectsAccordingToInitialWith(groups, "group_name");
    // "Beta" and "Bob" both file under B by group_name. Inside B the names "zz" and "Bob" are
    // compared, so Bob comes before Beta although "Beta" sorts before "Bob".
    EXPECT_EQ(describe(g, "group_name"), "A[Alpha]B[Bob,Beta]");

    // The sections hold the records themselves, and one given twice is there twice.
    auto eve = friendNamed("Eve");
    auto g2 = ZVNameArGroup::sortObjectsAccordingToInitialWith(
        std::vector<Ref<ZVFriendListModel>>{eve, friendNamed("Ed"), eve}, "name");
    ASSERT_EQ(g2.sections.size(), 1u);
    ASSERT_EQ(g2.sections[0].size(), 3u);
    // Ref equality compares the object, so a copy of eve with the same fields would not be
    // counted.
    EXPECT_EQ(std::count(g2.sections[0].begin(), g2.sections[0].end(), eve), 2);
    eve->name = "Changed";
    // Ed sorts before Eve, so the section is Ed, Eve, Eve and index 1 is eve. The new name shows
    // through the section because it holds the same object.
    EXPECT_EQ(*g2.sections[0][1]->name, "Changed");
}

TEST_F(NameArGroupTest, TitlesDistinctNumericOrderHashLast) {
    struct Case {
        std::vector<std::string> in, want;
    };
    // Repeats collapse to one title and "#" moves behind the letters. "a9" comes before "a10"
    // because digits compare as numbers; a plain string compare would put "a10" first.
    const Case cases[] = {
        {{}, {}},
        {{"B", "#", "A", "B", "Z"}, {"A", "B", "Z", "#"}},
        {{"#"}, {"#"}},
        {{"a10", "a9", "a9"}, {"a9", "a10"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ZVNameArGroup::SortFirstChar(c.in), c.want);
}

}  // namespace
