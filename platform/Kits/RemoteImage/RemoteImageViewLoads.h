#pragma once
// What a view remembers of its remote image loads (an associated value):
// the current load and the last URL asked for, by kind ("image",
// "highlighted", "button.image.<state>", "button.background.<state>").
#include <map>
#include <optional>
#include <string>

#include "Core/NSObject.h"
#include "Foundation/NSURL.h"
#include "Kits/RemoteImage/ImageOperation.h"

class RemoteImageViewLoads : public NSObject {
    PF_CLASS(RemoteImageViewLoads, NSObject)
  public:
    std::map<std::string, Ref<ImageOperation>> operations;
    std::map<std::string, std::optional<NSURL>> urls;
};
