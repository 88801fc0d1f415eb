// One command line for every tool: options parsed by CLI11, with the same
// conventions whichever tool a user runs, and the help text made from what
// each option says of itself where it is declared.
//
//   ToolCommandLine cli("arg-info", introduction, closing, 14);
//   cli.app.add_flag("--json", json, "the report as JSON");
//   cli.app.add_option("input", inputs);     // positionals: the tool counts them
//   if (std::optional<int> status = cli.parse(argc, argv)) return *status;
//   if (inputs.size() != 1) return cli.usageError("takes one folder or file");
//
// -h and --help print the help text to standard output: the introduction,
// "Options:" with a line for each option (its long name and value, then its
// description from `column` on), --help and --version last, and the
// closing. --version prints "NAME VERSION" (HEADVIEW_VERSION, the project's
// version); both exit 0. A usage error prints "NAME: message" and
// "Try 'NAME --help'." to standard error and exits kExitUsage (2).
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <optional>
#include <string>

#include "tools/common/fault.h"

class ToolCommandLine {
public:
    // `introduction` ends with the blank line before "Options:"; `closing`
    // starts with the one after the options. An option's value is named in
    // the help by its option_text(), else by its type_name().
    ToolCommandLine(std::string program, std::string introduction, std::string closing, size_t column);

    // Parses the command line into the options added to `app`. Returns the
    // exit status when the tool is done (help or version shown: 0; a usage
    // error reported: 2), or nothing when it should go on. An option that
    // `app` does not know is a usage error ("unknown option '--x'").
    std::optional<int> parse(int argc, const char* const* argv);

    // Reports a usage error that the tool itself found; returns kExitUsage.
    int usageError(const std::string& message) const;

    std::string helpText() const;
    const std::string& program() const { return report_.program(); }
    const FaultReporter& report() const { return report_; }

    CLI::App app;

private:
    FaultReporter report_;
    std::string introduction_;
    std::string closing_;
    size_t column_;
};
