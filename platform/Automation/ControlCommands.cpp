#include "Automation/ControlCommands.h"
#include "Automation/WebTrigger.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "Automation/ClockPump.h"
#include "Automation/ControllerAutomation.h"
#include "Automation/Gestures.h"
#include "Automation/PickerAutomation.h"
#include "Automation/Query.h"
#include "Automation/TableAutomation.h"
#include "Automation/TextSources.h"
#include "Automation/TreeDump.h"
#include "Automation/Typing.h"
#include "Automation/Waiting.h"
#include "Core/BoundedJson.h"
#include "Core/Clock.h"
#include "UIKit/UIApplication.h"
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
constexpr double kMaxSeconds = 24 * 3600;

std::string reply(JsonValue value) {
    return value.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

std::string failure(const std::string& message) {
    return reply({{"ok", false}, {"error", message}});
}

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

std::optional<double> optNumber(const JsonValue& c, const char* key, double low, double high) {
    auto it = c.find(key);
    if (it == c.end()) return std::nullopt;
    if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < low ||
        it->get<double>() > high)
        throw BadCommand{std::string("\"") + key + "\" must be a number from " +
                         std::to_string(low) + " to " + std::to_string(high)};
    return it->get<double>();
}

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
    q.index = int(optInteger(c, "index", 0, INT32_MAX).value_or(0));
    q.visibleOnly = optBool(c, "visibleOnly", true);
    if (!q.text && !q.textContains && !q.accessibilityLabel && !q.accessibilityIdentifier &&
        !q.className && !q.tag)
        return std::nullopt;
    return q;
}

JsonValue describe(const Ref<UIView>& view) {
    const CGRect f = frameInWindow(view);
    JsonValue texts = JsonValue::array();
    for (const auto& t : textsOf(*view)) texts.push_back(t);
    return {{"class", std::string(view->objcClass().name())},
            {"frame", {f.origin.x, f.origin.y, f.size.width, f.size.height}},
            {"texts", std::move(texts)}};
}

// What a touch command aims at: a point, or the view a query finds.
struct Target {
    std::optional<CGPoint> point;
    Ref<UIView> view;
};

Target target(const JsonValue& c) {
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
    auto table = std::dynamic_pointer_cast<UITableView>(find(*q));
    if (!table) throw BadCommand{"no table matches"};
    auto row = optInteger(c, "row", 0, INT64_MAX);
    if (!row) throw BadCommand{"\"row\" is missing"};
    return {table, NSIndexPath{optInteger(c, "section", 0, INT64_MAX).value_or(0), *row}};
}

using Handler = std::function<JsonValue(const JsonValue&)>;

JsonValue ok(JsonValue extra = JsonValue::object()) {
    JsonValue r = {{"ok", true}};
    for (auto& [k, v] : extra.items()) r[k] = v;
    return r;
}

JsonValue touched(const Target& t) {
    return t.view ? ok({{"view", describe(t.view)}}) : ok();
}

const std::map<std::string, Handler>& handlers() {
    static const std::map<std::string, Handler> table = {
        {"tap",
         [](const JsonValue& c) {
             const Target t = target(c);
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
             bool written = false;
             if (scale) {
                 auto app = UIApplication::existingApplication();
                 UISnapshotOptions options;
                 options.scale = *scale;
                 if (app) app->layoutWindows();
                 written = app && app->snapshotPNG(path, options);
             } else {
                 written = screenshot(path);
             }
             if (!written) throw BadCommand{"could not write " + path};
             return ok({{"path", path}});
         }},
        {"advance",
         [](const JsonValue& c) {
             auto seconds = optNumber(c, "seconds", 0, kMaxSeconds);
             if (!seconds) throw BadCommand{"\"seconds\" is missing"};
             if (!platform::virtualClock())
                 throw BadCommand{"advance works on the virtual clock only"};
             advanceVirtual(*seconds);
             return ok();
         }},
        {"wait",
         [](const JsonValue& c) {
             auto q = optQuery(c);
             if (!q) throw BadCommand{"name a view (text, label, id, className, tag)"};
             const double timeout = optNumber(c, "timeout", 0, kMaxSeconds).value_or(5);
             if (!waitFor(*q, timeout)) throw BadCommand{"timed out"};
             return ok({{"view", describe(find(*q))}});
         }},
        {"find",
         [](const JsonValue& c) {
             auto q = optQuery(c);
             if (!q) throw BadCommand{"name a view (text, label, id, className, tag)"};
             JsonValue views = JsonValue::array();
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
        {"cancelPicker",
         [](const JsonValue&) {
             if (!cancelPicker()) throw BadCommand{"no picker on show"};
             return ok();
         }},
        // Tables: the table is named like any view, the row by "section"
        // (0 unless given) and "row".
        {"scrollTable",
         [](const JsonValue& c) {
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
             if (!hook) throw BadCommand{"this program has no web engine"};
             if (std::string why = hook(name->get<std::string>()); !why.empty())
                 throw BadCommand{why};
             return ok();
         }},
    };
    return table;
}

}  // namespace

std::string runControlCommand(const std::string& line) {
    const auto parsed = platform::parseJsonBounded(line, kMaxDepth);
    if (!parsed.value) return failure(parsed.tooDeep ? "nested too deeply" : "not JSON");
    const JsonValue& command = *parsed.value;
    if (!command.is_object()) return failure("a command is a JSON object");
    auto cmd = command.find("cmd");
    if (cmd == command.end() || !cmd->is_string()) return failure("\"cmd\" is missing");
    const auto& table = handlers();
    auto handler = table.find(cmd->get<std::string>());
    if (handler == table.end())
        return failure("unknown command \"" + cmd->get<std::string>() + "\"");
    try {
        return reply(handler->second(command));
    } catch (const BadCommand& bad) {
        return failure(bad.message);
    } catch (const JsonValue::exception& e) {
        return failure(std::string("bad command: ") + e.what());
    }
}

}  // namespace automation
