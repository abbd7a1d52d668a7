/*
 * Checks how the router turns an address into a screen and shows it, with fakes in place of the
 * app's navigation. An address is split into parts; for the scheme "module" its host picks a
 * factory from the registry and its path picks push, present or replace, while other schemes are
 * handed to the host object to open. The fakes record every push, stack change, presentation and
 * opened address. Problems are read back from the captured log and, for some, from the recorded
 * assertion failures.
 */
#include "Vessa/Router/VSARouter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/NSAssertionHandler.h"
#include "Kits/Logging/LogCapture.h"
#include "Testing/Harness.h"

namespace {

using kits::LogFlag;

// The tag identifies a screen in the expected lists, and `options` keeps what the factory was
// given. The description wraps the tag in angle brackets, which is the form the pop errors quote.
class Screen : public NSObject {
    PF_CLASS(Screen, NSObject)
  public:
    std::string tag;
    JsonValue options;
    std::string description() const override { return "<" + tag + ">"; }
};
class ChatScreen : public Screen {
    PF_CLASS(ChatScreen, Screen)
};
// Derives from ChatScreen so that a test can tell an exact class match from an is-a match.
class DerivedChatScreen : public ChatScreen {
    PF_CLASS(DerivedChatScreen, ChatScreen)
};
class ProfileScreen : public Screen {
    PF_CLASS(ProfileScreen, Screen)
};

// Makes a tagged screen of the class asked for; that class must have a `tag` member, as Screen and
// its subclasses do.
template <class T>
Ref<T> screen(std::string tag) {
    auto s = alloc<T>();
    s->tag = std::move(tag);
    return s;
}

// The cast is unchecked, so the list may hold only objects derived from Screen.
std::vector<std::string> tags(const std::vector<VSARouterScreen>& screens) {
    std::vector<std::string> out;
    for (auto& s : screens) out.push_back(std::static_pointer_cast<Screen>(s)->tag);
    return out;
}

// A navigation stack in memory, with the top screen at the back of the vector. Pushes and replaced
// stacks are logged with their animation flag; pops leave no log entry.
class FakeNavigation : public VSANavigationStack {
  public:
    std::vector<VSARouterScreen> stack;
    std::vector<std::string> log;

    void pushViewController(const VSARouterScreen& s, bool animated) override {
        stack.push_back(s);
        log.push_back(std::string("push ") + (animated ? "animated" : "plain"));
    }
    VSARouterScreen popViewControllerAnimated(bool) override {
        // The last screen stays and null is returned, as UIKit's navigation controller does with
        // its root. A pop on {"home"} therefore changes nothing.
        if (stack.size() <= 1) return nullptr;
        auto top = stack.back();
        stack.pop_back();
        return top;
    }
    // Hands out a copy, so a caller that wants to remove screens has to pass the new list to
    // setViewControllers.
    std::vector<VSARouterScreen> viewControllers() const override { return stack; }
    void setViewControllers(std::vector<VSARouterScreen> s, bool animated) override {
        stack = std::move(s);
        log.push_back(std::string("set ") + (animated ? "animated" : "plain"));
    }
};

// Stands in for the app around the router. Setting `navigation` or `root` to null plays the case
// in which there is nothing to show a screen on.
class FakeHost : public VSARouterHost {
  public:
    std::shared_ptr<FakeNavigation> navigation = std::make_shared<FakeNavigation>();
    VSARouterScreen root;
    std::vector<std::string> presented;
    std::vector<std::string> opened;

    std::shared_ptr<VSANavigationStack> findTopmostNavigationController() override {
        return navigation;
    }
    VSARouterScreen rootViewController() override { return root; }
    // The presenting screen is ignored; only the presented tag and the animation flag are
    // recorded, e.g. "chat animated".
    void present(const VSARouterScreen&, const VSARouterScreen& s, bool animated) override {
        presented.push_back(std::static_pointer_cast<Screen>(s)->tag +
                            (animated ? " animated" : ""));
    }
    void openURL(const VSARouterURL& url) override { opened.push_back(url.absoluteString); }
};

class VSARouterTest : public ::testing::Test {
  protected:
    platform::testing::Harness harness;
    kits::testing::LogCapture logs;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    Ref<VSARouter> router = alloc<VSARouter>();
    int chatBuilds = 0;

    // Every test starts with "home" on the stack and three registry entries: one that builds a
    // screen, one without a function and one whose function returns null.
    void SetUp() override {
        host->root = screen<Screen>("root");
        host->navigation->stack = {screen<Screen>("home")};
        VSARouter::Registry registry;
        // The function captures the fixture in order to count builds, so it must not be called
        // once the fixture is gone.
        registry["Chat"] = [this](const VSARouterOptions& options) -> VSARouterScreen {
            ++chatBuilds;
            auto s = screen<ChatScreen>("chat");
            s->options = options;
            return s;
        };
        // A name with no function behind it is reported with a warning, unlike the entry below,
        // which can be called but yields no screen and is passed over silently.
        registry["Broken"] = nullptr;
        registry["Empty"] = [](const VSARouterOptions&) -> VSARouterScreen { return nullptr; };
        // The registry is moved in, so entries have to be added before this call.
        router->initWithRegistry(std::move(registry), host);
    }

    std::vector<std::string> takeFailures() {
        std::vector<std::string> out;
        for (auto& f : NSAssertionHandler::current().recordedFailures())
            out.push_back(f.description);
        NSAssertionHandler::current().clearRecorded();
        return out;
    }
};

TEST_F(VSARouterTest, ParsesTheAddressParts) {
    struct Case {
        const char* text;
        bool valid;
        const char* scheme;
        const char* host;
        const char* path;
    };
    const std::vector<Case> cases = {
        {"module://Chat/push", true, "module", "Chat", "/push"},
        {"module://Chat/present?id=3#top", true, "module", "Chat", "/present"},
        {"module://Chat", true, "module", "Chat", ""},
        {"https://user:pw@example.com:8443/a/b?x=1", true, "https", "example.com", "/a/b"},
        {"http://[::1]:80/p", true, "http", "::1", "/p"},
        {"tel:10086", true, "tel", "", "10086"},
        {"no scheme here", false, "", "", ""},
        {"://missing", false, "", "", ""},
        {"1http://x", false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = VSARouterURL::parse(c.text);
        // Stops the test on a wrong verdict; for an address rightly refused there are no parts
        // left to compare.
        ASSERT_EQ(url.has_value(), c.valid);
        if (!url) continue;
        EXPECT_EQ(url->scheme, c.scheme);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->path, c.path);
    }
}

TEST_F(VSARouterTest, AddressesAreSplitWithoutCheckingTheirCharacters) {
    // The router matches parts; text a strict URL would refuse still routes.
    auto url = VSARouterURL::parse("MODULE://Chat/push?name=张三 李#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "MODULE");  // as written
    EXPECT_EQ(url->host, "Chat");
    EXPECT_EQ(url->path, "/push");
    EXPECT_EQ(url->query, "name=张三 李");
    EXPECT_EQ(url->absoluteString, "MODULE://Chat/push?name=张三 李#top");
}

TEST_F(VSARouterTest, ModuleAddressesBuildAndShowByPath) {
    struct Case {
        const char* address;
        std::vector<std::string> stack;
        std::vector<std::string> presented;
        std::vector<std::string> warnings;
    };
    // Each row gives the full outcome: the stack, what was presented and the warnings. An unknown
    // path or name leaves the screen as it was and logs one warning.
    const std::vector<Case> cases = {
        {"module://Chat/push", {"home", "chat"}, {}, {}},
        {"module://Chat/present", {"home"}, {"chat animated"}, {}},
        {"module://Chat/open", {"home"}, {}, {"unsupport action: /open"}},
        {"module://Nope/push", {"home"}, {}, {"类: NopeFactory不存在"}},
        {"module://Broken/push",
         {"home"},
         {},
         {"BrokenFactory 未实现 +(UIViewController*)viewControllerWithOptions:(VSARouterOptions*)"
          "options 方法"}},
        {"module://Empty/push", {"home"}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // All rows share one fixture, so the stack and the records are reset before each address.
        host->navigation->stack = {screen<Screen>("home")};
        host->navigation->log.clear();
        host->presented.clear();
        logs.clear();
        router->openURL(c.address, {{"id", "42"}});
        EXPECT_EQ(tags(host->navigation->stack), c.stack);
        EXPECT_EQ(host->presented, c.presented);
        EXPECT_EQ(logs.texts(LogFlag::Warning), c.warnings);
        EXPECT_TRUE(host->opened.empty());
        // Two entries mean that the push took place. The options passed to openURL must then have
        // reached the factory unchanged.
        if (c.stack.size() == 2) {
            EXPECT_EQ(host->navigation->log, std::vector<std::string>{"push animated"});
            auto pushed = std::static_pointer_cast<Screen>(host->navigation->stack.back());
            EXPECT_EQ(pushed->options, (JsonValue{{"id", "42"}}));
        }
    }
    // Unknown modules and actions are only warnings; none of the rows may raise an assertion
    // failure.
    EXPECT_TRUE(takeFailures().empty());
}

TEST_F(VSARouterTest, OtherSchemesGoToTheSystemAndBuildNothing) {
    router->openURL("https://example.com/page");
    // Text that does not parse as an address is dropped: only the first address shows up in
    // `opened`.
    router->openURL("not an address");
    EXPECT_EQ(host->opened, std::vector<std::string>{"https://example.com/page"});
    EXPECT_EQ(chatBuilds, 0);
    // Host and path match a registered module, so the scheme alone makes the router decline. It is
    // compared with its case, which is why "MODULE" is declined too.
    EXPECT_EQ(router->viewControllerForURL("https://Chat/push"), nullptr);
    EXPECT_EQ(router->viewControllerForURL("MODULE://Chat/push"), nullptr);
    EXPECT_EQ(chatBuilds, 0);
    // The path plays no part in building a screen; it matters only when openURL decides how to
    // show it.
    EXPECT_NE(router->viewControllerForURL("module://Chat/anything"), nullptr);
}

TEST_F(VSARouterTest, ReplaceRemovesEarlierScreensOfExactlyTheSameClass) {
    auto a1 = screen<ChatScreen>("A1");
    auto b = screen<ProfileScreen>("B");
    auto a2 = screen<ChatScreen>("A2");
    auto sub = screen<DerivedChatScreen>("subclass");
    // After the push the stack is A1, B, subclass, A2, new. A1 and A2 have exactly the class of
    // the new screen and go; the subclass and the new screen itself stay. The remaining list is
    // then set in one step, hence "push" before "set" in the log.
    host->navigation->stack = {a1, b, sub, a2};
    router->replace(screen<ChatScreen>("new"), false);
    EXPECT_EQ(tags(host->navigation->stack), (std::vector<std::string>{"B", "subclass", "new"}));
    EXPECT_EQ(host->navigation->log, (std::vector<std::string>{"push plain", "set plain"}));

    host->navigation->stack = {screen<Screen>("home")};
    // The first call gives home, chat. The second pushes another chat and removes the earlier one,
    // so the stack does not grow.
    router->openURL("module://Chat/replace");
    router->openURL("module://Chat/replace");
    EXPECT_EQ(tags(host->navigation->stack), (std::vector<std::string>{"home", "chat"}));
}

TEST_F(VSARouterTest, PopChecksThePoppedScreenAndDismissLeavesAllInPlace) {
    auto top = screen<Screen>("top");
    host->navigation->stack = {screen<Screen>("home"), top};
    // Dismissing leaves the navigation stack alone, even for the screen on top of it.
    router->dismiss(top, true);
    EXPECT_EQ(tags(host->navigation->stack), (std::vector<std::string>{"home", "top"}));

    // The screen popped is the one named, so nothing is reported.
    router->pop(top, true);
    EXPECT_EQ(tags(host->navigation->stack), std::vector<std::string>{"home"});
    EXPECT_TRUE(takeFailures().empty());

    auto other = screen<Screen>("other");
    host->navigation->stack = {screen<Screen>("home"), screen<Screen>("x")};
    // `other` is not on the stack. The pop happens first and the comparison afterwards, so "x" is
    // lost and the mismatch is reported twice, in the log and as an assertion failure.
    router->pop(other, true);
    EXPECT_EQ(tags(host->navigation->stack), std::vector<std::string>{"home"});  // popped anyway
    EXPECT_EQ(logs.texts(LogFlag::Error), std::vector<std::string>{"<x> must euqal to <other>."});
    EXPECT_EQ(takeFailures(), std::vector<std::string>{"<x> must euqal to <other>."});

    // The earlier error would otherwise still be in the list compared below.
    logs.clear();
    // Only "home" is left, so the fake returns null, and the message describes that as "(null)".
    router->pop(other, true);  // nothing left to pop
    EXPECT_EQ(logs.texts(LogFlag::Error),
              std::vector<std::string>{"(null) must euqal to <other>."});
    // Takes out the failure just caused so that it does not stay in the recorder.
    takeFailures();
}

TEST_F(VSARouterTest, MissingNavigationOrRootIsReportedAndShowsNothing) {
    // Push and replace both need a navigation stack. Each reports its absence once and goes no
    // further.
    host->navigation = nullptr;
    router->openURL("module://Chat/push");
    router->openURL("module://Chat/replace");
    EXPECT_EQ(logs.texts(LogFlag::Error),
              (std::vector<std::string>{"navi must not be nil.", "navi must not be nil."}));
    EXPECT_EQ(takeFailures(),
              (std::vector<std::string>{"navi must not be nil.", "navi must not be nil."}));

    logs.clear();
    // `navigation` is still null here, yet only the missing root is logged: presenting goes
    // through the root screen and needs no navigation stack.
    host->root = nullptr;
    router->openURL("module://Chat/present");
    EXPECT_EQ(logs.texts(LogFlag::Error), std::vector<std::string>{"rootViewController is nil"});
    EXPECT_TRUE(host->presented.empty());
}

}  // namespace
