// Names in the converter's messages and look-ups.
#pragma once

#include <string>

// "name" in double quotes, as messages name materials, meshes and nodes.
std::string inQuotes(const std::string& name);
// The same name in any letter case (ASCII).
bool sameIgnoringCase(const std::string& a, const std::string& b);
