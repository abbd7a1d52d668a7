#pragma once
// Interface files, as code. Each layout is a builder function registered
// under the file's name: it makes the top-level objects with their subview
// trees and sets the owner's outlets, the way loading an interface file
// would. Instantiating a nib runs its builder afresh (new objects every
// time), then sends awakeFromNib once to every object it made: each
// top-level object and, for views, every view of its subtree, depth first
// (a view before its subviews, subviews back to front), once the whole nib
// exists.
//
// Builders are registered once per process, usually at start-up; nibs are
// instantiated on the main thread, like every view mutator.
#include <functional>
#include <string>
#include <vector>

#include "Core/Json.h"
#include "Core/NSObject.h"

class NSBundle;

class UINib : public NSObject {
    PF_CLASS(UINib, NSObject)
  public:
    using TopLevelObjects = std::vector<Ref<NSObject>>;
    // Makes the nib's top-level objects; `owner` (may be null) is the
    // object whose outlets the nib connects.
    using Builder = std::function<TopLevelObjects(const Ref<NSObject>& owner)>;

    // Registers (or replaces) the builder for `name`. An empty name or
    // builder is ignored. Nibs already made keep the builder they had.
    static void registerBuilder(const std::string& name, Builder builder);
    // nullptr when nothing is registered under `name`. Builders are
    // registered process-wide, so the bundle is not consulted.
    static Ref<UINib> nibWithNibName(const std::string& name,
                                     const Ref<NSBundle>& bundle = nullptr);

    // Runs the builder with `owner`, then awakeFromNib on what it made.
    // Null entries from the builder are dropped. No options are understood
    // (there are no external objects); `options` is accepted for callers
    // that pass them.
    TopLevelObjects instantiateWithOwner(const Ref<NSObject>& owner, const JsonValue& options = {});

    const std::string& name() const { return name_; }

  private:
    std::string name_;
    Builder builder_;
};

// The bundle's loadNibNamed:owner:options: the nib's top-level objects, or
// an empty list (with an error logged) when no nib has that name.
UINib::TopLevelObjects loadNibNamed(const std::string& name, const Ref<NSObject>& owner,
                                    const JsonValue& options = {});
