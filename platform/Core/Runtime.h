#pragma once
// The process-wide state of the platform and of every library above it.
//
// A module that needs state living across calls (a shared instance, a
// cache, an installed handler) keeps it in a small struct of its own and
// reaches it through `platform::Runtime::current().slot<State>()`; it keeps
// no global of its own. The struct is built on first use with its default
// constructor and destroyed when the runtime that holds it ends: every
// slot's `stopWork()` (where the struct has one) runs first, newest slot
// first, so threads and queues end while everything they use still exists;
// then the slots are destroyed, newest first. `stopWork()` may run more
// than once and must do nothing the second time.
//
// The app's start-up and the test harness each own a `RuntimeScope`, so a
// test starts from fresh state by construction. Code that runs with no
// scope installed (static initialisers, tools, a test without a harness)
// uses a process-lifetime runtime that is never destroyed; an installed
// scope shadows it for its own life.
//
// A reference a slot returns is valid until its runtime ends; objects that
// callers may keep longer are held by `Ref` inside the struct, so only the
// runtime's own reference goes. A class whose constructor is private may
// still be a slot by befriending `platform::Runtime`.
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Runtime {
  public:
    Runtime();
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The installed runtime; the process-lifetime one when none is.
    static Runtime& current();

    // The runtime's instance of T, built on first use. Thread-safe; T's
    // constructor may use other slots (not its own).
    template <class T>
    T& slot() {
        return *static_cast<T*>(acquire(typeKey<T>(), &Ops<T>::ops));
    }

    // Stops and destroys every slot (see above). A slot touched while this
    // runs is built again and ends too, before this returns.
    void clear();

  private:
    struct SlotOps {
        void* (*make)();
        void (*destroy)(void*);
        void (*stopWork)(void*);  // null: nothing to stop
    };
    // Members of Runtime itself, so that befriending it is enough.
    template <class T>
    static void* make() {
        return new T();
    }
    template <class T>
    static void destroy(void* p) {
        delete static_cast<T*>(p);
    }
    template <class T>
    static void stopWork(void* p) {
        static_cast<T*>(p)->stopWork();
    }
    template <class T>
    struct Ops {
        static constexpr SlotOps ops{&Runtime::make<T>, &Runtime::destroy<T>, [] {
                                         if constexpr (requires(T & t) { t.stopWork(); })
                                             return &Runtime::stopWork<T>;
                                         else
                                             return static_cast<void (*)(void*)>(nullptr);
                                     }()};
    };
    struct Entry;

    static std::size_t nextTypeKey();
    template <class T>
    static std::size_t typeKey() {
        static const std::size_t key = nextTypeKey();
        return key;
    }
    void* acquire(std::size_t key, const SlotOps* ops);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> entries_;  // by type key
    std::vector<Entry*> order_;                    // live slots, oldest first
};

// Owns a runtime and installs it for its life, shadowing the one installed
// before (put back on destruction, after this one's slots have ended).
class RuntimeScope {
  public:
    RuntimeScope();
    ~RuntimeScope();
    RuntimeScope(const RuntimeScope&) = delete;
    RuntimeScope& operator=(const RuntimeScope&) = delete;

    Runtime& runtime() { return runtime_; }

  private:
    Runtime runtime_;
    Runtime* previous_;
};

}  // namespace platform
