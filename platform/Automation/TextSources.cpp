#include "Automation/TextSources.h"

#include <map>
#include <mutex>

#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"

namespace automation {
namespace {

// The table maps classes to code, like the class registrars: it is filled
// once as libraries register and read ever after, the same in every
// runtime, so it lives for the process rather than in a runtime slot.
struct Registry {
    std::mutex mutex;
    std::map<const ClassInfo*, TextSource> sources;
};

Registry& registry() {
    static Registry* r = [] {
        auto* made = new Registry;
        made->sources[&UILabel::classInfo()] = [](const UIView& v) {
            const auto& label = static_cast<const UILabel&>(v);
            return std::vector<std::string>{label.text()};
        };
        made->sources[&UIButton::classInfo()] = [](const UIView& v) {
            const auto& button = static_cast<const UIButton&>(v);
            return std::vector<std::string>{button.currentTitle().value_or("")};
        };
        // What the person sees in the field: the text, or the grey hint. A
        // password shows as dots, one per character, so a tree dump or a
        // search over the control socket never hands the secret out.
        made->sources[&UITextField::classInfo()] = [](const UIView& v) {
            const auto& field = static_cast<const UITextField&>(v);
            if (field.text().empty()) return std::vector<std::string>{field.placeholder()};
            if (!field.isSecureTextEntry()) return std::vector<std::string>{field.text()};
            std::string dots;
            for (unsigned char c : field.text())
                if ((c & 0xC0) != 0x80) dots += "\u2022";
            return std::vector<std::string>{dots};
        };
        made->sources[&UITextView::classInfo()] = [](const UIView& v) {
            return std::vector<std::string>{static_cast<const UITextView&>(v).text()};
        };
        return made;
    }();
    return *r;
}

}  // namespace

void registerTextSource(const ClassInfo& cls, TextSource source) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.sources[&cls] = std::move(source);
}

std::vector<std::string> textsOf(const UIView& view) {
    TextSource source;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const ClassInfo* c = &view.objcClass(); c && !source; c = c->superclass()) {
            auto it = r.sources.find(c);
            if (it != r.sources.end()) source = it->second;
        }
    }
    if (!source) return {};
    std::vector<std::string> texts = source(view);
    std::erase_if(texts, [](const std::string& t) { return t.empty(); });
    return texts;
}

std::string shownImageName(const UIView& view) {
    UIImageRef image;
    if (auto* imageView = dynamic_cast<const UIImageView*>(&view))
        image = imageView->isHighlighted() && imageView->highlightedImage()
                    ? imageView->highlightedImage()
                    : imageView->image();
    else if (auto* button = dynamic_cast<const UIButton*>(&view))
        image = button->currentImage();
    return image ? image->name() : std::string();
}

std::string shownBackgroundImageName(const UIView& view) {
    auto* button = dynamic_cast<const UIButton*>(&view);
    auto image = button ? button->currentBackgroundImage() : nullptr;
    return image ? image->name() : std::string();
}

}  // namespace automation
