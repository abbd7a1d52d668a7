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
//   {"cmd":"tapAlertAction","title":"确定"}  {"cmd":"tapTab","index":1}
//   {"cmd":"tapBack"}
//
// Query fields: text, textContains, label (accessibilityLabel), id
// (accessibilityIdentifier), className, tag, index, visibleOnly (default
// true). Every reply is one object: {"ok":true,…} or
// {"ok":false,"error":"…"}; nothing a line holds can stop the interpreter.
#include <string>

namespace automation {

// Runs one command line on the main thread and returns its reply, without
// the newline.
std::string runControlCommand(const std::string& line);

}  // namespace automation
