#pragma once
// What text a view shows, for finding views by text and for the tree dump.
// Each class that shows text registers an extractor for itself; a view's
// texts come from the extractor of its nearest registered class (its own,
// else its superclass's …), so a subclass that registers nothing is read
// like its base.
//
// Built in: UILabel (its text, or the characters of its attributed text),
// UIButton (its currentTitle), UITextField (its text, else its placeholder)
// and UITextView (its text). Later classes (table and bar items, alerts, a
// web view's title) register from their own code or a load hook, without
// touching this file:
//
//   automation::registerTextSource(UIButton::classInfo(),
//       [](const UIView& v) { … return {title}; });
#include <functional>
#include <string>
#include <vector>

class ClassInfo;
class UIView;

namespace automation {

// The texts a view shows, in reading order; empty strings are dropped.
using TextSource = std::function<std::vector<std::string>(const UIView& view)>;

// Replaces any extractor registered for exactly `cls`. Any thread.
void registerTextSource(const ClassInfo& cls, TextSource source);

// The non-empty texts of `view` from the nearest registered class.
std::vector<std::string> textsOf(const UIView& view);

// The name the image a view shows was loaded by (UIImage::imageNamed): an
// image view's image (its highlighted one while highlighted), a button's
// current image; empty for any other view or an image made otherwise.
std::string shownImageName(const UIView& view);
// A button's current background image's name, the same way.
std::string shownBackgroundImageName(const UIView& view);

}  // namespace automation
