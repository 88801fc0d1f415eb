// headview-shot: renders one frame of a model folder exactly as the viewer
// draws it (the viewer's own scene set-up, texture table and renderer) and
// writes it as a PNG picture.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "io/regular_file.h"
#include "model/head_folder.h"
#include "tools/common/exit_status.h"
#include "tools/headview_shot/diagnosis.h"
#include "tools/headview_shot/image_output.h"
#include "tools/headview_shot/options.h"
#include "tools/headview_shot/render.h"

namespace {

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return path;
    return std::string(buffer.data()) + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parseOptions(argc, argv, options); status >= 0) return status;

    // The viewer reads its folder from the working directory.
    const std::string output = absolutePath(options.output);
    if (chdir(options.folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: cannot enter the folder: %s\n", kProgram, options.folder.c_str(),
                     std::strerror(errno));
        return kExitUnreadable;
    }
    {
        InputFileStream probe(kModelFileName);
        if (!probe.isOpen()) {
            std::fprintf(stderr, "%s: %s/%s: cannot open the model file: %s\n", kProgram, options.folder.c_str(),
                         kModelFileName, whyNotOpened(kModelFileName, errno).c_str());
            return kExitUnreadable;
        }
    }

    ShotDisplay display;
    if (!display.open(options)) return kExitNoDisplay;
    const RenderedFrame frame = renderFrame(options);
    if (frame.status != kExitOk) return frame.status;

    std::string error;
    if (!writePng(output, options.width, options.height, frame.pixels, error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kExitCannotWrite;
    }
    return reportIncomplete(options.folder, frame);
}
