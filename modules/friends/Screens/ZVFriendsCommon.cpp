/*
 * Small helpers that put views on the application's first window, cap a field's text at a fixed
 * UTF-16 length and work out list heights from the screen's height.
 */
#include "modules/friends/Screens/ZVFriendsCommon.h"

#include "Foundation/NSStringUtil.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"
#include "app/Base/ZVScreenScale.h"
#include "ui/ZVShowBoxView/ZVShowBoxView.h"

namespace zvfriends {

// Null while there is no application object or it has no window, so callers must check the result.
Ref<UIWindow> firstWindow() {
    auto app = UIApplication::existingApplication();
    return app && !app->windows().empty() ? app->windows().front() : nullptr;
}

bool addToFirstWindow(const Ref<UIView>& view) {
    auto window = firstWindow();
    if (!window || !view) return false;
    window->addSubview(view);
    return true;
}

// Without a window the box is dropped and `done` does not run.
void promptBox(const std::string& title, const std::string& button, std::function<void()> done) {
    auto box = alloc<ZVShowBoxView>();
    box->initWithTitle(title, button);
    box->setBlock([done = std::move(done)](const std::string&) {
        if (done) done();
    });
    addToFirstWindow(box);
}

std::string limitedEdit(const std::string& current, uint64_t location, uint64_t length,
                        const std::string& replacement, bool* cut) {
    std::u16string text = toUTF16(current);
    // Clamping keeps replace() within the text: for "abc", location 5 and length 2 become 3 and 0,
    // an append.
    location = std::min<uint64_t>(location, text.size());
    length = std::min<uint64_t>(length, text.size() - location);
    text.replace(location, length, toUTF16(replacement));
    *cut = text.size() > kFieldLimit;
    if (!*cut) return fromUTF16(text);
    size_t keep = kFieldLimit;
    // A high surrogate in the last kept unit has lost its partner, so 29 units remain instead of
    // 30.
    if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
    return fromUTF16(text.substr(0, keep));
}

CGFloat listHeight() {
    const CGFloat H = zv::screenHeight();
    return H - (H >= 812 ? 88 : 64);
}

CGFloat tabListHeight() {
    const CGFloat H = zv::screenHeight();
    return H >= 812 ? H - 88 - 83 : H - 64 - 49;
}

}  // namespace zvfriends
