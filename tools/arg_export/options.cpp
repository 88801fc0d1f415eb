/*
 * Turns arg-export's command line into an ExportRequest and two switches, or into an exit status.
 * parseOptions wraps the option list in help text built partly from the constants the exporter
 * uses, lets the CLI parser fill the fields, then settles in turn the list request, the two paths
 * and the format. chooseFormat comes last because it may need the output's extension. When -1 is
 * returned for an export, folder, output and format are all set.
 */
#include "tools/arg_export/options.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "model/export_names.h"
#include "model/view_pose.h"
#include "textures/tga_header.h"
#include "tools/common/cli.h"
#include "tools/common/number_option.h"

namespace {

constexpr const char* kProgram = "arg-export";

// The cast cuts the fraction off toward zero, so 30.0 reads as 30 where to_string on the float
// would give 30.000000; a limit of 22.5 would read as 22. Only help text goes through here, so the
// limits themselves keep their precision.
std::string degrees(float value) { return std::to_string(int(value)); }

std::string introduction() {
    // %g drops trailing zeros, so 0.5 stays 0.5. Its longest result for a double, such as
    // -1.23457e-308, is 13 characters, which fits with the terminator.
    char cutoff[16];
    std::snprintf(cutoff, sizeof cutoff, "%g", double(kAlphaCutoff));
    // Starting from a std::string makes each + below append to a string, whatever the next piece
    // is; two bare character pointers could not be added.
    return std::string() +
        "Usage: " + std::string(kProgram) + " FOLDER OUT [options]\n"
        "       " + std::string(kProgram) + " --list-formats\n"
        "\n"
        "Writes what the viewer draws of the model folder FOLDER (" + std::string(kModelFileName) + " and\n"
        "its 3ds_tez*.tga textures) to OUT, in the format that OUT's extension\n"
        "names: .glb and .gltf (glTF 2), .obj (with .mtl), .dae (Collada), .ply\n"
        "or .stl. These are the formats whose files arg-convert reads back; no\n"
        "other is written, but for the web page below.\n"
        "\n"
        ".html (or --format html) writes one web page that opens from disk in a\n"
        "browser with WebGL and shows the head as the viewer does, its faces and\n"
        "textures inside: the arrow keys or a drag turn it within the viewer's\n"
        "limits, R or Home turn it back, and its address's #yaw=D&pitch=D names\n"
        "the pose.\n"
        "\n"
        "The model is read with the viewer's own reader; when it does not load,\n"
        "the viewer draws nothing and nothing is written. The faces are those the\n"
        "viewer draws (faces naming vertices outside the vertex table are left\n"
        "out), one mesh per material index, a vertex per distinct corner\n"
        "(position, normal, texture coordinates). Each material gets its slot's\n"
        "texture as the viewer loads it, as PNG: inside a .glb, else beside OUT\n"
        "as OUT-NAME_3ds_tezN.png; a slot the viewer leaves without an image gives\n"
        "a plain material and a warning. Textures with alpha are cut off at " + cutoff + ",\n"
        "as the viewer's alpha test does (glTF alphaMode MASK).\n"
        "\n"
        "The faces of the eyes' texture names (material indices 0 and 1, and\n"
        "those that alias them in 8 bits, such as 256) hang from the nodes\n"
        "\"" + std::string(kEyeNodeNames[0]) + "\" and \"" + kEyeNodeNames[1] +
        "\": each node's origin is the eye's pivot and\n"
        "its rotation the eye's fixed tilt, so turning the node about its origin\n"
        "turns the eye as the viewer does.\n"
        "\n"
        "Not exported: the attribute sets, the node tree, the value, list and\n"
        "label entries; the summary counts them.\n"
        "\n"
        "The exporter runs in a process of its own and writes into a hidden\n"
        "folder beside OUT (.arg-export-PID-XXXXXX); the files take their places\n"
        "only when all are written. The folder goes when arg-export ends, on\n"
        "SIGINT, SIGTERM and SIGHUP too; one that a kill left is removed by the\n"
        "next export beside it.\n"
        "\n";
}

// Only the pixel budget and the model's file name come from constants here. The statuses are
// written out by hand, so a change to what runArgExport returns has to be repeated in this text.
std::string closing() {
    return std::string() +
        "\n"
        "Exit status:\n"
        "  0  OUT is written (warnings are on standard error)\n"
        "  1  the model does not load, the viewer draws no face of it, the\n"
        "     textures it loads declare more than " + std::to_string(kMaxFolderTexturePixels) + " pixels\n"
        "     together (judged by their headers; not for ply or stl), or the\n"
        "     exporter crashed (nothing is written then)\n"
        "  2  bad usage, no format for OUT's extension, or a name for OUT that\n"
        "     the names of the files written beside it cannot carry (a newline,\n"
        "     a backslash, or for gltf and dae bytes that are not UTF-8)\n"
        "  3  FOLDER/" + std::string(kModelFileName) + " cannot be read\n"
        "  4  OUT or a texture beside it cannot be written\n";
}

// The format for OUT: the one --format names, else the one of its
// extension; false, with the usage error reported in `status`, when there
// is none or OUT's name is one the format cannot carry.
bool chooseFormat(const ToolCommandLine& cli, ExportRequest& request, int& status) {
    const ExportFormat* format = nullptr;
    // An empty id counts as no --format, and only then does the extension decide.
    if (request.format.empty()) {
        format = formatForPath(request.output);
        if (!format) {
            status = cli.usageError("no export format has the extension of '" + request.output +
                                    "'; name one with --format (see --list-formats)");
            return false;
        }
        // Stored back because runArgExport and the summary go by request.format alone, whether the
        // id was typed or came from the extension.
        request.format = format->id;
    } else if (!(format = formatById(request.format))) {
        status = cli.usageError("--format: no export format is named '" + request.format +
                                "' (see --list-formats)");
        return false;
    }
    // Checked for both ways of choosing, and after the choice, since the rule for names depends on
    // the format. On success `status` is left as the caller set it.
    const std::string problem = nameProblem(*format, request.output);
    if (problem.empty()) return true;
    status = cli.usageError("'" + request.output + "': its name holds " + problem + ", which the names of the files " +
                            request.format + " writes beside it cannot carry");
    return false;
}

}  // namespace

int parseOptions(int argc, char** argv, ExportOptions& options) {
    ToolCommandLine cli(kProgram, introduction(), closing(), 19);
    CLI::App& app = cli.app;
    ExportRequest& request = options.request;
    // The parser keeps references to this vector and to the fields of `request` and writes them
    // during cli.parse, so they have to outlive that call.
    std::vector<std::string> positional;
    // Any text is accepted at this point; chooseFormat looks the id up later, so an unknown one is
    // reported after the path checks.
    app.add_option("--format", request.format,
                   "write this format (see --list-formats) whatever\n"
                   "OUT's extension")
        ->type_name("ID");
    app.add_flag("--list-formats", options.listFormats, "list the formats arg-export writes: id, extension,\n"
                 "what goes in");
    app.add_flag("--camera", request.camera,
                 "add the viewer's fixed camera (its distance, the\n"
                 "head's tilt, the field of view) as the node \"camera\"\n"
                 "(glTF and Collada; the other formats hold none)");
    // The returned handle is kept because the value alone cannot tell a missing --yaw from --yaw
    // 0.
    CLI::Option* yaw = addNumberOption(
        app, "--yaw", request.pose.yaw, {"a number of degrees", {}, -kYawLimit, kYawLimit},
        "bake the head's turn of D degrees, as the left and\n"
        "right arrows set it (clamped to " + degrees(-kYawLimit) + ".." + degrees(kYawLimit) + "), into the\n"
        "positions, eyes turned with it, instead of eye nodes");
    // Unlike yaw, whose range mirrors one constant, pitch has a constant for each end, with the
    // down limit as the lower one.
    CLI::Option* pitch = addNumberOption(
        app, "--pitch", request.pose.pitch, {"a number of degrees", {}, kPitchDownLimit, kPitchUpLimit},
        "the same for the up and down arrows (" + degrees(kPitchDownLimit) + ".." + degrees(kPitchUpLimit) + ")");
    app.add_flag("--json", options.json, "the summary as one JSON object on standard output");
    // Taken as a list of whatever length, so that a wrong number of paths reaches the checks below
    // and gets their messages.
    app.add_option("paths", positional);
    // A status of 0, as after the help text, ends the program too: having a value is what counts,
    // not its being an error.
    if (std::optional<int> status = cli.parse(argc, argv)) return *status;
    // Either option alone makes the export posed. So does --yaw 0: its count is 1, and the eyes
    // are then baked into the positions instead of hanging from nodes.
    request.posed = yaw->count() > 0 || pitch->count() > 0;
    // Comes before the path count, as listing wants no paths. The -1 returned here leaves folder
    // and output empty, so the caller must test listFormats before it uses the request.
    if (options.listFormats) return positional.empty() ? -1 : cli.usageError("--list-formats takes no folder");
    if (positional.size() != 2) return cli.usageError("needs a model folder and an output file");
    request.folder = positional[0];
    request.output = positional[1];
    // chooseFormat writes this only when it fails, so its bool can be ignored: -1 survives a
    // success.
    int status = -1;
    chooseFormat(cli, request, status);
    return status;
}
