/*
 * Quotes names for messages and compares them byte by byte without regard to case.
 */
#include "tools/arg_convert/names.h"

#include <algorithm>
#include <cctype>

#include "tools/common/printable.h"

std::string inQuotes(const std::string& name) { return "\"" + printable(name) + "\""; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for a negative char, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
