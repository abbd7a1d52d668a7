#pragma once
// A group's notice ("群公告", type 1) or introduction ("群介绍", any other
// type): read-only at first; "编辑" makes it editable and "完成" publishes
// it. The screen stays open after a publication, back in viewing.
//
// An empty text shows "发布公告" / "发布介绍" as a placeholder that is never
// published: "编辑" over it empties the view. The introduction goes out with
// the group's name as the server holds it just then, so an older name held
// by the opener never undoes a rename made meanwhile.
#include <functional>
#include <optional>
#include <string>

#include "app/Base/ZVBasicVc.h"
#include "Core/Json.h"
#include "modules/groups/Model/ZVGroupRecords.h"

class UIButton;
class RXJSONPostReuqest;
class UITextView;

class ZVGroupTexViewVc : public ZVBasicVc {
    PF_CLASS(ZVGroupTexViewVc, ZVBasicVc)
  public:
    static Ref<ZVGroupTexViewVc> pushFromVC(const Ref<UIViewController>& from,
                                            const Ref<ZVGroupDetailDataModel>& record, int64_t type,
                                            std::function<void(const std::string&)> success);
    ~ZVGroupTexViewVc() override;
    void viewDidLoad() override;

    void actiongClicked();
    void toGroupAnnc(const std::string& text);
    void toGroupInfor(const std::string& text);

    int64_t myType = 1;
    Ref<ZVGroupDetailDataModel> myGroupMode;
    std::function<void(const std::string&)> block;

    const Ref<UITextView>& textView() const { return textView_; }
    const Ref<UIButton>& button() const { return button_; }
    bool editing() const;
    bool showingPlaceholder() const { return placeholder_; }
    // Whether a publication is on its way (further taps on "完成" send nothing).
    bool sending() const { return sending_; }

  private:
    Ref<ZVGroupTexViewVc> me();
    void setEditingMode(bool editing);
    // The text view's height with the keyboard at that place in the
    // window, or its full height without one.
    void fitAboveKeyboard(std::optional<CGRect> keyboardInWindow);
    void publish(const Ref<RXJSONPostReuqest>& request, const JsonValue& params,
                 const std::string& text);

    Ref<UITextView> textView_;
    Ref<UIButton> button_;
    CGFloat fullHeight_ = 0;
    bool placeholder_ = false;
    bool sending_ = false;
};
