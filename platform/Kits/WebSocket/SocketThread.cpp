#include "Kits/WebSocket/SocketThread.h"

#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "Core/Runtime.h"

namespace platform::detail {
namespace {

// How long shutting down waits for aborted operations to finish.
constexpr std::chrono::seconds kShutdownGrace{2};

struct SocketThread {
    std::mutex mutex;
    // Never destroyed: connections that outlive a shutdown still hold
    // sockets bound to this context.
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
    std::vector<std::weak_ptr<SocketUser>> users;
};

SocketThread& socketThread() {
    static SocketThread* t = new SocketThread();
    return *t;
}

// The thread (not the context) belongs to the runtime that used it: it is
// stopped when that runtime ends, before the state its handlers use.
struct SocketThreadUse {
    void stopWork() { shutdownSocketThread(); }
};

void runLoop(boost::asio::io_context& io) {
    pthread_setname_np(pthread_self(), "WebSocket");
    // Handlers catch their own errors; a stray exception must still not
    // end the thread with work pending.
    for (;;) {
        try {
            io.run();
            return;
        } catch (...) {
        }
    }
}

}  // namespace

boost::asio::io_context& socketContext() {
    platform::Runtime::current().slot<SocketThreadUse>();
    auto& t = socketThread();
    std::lock_guard lock(t.mutex);
    if (!t.thread.joinable()) {
        t.io.restart();
        t.work.emplace(t.io.get_executor());
        t.thread = std::thread([&io = t.io] { runLoop(io); });
    }
    return t.io;
}

void trackSocketUser(std::weak_ptr<SocketUser> user) {
    auto& t = socketThread();
    std::lock_guard lock(t.mutex);
    std::erase_if(t.users, [](const auto& w) { return w.expired(); });
    t.users.push_back(std::move(user));
}

void shutdownSocketThread() {
    auto& t = socketThread();
    std::vector<std::weak_ptr<SocketUser>> users;
    std::thread thread;
    {
        std::lock_guard lock(t.mutex);
        if (!t.thread.joinable()) return;
        users.swap(t.users);
        thread = std::move(t.thread);
        t.work.reset();
    }
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    boost::asio::post(t.io, [users = std::move(users)] {
        for (auto& w : users)
            if (auto u = w.lock()) u->abortForShutdown();
    });
    // run() returns once the aborted operations have completed. A WebSocket
    // operation that Beast parked behind another one (a close waiting for
    // the read that has already finished) is never resumed and keeps the
    // context busy for ever; after a grace period the context is stopped so
    // shutting down cannot hang. Such an operation's handler is simply never
    // run: the connection was being torn down anyway.
    std::thread waiter([thread = std::move(thread), finished]() mutable {
        thread.join();
        finished->set_value();
    });
    if (done.wait_for(kShutdownGrace) != std::future_status::ready) t.io.stop();
    waiter.join();
}

}  // namespace platform::detail
