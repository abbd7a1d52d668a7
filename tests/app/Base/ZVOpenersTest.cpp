// The opener slots: a filled slot runs with the caller's arguments and
// hands back what its owner answers; an empty one logs its name once and
// opens nothing, answers no screen and calls no completion; a runtime reset
// empties every slot.
#include "app/Base/ZVOpeners.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/Runtime.h"
#include "Kits/Logging/LogCapture.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVFriendListModel.h"
#include "PhoneClient/Modules/Chat/M/Contacts/ZVGroupListModel.h"
#include "PhoneClient/Modules/Chat/M/Members/ZVGroupItemsDatModel.h"
#include "PhoneClient/Modules/Chat/M/Messages/KBChatBaseMessage.h"
#include "Testing/Harness.h"
#include "UIKit/UIViewController.h"

namespace {

// Names objects, so that a call's arguments read as one line of text.
class Names {
  public:
    // Keys the name by the object's address and hands the object back, so creation and naming fit
    // in one expression. The map does not keep the object alive: whoever names it must hold it for
    // as long as its name is looked up. Naming the same address again replaces the name.
    template <class T>
    Ref<T> name(Ref<T> object, const std::string& name) {
        names_[object.get()] = name;
        return object;
    }
    // Keeps two failures apart in the recorded text: "nil" for a null pointer, and "unnamed" for
    // an object that the test did not expect to see.
    std::string of(const void* object) const {
        if (!object) return "nil";
        auto it = names_.find(object);
        return it == names_.end() ? "unnamed" : it->second;
    }

  private:
    std::map<const void*, std::string> names_;
};

// Turns one slot argument into text, with an overload for each kind of type the slots pass. It
// holds only a pointer to the names, which must outlive every recorder made with it; here they are
// a member of the fixture.
struct Describe {
    const Names* names;

    std::string operator()(const std::string& text) const { return "\"" + text + "\""; }
    std::string operator()(const JsonValue& json) const { return json.dump(); }
    std::string operator()(bool flag) const { return flag ? "YES" : "NO"; }
    std::string operator()(int64_t n) const { return std::to_string(n); }
    // The suffix makes signedness visible in the expected text: an int64_t 2 reads "2", while a
    // uint64_t 4 reads "4u", so a slot whose parameter changed type fails the comparison.
    std::string operator()(uint64_t n) const { return std::to_string(n) + "u"; }
    template <class T>
    std::string operator()(const Ref<T>& object) const {
        return names->of(object.get());
    }
    template <class T>
    std::string operator()(const std::vector<T>& list) const {
        std::string out = "[";
        // The size exceeds 1 once something follows the bracket, so the comma is skipped for the
        // first item only: ann and bob give "[ann,bob]", and an empty list gives "[]".
        for (const auto& item : list) out += (out.size() > 1 ? "," : "") + (*this)(item);
        return out + "]";
    }
    // The pointer form of any_cast answers null on a mismatch instead of throwing, so the types
    // can be tried in turn. It matches the exact stored type: a string literal stored as const
    // char* would read "any(other)", not as a string.
    std::string operator()(const std::any& value) const {
        if (!value.has_value()) return "any()";
        if (const auto* text = std::any_cast<std::string>(&value))
            return "any(" + (*this)(*text) + ")";
        if (const auto* json = std::any_cast<JsonValue>(&value)) return "any(" + json->dump() + ")";
        return "any(other)";
    }
    // Function objects cannot be compared with each other, so only whether a block was passed is
    // recorded. That it is the right block shows when it is run, as in the last test.
    template <class R, class... A>
    std::string operator()(const std::function<R(A...)>& block) const {
        return block ? "block" : "no block";
    }
};

// A slot's function that writes its arguments into `seen` and answers
// `answer` (a slot that answers a screen).
template <class F>
struct Recorder;
// Matching on std::function splits a slot's type into its result R and its parameters A, so a
// single recorder fits every slot signature.
template <class R, class... A>
struct Recorder<std::function<R(A...)>> {
    // Writes through `seen` each time the slot is called, so that string must still exist at every
    // call. The other captures are copies.
    template <class Answer>
    static std::function<R(A...)> make(Describe describe, std::string* seen, Answer answer) {
        return [describe, seen, answer](A... args) -> R {
            // The fold runs left to right and puts a comma only before later arguments. A slot
            // without arguments leaves the line empty, which is why the rows for such slots expect
            // "".
            std::string line;
            ((line += (line.empty() ? "" : ",") + describe(args)), ...);
            *seen = line;
            // Decided at compile time: a slot that returns void drops the answer, so `answer` need
            // not convert to its result type.
            if constexpr (!std::is_void_v<R>) return answer;
        };
    }
};

// The lines the empty slots logged.
std::vector<std::string> openerLines(const kits::testing::LogCapture& log) {
    std::vector<std::string> lines;
    // Keeps only warnings that begin with "opener ", in the order logged, so unrelated warnings
    // cannot upset the exact comparisons in the tests.
    for (const auto& text : log.texts(kits::LogFlag::Warning))
        if (text.rfind("opener ", 0) == 0) lines.push_back(text);
    return lines;
}

// Runs one table of rows through the filled, empty and reset states of the shared openers. Each
// row knows how to fill its slot, ask whether it is set and call it, so the three table tests
// differ only in the order of those steps. A new slot is covered by adding its row in rows().
class ZVOpenersTest : public ::testing::Test {
  protected:
    ZVOpenersTest() {
        // The two screens get different names, so a slot handed the answer screen in place of the
        // caller's would show in the recorded text.
        from_ = names_.name(viewController(), "from");
        made_ = names_.name(viewController(), "made");
    }

    static Ref<UIViewController> viewController() {
        auto vc = alloc<UIViewController>();
        vc->init();
        return vc;
    }

    // One slot: how to reach it, a call with the arguments a caller would
    // pass, and those arguments as the slot should receive them.
    struct Row {
        // Taken from the slot itself, not typed in the table, so the expected log line follows the
        // name the slot reports.
        std::string slot;
        std::function<void(ZVOpeners&, std::string* seen, const Ref<UIViewController>& made)> fill;
        std::function<bool(ZVOpeners&)> isSet;
        // Calls the slot; the screen it answered, when it answers one.
        std::function<std::optional<Ref<UIViewController>>(ZVOpeners&)> call;
        std::string arguments;
    };

    // `get` is applied to the openers passed in at each use, and no reference to a slot is kept.
    // That lets rows built before a runtime reset work on the openers fetched after it.
    template <class Get>
    Row row(Get get, std::function<std::optional<Ref<UIViewController>>(ZVOpeners&)> call,
            std::string arguments) {
        // A local instance serves to read the name, so building the table leaves the shared slots
        // as they were.
        ZVOpeners probe;
        Row r;
        r.slot = get(probe).name();
        const Describe describe{&names_};
        r.fill = [get, describe](ZVOpeners& o, std::string* seen,
                                 const Ref<UIViewController>& made) {
            // The slot's own Function type picks the recorder's signature, so a row does not have
            // to repeat it.
            auto& slot = get(o);
            using Function = typename std::remove_reference_t<decltype(slot)>::Function;
            // `made` is passed for every slot; the recorder returns it only where the slot has a
            // result.
            slot.set(Recorder<Function>::make(describe, seen, made));
        };
        r.isSet = [get](ZVOpeners& o) { return get(o).isSet(); };
        r.call = std::move(call);
        r.arguments = std::move(arguments);
        return r;
    }

    // Every slot of the header, called as its callers call it. The blocks
    // handed in mark `completed_`, so an empty slot can be seen to leave
    // them uncalled.
    std::vector<Row> rows() {
        using Screen = std::optional<Ref<UIViewController>>;
        auto friendRecord = names_.name(alloc<ZVFriendListModel>(), "friend");
        auto group = names_.name(alloc<ZVGroupListModel>(), "group");
        auto ann = names_.name(alloc<ZVGroupItemsDatModel>(), "ann");
        auto bob = names_.name(alloc<ZVGroupItemsDatModel>(), "bob");
        // The cast comes before the naming because names are looked up by address, and a base
        // pointer need not equal the derived one. Naming the RXJSONModel pointer guarantees the
        // address that the slot receives.
        auto tag =
            names_.name(std::static_pointer_cast<RXJSONModel>(alloc<ZVGroupListModel>()), "tag");
        auto sticker = names_.name(std::static_pointer_cast<RXJSONModel>(alloc<ZVGroupListModel>()),
                                   "sticker");
        auto message = names_.name(alloc<KBChatBaseMessage>(), "message");
        // A local pointer lets the blocks copy the address of the fixture's flag, so they mark the
        // real member and not a copy.
        bool* done = &completed_;
        // Capturing this local with [=] copies the Ref itself, so each row holds the screen. Using
        // from_ inside the lambdas would capture `this` instead.
        const auto& from = from_;
        return {
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVFrienDetailMangObiect.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVFrienDetailMangObiect.pushFromVC(
                        from, "10000002", {{"group_id", "2000000002"}, {"target_id", "10000002"}},
                        2);
                    // An empty optional means that the slot has no result to check. It differs
                    // from an optional holding a null screen, which is what a `make` slot gives
                    // when it opens nothing.
                    return {};
                },
                R"(from,"10000002",{"group_id":"2000000002","target_id":"10000002"},2)"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVUserInforDetailVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVUserInforDetailVc.pushFromVC(from, friendRecord,
                                                     [done](const std::string&) { *done = true; });
                    return {};
                },
                "from,friend,block"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVNewFriendDetailVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    // The record travels inside a std::any, so its text is wrapped as any({...}).
                    // The typed 4 reads "4u", next to the flag's "NO".
                    o.ZVNewFriendDetailVc.pushFromVC(
                        from, JsonValue{{"apply_id", "10000003"}, {"group_id", "2000000002"}},
                        false, uint64_t{4});
                    return {};
                },
                R"(from,any({"apply_id":"10000003","group_id":"2000000002"}),NO,4u)"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVAddNewFriendVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    // The null reads "null" here, not "nil", because the parameter is JSON and is
                    // written by dump(); a null object would go through the names.
                    o.ZVAddNewFriendVc.pushFromVC(from, nullptr, uint64_t{1},
                                                  [done] { *done = true; });
                    return {};
                },
                "from,null,1u,block"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVCreatZvGroupVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVCreatZvGroupVc.pushFromVC(from, nullptr, 2);
                    return {};
                },
                "from,null,2"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVQrScanVc.make; },
                [](ZVOpeners& o) -> Screen { return o.ZVQrScanVc.make(); }, ""),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVBlackListVc.make; },
                [](ZVOpeners& o) -> Screen { return o.ZVBlackListVc.make(); }, ""),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVGroupChartDetailVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVGroupChartDetailVc.pushFromVC(from, "2000000002");
                    return {};
                },
                R"(from,"2000000002")"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVGroupChartDetailVc.pushFromVCWithGroupNo; },
                [=](ZVOpeners& o) -> Screen {
                    // Shares its owner with the row above but fills another slot. The differing
                    // numbers would expose a call that landed in the wrong one.
                    o.ZVGroupChartDetailVc.pushFromVCWithGroupNo(from, "88886666");
                    return {};
                },
                R"(from,"88886666")"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVGroupMaterialVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVGroupMaterialVc.pushFromVC(from, "2000000002", 1, [done] { *done = true; });
                    return {};
                },
                R"(from,"2000000002",1,block)"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVGroupQrViewVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVGroupQrViewVc.pushFromVC(from, group);
                    return {};
                },
                "from,group"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVChooseAllGroupVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    // Two members in a set order: the expected "[ann,bob]" fails if one is lost or
                    // they are swapped.
                    o.ZVChooseAllGroupVc.pushFromVC(
                        from, {ann, bob},
                        [done](const Ref<ZVGroupItemsDatModel>&) { *done = true; });
                    return {};
                },
                "from,[ann,bob],block"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVFriendDeleteVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    // An empty std::any is a legitimate argument and reads "any()", apart from one
                    // that holds a JSON null, which would read "any(null)".
                    o.ZVFriendDeleteVc.pushFromVC(from, std::any(), 6,
                                                  [done](const std::any&) { *done = true; });
                    return {};
                },
                "from,any(),6,block"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVMainSearchVc.make; },
                [](ZVOpeners& o) -> Screen { return o.ZVMainSearchVc.make(); }, ""),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVSettingUserTagVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVSettingUserTagVc.pushFromVC(
                        from, {tag}, "10000002",
                        [done](const ZVOpeners::Records&) { *done = true; });
                    return {};
                },
                R"(from,[tag],"10000002",block)"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVUserTagVc.make; },
                [](ZVOpeners& o) -> Screen { return o.ZVUserTagVc.make(); }, ""),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVChatFriendSearchVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    // A zero still has to arrive as a uint64_t, hence "0u" in the expected text.
                    o.ZVChatFriendSearchVc.pushFromVC(
                        from, uint64_t{0},
                        [done](int64_t, const Ref<RXJSONModel>&) { *done = true; });
                    return {};
                },
                "from,0u,block"),
            row(
                [](ZVOpeners & o) -> auto& { return o.ZVChatFriendUserInforVc.pushFromVC; },
                [=](ZVOpeners& o) -> Screen {
                    o.ZVChatFriendUserInforVc.pushFromVC(from, "10000002");
                    return {};
                },
                R"(from,"10000002")"),
            row(
                [](ZVOpeners & o) -> auto& { return o.KBForwardingViewController.make; },
                [=](ZVOpeners& o) -> Screen { return o.KBForwardingViewController.make(message); },
                "message"),
            row(
                [](ZVOpeners & o) -> auto& { return o.KBExpressiontEditVc.make; },
                [=](ZVOpeners& o) -> Screen {
                    return o.KBExpressiontEditVc.make({sticker, tag});
                },
                "[sticker,tag]"),
            row(
                [](ZVOpeners & o) -> auto& { return o.KBPlanRecordViewController.make; },
                [](ZVOpeners& o) -> Screen { return o.KBPlanRecordViewController.make("p9"); },
                R"("p9")"),
        };
    }

    // Declared first, so it is constructed before the names and screens below and destroyed after
    // them.
    platform::testing::Harness harness_;
    Names names_;
    Ref<UIViewController> from_;
    Ref<UIViewController> made_;
    bool completed_ = false;
};

TEST_F(ZVOpenersTest, AFilledSlotIsCalledWithItsArgumentsAndAnswersItsOwnersScreen) {
    kits::testing::LogCapture log;
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.slot);
        // Starts with a marker because slots without arguments record an empty line; an empty
        // start would let a slot that never ran pass.
        std::string seen = "not called";
        r.fill(ZVOpeners::shared(), &seen, made_);
        EXPECT_TRUE(r.isSet(ZVOpeners::shared()));
        const auto answered = r.call(ZVOpeners::shared());
        EXPECT_EQ(seen, r.arguments);
        // Only slots with a result are checked; for the others the recorded arguments are the
        // whole evidence.
        if (answered) {
            EXPECT_EQ(*answered, made_);
        }
    }
    EXPECT_TRUE(openerLines(log).empty());
}

TEST_F(ZVOpenersTest, AnEmptySlotLogsItsNameOnceAndOpensNothing) {
    kits::testing::LogCapture log;
    // Kept in a variable because the rows are needed twice: once for the calls and again to build
    // the expected lines.
    const auto all = rows();
    for (const Row& r : all) {
        SCOPED_TRACE(r.slot);
        EXPECT_FALSE(r.isSet(ZVOpeners::shared()));
        // Three calls to each slot against one expected line prove that the message is logged
        // once, not per call.
        for (int i = 0; i < 3; ++i) {
            const auto answered = r.call(ZVOpeners::shared());
            if (answered) {
                // The optional is filled, so the slot did answer, and what it answered is a null
                // screen.
                EXPECT_EQ(*answered, nullptr);
            }
        }
    }
    EXPECT_FALSE(completed_) << "an empty slot called a completion";

    std::vector<std::string> expected;
    for (const Row& r : all)
        expected.push_back("opener " + r.slot + " is not installed: nothing opened");
    // Comparing whole vectors checks the text, the order and the count together: a repeat or a
    // missing line would shift the rest.
    EXPECT_EQ(openerLines(log), expected);
}

TEST_F(ZVOpenersTest, ARuntimeResetEmptiesEverySlot) {
    const auto all = rows();
    std::string seen;
    for (const Row& r : all) r.fill(ZVOpeners::shared(), &seen, made_);
    // A second loop, run after every slot is filled, shows that they are all set at the same time
    // and that filling one does not empty another.
    for (const Row& r : all) EXPECT_TRUE(r.isSet(ZVOpeners::shared())) << r.slot;

    platform::Runtime::current().clear();  // as a relaunch would

    // Starts after the reset, so the count at the end covers only the calls made on the emptied
    // slots.
    kits::testing::LogCapture log;
    for (const Row& r : all) {
        SCOPED_TRACE(r.slot);
        EXPECT_FALSE(r.isSet(ZVOpeners::shared()));
        // Restored for each row, so a recorder that survived the reset would be seen overwriting
        // it.
        seen = "not called";
        const auto answered = r.call(ZVOpeners::shared());
        EXPECT_EQ(seen, "not called");
        if (answered) {
            EXPECT_EQ(*answered, nullptr);
        }
    }
    // One line per slot, although all of them had been filled before the reset.
    EXPECT_EQ(openerLines(log).size(), all.size());
}

TEST_F(ZVOpenersTest, TheOwnersAnswerReachesTheCallersCompletion) {
    // The member chooser hands the chosen member to the caller's block, and
    // an emptied slot opens nothing again.
    auto ann = alloc<ZVGroupItemsDatModel>();
    auto& chooser = ZVOpeners::shared().ZVChooseAllGroupVc.pushFromVC;
    chooser.set([](const Ref<UIViewController>&,
                   const std::vector<Ref<ZVGroupItemsDatModel>>& members,
                   std::function<void(const Ref<ZVGroupItemsDatModel>&)> success) {
        // back() needs a list with at least one member; the only call made while this function is
        // installed passes two.
        success(members.back());
    });
    Ref<ZVGroupItemsDatModel> chosen;
    // ann comes last, after a nameless member, so the check tells the chosen member from the other
    // one.
    chooser(from_, {alloc<ZVGroupItemsDatModel>(), ann},
            [&](const Ref<ZVGroupItemsDatModel>& member) { chosen = member; });
    EXPECT_EQ(chosen, ann);

    chooser.set(nullptr);
    EXPECT_FALSE(chooser.isSet());
    // Cleared because it still holds ann from the first call, which would hide whether the block
    // ran again.
    chosen = nullptr;
    chooser(from_, {ann}, [&](const Ref<ZVGroupItemsDatModel>& member) { chosen = member; });
    EXPECT_EQ(chosen, nullptr);
}

}  // namespace
