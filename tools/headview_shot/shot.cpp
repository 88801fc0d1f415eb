#include "tools/headview_shot/shot.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "io/file_stream.h"
#include "io/platform.h"
#include "io/regular_file.h"
#include "model/head_folder.h"
#include "textures/tga_image.h"
#include "tools/common/exit_status.h"
#include "tools/common/fault.h"
#include "tools/common/folder_writer.h"
#include "tools/common/png.h"
#include "tools/headview_shot/diagnosis.h"
#include "tools/headview_shot/options.h"
#include "tools/headview_shot/render.h"

namespace {

// The output is named from where the program started, before it enters the
// folder.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buffer(4096);
    if (!getcwd(buffer.data(), buffer.size())) return path;
    return platform::joinPath(buffer.data(), path);
}

// The viewer reads its folder from the working directory: enters it, and
// checks that its model file opens. False when it cannot, with the reason told;
// also for a folder caught between a writer's renames, which may hold one
// write's model with another's textures: the picture would show neither.
bool enterFolder(const Options& options, int& status) {
    const FaultReporter report(kProgram);
    if (const std::string journal = unfinishedCommitJournal(options.folder); !journal.empty()) {
        status = report.fail(Fault::badData, journal + ": " + kUnfinishedCommitText);
        return false;
    }
    if (chdir(options.folder.c_str()) != 0) {
        status = report.fail(Fault::unreadable,
                             options.folder + ": cannot enter the folder: " + std::strerror(errno));
        return false;
    }
    InputFileStream probe(kModelFileName);
    if (!probe.isOpen()) {
        status = report.fail(Fault::unreadable, platform::joinPath(options.folder, kModelFileName) +
                                                    ": cannot open the model file: " +
                                                    whyNotOpened(kModelFileName, errno));
        return false;
    }
    return true;
}

// The viewer's load decodes the folder's slot textures in one go, the model
// with them, so all of them are judged by their headers first: together
// within the folder's budget. False, with the reason told, when over it.
bool texturesWithinBudget(const Options& options, int& status) {
    std::vector<std::string> slots(std::begin(textureFileNames), std::end(textureFileNames));
    const std::string fault = folderTexturesFault(declaredTgaPixels(slots));
    if (fault.empty()) return true;
    status = FaultReporter(kProgram).fail(Fault::badData, options.folder + ": " + fault);
    return false;
}

int writePicture(const std::string& path, const Options& options, const RenderedFrame& frame) {
    const std::vector<uint8_t> png = encodePng(options.width, options.height, 3, frame.pixels);
    std::string error;
    if (png.empty())
        error = path + ": cannot encode the picture";
    else if (writeFileWhole(path, png, FaultReporter(kProgram), error))
        return kExitOk;
    return FaultReporter(kProgram).fail(Fault::cannotWrite, error);
}

}  // namespace

int runHeadviewShot(int argc, char** argv) {
    Options options;
    if (int status = parseOptions(argc, argv, options); status >= 0) return status;

    const std::string output = absolutePath(options.output);
    int status = kExitOk;
    if (!enterFolder(options, status) || !texturesWithinBudget(options, status)) return status;

    ShotDisplay display;
    if (const int opened = display.open(options); opened != kExitOk) return opened;
    const RenderedFrame frame = renderFrame(options);
    if (frame.status != kExitOk) return frame.status;
    if (const int written = writePicture(output, options, frame); written != kExitOk) return written;
    return reportIncomplete(options.folder, frame);
}
