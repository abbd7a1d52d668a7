// The input bar: its geometry at the two heights it lives between, its
// look, what each button tap reports and shows, the sizing rules its holder
// applies (52 to 117, scrolling at 117, the 69-point keyboard threshold,
// panels of 215 plus the safe area), keeping a draft, and pictures.
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatBar.h"

#include "Automation/Typing.h"
#include "Kits/RichText/RichTextAttributes.h"
#include "PhoneClient/Modules/Chat/V/KBChatBar/KBChatTextParser.h"
#include "UIKit/UIKeyboard.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarHost.h"
#include "tests/PhoneClient/Modules/Chat/V/KBChatBar/ChatBarTestSupport.h"
#include "ui/Category/UIColorHex.h"

namespace chatbartest {
namespace {

// Drives the input bar through taps and typed text inside a host screen, then compares its frames,
// button states and reported codes with tables of expected values. Each test starts with a host
// already showing, and reaches the bar through it. A tap switches the bar's buttons, its code ends
// up in the host's reports, and the keyboard or a panel follows. The host has to be opened after
// the screen is chosen, because its panels are sized from the safe area of that moment. The sizing
// rules are also checked directly as static functions, with no view involved.
class ChatBarViewTest : public ChatBarTest {
  public:
    void SetUp() override {
        // The base fixture chooses the screen and shows a plain controller; the host opened next
        // takes its place.
        ChatBarTest::SetUp();
        openHost();
    }
    // May be called again within a test: it puts a new host on show, with an empty report list and
    // a new bar, so a bar fetched earlier belongs to the old host.
    void openHost() {
        host = alloc<ChatBarHost>();
        host->init();
        host->loadViewIfNeeded();
        // The loop runs over the addresses of the two members, so that each gets a view of its
        // own.
        for (Ref<UIView>* panel : {&host->expressionPanel, &host->otherPanel}) {
            *panel = alloc<UIView>();
            // The safe area is read now and not updated later: the panel is 215 high with no
            // bottom inset and 249 with one of 34. A test that changes the screen must therefore
            // open the host again.
            panel->get()->initWithFrame(CGRectMake(
                0, 0, 375,
                KBChatBar::panelHeight(RXUIManage::sharedManager()->safeAreaInset().bottom)));
            panel->get()->setBackgroundColor(UIColor(0.9, 0.9, 0.9, 1));
        }
        show(host);
        settle();
    }
    Ref<KBChatBar> bar() const { return host->bar; }
    void tapView(const Ref<UIView>& view) {
        // The touch goes to a point, the centre of the view, so the view has to be laid out and
        // uncovered there. The half second lets the switch of keyboard or panel finish before
        // anything is read.
        finger.tap(centerOf(view));
        settle(0.5);
    }
    // Reads the view's own hidden flag and nothing else; a view lying under another one still
    // counts as shown.
    static bool shown(const Ref<UIView>& v) { return !v->isHidden(); }

    Ref<ChatBarHost> host;
};

TEST_F(ChatBarViewTest, GeometryAtBothHeights) {
    struct Row {
        CGFloat height;
        CGRect other, text, face, voice;
    };
    // The text input keeps 8 points above and below, so 52 gives 36 and 117 gives 101. The buttons
    // stay 11 above the bottom edge: 52 - 11 - 30 = 11, and 117 - 11 - 30 = 76.
    const Row rows[] = {
        {52, {14, 11, 30, 30}, {52, 8, 229, 36}, {291, 11, 30, 30}, {331, 11, 30, 30}},
        {117, {14, 76, 30, 30}, {52, 8, 229, 101}, {291, 76, 30, 30}, {331, 76, 30, 30}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        // The height is set by hand, past the host's own sizing, and the same bar goes from 52 to
        // 117, so the second row also shows that the buttons move down when it grows.
        bar()->setFrame(CGRectMake(0, 0, 375, row.height));
        bar()->layoutIfNeeded();
        EXPECT_EQ(bar()->topLine()->frame(), CGRectMake(0, 0, 375, 1));
        EXPECT_EQ(bar()->otherButton()->frame(), row.other);
        EXPECT_EQ(bar()->textView()->frame(), row.text);
        EXPECT_EQ(bar()->faceButton()->frame(), row.face);
        EXPECT_EQ(bar()->voiceButton()->frame(), row.voice);
        // The two covers lie exactly over the text input.
        EXPECT_EQ(bar()->voiceRecordButton()->frame(), row.text);
        EXPECT_EQ(bar()->keyButton()->frame(), row.text);
    }
}

TEST_F(ChatBarViewTest, Look) {
    auto b = bar();
    EXPECT_EQ(*b->backgroundColor(), ColorWithHexString("#F9F9F9"));
    EXPECT_EQ(*b->topLine()->backgroundColor(), ColorWithHexString("#E5E5E5"));
    // Stacking order, bottom to top.
    const std::vector<Ref<UIView>> order = {
        b->topLine(),    b->voiceButton(), b->otherButton(),      b->textView(),
        b->faceButton(), b->keyButton(),   b->voiceRecordButton()};
    // Comparing the whole list fixes the count as well as the order. The key and record buttons
    // must come after the text input, since they share its frame and have to cover it.
    EXPECT_EQ(b->subviews(), order);
    for (const Ref<UIView>& rounded : {Ref<UIView>(b->textView()), Ref<UIView>(b->keyButton()),
                                       Ref<UIView>(b->voiceRecordButton())}) {
        EXPECT_EQ(rounded->layer()->borderWidth(), 1);
        // 18 is half of the 36 points these views measure at the lowest bar height, which gives
        // them fully round ends there.
        EXPECT_EQ(rounded->layer()->cornerRadius(), 18);
        EXPECT_EQ(*rounded->layer()->borderColor(), ColorWithHexString("#E5E5E5").CGColor());
    }
    auto text = b->textView();
    EXPECT_EQ(*text->backgroundColor(), UIColor::whiteColor());
    EXPECT_EQ(text->textContainerInset(), (UIEdgeInsets{4, 4, 4, 4}));
    EXPECT_EQ(text->font().pointSize(), 16);
    EXPECT_EQ(text->returnKeyType(), UIReturnKeyType::Send);
    EXPECT_EQ(text->autocapitalizationType(), UITextAutocapitalizationType::None);
    EXPECT_EQ(text->autocorrectionType(), UITextAutocorrectionType::No);
    EXPECT_EQ(text->keyboardDismissMode(), UIScrollViewKeyboardDismissMode::None);
    // The bar's growth rests on this value: each further line of text adds exactly 20 points.
    EXPECT_EQ(text->linePositionModifier()->fixedLineHeight(), 20);
    auto parser = std::dynamic_pointer_cast<KBChatTextParser>(text->textParser());
    // The parser comes back as its base type; the checks below dereference the cast pointer, so
    // the test has to stop here if it is another kind.
    ASSERT_TRUE(parser);
    EXPECT_EQ(parser->emotionSize(), CGSizeMake(18, 18));
    EXPECT_EQ(parser->alignment(), 2);
    EXPECT_EQ(parser->alignFont().pointSize(), 16);
    EXPECT_EQ(parser->emoticonMapper().size(),
              KBChatExpressionManager::sharedManager()->qqMapper().size());
    auto record = b->voiceRecordButton();
    EXPECT_EQ(record->titleForState(UIControlState::Normal),
              std::optional<std::string>("按住 说话"));
    EXPECT_EQ(record->titleColorForState(UIControlState::Normal), ColorWithHexString("#999999"));
    EXPECT_EQ(*record->backgroundColor(), UIColor::whiteColor());
    EXPECT_TRUE(record->isHidden());
    EXPECT_TRUE(b->keyButton()->isHidden());
    EXPECT_EQ(b->faceButton()->imageForState(UIControlState::Normal),
              UIImage::imageNamed("chatexpression"));
    EXPECT_EQ(b->faceButton()->imageForState(UIControlState::Selected),
              UIImage::imageNamed("jianpan"));
    EXPECT_EQ(b->otherButton()->imageForState(UIControlState::Normal),
              UIImage::imageNamed("chatmore"));
    EXPECT_EQ(b->voiceButton()->imageForState(UIControlState::Selected),
              UIImage::imageNamed("yuyinanniu"));
}

TEST_F(ChatBarViewTest, WhatEachTapReportsAndShows) {
    enum Button { Voice, Face, Other, Key };
    struct Row {
        const char* name;
        std::vector<Button> taps;
        // Codes in the order they were reported: 1 for voice, 2 for emoji, 3 for more, and 4
        // whenever a tap leads back to the keyboard, be it a second tap on the same button or one
        // on the key button.
        std::vector<uint64_t> reports;
        bool text, record, key;         // shown afterwards
        bool voiceOn, faceOn, otherOn;  // selected afterwards
    };
    const Row rows[] = {
        {"emoji twice", {Face, Face}, {2, 4}, true, false, false, false, false, false},
        {"emoji once", {Face}, {2}, true, false, false, false, true, false},
        {"more twice", {Other, Other}, {3, 4}, true, false, false, false, false, false},
        {"more then key", {Other, Key}, {3, 4}, true, false, false, false, false, false},
        {"more", {Other}, {3}, false, false, true, false, false, true},
        {"voice then emoji", {Voice, Face}, {1, 2}, true, false, false, false, true, false},
        {"voice", {Voice}, {1}, false, true, false, true, false, false},
        {"voice twice", {Voice, Voice}, {1, 4}, true, false, false, false, false, false},
        // The key button stays over the input after "more" then emoji.
        {"more then emoji", {Other, Face}, {3, 2}, true, false, true, false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new host for each row, so neither reports nor selected buttons carry over from the row
        // before.
        openHost();
        for (Button b : row.taps) {
            // In "more then key" the key button can be tapped because the first tap has just
            // uncovered it over the input.
            const Ref<UIButton> button = b == Voice   ? bar()->voiceButton()
                                         : b == Face  ? bar()->faceButton()
                                         : b == Other ? bar()->otherButton()
                                                      : bar()->keyButton();
            tapView(button);
        }
        EXPECT_EQ(host->reports, row.reports);
        EXPECT_EQ(shown(bar()->textView()), row.text);
        EXPECT_EQ(shown(bar()->voiceRecordButton()), row.record);
        EXPECT_EQ(shown(bar()->keyButton()), row.key);
        EXPECT_EQ(bar()->voiceButton()->isSelected(), row.voiceOn);
        EXPECT_EQ(bar()->faceButton()->isSelected(), row.faceOn);
        EXPECT_EQ(bar()->otherButton()->isSelected(), row.otherOn);
        // The picture has to follow the selected state. After "voice then emoji" it is the
        // selected one, after "emoji twice" the normal one again.
        EXPECT_EQ(bar()->faceButton()->currentImage(),
                  UIImage::imageNamed(row.faceOn ? "jianpan" : "chatexpression"));
    }
}

TEST_F(ChatBarViewTest, WithoutADelegateTapsStillSwitch) {
    auto lone = alloc<KBChatBar>();
    lone->initWithFrame(CGRectMake(0, 0, 375, 52));
    // This bar is in no window, so a touch could not reach it; the handler is called directly with
    // the button as sender.
    lone->handleButtonAction(lone->voiceButton().get());
    EXPECT_TRUE(lone->voiceButton()->isSelected());
    EXPECT_FALSE(lone->voiceRecordButton()->isHidden());
    EXPECT_TRUE(lone->textView()->isHidden());
    // Resetting also has to work with nobody to report to.
    lone->resetButtonState();
    EXPECT_FALSE(lone->voiceButton()->isSelected());
}

TEST_F(ChatBarViewTest, SizingRules) {
    struct Height {
        CGFloat fitting, bar;
        bool scrolls;
    };
    // The result is the text height plus 16, held between 52 and 117: 36 still gives 52, 37 gives
    // 53, 100.5 gives 116.5, and 101 is the first to reach 117.
    for (const Height& h :
         {Height{30, 52, false}, Height{0, 52, false}, Height{36, 52, false}, Height{37, 53, false},
          Height{90, 106, false}, Height{100.5, 116.5, false}, Height{101, 117, true},
          Height{200, 117, true}}) {
        SCOPED_TRACE(h.fitting);
        EXPECT_EQ(KBChatBar::heightForTextHeight(h.fitting), h.bar);
        // Takes the bar's height, not the text's, so it is fed the expected result of the line
        // above. At 116.5 the text does not scroll yet.
        EXPECT_EQ(KBChatBar::scrollsAtHeight(h.bar), h.scrolls);
    }
    struct Keyboard {
        CGFloat height, safe, offset;
    };
    // A keyboard of up to 69 points counts as none and leaves the safe area: 69 over 34 gives 34.
    // A higher one replaces the safe area and is not added to it: 336 over 34 gives 336.
    for (const Keyboard& k : {Keyboard{69, 0, 0}, Keyboard{70, 0, 70}, Keyboard{260, 0, 260},
                              Keyboard{0, 34, 34}, Keyboard{69, 34, 34}, Keyboard{336, 34, 336}}) {
        SCOPED_TRACE(std::to_string(k.height) + " over " + std::to_string(k.safe));
        EXPECT_EQ(KBChatBar::bottomOffsetForKeyboard(k.height, k.safe), k.offset);
    }
    EXPECT_EQ(KBChatBar::panelHeight(0), 215);
    EXPECT_EQ(KBChatBar::panelHeight(34), 249);
}

TEST_F(ChatBarViewTest, TheBarGrowsWithTheTextAndScrollsFromTheLargestHeight) {
    tapView(bar()->textView());
    // Typing goes to the first responder, so without focus the rows below would say nothing about
    // the bar.
    ASSERT_TRUE(bar()->textView()->isFirstResponder());
    const CGFloat keyboardTop = 667 - platform::Screen375x667.keyboardHeight;
    EXPECT_EQ(CGRectGetMaxY(bar()->frame()), keyboardTop);
    struct Row {
        const char* typed;
        CGFloat height;
        bool scrolls;
    };
    // Lines of 20 points inside 4 + 4 of inset, plus 8 + 8 around.
    const Row rows[] = {
        {"好", 52, false},    {"\n二", 64, false}, {"\n三", 84, false},
        {"\n四", 104, false}, {"\n五", 117, true}, {"\n六", 117, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        ASSERT_TRUE(automation::typeText(row.typed));
        settle(0.2);
        EXPECT_EQ(bar()->frame().size.height, row.height);
        EXPECT_EQ(bar()->textView()->isScrollEnabled(), row.scrolls);
        // The bottom edge stays on the keyboard's top at every height, so the bar grows upwards.
        EXPECT_EQ(CGRectGetMaxY(bar()->frame()), keyboardTop);
    }
    snapshot("chatbar_keyboard_tall.png");
}

TEST_F(ChatBarViewTest, PanelsStandAboveTheSafeArea) {
    struct Row {
        // A reference is enough here, as the presets are named objects that outlive the loop.
        const platform::ScreenPreset& preset;
        CGFloat panel;
    };
    for (const Row& row : {Row{platform::Screen375x667, 215}, Row{platform::Screen375x812, 249}}) {
        SCOPED_TRACE(std::string(row.preset.name));
        // The screen comes first, since opening the host reads the safe area for its panels.
        useScreen(row.preset);
        openHost();
        EXPECT_EQ(CGRectGetMaxY(bar()->frame()), row.preset.height - row.preset.safeArea.bottom);
        tapView(bar()->faceButton());
        ASSERT_TRUE(platform::Keyboard::current().isVisible());
        // The panel is shown as the keyboard's input view, so the bar rises over it by the same
        // path as over the system keys.
        EXPECT_EQ(platform::Keyboard::current().inputView(), host->expressionPanel);
        EXPECT_EQ(platform::Keyboard::current().frame().size.height, row.panel);
        // The panel's height already includes the safe area, which must not be taken off twice: on
        // the 812-point screen the bar ends at 812 - 249 = 563.
        EXPECT_EQ(CGRectGetMaxY(bar()->frame()), row.preset.height - row.panel);
        tapView(bar()->voiceButton());
        EXPECT_FALSE(platform::Keyboard::current().isVisible());
        // Voice needs no keyboard, so the bar goes back to rest on the safe area, at 812 - 34 =
        // 778 on the taller screen.
        EXPECT_EQ(CGRectGetMaxY(bar()->frame()), row.preset.height - row.preset.safeArea.bottom);
    }
}

TEST_F(ChatBarViewTest, ADraftComesBackWithItsMentionsAndEmoji) {
    auto text = bar()->textView();
    tapView(text);
    ASSERT_TRUE(automation::typeText("hi "));
    // A mention as the chat screen writes it: one bound piece.
    NSMutableAttributedString typed(text->attributedText());
    NSMutableAttributedString mention("@小明 ");
    // The binding covers the whole mention, its trailing space included, so that it forms one
    // piece.
    mention.addAttribute(RichTextBindingAttributeName,
                         RichTextBinding::bindingWithDeleteConfirm(false),
                         NSMakeRange(0, mention.length()));
    typed.appendAttributedString(mention);
    text->setAttributedText(typed);
    const std::string key = *KBChatExpressionManager::sharedManager()->qqEmotions().front()->key;
    // Typed after the mention was set, so the emoji key passes through the text parser. The plain
    // text below has to give that key back unchanged.
    ASSERT_TRUE(automation::typeText(key + "!"));
    const std::string plain =
        plainTextForRange(text->attributedText(), NSMakeRange(0, text->attributedText().length()));
    EXPECT_EQ(plain, "hi @小明 " + key + "!");

    // The draft is kept by the test as a value; clearing the input afterwards must not empty it.
    const KBChatBarDraft kept = bar()->draft();
    text->setText("");
    // Something typed since is never overwritten.
    ASSERT_TRUE(automation::typeText("new"));
    EXPECT_FALSE(bar()->restoreDraftIfEmpty(kept));
    EXPECT_EQ(text->text(), "new");
    text->setText("");
    EXPECT_TRUE(bar()->restoreDraftIfEmpty(kept));
    EXPECT_EQ(
        plainTextForRange(text->attributedText(), NSMakeRange(0, text->attributedText().length())),
        plain);
    // Index 4 lies inside the mention, which starts at 3 after "hi ". Equal plain text would not
    // reveal a lost binding, so it is looked up here.
    EXPECT_TRUE(RichTextBindingAtIndex(text->attributedText(), 4));
    EXPECT_EQ(text->selectedRange(), kept.selectedRange);
    // The input holds the restored text again, and an empty draft is refused.
    EXPECT_FALSE(bar()->restoreDraftIfEmpty(KBChatBarDraft{}));
}

TEST_F(ChatBarViewTest, Pictures) {
    tapView(bar()->textView());
    ASSERT_TRUE(automation::typeText("看看 https://example.com/a 好的"));
    // Index 4 needs at least five emoji in the table. The key is typed twice to put two pictures
    // side by side.
    const std::string key = *KBChatExpressionManager::sharedManager()->qqEmotions()[4]->key;
    ASSERT_TRUE(automation::typeText(key + key));
    settle();
    EXPECT_TRUE(snapshot("chatbar_keyboard.png"));
    // Leaves the typed text in place and switches to the record button, for a second picture with
    // the keyboard down.
    tapView(bar()->voiceButton());
    settle();
    EXPECT_TRUE(snapshot("chatbar_voice.png"));
}

}  // namespace
}  // namespace chatbartest
