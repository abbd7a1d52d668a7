#pragma once
// What the group suites of the spawned app share: opening a group's
// information screen from the chats list, reading a group and a membership
// back from the host's dump, and finding the rows of the open table.
#include <cairo.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Testing/Golden/GoldenImage.h"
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
    // The grid has come when a member tile shows. While the screen's loading
    // overlay shows, the member list is still out (a long list on a loaded
    // machine takes its time), so only the time without it counts against
    // the 20 s a grid may take to show up.
    void waitForGridOf(const std::string& chat) {
        const auto tiles = [&] { return !find({{"tag", kTileTag}}).empty(); };
        const auto loading = [&] { return !find({{"className", "ProgressOverlay"}}).empty(); };
        const auto start = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration idle{};
        auto last = start;
        bool shown = tiles();
        while (!shown && idle < std::chrono::seconds(20) &&
               std::chrono::steady_clock::now() - start < std::chrono::minutes(3)) {
            const bool busy = loading();
            turns(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const auto now = std::chrono::steady_clock::now();
            if (!busy) idle += now - last;
            last = now;
            shown = tiles();
        }
        EXPECT_TRUE(shown) << chat << ": " << tree("e2e_groups_no_grid.txt");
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

    // The screen as shown, its time of day and `covered` greyed, against a
    // tolerant golden: fonts and avatars may differ by a few pixels.
    void expectGolden(const std::string& golden, std::vector<std::array<double, 4>> covered) {
        settle();
        turns(5);
        const std::string path = screenshot("actual_" + golden);
        std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> picture(
            cairo_image_surface_create_from_png(path.c_str()), &cairo_surface_destroy);
        ASSERT_EQ(cairo_surface_status(picture.get()), CAIRO_STATUS_SUCCESS);
        covered.push_back({150, 0, 75, 20});
        cairo_t* cr = cairo_create(picture.get());
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        for (const auto& r : covered) cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(picture.get());
        platform::testing::GoldenOptions tolerant;
        tolerant.channelDelta = 24;
        tolerant.maxDifferingFraction = 0.02;
        const auto result = platform::testing::compareWithGolden(
            picture.get(), platform::testing::goldenPath(golden), tolerant);
        using Outcome = platform::testing::GoldenResult::Outcome;
        EXPECT_TRUE(result.outcome == Outcome::Matched || result.outcome == Outcome::Updated ||
                    result.outcome == Outcome::Skipped)
            << golden << ": " << result.message;
    }
};

}  // namespace groups_app
