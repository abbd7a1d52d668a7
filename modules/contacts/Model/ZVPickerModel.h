#pragma once
// What the multi-select contact picker knows, without drawing: the mode and
// what it lists, the marks on the records (`isSelected`, `noChoose`), the
// chosen list in choosing order, the A-Z pass, search, "全选", the mute-all
// switch, the counter against the server's limit, and what a confirm does
// with which request body. The screen owns one and draws from it.
//
// Main thread only, except computeSections(), which works on a snapshot.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"

class RXJSONModel;
class ZVFriendListModel;
class ZVGroupListModel;

class ZVPickerModel {
  public:
    using Row = Ref<RXJSONModel>;
    using Rows = std::vector<Row>;

    explicit ZVPickerModel(int64_t mode);

    int64_t mode() const { return mode_; }
    bool groupsMode() const { return mode_ == 10; }
    // The screen's title; "" for an unknown mode.
    std::string title() const;
    bool hasAllButton() const { return mode_ != 7 && mode_ != 8; }
    bool hasBar() const { return mode_ != 7; }
    // The bar shows from the start (mode 3) rather than once something is chosen.
    bool barAlwaysVisible() const { return mode_ == 3; }
    // The cached server limit of the mode, 1000 for a mode without one.
    int64_t limit() const;
    // The limit's text as the server gave it.
    std::string limitText() const;
    // "已经选择 （n/limit)" and whether it is over the limit.
    std::string counterText() const;
    bool overLimit() const;
    // The counter's text before the first pass has marked its rows.
    std::string initialCounterText() const;

    // ---- what the opener hands in ----
    // Modes 2 and 4: the records shown disabled (matched by user_id).
    void setDisabledRecords(Rows records) { isChooseRecords_ = std::move(records); }
    // Modes 9 and 10: ids that start chosen.
    void setChosenIds(std::vector<std::string> ids) { isChooseIds_ = std::move(ids); }
    // Modes 3, 5, 7 and 8: the members offered.
    void setHandedMembers(const Rows& members);

    // ---- data steps ----
    // The friend list answered (modes other than 10 and the member modes):
    // the non-blacklisted records, marks cleared, ids handed in chosen (mode 9).
    void setFriends(const std::vector<Ref<ZVFriendListModel>>& friends);
    // The group list answered (mode 10): every group, handed-in ids chosen.
    void setGroups(const std::vector<Ref<ZVGroupListModel>>& groups);
    // The mute list answered (mode 8): those members start chosen.
    void setBanList(const std::vector<std::string>& userIds);

    // ---- the A-Z pass ----
    // Taken on the main thread: the records listed with their display text
    // written (`name`, `noChoose`), and what the background sort needs.
    struct Snapshot {
        uint64_t generation = 0;
        Rows rows;
        std::vector<std::string> keys, names;
    };
    Snapshot prepareSections();
    struct Sections {
        uint64_t generation = 0;
        std::vector<Rows> sections;
        std::vector<std::string> titles;
        size_t listed = 0;
    };
    // Any thread: sorts a snapshot.
    static Sections computeSections(const Snapshot& snapshot);
    // Main thread: shows the pass's sections, an empty result included.
    // False (and nothing changes) when a newer pass or a search overtook it.
    bool applySections(Sections result);
    // Mode 8 lists its members as handed in, in one section.
    void showMembersUnsectioned();

    // ---- choosing ----
    // A row tapped: toggles it unless it is disabled. True when it changed.
    bool toggle(const Row& row);
    // The chosen record at this index of the header's chips is unchosen.
    bool unchooseAt(size_t index);
    // "全选": every enabled row of the search result (or of everything) or none.
    void chooseAll();
    // The mute-all switch of mode 8.
    void muteAll(bool on);
    // The header's search text: "$$^&%" or "" ends the search. True when a
    // new A-Z pass is needed (the search ended outside mode 8).
    bool search(const std::string& text);

    // ---- confirm ----
    enum class Confirm { Nothing, OverLimit, HandOver, AskBatchDelete, Send };
    Confirm confirm() const;
    // The body of the mode's request (modes 0, 4, 5, 6, 8).
    JsonValue requestBody(const std::string& groupId) const;
    // The new group's name: user names newest first, each followed by ",",
    // growing while shorter than 25 UTF-16 units.
    std::string defaultGroupName() const;
    // The names of the chosen records refused by the server, newest first,
    // each followed by ",".
    std::string refusedNames(const std::vector<std::string>& notAllow) const;
    // The chosen user ids in choosing order.
    std::vector<std::string> chosenIds() const;

    // ---- what the screen shows ----
    const Rows& baseDataAr() const { return baseDataAr_; }
    const std::vector<Rows>& dataAr() const { return dataAr_; }
    const std::vector<std::string>& titleAr() const { return titleAr_; }
    const Rows& chooseDataAr() const { return chooseDataAr_; }
    Rows& chooseDataAr() { return chooseDataAr_; }
    const std::optional<std::string>& keyStr() const { return keyStr_; }
    bool isAll() const { return isAll_; }
    // The number the footer "共%ld条数据" gives.
    size_t listedCount() const { return listed_; }

    // Mark helpers, for any row kind.
    static bool isChosen(const Row& row);
    static bool isDisabled(const Row& row);
    static std::string nameOf(const Row& row);
    static std::string idOf(const Row& row);

  private:
    bool isChooseData(const std::string& userId) const;
    void chooseModelTyoe(bool all);
    void setChosen(const Row& row, bool chosen);

    int64_t mode_;
    Rows baseDataAr_, chooseDataAr_, isChooseRecords_;
    std::vector<std::string> isChooseIds_;
    std::vector<Rows> dataAr_;
    std::vector<std::string> titleAr_;
    std::optional<std::string> keyStr_;
    bool isAll_ = false;
    size_t listed_ = 0;
    uint64_t generation_ = 0;
};
