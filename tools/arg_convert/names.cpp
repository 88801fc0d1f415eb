#include "tools/arg_convert/names.h"

#include <algorithm>
#include <cctype>

std::string inQuotes(const std::string& name) { return "\"" + name + "\""; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
