// The floor of the first frame: the viewer's window opened the same way, the
// same fixed state, the same textures uploaded with the loader's calls and
// the same first frame drawn with drawFrame's calls, but every table already
// in memory: the faces flat, the texture pixels decoded, in one file that is
// mapped, not read (and written beforehand from the viewer's own set-up). What the viewer takes beyond it is reading the model and
// the TGA files, and its own code on the way.
//   first-frame-floor --tables OUT   in a model folder: writes OUT
//   first-frame-floor TABLES         the floor, from that file
// Linked with first_frame_probe.cpp like the viewer's probe build, which
// notes its moments and ends it.
#include <GL/glut.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/renderer.h"
#include "app/scene.h"
#include "bench/first_frame_probe.h"
#include "bench/flat_faces.h"
#include "textures/texture_loader.h"

namespace {

constexpr char kMagic[8] = "floor1";

struct TablesHeader {
    char magic[8];
    uint32_t slots;  // texture names the viewer makes, one a texture entry
    uint32_t faces;
};

struct TextureRecord {
    int32_t width;
    int32_t height;
    uint32_t format;  // what the loader uploads as; 0 when it uploads nothing
    uint32_t bytes;   // pixel bytes that follow, padded to 8
};

size_t padded(size_t bytes) { return (bytes + 7) & ~size_t(7); }

// Everything the floor needs, taken from the viewer's own set-up in the
// folder in the working directory: its faces, and its textures read back
// from OpenGL as the loader uploaded them (slot i is texture name i + 1).
int writeTables(int& argc, char** argv, const char* out) {
    openViewerWindow(argc, argv);
    initScene();
    std::vector<FlatFace> faces = flattenFaces(headModel.mesh.geometry, faceCount);
    const int slots = std::min(headModel.mesh.numTextureEntries, kTextureSlots);
    FILE* file = std::fopen(out, "wb");
    if (!file) return 1;
    TablesHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.slots = uint32_t(std::max(slots, 0));
    header.faces = uint32_t(faces.size());
    std::fwrite(&header, sizeof header, 1, file);
    const char zeros[8] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int i = 0; i < slots; ++i) {
        TextureRecord record{};
        GLint width = 0, height = 0, format = 0;
        glBindTexture(GL_TEXTURE_2D, GLuint(i + 1));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        std::vector<unsigned char> pixels;
        if (width > 0 && height > 0) {
            const size_t channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : 1;
            pixels.resize(size_t(width) * size_t(height) * channels);
            glGetTexImage(GL_TEXTURE_2D, 0, GLenum(format), GL_UNSIGNED_BYTE, pixels.data());
            record.width = width;
            record.height = height;
            record.format = uint32_t(format);
            record.bytes = uint32_t(pixels.size());
        }
        std::fwrite(&record, sizeof record, 1, file);
        if (record.bytes) std::fwrite(pixels.data(), 1, record.bytes, file);
        std::fwrite(zeros, 1, padded(record.bytes) - record.bytes, file);
    }
    if (!faces.empty()) std::fwrite(faces.data(), sizeof(FlatFace), faces.size(), file);
    return std::fclose(file) == 0 ? 0 : 1;
}

const FlatFace* flatFaces = nullptr;
size_t flatCount = 0;

// The tables, mapped from the page cache; null when the file is not ours.
const unsigned char* mapTables(const char* path) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return nullptr;
    struct stat info {};
    void* mapped = fstat(fd, &info) == 0 && info.st_size >= off_t(sizeof(TablesHeader))
                       ? mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                       : MAP_FAILED;
    close(fd);
    if (mapped == MAP_FAILED) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    return std::memcmp(bytes, kMagic, sizeof kMagic) == 0 ? bytes : nullptr;
}

// One texture name a slot, in slot order, uploaded as the texture loader does.
const unsigned char* uploadTextures(const unsigned char* at, uint32_t slots) {
    for (uint32_t i = 0; i < slots; ++i) {
        TextureRecord record;
        std::memcpy(&record, at, sizeof record);
        at += sizeof record;
        GLuint name = 0;
        glGenTextures(1, &name);
        if (record.format != 0)
            uploadTextureImage(name, record.format, record.width, record.height, record.bytes ? at : nullptr);
        at += padded(record.bytes);
    }
    return at;
}

void drawFloorFrame() {
    if (probeMoments.firstDraw == 0) probeMoments.firstDraw = probeClock();
    drawFlatFrame(flatFaces, flatCount);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--tables") == 0) return writeTables(argc, argv, argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: first-frame-floor --tables OUT | first-frame-floor TABLES\n");
        return 2;
    }
    const std::string path = argv[1];
    openViewerWindow(argc, argv);
    setFixedState();
    const unsigned char* tables = mapTables(path.c_str());
    if (!tables) {
        std::fprintf(stderr, "first-frame-floor: %s is no tables file\n", path.c_str());
        return 1;
    }
    TablesHeader header;
    std::memcpy(&header, tables, sizeof header);
    probeMoments.modelLoaded = probeClock();
    const unsigned char* faces = uploadTextures(tables + sizeof header, header.slots);
    probeMoments.texturesLoaded = probeClock();
    flatFaces = reinterpret_cast<const FlatFace*>(faces);
    flatCount = header.faces;
    glutReshapeFunc(reshapeView);
    glutIdleFunc(idleRedraw);
    glutDisplayFunc(drawFloorFrame);
    glutMainLoop();
    return 0;
}
