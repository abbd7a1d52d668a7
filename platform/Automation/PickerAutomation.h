#pragma once
// Picking from the album on screen: the image picker or the album picker
// presented topmost in the key window (else the first window).
#include <cstddef>

namespace automation {

// False, doing nothing, when no picker is on show.
bool pickFromAlbum(size_t index);
bool cancelPicker();
// The camera picker on show takes a photo of the fake camera's frame.
bool takePhoto();

}  // namespace automation
