#include "tools/common/cli.h"

#include <cstdio>

#include "tools/common/exit_status.h"

ToolCommandLine::ToolCommandLine(std::string program, std::string helpText)
    : app("", program), program_(std::move(program)), helpText_(std::move(helpText)) {
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", program_ + " " + HEADVIEW_VERSION);
    // Unknown options are collected rather than refused, so that the error
    // names them in the tools' own words.
    app.allow_extras();
    // An option given twice takes its last value, as a later word on the
    // command line overrides an earlier one.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::optional<int> ToolCommandLine::parse(int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(helpText_.c_str(), stdout);
        return kExitOk;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }
    const std::vector<std::string> unknown = app.remaining();
    if (!unknown.empty()) return usageError("unknown option '" + unknown.front() + "'");
    return std::nullopt;
}

int ToolCommandLine::usageError(const std::string& message) const {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program_.c_str(), message.c_str(), program_.c_str());
    return kExitUsage;
}
