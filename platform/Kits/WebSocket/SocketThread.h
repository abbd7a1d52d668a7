#pragma once
// The one thread that runs every WebSocket connection's I/O. It starts on
// first use; shutdownSocketThread() aborts the connections still alive and
// joins it (so does the end of the runtime that last used it: each test's).
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>

namespace platform::detail {

// A connection the shutdown must be able to end.
class SocketUser {
  public:
    virtual ~SocketUser() = default;
    // Runs on the socket thread: cancel every pending operation and start
    // no new one, telling no delegate.
    virtual void abortForShutdown() = 0;
};

// The context of the socket thread, starting the thread when needed.
boost::asio::io_context& socketContext();
// Lets the shutdown reach `user` while it lives.
void trackSocketUser(std::weak_ptr<SocketUser> user);
// Aborts the tracked users and joins the thread; the next socketContext()
// starts a new one.
void shutdownSocketThread();

}  // namespace platform::detail
