#pragma once

#include <QString>

#include <optional>
#include <string>

namespace vesk {

// The absolute path of a library that ships with Vesk (the companion, the network module), or none
// when it is missing: it stands beside the program in the build tree and in <prefix>/lib/vesk once
// installed.
std::optional<std::string> bundledLibraryPath(const QString &fileName);

}  // namespace vesk
