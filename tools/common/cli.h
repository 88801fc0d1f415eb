// One command line for every tool: options parsed by CLI11, with the same
// conventions whichever tool a user runs.
//
//   ToolCommandLine cli("arg-info", helpText());
//   cli.app.add_flag("--json", json);
//   cli.app.add_option("input", inputs);     // positionals: the tool counts them
//   if (std::optional<int> status = cli.parse(argc, argv)) return *status;
//   if (inputs.size() != 1) return cli.usageError("takes one folder or file");
//
// -h and --help print the tool's own help text to standard output, --version
// prints "NAME VERSION" (HEADVIEW_VERSION, the project's version); both exit
// 0. A usage error prints "NAME: message" and "Try 'NAME --help'." to
// standard error and exits kExitUsage (2).
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

class ToolCommandLine {
public:
    ToolCommandLine(std::string program, std::string helpText);

    // Parses the command line into the options added to `app`. Returns the
    // exit status when the tool is done (help or version shown: 0; a usage
    // error reported: 2), or nothing when it should go on. An option that
    // `app` does not know is a usage error ("unknown option '--x'").
    std::optional<int> parse(int argc, const char* const* argv);

    // Reports a usage error that the tool itself found; returns kExitUsage.
    int usageError(const std::string& message) const;

    const std::string& program() const { return program_; }

    CLI::App app;

private:
    std::string program_;
    std::string helpText_;
};
