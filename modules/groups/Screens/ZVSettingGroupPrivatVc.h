#pragma once
// "隐私设置": five switches of one group's privacy, read with
// groupPrivateGet and saved at each change with all of the group's flags.
//
// The switches stay hidden until the read reply is in: the client has no
// default for any flag. One update is out at a time. A change of another
// row meanwhile waits and goes out after the reply, with every flag as then
// shown; a change of the row whose update is out is put back. A refused or
// failed update turns its switch and flag back to what the service last
// accepted, so no later update sends the refused value again.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UITableView.h"
#include "app/Base/ZVBasicVc.h"
#include "modules/groups/Model/ZVGroupRecords.h"

class ZVSettingGroupPrivatVc : public ZVBasicVc,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
    PF_CLASS(ZVSettingGroupPrivatVc, ZVBasicVc)
  public:
    // The row titles in order, and the flag each row switches.
    static const std::vector<std::string>& titles();
    static const char* flagOfRow(int64_t row);

    static Ref<ZVSettingGroupPrivatVc> pushFromVC(const Ref<UIViewController>& from,
                                                  const std::string& groupId);
    void viewDidLoad() override;

    void getGroupListData();
    // Whether the row's flag is "1" in the last reply as since switched.
    bool cellNoOrYes(int64_t row) const;
    // A switch reported `value` ("1" on, "0" off).
    void cellNo(int64_t row, const std::string& value);
    void upData();

    const std::string& groupId() const { return groupId_; }
    const Ref<ZVGetGroupPrivateModel>& myGroupMode() const { return myGroupMode_; }
    const Ref<UITableView>& myTableView() const { return myTableView_; }
    bool updating() const { return inFlight_.has_value(); }

    // UITableViewDataSource / UITableViewDelegate
    int64_t numberOfRowsInSection(UITableView&, int64_t section) override;
    Ref<UITableViewCell> cellForRowAtIndexPath(UITableView& table,
                                               const NSIndexPath& indexPath) override;
    std::optional<CGFloat> heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;

  private:
    // The six flags the update carries, in a fixed order.
    using Flags = std::array<std::optional<std::string>, 6>;
    Ref<ZVSettingGroupPrivatVc> me();
    Flags shown() const;
    void restore(const Flags& sent);
    void updateAnswered(bool accepted);

    std::string groupId_;
    Ref<ZVGetGroupPrivateModel> myGroupMode_;
    std::vector<std::string> dataAr_;
    Ref<UITableView> myTableView_;
    // What the service last accepted, and the flags of the update that is out.
    Flags confirmed_;
    std::optional<Flags> inFlight_;
    bool queued_ = false;
};
