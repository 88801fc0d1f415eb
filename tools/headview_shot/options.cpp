/*
 * Turns the command line into Options and supplies the help text around the option list. Option
 * values are checked while the line is parsed; the positional arguments are gathered in a list and
 * judged only afterwards, once it is known that neither help nor a fault has ended the run.
 * Options are filled in place, so those not given keep their defaults.
 */
#include "tools/headview_shot/options.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/view_pose.h"
#include "textures/tga_header.h"
#include "tools/common/cli.h"
#include "tools/common/number_option.h"
#include "tools/headview_shot/connect_timeout.h"

namespace {

// The largest RGB picture takes 8192 x 8192 x 3 = 201326592 bytes, which still fits a 32-bit int.
constexpr int kMaxSide = 8192;

std::string degrees(float value) { return std::to_string(int(value)); }

std::string introduction() {
    return std::string("Usage: ") + kProgram +
           " FOLDER OUT.png [--yaw D] [--pitch D] [--size WxH]\n"
           "\n"
           "Renders the frame that the viewer shows for the model folder FOLDER\n"
           "(" + kModelFileName + " and its 3ds_tez*.tga textures) and writes it to OUT.png.\n"
           "It is the frame the window shows once it has settled: the viewer's second\n"
           "and later frames, drawn in the state its first frame leaves behind (eyes\n"
           "drawn before the first face that is not an eye are cut by alpha only from\n"
           "the second frame on).\n"
           "The picture is drawn by the viewer's own set-up and renderer, in a\n"
           "window of this program's own; without DISPLAY it starts an Xvfb server\n"
           "of its own for the time it runs.\n"
           "\n";
}

// File name, pixel budget and time limit come from the constants the program uses and follow them
// when they change. The status numbers are plain text and must be kept in step with the exit
// statuses by hand.
std::string closing() {
    return std::string("\n"
                       "Like the viewer, it writes \"") + kRefusedTextureLine + "\" on standard output for each texture\n"
           "file that cannot be opened or is not a supported TGA image.\n"
           "\n"
           "Exit status:\n"
           "  0  picture written; the model loaded and every face was drawn with its\n"
           "     texture image\n"
           "  1  picture written, but the model did not load, or some faces were not\n"
           "     drawn (vertices outside the table, or not finite) or were drawn\n"
           "     without an image (the reason is on standard error; arg-info FOLDER\n"
           "     tells more); or no picture, as the folder's texture slots declare\n"
           "     more than " + std::to_string(kMaxFolderTexturePixels) + " pixels together (judged by their headers)\n"
           "  2  bad usage\n"
           "  3  FOLDER or FOLDER/" + kModelFileName + " cannot be read\n"
           "  4  OUT.png cannot be written (an earlier file of that name is left\n"
           "     as it was)\n"
           "  5  no X display or no usable OpenGL\n"
           "  6  the X display did not answer within " + std::to_string(kXConnectSeconds) + " s\n";
}

// Writes width and height only once the whole text is accepted, so a refusal leaves them as they
// were.
bool parseSize(const std::string& text, int& width, int& height) {
    unsigned long w = 0, h = 0;
    char x = 0;
    char rest = 0;
    // The fourth conversion succeeds only when something follows the second number, so exactly
    // three means a complete match: "640x480" gives 3, "640x" gives 2 and "640x480a" gives 4.
    if (std::sscanf(text.c_str(), "%lu%c%lu%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return false;
    // Compared before narrowing to int, so that a huge number is refused rather than cut to a
    // small one. This also refuses "-1", which %lu reads as the largest unsigned long.
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    width = int(w);
    height = int(h);
    return true;
}

bool hasPngExtension(const std::string& path) {
    const std::string end = ".png";
    // Asks for a name before the ending: ".png" fails by its length, "out/.png" by the slash
    // before the dot, while "a.png" passes.
    if (path.size() <= end.size() || path[path.size() - end.size() - 1] == '/') return false;
    // Upper case is accepted too, as in "A.PNG". The cast is needed because tolower is undefined
    // for negative char values.
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - end.size() + i])) != end[i]) return false;
    return true;
}

}  // namespace

int parseOptions(int argc, char** argv, Options& options) {
    ToolCommandLine cli(kProgram, introduction(), closing(), 16);
    std::vector<std::string> positional;
    // Takes any number of arguments, so that a wrong count gets this program's own message below.
    cli.app.add_option("arguments", positional);
    // Each value is checked where it stands, so that the first fault on the
    // line is told.
    addNumberOption(cli.app, "--yaw", options.yaw, {"a number of degrees", {}, -kYawLimit, kYawLimit},
                    "turn of the head in degrees, as the left and right arrows\n"
                    "set it (clamped to " + degrees(-kYawLimit) + ".." + degrees(kYawLimit) + "; default 0)");
    addNumberOption(cli.app, "--pitch", options.pitch, {"a number of degrees", {}, kPitchDownLimit, kPitchUpLimit},
                    "tilt of the head in degrees, as the up and down arrows\n"
                    "set it (clamped to " + degrees(kPitchDownLimit) + ".." + degrees(kPitchUpLimit) + "; default 0)");
    const std::string sizeFault = "--size needs WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide);
    // The parser treats the value as optional, so that a bare --size is answered with sizeFault
    // rather than the library's own message. The trigger runs the check as soon as the option is
    // met, not after the whole line.
    cli.app
        .add_option_function<std::string>(
            "--size",
            [&options, sizeFault](const std::string& text) {
                if (!parseSize(text, options.width, options.height)) throw CLI::ValidationError(sizeFault);
            },
            "picture size in pixels (default " + std::to_string(kWindowWidth) + "x" + std::to_string(kWindowHeight) +
                ", the viewer's\nwindow)")
        ->expected(0, 1)
        ->trigger_on_parse()
        ->type_name("WxH");
    // Must come before the checks below: --help without a folder would otherwise be reported as
    // bad usage.
    if (std::optional<int> status = cli.parse(argc, argv)) return *status;
    if (positional.size() != 2) return cli.usageError("needs a model folder and an output file");
    options.folder = positional[0];
    options.output = positional[1];
    // The picture is always PNG; a file named otherwise would lie about it.
    if (!hasPngExtension(options.output))
        return cli.usageError(options.output + ": the picture is written as PNG: name it *.png");
    // The caller goes on only for a negative value, so 0 stays free to mean a finished run such as
    // --help.
    return -1;
}
