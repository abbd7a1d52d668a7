#pragma once
// The UIKit calls that save into the photo album. Completions run on the
// main queue, with the error when nothing was saved.
#include <functional>
#include <optional>
#include <string>

#include "Foundation/NSError.h"
#include "UIKit/Image/UIImage.h"

// image:didFinishSavingWithError:contextInfo: of the target.
using UIImageSaveCompletion =
    std::function<void(UIImageRef image, const std::optional<NSError>& error, void* contextInfo)>;
// video:didFinishSavingWithError:contextInfo: of the target.
using UIVideoSaveCompletion = std::function<void(
    const std::string& videoPath, const std::optional<NSError>& error, void* contextInfo)>;

void UIImageWriteToSavedPhotosAlbum(const UIImageRef& image, UIImageSaveCompletion completion,
                                    void* contextInfo);
// YES for an existing .mp4 or .mov file.
bool UIVideoAtPathIsCompatibleWithSavedPhotosAlbum(const std::string& videoPath);
void UISaveVideoAtPathToSavedPhotosAlbum(const std::string& videoPath,
                                         UIVideoSaveCompletion completion, void* contextInfo);
