// headview-shot: renders one frame of a model folder exactly as the viewer
// draws it (the viewer's own scene set-up, texture table and renderer) and
// writes it as a PNG picture.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "app/renderer.h"
#include "app/scene.h"
#include "app/texture_table.h"
#include "io/file_stream.h"
#include "tools/common/exit_status.h"

namespace {

constexpr const char* kProgram = "headview-shot";

// Exit statuses, listed in the help text.
constexpr int kExitIncomplete = 1;  // picture written, but the folder does not show completely
constexpr int kExitNoDisplay = 5;

constexpr int kMaxSide = 8192;

void printHelp() {
    std::printf(
        "Usage: %s FOLDER OUT.png [--yaw D] [--pitch D] [--size WxH]\n"
        "\n"
        "Renders the frame that the viewer shows for the model folder FOLDER\n"
        "(head7.arg and its 3ds_tez*.tga textures) and writes it to OUT.png.\n"
        "The picture is drawn by the viewer's own set-up and renderer, in a\n"
        "window of this program's own; without DISPLAY it starts an Xvfb server\n"
        "of its own for the time it runs.\n"
        "\n"
        "Options:\n"
        "  --yaw D       turn of the head in degrees, as the left and right arrows\n"
        "                set it (clamped to -30..30; default 0)\n"
        "  --pitch D     tilt of the head in degrees, as the up and down arrows\n"
        "                set it (clamped to -10..15; default 0)\n"
        "  --size WxH    picture size in pixels (default 1280x1024, the viewer's\n"
        "                window)\n"
        "  --help        this text\n"
        "  --version     the program's version\n"
        "\n"
        "Like the viewer, it writes \"bad tga\" on standard output for each texture\n"
        "file that cannot be opened or is not a supported TGA image.\n"
        "\n"
        "Exit status:\n"
        "  0  picture written; the model loaded and every face was drawn with its\n"
        "     texture image\n"
        "  1  picture written, but the model did not load, or some faces were not\n"
        "     drawn or were drawn without an image (the reason is on standard\n"
        "     error; arg-info FOLDER tells more)\n"
        "  2  bad usage\n"
        "  3  FOLDER or FOLDER/head7.arg cannot be read\n"
        "  4  OUT.png cannot be written\n"
        "  5  no X display or no usable OpenGL\n",
        kProgram);
}

struct Options {
    std::string folder;
    std::string output;
    float yaw = 0;
    float pitch = 0;
    int width = kWindowWidth;
    int height = kWindowHeight;
};

bool parseNumber(const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed)) return false;
    value = float(parsed);
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    unsigned long w = 0, h = 0;
    char x = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%lu%c%lu%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return false;
    width = int(w);
    height = int(h);
    return true;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, message.c_str(), kProgram);
    return kExitUsage;
}

// Returns -1 when the options are complete, else the exit status.
int parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            printHelp();
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("%s %s\n", kProgram, HEADVIEW_VERSION);
            return kExitOk;
        } else if (arg == "--yaw") {
            if (!value(text) || !parseNumber(text, options.yaw))
                return usageError("--yaw needs a number of degrees");
        } else if (arg == "--pitch") {
            if (!value(text) || !parseNumber(text, options.pitch))
                return usageError("--pitch needs a number of degrees");
        } else if (arg == "--size") {
            if (!value(text) || !parseSize(text, options.width, options.height))
                return usageError("--size needs WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide));
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return usageError("needs a model folder and an output file");
    options.folder = positional[0];
    options.output = positional[1];
    return -1;
}

// An X server of our own when none is given. It ends by itself when its
// last client leaves, that is when this process ends and its connections
// close; killing it earlier would break GLUT's connection at exit.
class OwnXServer {
public:
    ~OwnXServer() {
        if (pid_ > 0 && !detached_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Called once a connection is open, so that the server outlives us.
    void detach() { detached_ = true; }

    bool start(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        pid_ = fork();
        if (pid_ < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (pid_ == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", "-terminate", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

private:
    pid_t pid_ = -1;
    bool detached_ = false;
};

// GLUT ends the process when it cannot open the display or find GLX; ask
// first so that the user gets a sentence and our own exit status. The
// connection stays open until the end: an X server that resets when its
// last client leaves would otherwise refuse GLUT's connection while it resets.
class DisplayProbe {
public:
    ~DisplayProbe() {
        if (display_) XCloseDisplay(display_);
    }

    bool open(std::string& problem) {
        const char* name = std::getenv("DISPLAY");
        for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) usleep(100 * 1000);
        }
        if (!display_) {
            problem = std::string("cannot open the X display ") + (name ? name : "");
            return false;
        }
        int errorBase = 0, eventBase = 0;
        if (!glXQueryExtension(display_, &errorBase, &eventBase)) {
            problem = std::string("the X display ") + (name ? name : "") + " has no OpenGL (GLX)";
            return false;
        }
        return true;
    }

private:
    Display* display_ = nullptr;
};

// The frame goes to an off-screen framebuffer of the picture's size, so
// that neither the screen's size nor other windows can cut into it. Its
// names live apart from texture names, so the texture table's slot rule
// holds as in the viewer.
class OffscreenTarget {
public:
    ~OffscreenTarget() {
        if (framebuffer_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteRenderbuffers(2, renderbuffers_);
            glDeleteFramebuffers(1, &framebuffer_);
        }
    }

    bool create(int width, int height, std::string& problem) {
        GLint maxSide = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSide);
        if (maxSide < width || maxSide < height) {
            problem = "OpenGL draws at most " + std::to_string(maxSide) + " pixels a side";
            return false;
        }
        glGenFramebuffers(1, &framebuffer_);
        glGenRenderbuffers(2, renderbuffers_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[0]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_[1]);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            problem = "OpenGL cannot draw off screen (framebuffer incomplete)";
            return false;
        }
        return true;
    }

private:
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {};
};

// Reads the frame back, top row first, 3 bytes a pixel.
std::vector<uint8_t> readFrame(int width, int height) {
    std::vector<uint8_t> bottomUp(size_t(width) * size_t(height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(&topDown[size_t(y) * row], &bottomUp[size_t(height - 1 - y) * row], row);
    return topDown;
}

std::string modelPathIn(const std::string& folder) { return folder + "/" + kModelFileName; }

// Texture names that drawn faces bind but that hold no image after the
// load, each with the number of faces that use it.
std::map<int, int> namesWithoutImage() {
    std::map<int, int> facesByName;
    const MeshGeometry& geometry = headModel.mesh.geometry;
    for (int32_t i = 0; i < faceCount; ++i)
        if (geometry.hasVertices(geometry.faces[i])) ++facesByName[textureNameFor(geometry.faces[i].materialIndex)];
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    std::map<int, int> missing;
    for (const auto& [name, faces] : facesByName) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, GLuint(name));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        if (width == 0) missing[name] = faces;
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return missing;
}

// Where the image of a texture name should come from, and why it is not
// there, for a message.
std::string describeName(int name, const std::string& folder) {
    const int slot = name - 1;
    if (name == 0) return modelPathIn(folder) + ": material index -1 or 255 binds texture name 0, which has no image";
    if (slot >= headModel.mesh.numTextureEntries || slot >= kTextureSlots)
        return modelPathIn(folder) + ": material index " + std::to_string(slot) + " has no texture entry";
    return folder + "/" + textureFileNames[slot] + ": missing or refused (material index " + std::to_string(slot) + ")";
}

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

    const std::string output = absolutePath(options.output);
    const std::string modelPath = options.folder + "/" + kModelFileName;
    if (chdir(options.folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: %s: cannot enter the folder: %s\n", kProgram, options.folder.c_str(),
                     std::strerror(errno));
        return kExitUnreadable;
    }
    {
        InputFileStream probe(kModelFileName);
        if (!probe.isOpen()) {
            std::fprintf(stderr, "%s: %s: cannot open the model file: %s\n", kProgram, modelPath.c_str(),
                         std::strerror(errno));
            return kExitUnreadable;
        }
    }

    OwnXServer ownServer;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        if (!ownServer.start(std::max(options.width, kWindowWidth), std::max(options.height, kWindowHeight))) {
            std::fprintf(stderr, "%s: DISPLAY is not set and Xvfb could not be started\n", kProgram);
            return kExitNoDisplay;
        }
    }
    std::string problem;
    DisplayProbe probe;
    if (!probe.open(problem)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        return kExitNoDisplay;
    }
    ownServer.detach();

    int glutArgc = 1;
    char name[] = "headview-shot";
    char* glutArgv[] = {name, nullptr};
    glutInit(&glutArgc, glutArgv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(std::min(options.width, kWindowWidth), std::min(options.height, kWindowHeight));
    glutCreateWindow(kProgram);

    initScene();
    int status = kExitOk;
    std::vector<uint8_t> pixels;
    {
        OffscreenTarget target;
        if (!target.create(options.width, options.height, problem)) {
            std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
            status = kExitNoDisplay;
        } else {
            reshapeView(options.width, options.height);
            headYaw = std::clamp(options.yaw, -kYawLimit, kYawLimit);
            headPitch = std::clamp(options.pitch, kPitchDownLimit, kPitchUpLimit);
            drawFrame();
            glFinish();
            pixels = readFrame(options.width, options.height);
        }
    }
    const std::map<int, int> missingImages = namesWithoutImage();
    // The window and its context stay until the process ends, as the
    // viewer's do: taking them down first unloads the driver's memory.
    if (status != kExitOk) return status;

    if (!stbi_write_png(output.c_str(), options.width, options.height, 3, pixels.data(), options.width * 3)) {
        std::fprintf(stderr, "%s: %s: cannot write the picture\n", kProgram, options.output.c_str());
        return kExitCannotWrite;
    }

    // The viewer's own reader once more, for its result, which start-up keeps to itself.
    Model check;
    InputFileStream in(kModelFileName);
    if (check.load(in) != 0) {
        std::fprintf(stderr, "%s: %s: the model file did not load, so the picture shows the background only\n",
                     kProgram, modelPath.c_str());
        status = kExitIncomplete;
    }
    int32_t skipped = 0;
    for (int32_t i = 0; i < faceCount; ++i)
        if (!headModel.mesh.geometry.hasVertices(headModel.mesh.geometry.faces[i])) ++skipped;
    if (skipped > 0) {
        std::fprintf(stderr, "%s: %s: faces naming vertices outside the vertex table, not drawn: %d\n",
                     kProgram, modelPath.c_str(), int(skipped));
        status = kExitIncomplete;
    }
    for (const auto& [name, faces] : missingImages) {
        std::fprintf(stderr, "%s: %s; faces drawn without an image: %d\n", kProgram,
                     describeName(name, options.folder).c_str(), faces);
        status = kExitIncomplete;
    }
    return status;
}
