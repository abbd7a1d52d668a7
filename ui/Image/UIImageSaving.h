#pragma once
// Saving an image (a video's cover) as a PNG file whose path is sent on.
#include <optional>
#include <string>

#include "UIKit/Image/UIImage.h"

// Writes the image's PNG encoding into "<Documents>/video/" (made when
// missing) and returns the file's path, or nothing when it could not be
// written. The name starts with the minute of saving ("yyyy-MM-dd HH:mm")
// and goes on with the milliseconds into that minute and a per-process
// counter ("2026-01-15 10:00-05123-1.png"), so covers saved in the same
// minute keep their own files; an existing file is never replaced. Files are
// readable by the owner alone (0600).
std::optional<std::string> saveImage(const UIImageRef& image);
