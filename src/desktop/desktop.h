// The desktop layer over GTK 3 and WebKitGTK 4.1: the application builder of the shell (see app.h).
#pragma once
#include "app.h"

#include <memory>

namespace desktop {

// --automation in argv allows WebKitWebDriver to drive window "main".
std::unique_ptr<app::Builder> make_builder(int argc, char** argv);

}  // namespace desktop
