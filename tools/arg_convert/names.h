// Names in the converter's messages and look-ups.
#pragma once

#include <string>

// "name" in double quotes, as messages name materials, meshes and nodes:
// escaped (printable()), so that a name is one line and shows as it is.
std::string inQuotes(const std::string& name);
// The same name in any letter case (ASCII).
bool sameIgnoringCase(const std::string& a, const std::string& b);
