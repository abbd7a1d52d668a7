/*
 * Keeps the open transactions on a stack and runs a group's completion block when its work is
 * over. Settings act on the innermost group, created as an implicit one when the stack is empty;
 * begin pushes an explicit group and commit pops it. Groups are shared, so one obtained from
 * openTransactions can still be told of stopped animations after it has left the stack.
 */
#include "QuartzCore/CATransaction.h"

#include "Core/MainThreadChecker.h"
#include "Core/Runtime.h"
#include "Foundation/NSLog.h"
#include "Foundation/RunLoop/MainLoop.h"

namespace platform::detail {
namespace {

struct TransactionStack;
TransactionStack& stack();

// The stack of open transactions. The bottom one may be the turn's
// implicit transaction, committed when the turn ends. It lives in the
// runtime, so a test's open transactions end with it; the main loop keeps
// one commit hook by name, which reaches the current runtime's stack.
struct TransactionStack {
    std::vector<std::shared_ptr<TransactionGroup>> open;

    TransactionStack() {
        MainLoop::instance().setCommitHook("QuartzCore.transaction",
                                           [] { stack().commitImplicit(); });
    }

    // Only an empty stack gets an implicit group, so an implicit group can sit only at the bottom.
    TransactionGroup& innermost() {
        if (open.empty()) open.push_back(std::make_shared<TransactionGroup>(true));
        return *open.back();
    }

    void commitImplicit() {
        if (open.empty() || !open.front()->isImplicit()) return;
        if (open.size() > 1) {
            NSLog("CATransaction: %zu transactions still open at the end of a run-loop turn",
                  open.size() - 1);
            // The implicit group stays open as well, so a later turn can commit it once the
            // explicit ones above are gone.
            return;
        }
        auto group = std::move(open.front());
        // Emptied before the commit, so a completion block that uses CATransaction opens a fresh
        // group.
        open.clear();
        group->commit();
    }
};

TransactionStack& stack() {
    return platform::Runtime::current().slot<TransactionStack>();
}

}  // namespace

void TransactionGroup::animationStopped() {
    if (pending_ > 0) --pending_;
    finishIfDone();
}

void TransactionGroup::commit() {
    committed_ = true;
    finishIfDone();
}

// Reached from both commit and a stop; whichever comes last runs the block. With two animations
// added, commit finds a count of 2 and waits, the first stop leaves 1, and the second leaves 0 and
// runs it.
void TransactionGroup::finishIfDone() {
    if (!committed_ || completed_ || pending_ > 0) return;
    completed_ = true;
    // Moved out first: the block may start the next transaction.
    auto block = std::move(completion);
    completion = nullptr;
    if (block) block();
}

std::vector<std::shared_ptr<TransactionGroup>> openTransactions() {
    auto& s = stack();
    s.innermost();
    return s.open;
}

}  // namespace platform::detail

using platform::detail::stack;

void CATransaction::begin() {
    if (PF_REQUIRE_MAIN("CATransaction.begin")) return;
    // The new group starts with default settings, not those of the enclosing one.
    stack().open.push_back(std::make_shared<platform::detail::TransactionGroup>(false));
}

void CATransaction::commit() {
    if (PF_REQUIRE_MAIN("CATransaction.commit")) return;
    auto& open = stack().open;
    if (open.empty() || open.back()->isImplicit()) {
        NSLog("CATransaction.commit without a matching begin");
        return;
    }
    auto group = std::move(open.back());
    // Popped first, so the completion block sees the enclosing transaction as the innermost.
    open.pop_back();
    group->commit();
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    if (PF_REQUIRE_MAIN("CATransaction.setCompletionBlock")) return;
    stack().innermost().completion = std::move(block);
}

std::function<void()> CATransaction::completionBlock() {
    return stack().innermost().completion;
}

void CATransaction::setDisableActions(bool disable) {
    if (PF_REQUIRE_MAIN("CATransaction.setDisableActions")) return;
    stack().innermost().disableActions = disable;
}

bool CATransaction::disableActions() {
    return stack().innermost().disableActions;
}

void CATransaction::setAnimationDuration(double seconds) {
    if (PF_REQUIRE_MAIN("CATransaction.setAnimationDuration")) return;
    stack().innermost().animationDuration = seconds;
}

double CATransaction::animationDuration() {
    return stack().innermost().animationDuration;
}
