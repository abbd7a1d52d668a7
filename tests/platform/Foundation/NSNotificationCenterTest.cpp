/*
 * Checks who hears a notification, on which thread and for how long. An observer is registered
 * either with a token, whose destruction or reset ends the registration, or with an owner object,
 * whose death ends it. A post runs handlers without a queue inside the call, on the posting
 * thread, and hands the others to their dispatch queue. Name and object filters narrow what each
 * observer receives. Several tests turn on the order of registering, posting and removing, so
 * their steps cannot be rearranged freely.
 */
#include "Foundation/NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/MainThread.h"
#include "Testing/Harness.h"

namespace {

// Serves as the owner of registrations in some tests and as the sender in others; senders are
// matched by identity, so it needs no content of its own.
class Observer : public NSObject {
    PF_CLASS(Observer, NSObject)
  public:
    int calls = 0;
};

class NSNotificationCenterTest : public ::testing::Test {
  protected:
    platform::testing::Harness h;
    // The shared default center, so a registration left behind could be called by a later test.
    // Tokens and owners held in locals end theirs when the test body returns.
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
};

TEST_F(NSNotificationCenterTest, DeliveryIsSynchronousOnThePostingThreadInRegistrationOrder) {
    std::mutex m;
    std::vector<std::pair<int, std::thread::id>> calls;
    // Tokens have to be kept for the whole test. A token dropped at once would unregister its
    // handler before the first post.
    std::vector<NotificationToken> tokens;
    for (int i = 1; i <= 3; ++i) {
        tokens.push_back(
            center->addObserverForName("tick", nullptr, nullptr, [&, i](const NSNotification& n) {
                // The test reads calls without this lock, because by then the post has returned or
                // the posting thread has been joined.
                std::lock_guard l(m);
                calls.emplace_back(i, std::this_thread::get_id());
            }));
    }
    center->postNotificationName("tick");
    ASSERT_EQ(calls.size(), 3u);  // all done when the post returns
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].first, i + 1);
        EXPECT_EQ(calls[i].second, std::this_thread::get_id());
    }

    calls.clear();
    std::thread::id poster;
    std::thread t([&] {
        poster = std::this_thread::get_id();
        center->postNotificationName("tick");
    });
    // Joining first makes the writes to poster and calls visible here before they are read.
    t.join();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& c : calls) EXPECT_EQ(c.second, poster);
}

TEST_F(NSNotificationCenterTest, NameAndObjectFiltersMatchByIdentity) {
    auto sender = alloc<Observer>();
    auto otherSender = alloc<Observer>();
    // An empty name or a null object matches anything; a filter that is set has to match.
    struct Counter {
        const char* what;
        std::string name;
        Ref<NSObject> object;
        int calls = 0;
    };
    std::vector<Counter> counters = {
        {"any name, any object", "", nullptr},
        {"name, any object", "networkHaveChanged", nullptr},
        {"name, sender", "networkHaveChanged", sender},
        {"other name", "kTokenFailureNotice", nullptr},
        {"any name, sender", "", sender},
    };
    std::vector<NotificationToken> tokens;
    // Each handler keeps a reference to its element, so the vector must be complete before this
    // loop and must not grow afterwards.
    for (auto& c : counters) {
        tokens.push_back(center->addObserverForName(c.name, c.object, nullptr,
                                                    [&c](const NSNotification&) { ++c.calls; }));
    }
    JsonValue dict = {{"status", 2}};
    // A JSON object is a value without identity, so it can match only the observers that ask for
    // no particular object.
    center->postNotificationName("networkHaveChanged", dict);    // JSON object: no identity
    center->postNotificationName("networkHaveChanged", sender);  // the sender itself
    center->postNotificationName("networkHaveChanged", Ref<NSObject>(otherSender));
    center->postNotificationName("networkHaveChanged", nullptr, JsonValue{{"nil", "object"}});
    center->postNotificationName("kTokenFailureNotice", sender);

    // By row: all five posts; the four named networkHaveChanged; only the one of these sent by
    // sender; the single kTokenFailureNotice; and the two posts sent by sender under either name.
    const int expected[] = {5, 4, 1, 1, 2};
    for (size_t i = 0; i < counters.size(); ++i) {
        SCOPED_TRACE(counters[i].what);
        EXPECT_EQ(counters[i].calls, expected[i]);
    }
}

TEST_F(NSNotificationCenterTest, ObjectAndUserInfoReachTheObserver) {
    NSNotification seen;
    // The handler copies the notification out, so its contents can be examined after the post has
    // returned.
    auto token = center->addObserverForName("com.KBChatOtherItemNotification", nullptr, nullptr,
                                            [&](const NSNotification& n) { seen = n; });
    center->postNotificationName("com.KBChatOtherItemNotification", JsonValue{{"index", 3}},
                                 JsonValue{{"from", "bar"}});
    EXPECT_EQ(seen.name, "com.KBChatOtherItemNotification");
    // The object is either JSON or a reference. The accessor for the other kind returns null,
    // which is how a handler tells them apart.
    ASSERT_NE(seen.objectJson(), nullptr);
    EXPECT_EQ((*seen.objectJson())["index"], 3);
    EXPECT_EQ(seen.objectRef(), nullptr);
    EXPECT_EQ(seen.userInfo["from"], "bar");

    auto obj = alloc<Observer>();
    center->postNotification(NSNotification{"com.KBChatOtherItemNotification", obj, nullptr});
    EXPECT_EQ(seen.objectRef(), obj);
    EXPECT_EQ(seen.objectJson(), nullptr);
}

TEST_F(NSNotificationCenterTest, TokensRemoveTheirObserver) {
    int calls = 0;
    auto count = [&](const NSNotification&) { ++calls; };
    {
        // The token dies at the closing brace, so the post after the block finds no handler and
        // the count stays at 1.
        auto scoped = center->addObserverForName("n", nullptr, nullptr, count);
        center->postNotificationName("n");
    }
    center->postNotificationName("n");
    EXPECT_EQ(calls, 1);

    auto token = center->addObserverForName("n", nullptr, nullptr, count);
    // Moving hands the registration over. The count reaching 2 below shows that moved still holds
    // it after token is reset.
    NotificationToken moved = std::move(token);
    EXPECT_FALSE(token.active());
    token.reset();  // the moved-from token removes nothing
    center->postNotificationName("n");
    EXPECT_EQ(calls, 2);
    moved.reset();
    center->postNotificationName("n");
    EXPECT_EQ(calls, 2);

    // A token may outlive its centre.
    NotificationToken orphan;
    {
        auto local = alloc<NSNotificationCenter>();
        // The local center goes away at the closing brace while orphan still refers to its
        // registration, so the reset below has to cope with a center that is gone.
        orphan = local->addObserverForName("n", nullptr, nullptr, count);
    }
    orphan.reset();

    // The end of a test's runtime empties the default centre.
    auto kept = center->addObserverForName("n", nullptr, nullptr, count);
    // The token kept is still held, yet its handler stays silent: removing all observers overrides
    // live tokens.
    center->removeAllObservers();
    center->postNotificationName("n");
    EXPECT_EQ(calls, 2);
}

TEST_F(NSNotificationCenterTest, ObserversAreDroppedWhenTheirOwnerDies) {
    auto a = alloc<Observer>();
    auto b = alloc<Observer>();
    // Handlers capture a raw pointer on purpose. A Ref captured in the handler would keep the
    // owner alive, and resetting a below would no longer destroy it.
    Observer* rawA = a.get();
    center->addObserver(a, "UIKeyboardWillChangeFrameNotification", nullptr,
                        [rawA](const NSNotification&) { ++rawA->calls; });
    center->addObserver(b, "UIKeyboardWillChangeFrameNotification", nullptr,
                        [raw = b.get()](const NSNotification&) { ++raw->calls; });
    center->addObserver(b, "other", nullptr,
                        [raw = b.get()](const NSNotification&) { ++raw->calls; });
    center->postNotificationName("UIKeyboardWillChangeFrameNotification");
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 1);

    a.reset();  // the handler would touch freed memory if it still ran
    center->postNotificationName("UIKeyboardWillChangeFrameNotification");
    EXPECT_EQ(b->calls, 2);

    // Only the registration with this name goes. The next two posts therefore raise the count by
    // one, from 2 to 3, through "other".
    center->removeObserver(b.get(), "UIKeyboardWillChangeFrameNotification", nullptr);
    center->postNotificationName("UIKeyboardWillChangeFrameNotification");
    center->postNotificationName("other");
    EXPECT_EQ(b->calls, 3);  // only "other"
    // Without a name, every remaining registration of b is removed.
    center->removeObserver(b.get());
    center->postNotificationName("other");
    EXPECT_EQ(b->calls, 3);

    // An owner that is already gone when registering must give a handler that never runs.
    center->addObserver(Weak<NSObject>(), "other", nullptr, [](const NSNotification&) { FAIL(); });
    center->postNotificationName("other");
}

TEST_F(NSNotificationCenterTest, RemovalAndAdditionDuringAPost) {
    std::vector<std::string> calls;
    // Declared before the first handler, which captures them by reference. second is filled in
    // only after that handler is registered, but before any post runs it.
    NotificationToken second, late;
    auto first = center->addObserverForName("n", nullptr, nullptr, [&](const NSNotification&) {
        calls.push_back("first");
        second.reset();  // removed before its turn: not called
        // Registers the late handler once. The second post runs this code again, and by then late
        // is active.
        if (!late.active()) {
            // A handler added during a post has to wait for the next one: the first post records
            // only "first", the second adds "first" and "late".
            late = center->addObserverForName(
                "n", nullptr, nullptr, [&](const NSNotification&) { calls.push_back("late"); });
        }
    });
    second = center->addObserverForName("n", nullptr, nullptr,
                                        [&](const NSNotification&) { calls.push_back("second"); });
    center->postNotificationName("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
    center->postNotificationName("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first", "late"}));
}

TEST_F(NSNotificationCenterTest, AnObserverWithAQueueRunsThere) {
    std::atomic<int> mainCalls{0};
    // Starts with the opposite of the expected answer, as bgOnMain does below, so a handler that
    // never ran cannot pass. The atomics are needed because the background handler runs on another
    // thread.
    std::atomic<bool> onMain{false};
    auto mainToken = center->addObserverForName("n", nullptr, dispatch_get_main_queue(),
                                                [&](const NSNotification&) {
                                                    onMain = platform::isMainThread();
                                                    ++mainCalls;
                                                });
    std::atomic<int> bgCalls{0};
    std::atomic<bool> bgOnMain{true};
    auto queue = dispatch_queue_create("com.test.notes", DISPATCH_QUEUE_SERIAL);
    auto bgToken = center->addObserverForName("n", nullptr, queue, [&](const NSNotification& n) {
        bgOnMain = platform::isMainThread();
        // The second post below carries no user info, so the type is tested before the key is
        // looked up and that post does not count.
        if (n.userInfo.is_object() && n.userInfo["k"] == 1) ++bgCalls;
    });

    center->postNotificationName("n", {}, JsonValue{{"k", 1}});
    EXPECT_EQ(mainCalls, 0);  // queued for the main loop, not run inside the post
    // Waits for the background queue as well as the main loop, since bgCalls is checked straight
    // afterwards.
    platform::testing::runUntilIdle();
    EXPECT_EQ(mainCalls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(bgCalls, 1);
    EXPECT_FALSE(bgOnMain);

    // Removed after the post but before the queue ran it: not called.
    center->postNotificationName("n");
    // The handler is already queued at this point, so the registration has to be checked again
    // when the queue runs it, not just when posting.
    mainToken.reset();
    platform::testing::runUntilIdle();
    EXPECT_EQ(mainCalls, 1);
}

}  // namespace
