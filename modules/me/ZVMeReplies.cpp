/*
 * Ends an editor's save by restoring the screen before looking at the outcome, so that a refused
 * change can be tried again. The accepted callback is called without a check and must not be
 * empty.
 */
#include "modules/me/ZVMeReplies.h"

#include "Component/HUD/RXHUD.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIViewController.h"

namespace zvme {

void finishSave(UIViewController& screen, UIButton& done, const Ref<VSAResult>& result,
                const std::function<void()>& accepted) {
    RXHUD::hideHUDForView(screen.view(), true);
    done.setEnabled(true);
    auto reply = replyOf<RXJSONResponse>(result);
    if (succeeded(reply)) {
        accepted();
        return;
    }
    showFailure(result, reply, screen.view());
}

}  // namespace zvme
