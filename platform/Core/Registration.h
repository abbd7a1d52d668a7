#pragma once
// Class registration. Each library of the tree carries a class table that
// the build generates from the PF_CLASS uses in its files; linking the
// library links its table, and the table adds its registration function
// here. registerAllClasses() runs them all; the first NSClassFromString
// does so by itself, and start-up and the test harness call it up front.
//
// Code outside the libraries (a test's own record classes) adds its
// classes the same way:
//
//   platform::addClassRegistrar(&registerMyTestClasses);
namespace platform {

using ClassRegistrar = void (*)();

// Adds a registration function, and runs it at once when the full
// registration already ran; adding the same one twice keeps one.
void addClassRegistrar(ClassRegistrar registrar);
// Registers Core's classes, then calls every added registrar in the order
// they were added. Registering again is harmless.
void registerAllClasses();
// Core's own classes (NSObject).
void registerCoreClasses();

namespace testing {
// Forgets every registered class, as in a process that has not looked one
// up yet; the registrars stay, so the next lookup registers them again.
void resetClassRegistryForTest();
}  // namespace testing

}  // namespace platform
