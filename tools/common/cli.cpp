#include "tools/common/cli.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "io/platform.h"
#include "tools/common/exit_status.h"

namespace {

// "--eyes A,B", "--json": how the help names an option.
std::string labelOf(const CLI::Option& option) {
    std::string label = "--" + option.get_lnames().front();
    const std::string value = !option.get_option_text().empty() ? option.get_option_text()
                              : option.get_type_size_max() > 0   ? option.get_type_name()
                                                                 : std::string();
    if (!value.empty()) label += " " + value;
    return label;
}

// The label, then the description from `column` on, its later lines
// indented as far; a label too long for the space goes on a line of its own.
std::string helpLine(const CLI::Option& option, size_t column) {
    const std::string indent(column, ' ');
    std::string line = "  " + labelOf(option);
    line += line.size() + 1 > column ? "\n" + indent : std::string(column - line.size(), ' ');
    const std::string& description = option.get_description();
    for (size_t start = 0; start < description.size();) {
        const size_t end = std::min(description.find('\n', start), description.size());
        if (start > 0) line += indent;
        line += description.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return line;
}

}  // namespace

ToolCommandLine::ToolCommandLine(std::string program, std::string introduction, std::string closing, size_t column)
    : app("", program), report_(std::move(program)), introduction_(std::move(introduction)),
      closing_(std::move(closing)), column_(column) {
    // Started from Explorer, the tool's message stays until a key is pressed.
    platform::keepConsoleUntilKey();
    app.set_help_flag("-h,--help", "this text");
    app.set_version_flag("--version", report_.program() + " " + HEADVIEW_VERSION, "the program's version");
    // Unknown options are collected rather than refused, so that the error
    // names them in the tools' own words.
    app.allow_extras();
    // Options begin with - on every system: /x is a path on Windows too
    // (the root of the current drive), not an option.
    app.allow_windows_style_options(false);
    // An option given twice takes its last value, as a later word on the
    // command line overrides an earlier one.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

std::string ToolCommandLine::helpText() const {
    std::string text = introduction_ + "Options:\n";
    std::vector<const CLI::Option*> last;
    for (const CLI::Option* option : app.get_options()) {
        if (!option->nonpositional()) continue;
        if (option == app.get_help_ptr() || option == app.get_version_ptr())
            last.push_back(option);
        else
            text += helpLine(*option, column_);
    }
    for (const CLI::Option* option : last) text += helpLine(*option, column_);
    return text + closing_;
}

std::optional<int> ToolCommandLine::parse(int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(helpText().c_str(), stdout);
        return kExitOk;
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }
    // "--" ends the options (what follows is a path, even one that begins
    // with -); the parser keeps the marker itself with the extras.
    std::vector<std::string> unknown = app.remaining();
    unknown.erase(std::remove(unknown.begin(), unknown.end(), "--"), unknown.end());
    if (!unknown.empty()) return usageError("unknown option '" + unknown.front() + "'");
    return std::nullopt;
}

int ToolCommandLine::usageError(const std::string& message) const {
    const int status = report_.fail(Fault::badUsage, message);
    std::fprintf(stderr, "Try '%s --help'.\n", program().c_str());
    return status;
}
