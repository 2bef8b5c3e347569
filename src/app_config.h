// The application's configuration: identity, window "main" and the embedded asset provider.
#pragma once
#include "app.h"

namespace app_config {

constexpr const char* kIdentifier = "com.halvec.manager";
constexpr const char* kProductName = "Halvec Manager";
constexpr const char* kVersion = "7.4.2";

// Builds the context (window "main": 1343 x 972, "Loading...", background 32,32,32, no native file drop).
app::Context app_context();

}  // namespace app_config
