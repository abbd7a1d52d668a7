// The keyboard manager over a real window, keyboard and taps: a covered
// field lifts the screen by the overlap plus 10 and comes back on hide;
// uncovered fields, disabled screens and screens that move their own field
// are left alone; a tap outside any input ends editing.
#include "Kits/KeyboardManager/KeyboardManager.h"

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSValueCGRect.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UITextField.h"
#include "platform/UIKit/Controllers/ControllersTestSupport.h"

namespace {

// Adds no behaviour. It exists to have a class name of its own, which a test below puts in the
// manager's list of disabled classes.
class ChatLikeController : public vctest::LoggingController {
    PF_CLASS(ChatLikeController, vctest::LoggingController)
};

class KeyboardManagerTest : public vctest::ControllersTest {
  public:
    // The manager is a shared object and tests below turn these switches off, so both are set
    // again before each test instead of relying on what the last one left.
    void SetUp() override {
        vctest::ControllersTest::SetUp();
        manager = KeyboardManager::shared();
        manager->setEnable(true);
        manager->setShouldResignOnTouchOutside(true);
    }
    // Shows a new controller of type C with a field 30 points high at the given y, and settles so
    // that the field can be tapped at once. Each call replaces `screen`, so screenY() reads the
    // latest one. `out`, when given, receives the controller with its full type.
    template <class C = vctest::LoggingController>
    Ref<UITextField> screenWithField(CGFloat y, Ref<C>* out = nullptr) {
        auto vc = alloc<C>();
        vc->init();
        vc->log = log;
        vc->name = "screen";
        show(vc);
        auto field = alloc<UITextField>();
        field->initWithFrame(CGRectMake(20, y, 335, 30));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        vc->view()->addSubview(field);
        screen = vc;
        if (out) *out = vc;
        settle();
        return field;
    }
    // 0 at rest and negative while the screen is lifted.
    CGFloat screenY() { return screen->view()->frame().origin.y; }
    // Read from the keyboard's current frame, so it is meant for use after the keyboard has come
    // to rest.
    CGFloat keyboardTop() { return CGRectGetMinY(platform::Keyboard::current().frame()); }

    Ref<KeyboardManager> manager;
    Ref<UIViewController> screen;
    // Holds the observation made in the table below, which has to outlive the lambda that makes
    // it.
    NotificationToken ownHandling;
};

TEST_F(KeyboardManagerTest, ACoveredFieldLiftsTheScreenByTheOverlapAndComesBack) {
    auto field = screenWithField(600);
    finger.tap(centerOf(field));
    settle();
    ASSERT_TRUE(field->isFirstResponder());
    // The field's bottom edge is 600 + 30, and 10 more is the gap kept above the keyboard. With a
    // keyboard top at 400, say, the screen would move up by 640 - 400 = 240.
    const CGFloat expected = 600 + 30 + 10 - keyboardTop();
    EXPECT_DOUBLE_EQ(screenY(), -expected);
    EXPECT_DOUBLE_EQ(manager->movedBy(), expected);

    field->resignFirstResponder();
    settle();
    // Hiding must undo the whole lift and also make the manager forget the view it moved.
    EXPECT_DOUBLE_EQ(screenY(), 0);
    EXPECT_EQ(manager->movedView(), nullptr);
}

TEST_F(KeyboardManagerTest, FieldsThatNeedNoHelpStayWhereTheyAre) {
    struct Row {
        const char* name;
        std::function<Ref<UITextField>(KeyboardManagerTest&)> make;
    };
    const std::vector<Row> rows = {
        {"above the keyboard", [](KeyboardManagerTest& t) { return t.screenWithField(100); }},
        {"in a screen the manager leaves alone",
         [](KeyboardManagerTest& t) {
             // Classes are listed by name. The list is set before the field is tapped, so it
             // already applies when the keyboard comes up.
             t.manager->disabledDistanceHandlingClasses = {"ChatLikeController"};
             return t.screenWithField<ChatLikeController>(600);
         }},
        {"in a screen that moves its own field",
         [](KeyboardManagerTest& t) {
             auto field = t.screenWithField(600);
             // Like the chat bar: it rides on top of the keyboard by itself.
             t.ownHandling = NSNotificationCenter::defaultCenter()->addObserverForName(
                 UIKeyboardWillShowNotification, nullptr, nullptr,
                 [weak = Weak<UITextField>(field)](const NSNotification& note) {
                     // The block holds the field weakly, so the observation does not keep it
                     // alive; a field that is gone or a note without a frame is skipped.
                     auto f = weak.lock();
                     auto end = NSValueCGRectValue(note.userInfo[UIKeyboardFrameEndUserInfoKey]);
                     if (f && end) {
                         CGRect r = f->frame();
                         // Leaves the field's bottom 20 points above the keyboard, more than the
                         // 10 the manager asks for. With a keyboard top at 400, the 30 point field
                         // moves to y = 350 and ends at 380, so no lift is needed.
                         r.origin.y = end->origin.y - r.size.height - 20;
                         f->setFrame(r);
                     }
                 });
             return field;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto field = row.make(*this);
        finger.tap(centerOf(field));
        settle();
        ASSERT_TRUE(field->isFirstResponder());
        // Checked after the field has focus, so a tap that missed the field cannot pass for a
        // screen that was left alone.
        EXPECT_DOUBLE_EQ(screenY(), 0);
        EXPECT_EQ(manager->movedView(), nullptr);
        field->resignFirstResponder();
        settle();
        // The rows share one fixture and one manager, so the observation and the class list are
        // dropped here. Left in place, they would act on the next row too, and the class list
        // could reach other tests.
        ownHandling.reset();
        manager->disabledDistanceHandlingClasses.clear();
    }
}

TEST_F(KeyboardManagerTest, ATapOutsideAnInputEndsEditing) {
    auto field = screenWithField(100);
    auto other = alloc<UITextField>();
    // The fields cover y = 100 to 130 and y = 200 to 230, so the later taps at y = 320 hit
    // neither.
    other->initWithFrame(CGRectMake(20, 200, 335, 30));
    screen->view()->addSubview(other);
    settle();

    finger.tap(centerOf(field));
    settle();
    finger.tap(centerOf(other));  // into another input: editing goes on there
    settle();
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_TRUE(platform::Keyboard::current().isVisible());

    finger.tap(CGPointMake(180, 320));  // empty screen
    settle();
    EXPECT_FALSE(other->isFirstResponder());
    EXPECT_FALSE(platform::Keyboard::current().isVisible());

    // Off: the manager stays out of the way.
    manager->setShouldResignOnTouchOutside(false);
    finger.tap(centerOf(field));
    settle();
    finger.tap(CGPointMake(180, 320));
    settle();
    // The same tap that ended editing above must now leave the focus alone.
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(KeyboardManagerTest, TurningTheManagerOffPutsTheScreenBack) {
    auto field = screenWithField(600);
    finger.tap(centerOf(field));
    settle();
    // Makes sure the screen really was lifted; without this, the check for 0 below would prove
    // nothing.
    ASSERT_LT(screenY(), 0);
    manager->setEnable(false);
    // No settle comes first: turning the manager off must reset the frame within the call itself.
    EXPECT_DOUBLE_EQ(screenY(), 0);
    field->resignFirstResponder();
    settle();
    // Focusing the covered field again shows that a manager turned off also ignores keyboards that
    // come later.
    finger.tap(centerOf(field));
    settle();
    EXPECT_DOUBLE_EQ(screenY(), 0);
}

}  // namespace
