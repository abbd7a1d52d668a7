/*
 * Tests key-value observing: addObserver registers a handler for one key and returns a token, and
 * a setter on the observed object then calls the matching handlers before it returns. Person
 * provides two keys that announce changes in different ways, and most tests log calls as
 * comparable Call records. An observation ends when its token is reset or destroyed, when
 * removeObserver is called, or when the observer or the observed object dies.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/NSObject.h"
#include "CoreTestSupport.h"

namespace {

// Observable keys: "name" (kvoSet), "age" (will/did). valueForKey answers
// both: changes of "age" and initial values of either read it.
class Person : public NSObject {
    PF_CLASS(Person, NSObject)
  public:
    const std::string& name() const { return name_; }
    void setName(std::string v) { kvoSet("name", name_, std::move(v)); }

    int64_t age() const { return age_; }
    void setAge(int64_t v) {
        // Must come before the assignment: the old value is read through valueForKey, which would
        // otherwise already return the new age. The matching did call follows the write for the
        // same reason.
        willChangeValueForKey("age");
        age_ = v;
        didChangeValueForKey("age");
    }
    // The held types, int64_t and std::string, are the two that text() can unpack; an unknown key
    // gives an empty any.
    std::any valueForKey(const std::string& key) const override {
        if (key == "age") return age_;
        if (key == "name") return name_;
        return {};
    }

  private:
    std::string name_ = "ann";
    int64_t age_ = 30;
};

// One handler call, values flattened to text for comparison.
struct Call {
    std::string observer;
    bool isPrior = false;
    std::optional<std::string> oldValue;
    std::optional<std::string> newValue;
    // Lets a test compare a whole log, order included, in one EXPECT_EQ.
    bool operator==(const Call&) const = default;
};

// An empty any becomes nullopt, so a value that was not delivered differs from an empty string.
// Other types give "?", which matches no expected value.
std::optional<std::string> text(const std::any& v) {
    if (!v.has_value()) return std::nullopt;
    if (auto* s = std::any_cast<std::string>(&v)) return *s;
    if (auto* i = std::any_cast<int64_t>(&v)) return std::to_string(*i);
    return "?";
}

// gtest uses this to print a mismatching log; "-" stands for a value that was not delivered.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{" << c.observer << (c.isPrior ? " prior" : "")
              << " old=" << c.oldValue.value_or("-") << " new=" << c.newValue.value_or("-") << "}";
}

// The log is captured by reference, so it must outlive the observation. Tests declare it before
// the token, which is destroyed first and ends the observation.
KVOHandler recordInto(std::vector<Call>& log, std::string who) {
    return [&log, who](NSObject&, const std::string&, const KVOChange& c) {
        EXPECT_EQ(c.kind, KVOChange::Kind::Setting);
        log.push_back(Call{who, c.isPrior, text(c.oldValue), text(c.newValue)});
    };
}

TEST(KVO, OptionTableGivesTheCallsOrderAndValues) {
    using O = KVOOptions;
    using S = std::optional<std::string>;
    const S none;
    // One row per option set. Raw pins the numeric value of the options, so 11 is New 1 + Old 2 +
    // Prior 8.
    struct Case {
        unsigned raw;
        KVOOptions options;
        std::vector<Call> atRegistration;
        std::vector<Call> onChange;  // values for the change ann -> bob / 30 -> 31
    };
    // Values are written for "name"; the "age" run maps them to numbers.
    const std::vector<Case> cases = {
        {1, O::New, {}, {{"o", false, none, "bob"}}},
        {2, O::Old, {}, {{"o", false, "ann", none}}},
        {4, O::Initial, {{"o", false, none, none}}, {{"o", false, none, none}}},
        {5, O::Initial | O::New, {{"o", false, none, "ann"}}, {{"o", false, none, "bob"}}},
        {8, O::Prior, {}, {{"o", true, none, none}, {"o", false, none, none}}},
        {11,
         O::New | O::Old | O::Prior,
         {},
         {{"o", true, "ann", none}, {"o", false, "ann", "bob"}}},
    };
    // Takes the calls by value, so the table row stays intact for later use. An empty optional
    // equals neither name and passes through unchanged.
    auto toAge = [](std::vector<Call> calls) {
        for (auto& c : calls) {
            for (auto* v : {&c.oldValue, &c.newValue}) {
                if (*v == "ann") *v = "30";
                if (*v == "bob") *v = "31";
            }
        }
        return calls;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unsigned(c.options), c.raw);
        for (const std::string key : {"name", "age"}) {
            SCOPED_TRACE("options " + std::to_string(c.raw) + " key " + key);
            auto person = alloc<Person>();
            auto observer = alloc<NSObject>();
            std::vector<Call> log;
            KVOToken token = person->addObserver(observer, key, c.options, recordInto(log, "o"));
            const bool byName = key == "name";
            // Initial calls arrive inside addObserver, so they are checked here and cleared before
            // the change is made.
            EXPECT_EQ(log, byName ? c.atRegistration : toAge(c.atRegistration));
            log.clear();
            if (byName) {
                person->setName("bob");
            } else {
                person->setAge(31);
            }
            EXPECT_EQ(log, byName ? c.onChange : toAge(c.onChange));
        }
    }
}

TEST(KVO, ObserversAreCalledInRegistrationOrderAndOnlyForTheirKey) {
    auto person = alloc<Person>();
    auto a = alloc<NSObject>();
    auto b = alloc<NSObject>();
    std::vector<Call> log;
    // b registers first although a was allocated first, so the expected b, a order can come from
    // registration but not from allocation.
    auto t1 = person->addObserver(b, "name", KVOOptions::New, recordInto(log, "b"));
    auto t2 = person->addObserver(a, "name", KVOOptions::New, recordInto(log, "a"));
    auto t3 = person->addObserver(b, "age", KVOOptions::New, recordInto(log, "b-age"));
    person->setName("cy");
    EXPECT_EQ(log, (std::vector<Call>{{"b", false, std::nullopt, "cy"},
                                      {"a", false, std::nullopt, "cy"}}));
}

TEST(KVO, DeliveryIsSynchronousOnTheWritingThread) {
    auto person = alloc<Person>();
    auto observer = alloc<NSObject>();
    std::thread::id calledOn;
    KVOToken token = person->addObserver(observer, "name", KVOOptions::New,
                                         [&](NSObject&, const std::string&, const KVOChange&) {
                                             calledOn = std::this_thread::get_id();
                                         });
    std::thread::id writer;
    std::thread t([&] {
        writer = std::this_thread::get_id();
        person->setName("from a worker");
        // Runs on the worker right after the setter, so a delivery queued for later would fail
        // here even if it arrived before the join.
        EXPECT_EQ(calledOn, writer) << "called before the setter returned";
    });
    t.join();
    EXPECT_EQ(calledOn, writer);
}

TEST(KVO, ObserverWhoseOwnerDiedIsSkippedAndItsHandlerReleased) {
    auto person = alloc<Person>();
    auto observer = alloc<NSObject>();
    auto captured = alloc<coretest::Tracked>();
    Weak<coretest::Tracked> watch = captured;
    int calls = 0;
    // The handler copies the Ref, so after the reset below it alone keeps the object alive; the
    // Weak then shows when the handler itself is destroyed.
    KVOToken token = person->addObserver(
        observer, "name", KVOOptions::New,
        [&calls, captured](NSObject&, const std::string&, const KVOChange&) { ++calls; });
    captured.reset();

    person->setName("x");
    EXPECT_EQ(calls, 1);
    observer.reset();
    person->setName("y");
    EXPECT_EQ(calls, 1) << "dead observer skipped";
    EXPECT_TRUE(watch.expired()) << "its entry was pruned, releasing the handler";
}

TEST(KVO, TokenAndRemoveObserverEndObservations) {
    auto person = alloc<Person>();
    auto observer = alloc<NSObject>();
    std::vector<Call> log;
    {
        // The token dies at the end of this block, which ends the observation; "scoped" must
        // therefore be missing from the log below.
        KVOToken scoped =
            person->addObserver(observer, "name", KVOOptions::New, recordInto(log, "scoped"));
        EXPECT_TRUE(scoped.isActive());
    }
    KVOToken kept = person->addObserver(observer, "name", KVOOptions::New, recordInto(log, "kept"));
    KVOToken moved = std::move(kept);
    // Moving hands the observation over: the source turns inactive, and the change below is still
    // delivered exactly once.
    EXPECT_FALSE(kept.isActive());
    person->setName("one");
    EXPECT_EQ(log, (std::vector<Call>{{"kept", false, std::nullopt, "one"}}));

    log.clear();
    // Ends the observation by observer and key even though the moved token still exists.
    person->removeObserver(observer, "name");
    person->setName("two");
    EXPECT_TRUE(log.empty());

    // A token that outlives the observed object resets harmlessly.
    KVOToken late = person->addObserver(observer, "age", KVOOptions::New, recordInto(log, "late"));
    // Drops the last strong reference to the observed object while the token is still held.
    person.reset();
    EXPECT_FALSE(late.isActive());
    late.reset();

    // A null observer registers nothing.
    auto other = alloc<Person>();
    KVOToken none =
        other->addObserver(Weak<NSObject>(), "name", KVOOptions::New, recordInto(log, "none"));
    other->setName("three");
    EXPECT_FALSE(none.isActive());
    EXPECT_TRUE(log.empty());
}

TEST(KVO, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    auto person = alloc<Person>();
    auto observer = alloc<NSObject>();
    std::vector<std::string> log;
    // Declared before the first handler so that it can be captured by reference; it is filled in
    // only after both handlers are known to the test.
    KVOToken second;
    KVOToken first = person->addObserver(observer, "name", KVOOptions::New,
                                         [&](NSObject&, const std::string&, const KVOChange&) {
                                             log.push_back("first");
                                             // Both observations exist when the change starts, so
                                             // delivery must recheck that an entry is still
                                             // registered before calling it.
                                             second.reset();
                                         });
    second = person->addObserver(
        observer, "name", KVOOptions::New,
        [&](NSObject&, const std::string&, const KVOChange&) { log.push_back("second"); });
    person->setName("z");
    EXPECT_EQ(log, std::vector<std::string>{"first"});
}

TEST(KVO, HandlerMayWriteTheObservedKeyAgain) {
    // A nested change delivers its own old value, then the outer one resumes.
    auto person = alloc<Person>();
    auto observer = alloc<NSObject>();
    std::vector<Call> log;
    KVOToken token = person->addObserver(
        observer, "name", KVOOptions::Old | KVOOptions::New | KVOOptions::Prior,
        [&](NSObject& obj, const std::string&, const KVOChange& c) {
            log.push_back(Call{"o", c.isPrior, text(c.oldValue), text(c.newValue)});
            auto& p = static_cast<Person&>(obj);
            // Both conditions matter. The prior call comes before the write, and the name test
            // stops the recursion: the nested change leaves "c", so its own final call writes
            // nothing. The trace is prior ann, ann to b, prior b, b to c.
            if (!c.isPrior && p.name() == "b") p.setName("c");
        });
    person->setName("b");
    EXPECT_EQ(log, (std::vector<Call>{{"o", true, "ann", std::nullopt},
                                      {"o", false, "ann", "b"},
                                      {"o", true, "b", std::nullopt},
                                      {"o", false, "b", "c"}}));
}

}  // namespace
