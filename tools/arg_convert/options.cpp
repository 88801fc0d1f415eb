/*
 * Turns the command line into a ConvertRequest and supplies the prose that stands before and after
 * the options in the help. parseOptions declares the options on a local CommandLine, lets the
 * parser fill it, has checkOptions judge and complete it, and copies the result into the request
 * only when nothing was refused. scaleRefusal is a separate, later check, since it needs the
 * positions of the source. Both kinds of check report in the same way: an empty string means no
 * objection, any other text is the message.
 */
#include "tools/arg_convert/options.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <vector>

#include "model/export_names.h"
#include "model/view_pose.h"
#include "tools/arg_convert/images.h"
#include "tools/common/folder_writer.h"
#include "tools/common/number_option.h"

namespace {

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// One decimal is for reading only: the text is rounded, so nothing should compute with it.
std::string point(const EyePivot& pivot) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", pivot.x, pivot.y, pivot.z);
    return text;
}

// "+y", "y", "-Z": an axis direction; unknown otherwise.
AxisDirection axisNamed(const std::string& text) {
    // The early returns hand this back as it was initialised, and checkOptions relies on known()
    // being false for it.
    AxisDirection out;
    std::string rest = text;
    int sign = 1;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        sign = rest[0] == '-' ? -1 : 1;
        rest.erase(0, 1);
    }
    // Exactly one character must be left once a single sign is gone, so "", "+", "xy" and "+-x"
    // all end here as unknown.
    if (rest.size() != 1) return out;
    const char axis = char(std::tolower(static_cast<unsigned char>(rest[0])));
    if (axis < 'x' || axis > 'z') return out;
    // The letters x, y and z follow one another, so the difference is the index of the coordinate:
    // "-Z" gives axis 2 with sign -1.
    out.axis = axis - 'x';
    out.sign = sign;
    return out;
}

// "A,B" into its two names. A name may be in double or single quotes, or
// hold a backslash before a comma, quote or backslash that is its own.
bool splitEyeNames(const std::string& text, std::string names[2]) {
    // Counts the names finished so far, which is also the index that the next one is stored at.
    int count = 0;
    std::string name;
    // Both describe the name being read and start afresh after each comma: `any` is set once
    // something of it was seen, `quoted` once it began with a quote.
    bool quoted = false, any = false;
    // The quote character that is open at the moment, or 0 outside quotes.
    char quote = 0;
    // Runs one step past the end, where a comma is made up, so that the last name is finished by
    // the same branch as the first. An open quote at that step is a failure.
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (quote) {
            // Inside quotes only the same character ends them; commas, backslashes and the other
            // kind of quote are part of the name. This branch has to come first for that to hold.
            if (c == quote) quote = 0;
            else if (i == text.size()) return false;  // an unclosed quote
            else name += c;
        } else if (c == '\\' && i + 1 < text.size()) {
            // Takes the next character whatever it is and steps over it: iris\, left,B gives
            // "iris, left" and "B". A backslash at the very end has nothing to take and is kept as
            // an ordinary character.
            name += text[++i];
            any = true;
        } else if ((c == '"' || c == '\'') && !any) {
            // A quote opens only at the start of a name. Later in an unquoted name it is an
            // ordinary character, so bob's_eye needs no escape.
            quote = c;
            quoted = any = true;
        } else if (c == ',') {
            // Refuses an empty name, as in "A," or ",B", and a third one. The count is tested
            // before the store, which keeps the index within the two names.
            if (name.empty() || count == 2) return false;
            names[count++] = name;
            name.clear();
            quoted = any = false;
        } else if (quoted) {
            // A blank counts as such text, so "iris" ,B is refused.
            return false;  // text after a closing quote
        } else {
            name += c;
            any = true;
        }
    }
    // One name alone, such as "A", arrives here with a count of 1 and is refused too.
    return count == 2;
}

// Slots, sizes, pivots and file names are put in from the converter's constants, so these follow a
// change by themselves. The rest is plain prose, such as the words that mark an eye or the usual
// axes of a format, and has to be edited together with the behaviour it describes.
std::string introductionText() {
    using std::to_string;
    const std::string size = number(kTargetSize);
    const std::string eyeSlots = "0 and " + to_string(kEyeCount - 1);
    // Both ends are inclusive, hence the one taken off the slot count.
    const std::string freeSlots = to_string(kFirstFreeSlot) + " to " + to_string(kTextureSlots - 1);
    const std::string side = to_string(kMaxTextureSide);
    // The chain starts with a std::string because two character pointers cannot be added; each +
    // after it then appends to a string.
    return std::string("Usage: ") + kConvertProgram +
           " INPUT [OUTDIR] [options]\n"
           "\n"
           "Converts a mesh (glTF, .glb and .vrm by a reader made for them; OBJ, FBX,\n"
           "Collada, 3DS, PLY, STL and every other format that the Open Asset Import\n"
           "Library reads) into a folder that the viewer shows: OUTDIR/" + kModelFileName + " and\n"
           "its textures " + textureFileNames[0] + " ... The folder is created if needed; files of\n"
           "these names in it are replaced, all of them or, when any cannot be\n"
           "written, none; textures of slots the new model does not use are removed.\n"
           "Without OUTDIR (a mesh dropped on the program) the folder is the one\n"
           "beside INPUT named after it, without its extension (models/bob.obj\n"
           "into models/bob), which must be new, empty or a model folder that\n"
           "holds " + kModelFileName + ".\n"
           "\n"
           "The mesh is triangulated, given smooth normals where it has none, and\n"
           "its identical vertex positions are joined.\n"
           "\n"
           "The eyes: slots " + eyeSlots + " are the eyes, which the viewer turns about fixed\n"
           "points, " + point(kEyePivots[0]) + " (slot 0, on the viewer's right) and " + point(kEyePivots[1]) + ".\n"
           "--eyes A,B names the two eye parts: each name is looked up as a material,\n"
           "then as a mesh, then as a node. Without it the eyes are found by their\n"
           "material, mesh or node names (eye, eyeball, iris, pupil, cornea, sclera,\n"
           "never brows, lashes, lids or sockets), with left and right markers such\n"
           "as L/R, .L/.R, _l/_r, Left/Right. One part that holds both eyes (or a\n"
           "name given twice) is split by its connected pieces, or by side. Each\n"
           "eye's centre is the centre of the sphere that best fits it. Slot 0 takes\n"
           "the eye on the viewer's right once the head faces the camera, whatever\n"
           "the order of the names. The whole model is then moved, turned and\n"
           "scaled uniformly so that the eye centres lie on the pivots, leaned back\n"
           "" + number(kHeadTilt) + " degrees about the eye line to face the camera, which looks down by\n"
           "as much, and each eye is turned back by its fixed tilt, so that at rest\n"
           "it looks where it looked in the source. Without eyes (or --no-eyes) the\n"
           "model is centred on the origin and scaled so that the largest side of\n"
           "its bounding box is " + size + " units, which the camera shows whole, and the\n"
           "slots " + eyeSlots + " get small placeholder textures that no face uses.\n"
           "\n"
           "Up and front: --up and --front decide; they name the file's own axes\n"
           "as stored, as the tool that made it names them, before the importer\n"
           "turns Z-up formats (3DS, Collada's Z_UP, MD2, MD5, IQM) to Y-up. Else,\n"
           "with eyes, the line between them is left to right and the front is the\n"
           "way they look out of the head; up is across both, its sense from the\n"
           "face: the eyes' left and right names, else the nose below the eyes, else\n"
           "a body below them, else the source's up setting or its format's usual\n"
           "up. Without eyes: the source's own axis settings where the importer\n"
           "gives them, else its format's usual axes (Blender, STL and PLY: +z up, -y\n"
           "front; Quake, MD5 and IQM: +z up, +x front), else +y up, +z front. An\n"
           "--up or --front along the eye line, or an --up that is the way the face\n"
           "looks, is a usage error. The fit is checked before anything is written:\n"
           "each eye's centre on its pivot, a finite scale that leaves the model\n"
           "within reach of the camera, up across the eye line; a failed check is\n"
           "an error (exit 1) that names it.\n"
           "\n"
           "Materials and texture slots: every material but the eyes takes one of\n"
           "the slots " + freeSlots + ", in the order of the source; materials that draw\n"
           "alike (the same texture and colour) share one, whatever their names,\n"
           "except the eyes. A material without a usable texture gets a texture of\n"
           "its diffuse colour. Textures are decoded (JPEG, PNG, TGA, BMP, GIF, PSD,\n"
           "HDR and embedded ones), resized to power-of-two sides of at most " + side + "\n"
           "and written as uncompressed TGA. Texture paths are found as they are on\n"
           "disk: backslashes, another letter case, a path from another machine\n"
           "whose end lies beside the model. A file outside the model's folder\n"
           "(a texture, a material library, a buffer, any file the model names),\n"
           "once links and .. are followed, is read and named in a warning (see\n"
           "--no-outside-files). The viewer clamps texture coordinates to 0..1,\n"
           "so a texture that repeats (or mirrors) is repeated into its image as\n"
           "often as the coordinates need, and reduced with a warning where that\n"
           "would pass " + side + " pixels a side.\n"
           "\n"
           "A head that arg-export wrote (its eye nodes at the pivots) comes back\n"
           "as it was drawn, as with --eyes \"" + exportedMaterialName(0) + "," + exportedMaterialName(1) +
           "\" --scale 1\n"
           "--no-centre --untilt-eyes --keep-normals, unless an option places it.\n"
           "\n"
           "A closed part wound inside out is reversed (so is one without normals\n"
           "that is closed but for a few holes, and an open surface without normals\n"
           "that faces away from the camera once placed), and normals that point\n"
           "against their faces are flipped (each with a warning; see --keep-normals).\n"
           "\n";
}

// The exit statuses are written out by hand, so a new reason for a status has to be added to this
// text as well.
std::string closingText() {
    using std::to_string;
    return "\n"
           "Inputs with more than " + to_string(kProgressFaces) + " faces show a progress line on standard error\n"
           "when it is a terminal.\n"
           "What went into which slot is listed on standard output.\n"
           "\n"
           "Exit status:\n"
           "  0  the folder is written (warnings, such as a texture that was not\n"
           "     found and became a solid colour, are on standard error)\n"
           "  1  the input cannot be converted: not a mesh the importer reads, or\n"
           "     a placement that fails its checks (eyes off their pivots or too\n"
           "     far apart for the head, faces past the camera's reach), or\n"
           "     one its validation finds broken (face indices out of range) or\n"
           "     that it crashes or loops on (it runs in a process of its own); no\n"
           "     triangles, too many positions or materials; positions, normals or\n"
           "     texture coordinates that are not finite (inf or NaN), counted and\n"
           "     located in the message: such a mesh is refused, no faces are dropped;\n"
           "     an import that passes --memory-limit, a conversion that passes\n"
           "     --time-limit, or an import that needs a file outside the\n"
           "     source's folder under --no-outside-files\n"
           "  2  bad usage, --eyes names a part that the input does not have, or\n"
           "     --up or --front cannot be up or front of the face found; OUTDIR is\n"
           "     empty, or would replace or remove a file of the source; without\n"
           "     OUTDIR, the folder beside INPUT is there and is no model folder;\n"
           "     --scale takes the positions past what a float holds, or shrinks\n"
           "     the model to nothing\n"
           "  3  INPUT cannot be read\n"
           "  4  OUTDIR or a file in it cannot be written (the system's reason is\n"
           "     given); the files are written under temporary names and put in\n"
           "     place only when all are complete, so OUTDIR keeps its earlier\n"
           "     files as they were; or another program kept writing OUTDIR for\n"
           "     " + to_string(kFolderLockWaitSeconds) + " s (one writer at a time: a second one waits)\n";
}

// What the command line gives, before it is checked.
struct CommandLine {
    // Filled in two steps: the parser writes the plain flags and numbers, and checkOptions derives
    // the fields that depend on several options or on text.
    ConvertOptions options;
    std::vector<std::string> positional;
    // Kept as typed, so that checkOptions can read them by its own rules and word its own
    // messages.
    std::string eyes, fileVersion, up, front;
    ImportLimits limits;
    // The opposite of options.centre, because a flag sets its variable to true when given and this
    // one switches the centring off.
    bool keepOrigin = false;
    // Set by declareOptions and null before it. The option belongs to the app, so this is of use
    // only while the app lives.
    CLI::Option* scale = nullptr;
};

// Each option is bound to a field of `line` by reference and the parser writes there later. `line`
// must therefore stay in place until the parse is over, and an option that is not given leaves its
// field at its initial value.
void declareOptions(CLI::App& app, CommandLine& line) {
    using std::to_string;
    ConvertOptions& options = line.options;
    const std::string eyeSlots = "0 and " + to_string(kEyeCount - 1);
    // Ends one below the shared slot, since with --merge-materials that slot goes to the materials
    // that get none of their own.
    const std::string ownSlots = to_string(kFirstFreeSlot) + " to " + to_string(kSharedSlot - 1);
    const std::string side = to_string(kMaxTextureSide);
    app.add_option("--eyes", line.eyes,
                   "the parts A and B (materials, meshes or nodes) are\n"
                   "the eyes (slots " + eyeSlots + "); a name that holds a comma\n"
                   "is quoted (\"iris, left\",B) or has a backslash before\n"
                   "the comma (iris\\, left,B)")
        ->type_name("A,B");
    app.add_flag("--no-eyes", options.noEyes, "no part is an eye, even if named so");
    app.add_option("--up", line.up,
                   "the file's up: +x, -x, +y, -y, +z or -z, its own axes\n"
                   "as stored (as the tool that made it names them),\n"
                   "before the importer turns the file")
        ->type_name("AXIS");
    app.add_option("--front", line.front, "the file's front, the way the face looks, in the\nsame axes")
        ->type_name("AXIS");
    // The option itself is kept as well as its value, because giving --scale matters even when the
    // value is 1: it replaces the fitting.
    line.scale = addNumberOption(app, "--scale", options.scale, {"a positive number", CLI::PositiveNumber},
                                 "multiply positions by F instead of fitting them\n"
                                 "(the eyes then stay off their pivots, and the\n"
                                 "source's axes are kept unless --up or --front)");
    line.scale->type_name("F");
    app.add_flag("--no-centre,--no-center", line.keepOrigin, "keep the source's origin and axes (as --scale does)");
    // Two different counts: without merging all the free slots are available, with it one fewer
    // than up to and including the shared slot keep a single material.
    app.add_flag("--merge-materials", options.mergeMaterials,
                 "with more than " + to_string(kTextureSlots - kFirstFreeSlot) + " different materials besides the eyes: the\n" +
                     to_string(kSharedSlot - kFirstFreeSlot) + " with the most faces keep slots " + ownSlots + ", and all\n"
                     "the others share slot " + to_string(kSharedSlot) + ", each in a cell of an equal\n"
                     "grid in one " + side + "x" + side + " texture (their texture\n"
                     "coordinates are clamped into the cell, as the viewer\n"
                     "clamps them to 0..1 anyway)");
    app.add_flag("--untilt-eyes", options.untiltEyes,
                 "the eyes' faces already sit as they are to be seen\n"
                 "(as arg-export writes them): store them turned back\n"
                 "by the tilt that the viewer gives them");
    app.add_flag("--simplify", options.simplify,
                 "reduce a mesh with more than " + to_string(kMaxPositions) + " distinct positions\n"
                 "(or more faces than the viewer reads) until it fits");
    app.add_flag("--keep-normals", options.keepNormals,
                 "keep the source's winding and normals as they are\n"
                 "(what looks wrong is still named in a warning)");
    app.add_flag("--no-outside-files,--no-outside-textures", options.noOutsideFiles,
                 "read no file outside the source's folder: such a\n"
                 "texture's material is drawn in its colour, another\n"
                 "file is taken as missing, and a source that cannot\n"
                 "be read without it is refused; without it each one\n"
                 "is read and named in a warning (--no-outside-textures\n"
                 "is its older name)");
    // When the option is absent the limit keeps the initial value of ImportLimits, so the default
    // printed here has to agree with that one. The same goes for --time-limit.
    addNumberOption(app, "--memory-limit", line.limits.memoryGb, {"a positive number", CLI::PositiveNumber},
                    "memory the import may take (default " + number(kImportMemoryGb) + ")")
        ->type_name("GB");
    addNumberOption(app, "--time-limit", line.limits.seconds, {"a positive number", CLI::PositiveNumber},
                    "seconds the whole conversion may take (default " + number(kImportSeconds) + ")")
        ->type_name("S");
    app.add_option("--file-version", line.fileVersion, "file version to write (default " + to_string(kNewestVersion) + ")")
        ->type_name("VERSION")
        ->option_text(to_string(kFileVersions[0]) + "|" + to_string(kFileVersions[1]));
    // Takes any number of words without complaint; checkOptions counts them, so that the message
    // can say what they are for.
    app.add_option("paths", line.positional);
}

// Completes the options from what was given; the usage error, if any.
std::string checkOptions(const CLI::App& app, CommandLine& line) {
    // The first failure is returned and the rest go unchecked. Fields completed before it stay
    // changed in `line`, which does no harm as parseOptions then drops it.
    ConvertOptions& options = line.options;
    if (app.count("--file-version")) {
        bool known = false;
        // The text is compared with each version as to_string writes it, so a leading zero or a
        // plus sign makes it unknown.
        for (uint32_t version : kFileVersions)
            if (line.fileVersion == std::to_string(version)) {
                options.version = version;
                known = true;
            }
        if (!known)
            return "--file-version: the file version is " + std::to_string(kFileVersions[0]) + " or " +
                   std::to_string(kFileVersions[1]);
    }
    if (app.count("--eyes")) {
        // Writes straight into the options and may have stored the first name before it fails;
        // haveEyes is set only after both were read.
        if (!splitEyeNames(line.eyes, options.eyes))
            return "--eyes needs two names: --eyes A,B (a comma in a name: \"A,1\",B or A\\,1,B)";
        options.haveEyes = true;
    }
    // Has to follow the block above, which sets haveEyes.
    if (options.noEyes && options.haveEyes) return "--eyes and --no-eyes contradict each other";
    // The tuples hold pointers because the loop variables are copies: through them the text is
    // read from `line` and the direction lands in the options.
    for (auto [given, option, out] :
         {std::tuple{&line.up, "--up", &options.up}, {&line.front, "--front", &options.front}}) {
        // An option that was not given has empty text, which axisNamed would report as unknown;
        // skipping it keeps that from becoming an error. An empty value that was given is refused.
        if (!app.count(option)) continue;
        *out = axisNamed(*given);
        if (!out->known()) return std::string(option) + " needs an axis: +x, -x, +y, -y, +z or -z";
    }
    // Only the axes are compared, so --up +y with --front -y is refused as well. The known() test
    // keeps two directions that were both left out from counting as equal.
    if (options.up.known() && options.up.axis == options.front.axis) return "--up and --front need two different axes";
    // The import's limits follow from two of the options, so they are derived after the parse,
    // when those have their final values.
    line.limits.insideOnly = options.noOutsideFiles;
    line.limits.countPastTheFormat = !options.simplify;
    options.haveScale = line.scale->count() > 0;
    options.centre = !line.keepOrigin;
    // One empty word names no mesh, and no folder beside one.
    const size_t words = line.positional.size();
    // Past this point there are one or two words, which is what lets parseOptions index them
    // without a test.
    if (words == 0 || words > 2 || (words == 1 && line.positional[0].empty()))
        return "needs an input mesh, and an output folder unless it is the one beside the mesh";
    // An empty name would be taken as the working directory.
    if (words == 2 && line.positional[1].empty()) return "the output folder is an empty name (. names the current folder)";
    return "";
}

}  // namespace

// Returns the message that refuses the scale, or "" when it is acceptable or --scale was not
// given. Two bounds are tested: the largest coordinate must still fit a float, and the largest
// side of the bounding box must not shrink to almost nothing.
std::string scaleRefusal(const ConvertRequest& request, const SourceModel& source) {
    // Smaller than this across, a model is far below a pixel of the viewer's.
    constexpr double kLeastScaledSize = 1e-3;
    if (!request.options.haveScale) return "";
    // The bounds start inverted, so the first coordinate on each axis replaces both of them.
    double largest = 0, low[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const SourceMesh& mesh : source.meshes)
        for (const SourceVertex& vertex : mesh.vertices)
            for (int c = 0; c < 3; ++c) {
                const double coordinate = vertex.position[c];
                // The running value comes first here and in the two lines below: std::max and
                // std::min then keep it when the coordinate is NaN, since every comparison with
                // NaN is false.
                largest = std::max(largest, std::fabs(coordinate));
                low[c] = std::min(low[c], coordinate);
                high[c] = std::max(high[c], coordinate);
            }
    // Stays 0 for a source without vertices, which the second check then refuses at any scale.
    double size = 0;
    for (int c = 0; c < 3; ++c)
        if (low[c] <= high[c]) size = std::max(size, high[c] - low[c]);
    // The products are taken in double, where they can pass the float range and still be compared.
    // With a largest coordinate of 2e30 and a scale of 1e8 the first test sees 4e38, above FLT_MAX
    // at about 3.4e38, and refuses.
    const double scale = request.options.scale;
    // Centred and turned, a position may grow by up to twice its largest coordinate.
    if (!(largest * scale * 2 <= FLT_MAX))
        return "--scale " + request.scaleText +
               ": the source's positions times it pass the largest number a position holds";
    // Written as a negated >= so that a NaN is refused too. A source 2 units across passes at
    // scale 0.001, giving 0.002, and fails at 0.0001, giving 0.0002.
    if (!(size * scale >= kLeastScaledSize))
        return "--scale " + request.scaleText + ": the source's size times it is " + number(size * scale) +
               " units across, which collapses the model (at least " + number(kLeastScaledSize) + " needed)";
    return "";
}

std::string helpIntroduction() { return introductionText(); }
std::string helpClosing() { return closingText(); }

// Returns the exit status when the program is to stop, or nothing when the request is complete.
// The request is left untouched on every early return.
std::optional<int> parseOptions(ToolCommandLine& cli, int argc, char** argv, ConvertRequest& request) {
    CommandLine line;
    declareOptions(cli.app, line);
    // Must come before the checks, which count the options given and read the fields that the
    // parse fills.
    if (std::optional<int> status = cli.parse(argc, argv)) return status;
    const std::string usage = checkOptions(cli.app, line);
    if (!usage.empty()) return cli.usageError(usage);
    request.options = line.options;
    request.input = line.positional[0];
    request.outdirBesideInput = line.positional.size() == 1;
    // "C:\\models\\bob.obj" converts into "C:\\models\\bob", the name as typed
    // without its extension.
    const std::string& input = request.input;
    // The extension is cut off by its length from the typed text, so the separators stay as they
    // were. Only the last one goes: models/bob.v2.obj gives models/bob.v2, and a name without an
    // extension gives the input's own path.
    request.outdir = request.outdirBesideInput
                         ? input.substr(0, input.size() - std::filesystem::path(input).extension().string().size())
                         : line.positional[1];
    request.limits = line.limits;
    // The text as typed, for scaleRefusal's messages. The count is tested first because back() on
    // an empty list is undefined.
    if (line.scale->count() > 0) request.scaleText = line.scale->results().back();
    return std::nullopt;
}
