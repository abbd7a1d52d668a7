#pragma once
// Class registration, explicit by design: static libraries drop objects that
// nothing references, so a registry filled by static initialisers would
// silently miss classes. Each module offers a registration function that
// calls PF_REGISTER_CLASS for its classes and adds it here from its own code
// (for instance the function that sets the module up):
//
//   platform::addClassRegistrar(&registerUIKitClasses);
//
// UIApplicationMain and the test harness call registerAllClasses().
namespace platform {

using ClassRegistrar = void (*)();

// Adds a module's registration function; adding the same one twice keeps one.
void addClassRegistrar(ClassRegistrar registrar);
// Registers Core's classes, then calls every added registrar in the order
// they were added. Registering again is harmless.
void registerAllClasses();
// Core's own classes (NSObject).
void registerCoreClasses();

}  // namespace platform
