#pragma once
// Connects the drawing entry points of the lower libraries to the renderer:
// CALayer::renderInContext, UIView::snapshotPNG and
// UIApplication::snapshotPNG. Those libraries cannot link the renderer, so
// they call through function pointers that stay empty (the calls log an
// error and do nothing) until install() runs.
//
// A program that links the renderer calls install() once before it draws
// (tests do it in their fixture). The same file also installs the hooks
// during static initialisation, but a linker keeps that only when something
// references this file, so the explicit call is the one to rely on.

namespace platform::render {

// Idempotent; any thread.
void install();

}  // namespace platform::render
