/*
 * Answers one-line JSON commands that drive and inspect the running UI. startControlCommand parses
 * the line, picks the handler named by "cmd" and runs it; handlers read their arguments through
 * the opt and need helpers, whose BadCommand turns into an "ok": false reply. Handlers answer at
 * once, except that "wait" and "settle" return a PendingCommand to be polled on later turns of the
 * loop, which runControlCommand does itself. Libraries above this one supply the work of some
 * commands through hooks kept per runtime.
 */
#include "Automation/ControlCommands.h"
#include "Automation/WebTrigger.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <variant>

#include "Automation/ClockPump.h"
#include "Automation/ControllerAutomation.h"
#include "Automation/Gestures.h"
#include "Automation/PickerAutomation.h"
#include "Automation/Query.h"
#include "Automation/Rest.h"
#include "Automation/TableAutomation.h"
#include "Automation/TextSources.h"
#include "Automation/TreeDump.h"
#include "Automation/Typing.h"
#include "Automation/Waiting.h"
#include "Core/BoundedJson.h"
#include "Core/Clock.h"
#include "Core/Runtime.h"
#include "SystemConfiguration/NetworkMonitor.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UISwitch.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIView.h"

namespace automation {
namespace {

// A command's input error; the reply carries the message.
struct BadCommand {
    std::string message;
};

// Commands nest nothing deeper than a point.
constexpr int kMaxDepth = 8;
// Far beyond any gesture a person makes; keeps a typo from queuing hours
// of touch events.
constexpr int kMaxSteps = 10000;
// One day. It bounds the times a command may give, and is also the length of one round of waiting
// in runControlCommand.
constexpr double kMaxSeconds = 24 * 3600;

// Without indentation the reply stays on one line. Bytes that are not valid UTF-8 are replaced,
// since a strict dump would throw on such text from a view.
std::string reply(JsonValue value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

std::string failure(const std::string& message) {
    return reply({{"ok", false}, {"error", message}});
}

// Only an absent key gives nullopt. A key with the wrong type, null included, is an error, so a
// mistyped argument does not pass for one left out.
std::optional<std::string> optString(const JsonValue& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end()) return std::nullopt;
    if (!it->is_string()) throw BadCommand{std::string("\"") + key + "\" must be a string"};
    return it->get<std::string>();
}

std::string needString(const JsonValue& c, const char* key) {
    auto s = optString(c, key);
    if (!s) throw BadCommand{std::string("\"") + key + "\" is missing"};
    return *s;
}

// Both limits are allowed values. An absent key gives nullopt, which lets each command choose
// between a default and an error.
std::optional<double> optNumber(const JsonValue& c, const char* key, double low, double high) {
    auto it = c.find(key);
    if (it == c.end()) return std::nullopt;
    // The type is tested first: reading a string as a double would throw the JSON library's own
    // exception instead of this message.
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < low ||
        it->get<double>() > high)
        throw BadCommand{std::string("\"") + key + "\" must be a number from " +
                         std::to_string(low) + " to " + std::to_string(high)};
    return it->get<double>();
}

// Takes only numbers written as integers: 3 passes, while 3.0 is stored as floating point and is
// refused.
std::optional<int64_t> optInteger(const JsonValue& c, const char* key, int64_t low, int64_t high) {
    auto it = c.find(key);
    if (it == c.end()) return std::nullopt;
    if (!it->is_number_integer() || it->get<int64_t>() < low || it->get<int64_t>() > high)
        throw BadCommand{std::string("\"") + key + "\" must be a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high)};
    return it->get<int64_t>();
}

bool optBool(const JsonValue& c, const char* key, bool fallback) {
    auto it = c.find(key);
    if (it == c.end()) return fallback;
    if (!it->is_boolean()) throw BadCommand{std::string("\"") + key + "\" must be true or false"};
    return it->get<bool>();
}

// Checks the shape and that both numbers are finite, but sets no range, so negative and off-screen
// points pass.
std::optional<CGPoint> optPoint(const JsonValue& c, const char* key) {
    auto it = c.find(key);
    if (it == c.end()) return std::nullopt;
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number() ||
        !std::isfinite((*it)[0].get<double>()) || !std::isfinite((*it)[1].get<double>()))
        throw BadCommand{std::string("\"") + key + "\" must be [x, y]"};
    return CGPointMake((*it)[0].get<double>(), (*it)[1].get<double>());
}

CGPoint needPoint(const JsonValue& c, const char* key) {
    auto p = optPoint(c, key);
    if (!p) throw BadCommand{std::string("\"") + key + "\" is missing"};
    return *p;
}

// The query a command names; nullopt when it names none.
std::optional<Query> optQuery(const JsonValue& c) {
    Query q;
    q.text = optString(c, "text");
    q.textContains = optString(c, "textContains");
    q.accessibilityLabel = optString(c, "label");
    q.accessibilityIdentifier = optString(c, "id");
    q.className = optString(c, "className");
    q.tag = optInteger(c, "tag", INT64_MIN, INT64_MAX);
    // The index and visibleOnly only refine a search, so they do not count as naming a view below:
    // {"index": 2} alone gives nullopt. They are still checked, and a bad value throws even then.
    q.index = int(optInteger(c, "index", 0, INT32_MAX).value_or(0));
    q.visibleOnly = optBool(c, "visibleOnly", true);
    if (!q.text && !q.textContains && !q.accessibilityLabel && !q.accessibilityIdentifier &&
        !q.className && !q.tag)
        return std::nullopt;
    return q;
}

// Builds a success reply and copies the fields of extra into it beside "ok".
JsonValue ok(JsonValue extra = JsonValue::object()) {
    JsonValue r = {{"ok", true}};
    for (auto& [k, v] : extra.items()) r[k] = v;
    return r;
}

JsonValue describe(const Ref<UIView>& view) {
    // In window coordinates, unlike the view's own frame, which is relative to its superview.
    const CGRect f = frameInWindow(view);
    JsonValue texts = JsonValue::array();
    for (const auto& t : textsOf(*view)) texts.push_back(t);
    JsonValue d = {{"class", std::string(view->objcClass().name())},
                   {"frame", {f.origin.x, f.origin.y, f.size.width, f.size.height}},
                   {"texts", std::move(texts)}};
    // "on" and "image" appear only when the view is a switch or shows a named image, so a missing
    // key means that it does not apply.
    if (auto toggle = cast<UISwitch>(view)) d["on"] = toggle->isOn();
    if (auto name = shownImageName(*view); !name.empty()) d["image"] = name;
    return d;
}

// What a touch command aims at: a point, or the view a query finds.
struct Target {
    // target() fills exactly one of the two, so a handler can dereference the point whenever the
    // view is null.
    std::optional<CGPoint> point;
    Ref<UIView> view;
};

Target target(const JsonValue& c) {
    // A point wins: names given in the same command are then not looked at.
    if (auto p = optPoint(c, "point")) return {p, nullptr};
    auto q = optQuery(c);
    if (!q) throw BadCommand{"name a view (text, label, id, className, tag) or a \"point\""};
    auto view = find(*q);
    if (!view) throw BadCommand{"no view matches"};
    return {std::nullopt, view};
}

// The table a command names and the row it gives.
std::pair<Ref<UITableView>, NSIndexPath> tableRow(const JsonValue& c) {
    auto q = optQuery(c);
    if (!q) throw BadCommand{"name the table (text, label, id, className, tag)"};
    // The match itself has to be a table; a label inside one does not lead to it. No match at all
    // ends in the same error, as the cast of a null reference is null.
    auto table = std::dynamic_pointer_cast<UITableView>(find(*q));
    if (!table) throw BadCommand{"no table matches"};
    auto row = optInteger(c, "row", 0, INT64_MAX);
    if (!row) throw BadCommand{"\"row\" is missing"};
    // The section comes first in the path, and is 0 when left out; the row has no default.
    return {table, NSIndexPath{optInteger(c, "section", 0, INT64_MAX).value_or(0), *row}};
}

// A command's reply, or the pending command that will give it.
using Outcome = std::variant<JsonValue, std::unique_ptr<PendingCommand>>;
using Handler = std::function<Outcome(const JsonValue&)>;

// Waits for a view without turning the loop: polled on later turns.
class WaitCommand final : public PendingCommand {
  public:
    // The deadline is set once, on the steady clock, so it passes in real time even when the app
    // runs on the virtual clock.
    WaitCommand(Query query, double timeout)
        : query_(std::move(query)),
          deadline_(std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(timeout))) {}

    std::optional<std::string> poll() override {
        // Looked for before the deadline is tested, so a view that shows up on the last poll still
        // counts as found.
        if (auto view = find(query_)) return reply(ok({{"view", describe(view)}}));
        // At least one turn of the loop passes before it times out, as work
        // already queued may show the view.
        if (polled_++ && std::chrono::steady_clock::now() >= deadline_) return failure("timed out");
        return std::nullopt;
    }
    std::chrono::steady_clock::time_point deadline() const override { return deadline_; }

  private:
    Query query_;
    std::chrono::steady_clock::time_point deadline_;
    // Zero only during the first poll. With a timeout of 0 the first poll still leaves the command
    // pending, and the second one can time out.
    int polled_ = 0;
};

// Answers once nothing on screen has moved by itself (isAtRest, and no
// scroll view's offset changed between looks) for `quiet`
// seconds of real time and at least two turns of the loop: an animation's
// completion runs on a turn after its end and may start the next motion
// (a pop after an alert's fade), so one quiet look is not enough.
class SettleCommand final : public PendingCommand {
  public:
    using Clock = std::chrono::steady_clock;
    // Both times are in real seconds; the deadline starts counting here, while the quiet time
    // starts at the first look that finds nothing moving.
    SettleCommand(double timeout, double quiet)
        : quiet_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(quiet))),
          deadline_(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(timeout))) {}

    std::optional<std::string> poll() override {
        const auto now = Clock::now();
        std::string moving;
        auto offsets = scrollOffsets();
        // The first look has no earlier offsets to compare with, so it does not report scrolling.
        const bool scrolled = polled_ > 0 && offsets != offsets_;
        offsets_ = std::move(offsets);
        if (scrolled) moving = "a scroll view moving";
        // Skipped after a scroll, so the reason set above stays in place.
        if (!scrolled && isAtRest(&moving)) {
            // Set on the first quiet look and kept through the following ones. With quiet at 0.1
            // and looks at 0, 0.05 and 0.12 s, the third one answers; with quiet at 0 the second
            // does.
            if (!quietSince_) quietSince_ = now;
            ++quietPolls_;
            if (quietPolls_ >= 2 && now - *quietSince_ >= quiet_) return reply(ok());
        } else {
            // Any motion starts the count again from nothing, however long the screen was still
            // before.
            quietSince_.reset();
            quietPolls_ = 0;
            // Kept from the latest look that saw motion, for the message if time runs out.
            moving_ = std::move(moving);
        }
        if (polled_++ && now >= deadline_) {
            if (quietSince_) return reply(ok());  // quiet now, if not for long
            return failure("still moving: " + moving_);
        }
        return std::nullopt;
    }
    Clock::time_point deadline() const override {
        // The earliest time at which the answer can change: the end of the quiet period if one is
        // running, but no later than the timeout. Quiet since 2.0 s with 0.1 s wanted gives 2.1 s.
        return quietSince_ ? std::min(deadline_, *quietSince_ + quiet_) : deadline_;
    }

  private:
    Clock::duration quiet_;
    Clock::time_point deadline_;
    std::optional<Clock::time_point> quietSince_;
    int quietPolls_ = 0;
    int polled_ = 0;
    std::string moving_;
    std::vector<ScrollOffset> offsets_;
};

// Reachability is tested first, so the WWAN flag alone still reads as offline. The three names are
// those the "network" command accepts, so a state it reported can be sent back to it.
std::string stateName(SCNetworkReachabilityFlags flags) {
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) return "offline";
    return (flags & kSCNetworkReachabilityFlagsIsWWAN) ? "mobile" : "online";
}

struct CommandHooks {
    // Keyed by command name. The map lives in a runtime slot, so a hook installed in one runtime
    // does not show up in another.
    std::map<std::string, ControlCommandHook> hooks;
};

// A command a library above this one installs.
JsonValue hooked(const std::string& name, const JsonValue& c, const char* missing) {
    const auto& hooks = platform::Runtime::current().slot<CommandHooks>().hooks;
    auto it = hooks.find(name);
    if (it == hooks.end()) throw BadCommand{missing};
    // A hook returns an empty string for success, or else the reason, which becomes the error of
    // the reply. It receives the whole command, not just its own arguments.
    if (std::string why = it->second(c); !why.empty()) throw BadCommand{why};
    return ok();
}

// Called after the gesture, so the reply describes the view as the touch left it: a switch's "on"
// is its value by then. A bare point has no view to describe.
JsonValue touched(const Target& t) {
    return t.view ? ok({{"view", describe(t.view)}}) : ok();
}

// Built on the first call and then shared by every runtime, so the handlers capture nothing and
// look up the clock, hooks and other state when they run.
const std::map<std::string, Handler>& handlers() {
    static const std::map<std::string, Handler> table = {
        {"tap",
         [](const JsonValue& c) {
             const Target t = target(c);
             // Dereferencing the point is allowed here, as target() throws when it has neither a
             // view nor a point.
             if (!(t.view ? tap(t.view) : tap(*t.point))) throw BadCommand{"no window to touch"};
             return touched(t);
         }},
        {"doubleTap",
         [](const JsonValue& c) {
             const Target t = target(c);
             if (!(t.view ? doubleTap(t.view) : doubleTap(*t.point)))
                 throw BadCommand{"no window to touch"};
             return touched(t);
         }},
        {"longPress",
         [](const JsonValue& c) {
             // Read before the target, so a bad time is reported even when no view would match.
             const double seconds = optNumber(c, "seconds", 0, kMaxSeconds).value_or(0.6);
             const Target t = target(c);
             if (!(t.view ? longPress(t.view, seconds) : longPress(*t.point, seconds)))
                 throw BadCommand{"no window to touch"};
             return touched(t);
         }},
        {"swipe",
         [](const JsonValue& c) {
             const CGPoint from = needPoint(c, "from"), to = needPoint(c, "to");
             const double seconds = optNumber(c, "seconds", 0, kMaxSeconds).value_or(0.25);
             // At least 1 and at most kMaxSteps; the limit also keeps the value well inside an
             // int.
             const int steps = int(optInteger(c, "steps", 1, kMaxSteps).value_or(10));
             if (!swipe(from, to, seconds, steps)) throw BadCommand{"no window to touch"};
             return ok();
         }},
        {"type",
         [](const JsonValue& c) {
             if (!typeText(needString(c, "text")))
                 throw BadCommand{"no first responder takes typed text"};
             return ok();
         }},
        {"return",
         [](const JsonValue&) {
             if (!pressReturn()) throw BadCommand{"no first responder takes typed text"};
             return ok();
         }},
        {"delete",
         [](const JsonValue& c) {
             const int n = int(optInteger(c, "count", 0, kMaxSteps).value_or(1));
             if (!deleteBackward(n)) throw BadCommand{"no first responder takes typed text"};
             return ok();
         }},
        {"paste",
         [](const JsonValue& c) {
             if (!paste(needString(c, "text")))
                 throw BadCommand{"no first responder takes typed text"};
             return ok();
         }},
        {"dump",
         [](const JsonValue& c) {
             DumpOptions options;
             options.all = optBool(c, "all", false);
             return ok({{"tree", dumpTree(options)}});
         }},
        {"screenshot",
         [](const JsonValue& c) {
             const std::string path = needString(c, "path");
             if (path.empty()) throw BadCommand{"\"path\" is empty"};
             // "scale" (pixels per point; the screen's by default): 1 gives
             // the picture a desktop window at zoom 1 shows.
             const auto scale = optNumber(c, "scale", 0.25, 4);
             std::string why;
             // The reason is added only when the writer gave one, so the message also reads well
             // without it.
             if (!writeScreenshot(path, scale, &why))
                 throw BadCommand{"could not write " + path + (why.empty() ? "" : ": " + why)};
             return ok({{"path", path}});
         }},
        {"advance",
         [](const JsonValue& c) {
             auto seconds = optNumber(c, "seconds", 0, kMaxSeconds);
             if (!seconds) throw BadCommand{"\"seconds\" is missing"};
             // Tested here because the result of advanceVirtual cannot tell: without a condition
             // it returns false on the virtual clock as well.
             if (!platform::virtualClock())
                 throw BadCommand{"advance works on the virtual clock only"};
             advanceVirtual(*seconds);
             return ok();
         }},
        {"wait",
         [](const JsonValue& c) -> Outcome {
             auto q = optQuery(c);
             if (!q) throw BadCommand{"name a view (text, label, id, className, tag)"};
             const double timeout = optNumber(c, "timeout", 0, kMaxSeconds).value_or(5);
             // Nothing is waited for inside the handler; the loop keeps turning while the caller
             // polls the command.
             return std::make_unique<WaitCommand>(std::move(*q), timeout);
         }},
        // Answers once the app is at rest (see SettleCommand): "timeout"
        // real seconds at most (5 by default), "quiet" seconds of stillness
        // (0.1 by default).
        {"settle",
         [](const JsonValue& c) -> Outcome {
             const double timeout = optNumber(c, "timeout", 0, kMaxSeconds).value_or(5);
             // May be longer than the timeout: with quiet at 10 and timeout at 5, an app that
             // stays still is answered with success at 5 s.
             const double quiet = optNumber(c, "quiet", 0, 60).value_or(0.1);
             return std::make_unique<SettleCommand>(timeout, quiet);
         }},
        {"find",
         [](const JsonValue& c) {
             auto q = optQuery(c);
             if (!q) throw BadCommand{"name a view (text, label, id, className, tag)"};
             JsonValue views = JsonValue::array();
             // Unlike the touch commands, finding nothing is no error here: the reply is a success
             // with an empty list.
             for (const auto& v : findAll(*q)) views.push_back(describe(v));
             return ok({{"views", std::move(views)}});
         }},
        // Controllers: an alert's action, a tab, the back button.
        {"tapAlertAction",
         [](const JsonValue& c) {
             if (!tapAlertAction(needString(c, "title")))
                 throw BadCommand{"no alert in front has that action"};
             return ok();
         }},
        {"tapTab",
         [](const JsonValue& c) {
             auto index = optInteger(c, "index", 0, INT32_MAX);
             // Zero is a real index, so the test is for an absent value and not for 0.
             if (!index) throw BadCommand{"\"index\" is missing"};
             if (!tapTab(size_t(*index))) throw BadCommand{"no tab bar shows that tab"};
             return ok();
         }},
        {"tapBack",
         [](const JsonValue&) {
             if (!tapBack()) throw BadCommand{"no back button shows"};
             return ok();
         }},
        // Pickers: an album item, or cancel.
        {"pickFromAlbum",
         [](const JsonValue& c) {
             const auto index = optNumber(c, "index", 0, 1e6);
             if (!index) throw BadCommand{"\"index\" is missing"};
             if (!pickFromAlbum(size_t(*index))) throw BadCommand{"no picker takes that item"};
             return ok();
         }},
        {"takePhoto",
         [](const JsonValue&) {
             if (!takePhoto()) throw BadCommand{"no camera picker takes a photo"};
             return ok();
         }},
        {"cancelPicker",
         [](const JsonValue&) {
             if (!cancelPicker()) throw BadCommand{"no picker on show"};
             return ok();
         }},
        // Tables: the table is named like any view, the row by "section"
        // (0 unless given) and "row".
        {"scrollTable",
         [](const JsonValue& c) {
             // The handlers for rows share tableRow, so both report a missing table or row in the
             // same words.
             const auto [table, path] = tableRow(c);
             if (!scrollTableTo(table, path)) throw BadCommand{"no such row"};
             return ok();
         }},
        {"swipeToDelete",
         [](const JsonValue& c) {
             const auto [table, path] = tableRow(c);
             if (!swipeToDelete(table, path)) throw BadCommand{"the row offers no delete button"};
             return ok();
         }},
        // {"cmd":"web","trigger":"verify"}: a named trigger of the visible
        // web page, as a person's action on it would fire.
        {"web",
         [](const JsonValue& c) {
             auto name = c.find("trigger");
             if (name == c.end() || !name->is_string() || name->get<std::string>().empty())
                 throw BadCommand{"\"trigger\" is missing"};
             const auto& hook = webTriggerHook();
             // The hook is an empty function until a web engine installs one, and calling it then
             // would throw.
             if (!hook) throw BadCommand{"this program has no web engine"};
             if (std::string why = hook(name->get<std::string>()); !why.empty())
                 throw BadCommand{why};
             return ok();
         }},
        // {"cmd":"network","state":"offline"}: forces what every network
        // watch of the app sees; without "state" it only tells.
        {"network",
         [](const JsonValue& c) {
             auto& monitor = platform::detail::NetworkMonitor::instance();
             if (auto state = optString(c, "state")) {
                 static const std::map<std::string, platform::NetworkStatus> states = {
                     {"online", platform::NetworkStatus::ReachableViaWiFi},
                     {"offline", platform::NetworkStatus::NotReachable},
                     {"mobile", platform::NetworkStatus::ReachableViaWWAN}};
                 auto it = states.find(*state);
                 if (it == states.end())
                     throw BadCommand{"\"state\" must be online, offline or mobile"};
                 monitor.force(it->second);
             }
             // Read after any forcing, so the reply tells the state now in effect, whether or not
             // the command set one.
             return ok({{"state", stateName(monitor.flags())}});
         }},
        // What the app copied.
        {"pasteboard",
         [](const JsonValue&) {
             auto text = UIPasteboard::generalPasteboard()->string();
             // null means that the pasteboard holds no text, which differs from an empty string.
             return ok({{"string", text ? JsonValue(*text) : JsonValue(nullptr)}});
         }},
        // {"cmd":"camera","show":"/path/picture.png"} or
        // {"cmd":"camera","code":"text","rect":[x, y, w, h]}: what the fake
        // camera sees ("rect", in pixels of the 640 x 480 frame, is where
        // the code sits; centred when not given).
        {"camera",
         [](const JsonValue& c) {
             const auto show = optString(c, "show");
             const auto code = optString(c, "code");
             // Equal means both or neither were given; exactly one has to be there.
             if (bool(show) == bool(code)) throw BadCommand{"give either \"show\" or \"code\""};
             if (show && show->empty()) throw BadCommand{"\"show\" is empty"};
             if (auto rect = c.find("rect"); rect != c.end()) {
                 if (!code) throw BadCommand{"\"rect\" goes with \"code\""};
                 bool good = rect->is_array() && rect->size() == 4;
                 // x and y may be zero or negative, but width and height have to be above zero:
                 // [0, 0, 100, 0] is refused. The checks matter because the camera's hook reads
                 // the four numbers by index without testing them.
                 for (size_t i = 0; good && i < 4; ++i)
                     good = (*rect)[i].is_number() && std::isfinite((*rect)[i].get<double>()) &&
                            (i < 2 || (*rect)[i].get<double>() > 0);
                 if (!good) throw BadCommand{"\"rect\" must be [x, y, width, height]"};
             }
             // Comes last, so a malformed command gets its own error even in a program without a
             // camera.
             return hooked("camera", c, "this program has no camera");
         }},
        // {"cmd":"chatSync","chatroom":"…"}: the room's unread and history
        // synchronisations, in a program with the messaging engine.
        {"chatSync",
         [](const JsonValue& c) {
             // The arguments go through unchecked; what "chatroom" may hold is up to the hook.
             return hooked("chatSync", c, "this program has no messaging engine");
         }},
    };
    return table;
}

}  // namespace

// Gives either a reply or a pending command, not both: the pending pointer is null whenever the
// reply is final. Bad input of any kind comes back as a failure reply.
CommandStart startControlCommand(const std::string& line) {
    // The depth is bounded during parsing, and a missing value stands for both failures, which
    // tooDeep tells apart.
    const auto parsed = platform::parseJsonBounded(line, kMaxDepth);
    if (!parsed.value) return {failure(parsed.tooDeep ? "nested too deeply" : "not JSON"), nullptr};
    const JsonValue& command = *parsed.value;
    if (!command.is_object()) return {failure("a command is a JSON object"), nullptr};
    auto cmd = command.find("cmd");
    if (cmd == command.end() || !cmd->is_string()) return {failure("\"cmd\" is missing"), nullptr};
    const auto& table = handlers();
    auto handler = table.find(cmd->get<std::string>());
    if (handler == table.end())
        return {failure("unknown command \"" + cmd->get<std::string>() + "\""), nullptr};
    try {
        Outcome outcome = handler->second(command);
        if (auto* pending = std::get_if<std::unique_ptr<PendingCommand>>(&outcome)) {
            // Done at once when what it waits for is there already.
            if (auto done = (*pending)->poll()) return {std::move(*done), nullptr};
            // The caller now owns the command and polls it until it gives a reply; the reply
            // string stays empty.
            return {{}, std::move(*pending)};
        }
        return {reply(std::get<JsonValue>(outcome)), nullptr};
    } catch (const BadCommand& bad) {
        return {failure(bad.message), nullptr};
    } catch (const JsonValue::exception& e) {
        // Reached when a field is read with the wrong type or is absent, as a hook may do with
        // at() and get(), so such a command gets an error reply and the exception goes no further.
        return {failure(std::string("bad command: ") + e.what()), nullptr};
    }
}

// Blocks the caller but keeps the main loop turning. Only real time passes: runFor does not move a
// virtual clock, so a timer due later on that clock does not fire during the wait.
std::string runControlCommand(const std::string& line) {
    CommandStart start = startControlCommand(line);
    if (!start.pending) return start.reply;
    std::optional<std::string> done;
    // The assignment inside the condition keeps the reply, and runFor returns as soon as there is
    // one, so a finished command is not polled again. When a round ends without a reply another
    // begins, as the timeout is the command's own business; done therefore always holds a value
    // after the loop.
    while (!runFor(kMaxSeconds, [&] { return bool(done = start.pending->poll()); })) {
    }
    return *done;
}

void setControlCommandHook(const std::string& name, ControlCommandHook hook) {
    auto& hooks = platform::Runtime::current().slot<CommandHooks>().hooks;
    // A second hook for a name replaces the first, and an empty one removes it, after which the
    // command answers that the program lacks the feature.
    if (hook)
        hooks[name] = std::move(hook);
    else
        hooks.erase(name);
}

}  // namespace automation
