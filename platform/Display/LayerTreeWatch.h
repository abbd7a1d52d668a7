#pragma once
// Tells the window back-end when the screen needs drawing again. Layers keep
// no change counter, so the watch keeps a digest of what the renderer reads
// from every layer of the visible windows (geometry, appearance, contents,
// the tree's shape) and compares it with the last one. Two things the
// digest cannot see count as changes on their own: a layer whose content is
// stale (needsDisplay: a label's text, a drawn view) and a layer with
// animations running, whose picture moves with the clock.
#include <cstdint>

namespace platform::display {

class LayerTreeWatch {
  public:
    // Whether the screen may look different from when this last returned
    // (true on the first call). Main thread.
    bool changed();

    // The digest of the visible windows' layer trees now, and whether one
    // of their layers is stale or animating.
    struct Reading {
        uint64_t digest = 0;
        bool live = false;
    };
    static Reading read();

  private:
    bool seen_ = false;
    uint64_t digest_ = 0;
};

}  // namespace platform::display
