#include "WebKit/Wpe/GLibLoopSource.h"

namespace platform::webkit {

GLibLoopSource::GLibLoopSource() : context_(g_main_context_default()) {
    // The main thread owns the default context from now on; nothing else
    // iterates it.
    owned_ = g_main_context_acquire(context_);
}

GLibLoopSource::~GLibLoopSource() {
    if (owned_) g_main_context_release(context_);
}

int GLibLoopSource::prepare(std::vector<pollfd>& fds) {
    if (!owned_) return -1;
    g_main_context_prepare(context_, &priority_);
    gint timeout = -1;
    polled_.resize(16);
    for (;;) {
        const gint n = g_main_context_query(context_, priority_, &timeout, polled_.data(),
                                            gint(polled_.size()));
        if (size_t(n) <= polled_.size()) {
            polled_.resize(size_t(n));
            break;
        }
        polled_.resize(size_t(n));
    }
    for (const auto& p : polled_) fds.push_back(pollfd{p.fd, short(p.events), 0});
    return timeout;
}

void GLibLoopSource::check(std::span<const pollfd> fds) {
    if (!owned_) return;
    for (size_t i = 0; i < polled_.size() && i < fds.size(); ++i)
        polled_[i].revents = gushort(fds[i].revents);
    ready_ = g_main_context_check(context_, priority_, polled_.data(), gint(polled_.size()));
}

void GLibLoopSource::dispatch() {
    if (!owned_) return;
    if (ready_) {
        ready_ = false;
        g_main_context_dispatch(context_);
        return;
    }
    // A turn that came without a wait: one cycle that does not block.
    g_main_context_iteration(context_, FALSE);
}

}  // namespace platform::webkit
