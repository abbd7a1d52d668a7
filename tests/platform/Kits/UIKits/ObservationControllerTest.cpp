// The observation controller: first value delivered at once when asked,
// later changes, ending by object, all at once and with the controller,
// and objects or observers that die first.
#include "Kits/Observation/ObservationController.h"

#include <gtest/gtest.h>

#include "Testing/Harness.h"

namespace {

using kits::ObservationController;

// An observed object with two int keys. The setters go through kvoSet with the key's name so that
// observers hear of the change, and valueForKey gives the same fields by name. An unknown key
// gives an empty value.
class Message : public NSObject {
    PF_CLASS(Message, NSObject)
  public:
    void setState(int state) { kvoSet("state", state_, state); }
    void setChange(int change) { kvoSet("change", change_, change); }
    std::any valueForKey(const std::string& key) const override {
        if (key == "state") return state_;
        if (key == "change") return change_;
        return {};
    }

  private:
    int state_ = 0;
    int change_ = 0;
};

class Cell : public NSObject {
    PF_CLASS(Cell, NSObject)
  public:
    // One "key=value" entry per delivery, in order of arrival, so the tests check order as well as
    // content.
    std::vector<std::string> heard;
};

class ObservationControllerTest : public ::testing::Test {
  protected:
    // The block captures nothing and writes to the observer it is handed. The cast to Cell is
    // unchecked, so it suits only controllers whose observer is a Cell. A change without a new
    // value is noted as -1, which no test here sets.
    ObservationController::Block record() {
        return [](const Ref<NSObject>& observer, NSObject&, const std::string& key,
                  const KVOChange& change) {
            auto cell = std::static_pointer_cast<Cell>(observer);
            const int value =
                change.newValue.has_value() ? std::any_cast<int>(change.newValue) : -1;
            cell->heard.push_back(key + "=" + std::to_string(value));
        };
    }

    // Declared first, so it is built before the cell and the message and destroyed after them.
    platform::testing::Harness harness_;
    Ref<Cell> cell = alloc<Cell>();
    Ref<Message> message = alloc<Message>();
};

TEST_F(ObservationControllerTest, InitialValuesThenChanges) {
    ObservationController kvo(cell);
    kvo.observe(message, std::vector<std::string>{"state", "change"},
                KVOOptions::Initial | KVOOptions::New, record());
    // The current values arrive during observe() itself, in the order the keys were given.
    EXPECT_EQ(cell->heard, (std::vector<std::string>{"state=0", "change=0"}));
    message->setState(2);
    message->setChange(1);
    EXPECT_EQ(cell->heard,
              (std::vector<std::string>{"state=0", "change=0", "state=2", "change=1"}));
    // Each key counts as one observation, so one object with two keys makes 2.
    EXPECT_EQ(kvo.observationCount(), 2u);

    // Without Initial nothing comes until a change.
    ObservationController quiet(cell);
    cell->heard.clear();
    quiet.observe(message, "state", KVOOptions::New, record());
    EXPECT_TRUE(cell->heard.empty());
}

TEST_F(ObservationControllerTest, EndingObservations) {
    auto other = alloc<Message>();
    {
        ObservationController kvo(cell);
        kvo.observe(message, "state", KVOOptions::New, record());
        kvo.observe(other, "state", KVOOptions::New, record());

        kvo.unobserve(message);  // only that object's
        // Would add "state=1" to the list if the observation of this object were still there.
        message->setState(1);
        other->setState(7);
        EXPECT_EQ(cell->heard, (std::vector<std::string>{"state=7"}));

        kvo.unobserveAll();
        other->setState(8);
        EXPECT_EQ(cell->heard, (std::vector<std::string>{"state=7"}));

        // Observing again works after unobserveAll(), and it leaves a live observation for the
        // controller's destructor to end.
        kvo.observe(other, "state", KVOOptions::New, record());
    }
    // The controller is gone: so are its observations.
    other->setState(9);
    EXPECT_EQ(cell->heard, (std::vector<std::string>{"state=7"}));
}

TEST_F(ObservationControllerTest, ObjectsAreHeldWeaklyAndADeadObserverHearsNothing) {
    ObservationController kvo(cell);
    Weak<Message> weakMessage = message;
    kvo.observe(message, "state", KVOOptions::New, record());
    // Drops the only strong reference. The object must die although it is still observed, and its
    // observation must leave the count without a call to unobserve().
    message.reset();
    EXPECT_TRUE(weakMessage.expired());
    EXPECT_EQ(kvo.observationCount(), 0u);

    auto next = alloc<Message>();
    // The temporary cell dies at the end of this statement, so the controller is left with an
    // expired observer.
    ObservationController orphan{Weak<NSObject>(alloc<Cell>())};  // observer already gone
    // Even the initial value must not reach the block, since record() would write through a null
    // observer.
    orphan.observe(next, "state", KVOOptions::Initial | KVOOptions::New, record());
    next->setState(3);
    EXPECT_EQ(orphan.observationCount(), 0u);
}

}  // namespace
