#pragma once
// How the Me screens read a reply and tell the user about a failure: the
// screens' shared rules (app/Base/ZVReplies.h), and the end of an editor's
// save.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Base/ZVReplies.h"

class UIButton;
class UIView;
class UIViewController;

namespace zvme {

using zv::failureText;
using zv::kToastSeconds;
using zv::replyOf;
using zv::showFailure;
using zv::succeeded;
using zv::toast;

// The end of an editor's save: the progress overlay goes and the button
// takes taps again; an accepted change runs `accepted` (which tells the
// opener and leaves the screen), anything else is told on the screen.
void finishSave(UIViewController& screen, UIButton& done, const Ref<VSAResult>& result,
                const std::function<void()>& accepted);

}  // namespace zvme
