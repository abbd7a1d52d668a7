/*
 * Works out from plain values whether a group-information row shows, its title and text, and its
 * height; visibility is an input to title and height, so callers settle it first.
 */
#include "modules/groups/Screens/ZVGroupMaterialRules.h"

#include "app/Tools/ZVStringTools.h"

bool zvGroupMaterialRowShown(int section, int row, bool manager, const std::string& allowShare) {
    if (section == 0 && row == 0) return manager || allowShare == "1";
    if (section == 0 && row == 2) return manager;
    return true;
}

std::string zvGroupMaterialTitle(int section, int row, bool shown) {
    static const char* const kTitles[3][5] = {
        {"群共享连接", "群二维码", "群管理", "群公告", "群介绍"},
        {"我在本群的昵称", "消息免打扰", "置顶聊天", nullptr, nullptr},
        {"清空聊天记录", nullptr, nullptr, nullptr, nullptr}};
    // The per-section limit also keeps the nullptr entries of kTitles from being turned into a
    // std::string.
    if (section < 0 || section > 2 || row < 0 || row >= kZVGroupMaterialRows[section]) return "";
    if (!shown) return "";
    return kTitles[section][row];
}

std::string zvGroupMaterialText(bool loaded, const std::optional<std::string>& text) {
    if (!loaded) return "";
    if (!text || text->empty()) return "暂无数据";
    return *text;
}

CGFloat zvGroupMaterialHeight(int section, int row, bool shown, const std::string& text,
                              CGFloat screenWidth) {
    if (!shown) return 0;
    if (section != 0 || row < 3) return 43;
    const double width = screenWidth - 30;
    // At a width of 375 the text has 345: one measuring 300 gives 65, and one that wraps to a
    // height of 40 gives 94.
    if (textWidthWithStirng(text, 12, 12) < width) return 65;
    return stringWithStirng(text, 12, width) + 54;
}
