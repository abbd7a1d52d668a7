#pragma once
// Connects the engine's open UI hooks to the toolkit's views, once, at
// start-up (after the application object exists):
//   ZVUIHooks::install();
// - the push socket's notices become top banners (JMNotifyHook);
// - the tools object's top-most screen is found from the key window's root
//   view controller.
// The router takes its host when it is made (VSARouterUIHost).
namespace ZVUIHooks {
void install();
// Puts every hook back to its headless default (tests, sign-out of a test
// runtime).
void uninstall();
}  // namespace ZVUIHooks
