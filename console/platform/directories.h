// Directories below the current one, for files that keep to a folder of
// their own (the other stations' logs).
#pragma once
#include <string_view>

namespace console::platform {

// Creates the directory when it is missing; 0, or the errno value of the
// failure (also when the name is there but no directory).
int MakeDirectory(std::string_view path);

}  // namespace console::platform
