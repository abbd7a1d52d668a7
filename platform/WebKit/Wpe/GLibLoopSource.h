#pragma once
// GLib's default main context run as a source of our main loop: its
// descriptors and timeout join the loop's own wait (prepare, query, poll,
// check, dispatch), so the web engine's events are served on the main
// thread without a second loop and without polling on a timer.
#include <glib.h>

#include <vector>

#include "Foundation/RunLoop/LoopSource.h"

namespace platform::webkit {

class GLibLoopSource : public detail::LoopSource {
  public:
    GLibLoopSource();
    ~GLibLoopSource() override;

    int prepare(std::vector<pollfd>& fds) override;
    void check(std::span<const pollfd> fds) override;
    void dispatch() override;

  private:
    GMainContext* context_;
    bool owned_ = false;
    std::vector<GPollFD> polled_;
    gint priority_ = 0;
    bool ready_ = false;
};

}  // namespace platform::webkit
