#pragma once

#include <string>

namespace vesk {

// A UTF-8 JSON string literal escaping only '"', '\' and control characters: the form the
// developer tools print texts in, one per line.
std::string jsonString(const std::string &utf8);

}  // namespace vesk
