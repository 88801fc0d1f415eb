#include "tools/common/number_option.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

bool readFinite(const std::string& text, double& number) {
    if (text.empty()) return false;
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(number);
}

// The number as a word that reads back as the same double, for the
// validators to judge the number taken rather than the word given.
std::string exactly(double number) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", number);
    return text;
}

const CLI::Validator kFinite(
    [](std::string& text) {
        double number = 0;
        return readFinite(text, number) ? std::string() : "not a finite number: " + text;
    },
    "FINITE", "finite number");

}  // namespace

CLI::Option* addNumberOption(CLI::App& app, const std::string& name, double& value, const NumberRule& rule,
                             const std::string& description) {
    auto take = [&value, name, rule](const std::string& given) {
        std::string text = given;
        if (!kFinite(text).empty()) throw CLI::ValidationError(name + " needs " + rule.needs);
        const double number = std::strtod(text.c_str(), nullptr);
        std::string judged = exactly(number);
        if (!rule.refuse(judged).empty()) throw CLI::ValidationError(name + " needs " + rule.needs);
        value = std::clamp(number, rule.low, rule.high);
    };
    // A value is optional to CLI11 so that a missing one reaches `take`,
    // and is told in the option's own words.
    return app.add_option_function<std::string>(name, take, description)
        ->expected(0, 1)
        ->trigger_on_parse()
        ->type_name("D");
}
