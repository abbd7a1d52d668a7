#pragma once
// The Me screens' start-up registrations: the photo-library permission the
// avatar screen asks the tools object about comes from the platform's
// permission.
namespace ZVMeScreens {

void install();

}  // namespace ZVMeScreens
