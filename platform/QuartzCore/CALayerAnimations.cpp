/*
 * Runs one layer's animations as a list of entries, from being added, through a timed end, to a
 * posted notice. add() joins an entry to the open transactions and sets a main-loop timer;
 * reachedEnd(), remove() and removeAll() all finish through notifyStopped(), which tells the
 * delegate and the transactions once, on a later turn. abandon() is the silent way out, used by
 * the list of animated layers. applyTo() only reads the entries and writes their current values
 * onto a copy of the layer.
 */
#include "QuartzCore/CALayerAnimations.h"

#include <algorithm>
#include <cmath>

#include "Core/Runtime.h"
#include "Darwin/HostTime.h"
#include "Foundation/RunLoop/MainLoop.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"

namespace platform::detail {
namespace {

// The layers that have had animations in this runtime, so that its end can
// drop what still runs (see the header).
struct AnimatedLayers {
    std::vector<Weak<CALayer>> layers;
    size_t pruneAt = 64;

    void note(const Weak<CALayer>& layer) {
        // Expired layers are swept only when the list reaches pruneAt, which then becomes twice
        // the survivors but at least 64: 100 left gives 200, 20 left gives 64. A layer can be
        // listed twice; abandoning it again finds no entries.
        if (layers.size() >= pruneAt) {
            std::erase_if(layers, [](const Weak<CALayer>& l) { return l.expired(); });
            pruneAt = std::max<size_t>(64, layers.size() * 2);
        }
        layers.push_back(layer);
    }

    void stopWork() {
        // Dropping an animation may release views and so other layers, or
        // (through their destructors) note more: take one at a time.
        while (!layers.empty()) {
            const Ref<CALayer> layer = layers.back().lock();
            // Popped before abandon(), so a layer noted meanwhile at the back is not the one taken
            // off.
            layers.pop_back();
            if (layer) layer->animationEngine().abandon();
        }
    }
};

}  // namespace

LayerAnimations::~LayerAnimations() {
    removeAll();
}

std::string LayerAnimations::add(const Weak<CALayer>& layer, Ref<CAAnimation> anim,
                                 std::string key) {
    if (key.empty()) key = "animation-" + std::to_string(nextKey_++);
    remove(key);  // a replaced animation stops unfinished

    const double now = CACurrentMediaTime();
    if (anim->beginTime() == 0) anim->setBeginTime(now);
    const double end = anim->beginTime() + anim->activeDuration();

    // Tested after remove(), so replacing the only animation notes the layer again.
    if (entries_.empty()) platform::Runtime::current().slot<AnimatedLayers>().note(layer);
    Entry entry{key, anim, 0, false, openTransactions()};
    for (auto& g : entry.groups) g->animationAdded();
    // The due time is rounded up so that it never lies before the end: 1.25 s gives 1250000000 ns.
    // An endless animation gets no timer and stays until it is removed or abandoned.
    if (std::isfinite(end)) {
        const auto dueNs = static_cast<int64_t>(std::ceil(end * 1e9));
        const CAAnimation* identity = anim.get();
        // The weak reference keeps the timer from holding the layer alive; the raw pointer is only
        // compared, never followed.
        entry.timer = MainLoop::instance().addTimer(dueNs, [layer, identity] {
            if (auto l = layer.lock()) l->animationEngine().reachedEnd(identity);
        });
    }
    entries_.push_back(std::move(entry));
    return key;
}

void LayerAnimations::reachedEnd(const CAAnimation* anim) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->anim.get() != anim) continue;
        // This timer has already fired, so notifyStopped() must find nothing to cancel.
        it->timer = 0;
        notifyStopped(*it, true);
        // An entry that is kept stays marked as stopped, so removing it later sends no second
        // notice.
        if (it->anim->isRemovedOnCompletion()) entries_.erase(it);
        return;
    }
}

void LayerAnimations::notifyStopped(Entry& entry, bool finished) {
    if (entry.stopped) return;
    entry.stopped = true;
    if (entry.timer) MainLoop::instance().cancelTimer(entry.timer);
    entry.timer = 0;
    // The closure holds its own references, because the entry may be gone before its turn comes.
    MainLoop::instance().post([anim = entry.anim, groups = entry.groups, finished] {
        if (auto d = anim->delegate()) d->animationDidStop(anim, finished);
        // Innermost first, so nested completions run before their outer one.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g) (*g)->animationStopped();
    });
}

void LayerAnimations::abandon() {
    // The list is emptied before any entry is destroyed, so code run by those destructors finds no
    // animations here.
    auto gone = std::move(entries_);
    entries_.clear();
    for (auto& e : gone) {
        e.stopped = true;
        if (e.timer) MainLoop::instance().cancelTimer(e.timer);
    }
    // `gone` ends here, with what its transactions held.
}

void LayerAnimations::remove(const std::string& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->key != key) continue;
        // Moved out first, since erase() destroys the slot and notifyStopped() still needs the
        // entry.
        Entry gone = std::move(*it);
        entries_.erase(it);
        notifyStopped(gone, false);
        return;
    }
}

void LayerAnimations::removeAll() {
    auto gone = std::move(entries_);
    entries_.clear();
    for (auto& e : gone) notifyStopped(e, false);
}

Ref<CAAnimation> LayerAnimations::find(const std::string& key) const {
    for (const auto& e : entries_)
        if (e.key == key) return e.anim;
    return nullptr;
}

std::vector<std::string> LayerAnimations::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& e : entries_) out.push_back(e.key);
    return out;
}

void LayerAnimations::applyTo(CALayer& presentation, double now) const {
    for (const auto& e : entries_) {
        const auto* property = dynamic_cast<const CAPropertyAnimation*>(e.anim.get());
        if (!property) continue;
        const auto phase = e.anim->phaseAt(e.anim->beginTime(), now);
        if (!phase) continue;
        // The base value is read from the copy, so when two animations share a key path the second
        // is given what the first wrote.
        const auto model = layerValue(presentation, property->keyPath());
        if (!model) continue;
        if (auto value = property->valueAt(*phase, *model))
            setLayerValue(presentation, property->keyPath(), *value);
    }
}

}  // namespace platform::detail
