#pragma once
// The commands of the control socket, one JSON object per line, mirroring
// the automation API:
//
//   {"cmd":"tap","text":"登录"}            also "point":[x,y] or any query field
//   {"cmd":"doubleTap",…} {"cmd":"longPress",…,"seconds":0.6}
//   {"cmd":"type","text":"M123"}  {"cmd":"return"}  {"cmd":"delete","count":2}
//   {"cmd":"paste","text":"…"}
//   {"cmd":"swipe","from":[300,400],"to":[20,400],"seconds":0.25,"steps":10}
//   {"cmd":"dump"}  {"cmd":"dump","all":true}          → "tree"
//   {"cmd":"screenshot","path":"/tmp/s.png"}  "scale":1 for one pixel a point
//   {"cmd":"advance","seconds":2}                      virtual clock only
//   {"cmd":"wait","text":"佐维","timeout":5}           real seconds
//   {"cmd":"find","className":"UILabel"}               → "views"
//   {"cmd":"settle","timeout":10}     answers once nothing moves by itself
//                                     (no animation, transition or scroll)
//   {"cmd":"tapAlertAction","title":"确定"}  {"cmd":"tapTab","index":1}
//   {"cmd":"tapBack"}
//   {"cmd":"pickFromAlbum","index":0}  {"cmd":"takePhoto"}  {"cmd":"cancelPicker"}
//   {"cmd":"network","state":"offline"}   online | offline | mobile; → "state"
//   {"cmd":"pasteboard"}                  → "string" (null when nothing copied)
//   {"cmd":"camera","show":"/tmp/p.png"}  {"cmd":"camera","code":"text"}
//                                         (in programs that install it)
//
// `advance` also moves what follows the virtual clock: recording queues
// fill their buffers and players hand their samples on as it passes.
// `dump` lines carry a switch's on=0|1 and the names of the images views
// show (image="…", bgimage="…").
//
// Query fields: text, textContains, label (accessibilityLabel), id
// (accessibilityIdentifier), className, tag, index, visibleOnly (default
// true). Every reply is one object: {"ok":true,…} or
// {"ok":false,"error":"…"}; nothing a line holds can stop the interpreter.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Json.h"

namespace automation {

// A command that is not done when it starts (a wait): it yields instead of
// turning the main loop itself, and is polled again on later turns until it
// answers, so that nothing else nests inside it.
class PendingCommand {
  public:
    virtual ~PendingCommand() = default;
    // Its reply once it is done, else nullopt. Main thread.
    virtual std::optional<std::string> poll() = 0;
    // When it must be polled again even if nothing else happens (its
    // time-out).
    virtual std::chrono::steady_clock::time_point deadline() const = 0;
};

struct CommandStart {
    std::string reply;  // when `pending` is null
    std::unique_ptr<PendingCommand> pending;
};

// Starts one command line on the main thread: its reply (without the
// newline), or the pending command that will give it.
CommandStart startControlCommand(const std::string& line);

// Runs one command line to its end on the main thread, turning the main
// loop while it is pending, and returns its reply.
std::string runControlCommand(const std::string& line);

// Commands whose implementation lives in a library above this one (the
// fake camera): the program or test that links both installs them. The
// hook answers an empty string on success, else why it failed. Per
// runtime; an empty hook removes the command.
using ControlCommandHook = std::function<std::string(const JsonValue& command)>;
void setControlCommandHook(const std::string& name, ControlCommandHook hook);

}  // namespace automation
