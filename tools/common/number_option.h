// Numbers on the command line, read one way by every tool: the whole word is
// a finite number (as strtod reads it), judged by CLI11 validators, and a
// word that is not one is refused as soon as it is read, so that the first
// fault on the line is the one told.
//
//   addNumberOption(cli.app, "--scale", scale, {"a positive number", CLI::PositiveNumber});
//   addNumberOption(cli.app, "--yaw", yaw, {"a number of degrees", {}, -30, 30});   // clamped
#pragma once

#include <CLI/CLI.hpp>

#include <cmath>
#include <string>

struct NumberRule {
    // The usage error is "NAME needs NEEDS": "--scale needs a positive number".
    std::string needs;
    // Refuses the numbers it fails (CLI::PositiveNumber, CLI::Range); by
    // default none.
    CLI::Validator refuse;
    // Numbers outside are clamped into low..high.
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
};

// Adds NAME, taking one number into `value` (the last one given wins); its
// help names the value "D". Returns the option, for count() and the help's
// description.
CLI::Option* addNumberOption(CLI::App& app, const std::string& name, double& value, const NumberRule& rule,
                             const std::string& description = "");
