#pragma once
// What controllers that let a person pick from the album (the image picker,
// the album picker kit) offer to automation, which finds them on screen
// without knowing their libraries.
#include <cstddef>

class UIMediaPicking {
  public:
    virtual ~UIMediaPicking() = default;
    // Picks the album item at `index` of the grid on show, as a tap on its
    // tile would; false when there is none or it cannot be picked.
    virtual bool pickFromAlbum(size_t index) = 0;
    // Leaves without picking, as the cancel button does.
    virtual void cancelPicking() = 0;
    // Takes the camera's current frame as a photo, as the shutter would;
    // false for a picker that shows no camera.
    virtual bool takeCameraPhoto() { return false; }
};
