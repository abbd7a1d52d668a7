#pragma once
// The control socket's "camera" command: what the fake camera shows.
//
//   {"cmd":"camera","show":"/path/picture.png"}   a picture file (PNG, JPEG …)
//   {"cmd":"camera","code":"text"}                a QR code of the text
//   {"cmd":"camera","code":"text","rect":[x,y,w,h]}  placed there in the frame
//
// The camera lives in the capture library, beside this one rather than
// under it, so a program or test that links both installs the command.
namespace automation {

// Installs the command in the current runtime.
void installCameraCommand();

}  // namespace automation
