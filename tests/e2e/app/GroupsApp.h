#pragma once
// What the group suites of the spawned app share: opening a group's
// information screen from the chats list, reading a group and a membership
// back from the host's dump, and finding the rows of the open table.
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "Testing/Harness.h"
#include "tests/e2e/app/SpawnedApp.h"

namespace groups_app {

// The member grid's tiles are buttons tagged from here, one per tile.
constexpr int64_t kTileTag = 8000;

class GroupsAppTest : public e2eapp::SpawnedAppTest {
  protected:
    // The group `groupId` as the host's dump writes it.
    JsonValue groupInDump(const std::string& groupId) {
        const auto seed = dump().value("seed", JsonValue());
        for (const auto& g : seed.value("groups", JsonValue::array()))
            if (g.value("group_id", "") == groupId) return g;
        return JsonValue::object();
    }
    // The member's record in the dump; empty once he left (the dump lists
    // live memberships only).
    JsonValue memberInDump(const std::string& groupId, const std::string& userId) {
        for (const auto& m : groupInDump(groupId).value("members", JsonValue::array()))
            if (m.value("user_id", "") == userId) return m;
        return JsonValue::object();
    }
    // The app's view tree, written beside the test's output for a failure
    // message.
    std::string tree(const std::string& name) {
        const auto reply = command({{"cmd", "dump"}});
        const std::string path = platform::testing::testOutputPath(name);
        std::ofstream(path) << reply.value("tree", "");
        return "view tree in " + path;
    }

    // From the chats list: the group's chat, then its information screen
    // from the bar's "more" button; with `waitForGrid`, once its member grid
    // has come. A tap while a screen slides in is not delivered, as on the
    // phone, so each step is tapped again until it shows.
    void openChatInfo(const std::string& chat, bool waitForGrid = true) {
        waitFor(chat);
        for (int i = 0; i < 5 && find({{"className", "KBChatBar"}}).empty(); ++i) {
            (void)command({{"cmd", "tap"}, {"text", chat}});
            (void)command({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 6}});
        }
        drive({{"cmd", "wait"}, {"className", "KBChatBar"}, {"timeout", 20}});
        settle();
        for (int i = 0; i < 5 && !shows("聊天信息"); ++i) {
            tapAt(358, 42);
            (void)command({{"cmd", "wait"}, {"text", "聊天信息"}, {"timeout", 4}});
        }
        waitFor("聊天信息");
        if (waitForGrid) waitForGridOf(chat);
    }
    // The grid has come when a member tile shows.
    void waitForGridOf(const std::string& chat) {
        EXPECT_TRUE(until([&] { return !find({{"tag", kTileTag}}).empty(); }))
            << chat << ": " << tree("e2e_groups_no_grid.txt");
        turns(5);
    }

    // Scrolls the open table up until `text` rests between the bars.
    void scrollTo(const std::string& text) {
        for (int i = 0; i < 8; ++i) {
            const auto views = find({{"text", text}});
            if (!views.empty()) {
                const e2eapp::Frame f = e2eapp::frameOf(views[0]);
                if (f[1] > 64 && f[1] + f[3] < 600) return;
            }
            drive({{"cmd", "swipe"}, {"from", {187, 500}}, {"to", {187, 250}}, {"seconds", 0.6}});
            turns(5);
        }
    }
    // The switch on the row labelled `text`: its frame and state.
    std::optional<std::pair<e2eapp::Frame, bool>> switchBeside(const std::string& text) {
        const auto labels = find({{"text", text}});
        if (labels.empty()) return std::nullopt;
        const e2eapp::Frame row = e2eapp::frameOf(labels[0]);
        const double middle = row[1] + row[3] / 2;
        for (const auto& v : find({{"className", "UISwitch"}})) {
            const e2eapp::Frame f = e2eapp::frameOf(v);
            if (std::abs(f[1] + f[3] / 2 - middle) < 20)
                return std::make_pair(f, v.value("on", false));
        }
        return std::nullopt;
    }
};

}  // namespace groups_app
