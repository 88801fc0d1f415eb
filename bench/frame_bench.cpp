// Frame cost: the viewer's drawFrame against floors drawn in the same window
// and context, frame by frame in turn:
//   (a) the very same OpenGL calls, replayed from a flat array built before
//       timing, so nothing is looked up or checked per face;
//   (b) the same triangles from one vertex buffer, one glDrawArrays per
//       texture, which is what the hardware path could do;
//   (c) the same faces from the viewer's tables, one glBegin/glEnd each, with
//       the texture, eye matrix and alpha state set only when they change:
//       the price of the per-face state list that drawFrame sends by design.
// Each frame ends with glFinish, so the time is the whole frame's. Before
// timing, each floor's picture is compared with drawFrame's.
//   frame-bench [--demo DIR] [--sizes 20000,200000] [--frames 100] [--warmup 10]
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/renderer.h"
#include "app/scene.h"
#include "bench/flat_faces.h"
#include "bench/generated_model.h"
#include "bench/harness.h"

namespace {

// One buffer of s, t, normal, position per corner, grouped by texture name.
struct VertexBuffer {
    struct Range {
        GLuint name;
        GLint first;
        GLsizei count;
    };
    GLuint buffer = 0;
    std::vector<Range> ranges;

    VertexBuffer(const MeshGeometry& geometry, int32_t count) {
        std::vector<std::vector<GLfloat>> byName(256);
        walkDrawnFaces(geometry, count, [&byName](const FaceVisit& face) {
            std::vector<GLfloat>& out = byName[face.textureName];
            for (int k = 0; k < 3; ++k) {
                const FaceCorner corner = face.corner(k);
                const Vertex& v = *corner.vertex;
                out.insert(out.end(), {corner.texCoord[0], corner.texCoord[1], corner.normal[0], corner.normal[1],
                                       corner.normal[2], v.x, v.y, v.z});
            }
        });
        std::vector<GLfloat> all;
        for (GLuint name = 0; name < byName.size(); ++name) {
            if (byName[name].empty()) continue;
            ranges.push_back({name, GLint(all.size() / 8), GLsizei(byName[name].size() / 8)});
            all.insert(all.end(), byName[name].begin(), byName[name].end());
        }
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(GLfloat)), all.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~VertexBuffer() { glDeleteBuffers(1, &buffer); }

    void draw() const {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        loadHeadMatrix();
        glEnable(GL_ALPHA_TEST);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glAlphaFunc(GL_GREATER, kAlphaCutoff);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const GLsizei stride = 8 * sizeof(GLfloat);
        glTexCoordPointer(2, GL_FLOAT, stride, reinterpret_cast<const void*>(0));
        glNormalPointer(GL_FLOAT, stride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
        glVertexPointer(3, GL_FLOAT, stride, reinterpret_cast<const void*>(5 * sizeof(GLfloat)));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_VERTEX_ARRAY);
        for (const Range& range : ranges) {
            glBindTexture(GL_TEXTURE_2D, range.name);
            const EyePivot* eye = eyePivotFor(uint8_t(range.name));
            if (eye) {
                glPushMatrix();
                multiplyEyeMatrix(*eye);
            }
            glDrawArrays(GL_TRIANGLES, range.first, range.count);
            if (eye) glPopMatrix();
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glFlush();
        glutSwapBuffers();
    }
};

// drawFrame's faces with its state sent only when it changes. What drawFrame
// sets before every face (alpha test, texture mode, alpha function) is the
// same for every face, so it is set once a frame here.
void drawOnChange() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadHeadMatrix();
    glEnable(GL_ALPHA_TEST);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glAlphaFunc(GL_GREATER, kAlphaCutoff);
    GLuint bound = ~0u;
    const EyePivot* turned = nullptr;
    walkDrawnFaces(headModel.mesh.geometry, faceCount, [&](const FaceVisit& face) {
        if (face.textureName != bound) {
            glBindTexture(GL_TEXTURE_2D, face.textureName);
            bound = face.textureName;
        }
        if (face.pivot != turned) {
            if (turned) glPopMatrix();
            if (face.pivot) {
                glPushMatrix();
                multiplyEyeMatrix(*face.pivot);
            }
            turned = face.pivot;
        }
        drawFace(face);
    });
    if (turned) glPopMatrix();
    glFlush();
    glutSwapBuffers();
}

// Stand-in textures for names 1 to 8 when no demo folder is given.
void makeTextures() {
    std::vector<GLubyte> pixels(256 * 256 * 4);
    for (GLuint name = 1; name <= 8; ++name) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            size_t x = (i / 4) % 256, y = (i / 4) / 256;
            GLubyte on = ((x / 16 + y / 16) % 2) ? 255 : 96;
            pixels[i] = GLubyte(on * (name & 1)), pixels[i + 1] = GLubyte(on * ((name >> 1) & 1));
            pixels[i + 2] = on, pixels[i + 3] = 255;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
}

double timeFrame(void (*draw)(void*), void* context) {
    double start = bench::now();
    draw(context);
    glFinish();
    return bench::now() - start;
}

struct Variants {
    const std::vector<FlatFace>* flat;
    const VertexBuffer* buffer;
};

void runDrawFrame(void*) { drawFrame(); }
void runFlat(void* context) {
    const std::vector<FlatFace>& flat = *static_cast<Variants*>(context)->flat;
    drawFlatFrame(flat.data(), flat.size());
}
void runBuffer(void* context) { static_cast<Variants*>(context)->buffer->draw(); }
void runOnChange(void*) { drawOnChange(); }

// The picture just swapped. Mesa's software swap copies the back buffer to
// the window and leaves it as it was (its front buffer reads as black).
std::vector<GLubyte> swappedPixels() {
    std::vector<GLubyte> pixels(size_t(kWindowWidth) * kWindowHeight * 4);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

size_t differingPixels(const std::vector<GLubyte>& a, const std::vector<GLubyte>& b) {
    size_t count = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
    return count;
}

// A floor that must make drawFrame's picture and does not is not that floor.
bool samePictures = true;

// Median of the empty frame (clear and swap), to tell the cost per face.
double emptyFrameMs = 0;

std::string pictureNote(size_t differing) {
    if (differing == 0) return "same picture to the pixel";
    return differing == 1 ? "1 pixel differs" : bench::withCommas(int64_t(differing)) + " pixels differ";
}

double measure(const std::string& item, int frames, int warmup) {
    const MeshGeometry& geometry = headModel.mesh.geometry;
    std::vector<FlatFace> flat = flattenFaces(geometry, faceCount);
    VertexBuffer buffer(geometry, faceCount);
    Variants variants{&flat, &buffer};
    constexpr int kVariants = 4;
    void (*const draws[kVariants])(void*) = {runDrawFrame, runFlat, runBuffer, runOnChange};
    timeFrame(runDrawFrame, &variants);
    std::vector<GLubyte> ourPicture = swappedPixels();
    size_t differing[kVariants] = {};
    for (int which = 1; which < kVariants; ++which) {
        timeFrame(draws[which], &variants);
        differing[which] = differingPixels(swappedPixels(), ourPicture);
    }
    // (a) and (c) send the same triangles the same way; only (b)'s vertex
    // buffer may rasterize a few edge pixels otherwise.
    for (int which : {1, 3})
        if (differing[which] != 0) {
            std::fprintf(stderr, "frame-bench: floor %c draws another picture than drawFrame for %s\n",
                         which == 1 ? 'a' : 'c', item.c_str());
            samePictures = false;
        }
    std::vector<double> samples[kVariants];
    for (int i = 0; i < warmup + frames; ++i) {
        // Turns in a rotating order, so drift in the machine hits all alike.
        for (int j = 0; j < kVariants; ++j) {
            int which = (i + j) % kVariants;
            double seconds = timeFrame(draws[which], &variants);
            if (i >= warmup) samples[which].push_back(seconds * 1e3);
        }
    }
    double ours = bench::median(samples[0]);
    char perFace[64] = "";
    if (faceCount > 0)
        std::snprintf(perFace, sizeof perFace, "%.3f µs a face over the empty frame, ",
                      (ours - emptyFrameMs) * 1e3 / faceCount);
    std::string note = perFace + std::string("median of ") + std::to_string(frames) + " frames";
    bench::printRow({"frame", item, ours, "(a) same calls from a flat array", bench::median(samples[1]), 1.10, "ms",
                     note + "; " + pictureNote(differing[1])});
    // With no faces the floors are all the same clear and swap.
    if (faceCount > 0) {
        bench::printRow({"frame", item, ours, "(b) one vertex buffer, glDrawArrays", bench::median(samples[2]), 0,
                         "ms", note + "; " + pictureNote(differing[2])});
        bench::printRow({"frame", item, ours, "(c) state only on change", bench::median(samples[3]), 0, "ms",
                         note + "; " + pictureNote(differing[3])});
    }
    return ours;
}

void ignoreDisplay() {}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    std::string demo = options.text("demo", "");
    std::vector<int32_t> sizes = options.counts("sizes", "20000,200000");
    int frames = options.number("frames", 100);
    int warmup = options.number("warmup", 10);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWindowWidth, kWindowHeight);
    glutCreateWindow(kWindowTitle);
    glutDisplayFunc(ignoreDisplay);
    glutReshapeFunc(reshapeView);
    for (int i = 0; i < 20; ++i) glutMainLoopEvent();
    reshapeView(kWindowWidth, kWindowHeight);

    if (!demo.empty() && chdir(demo.c_str()) != 0) {
        std::fprintf(stderr, "frame-bench: cannot enter %s\n", demo.c_str());
        return 2;
    }
    initScene();  // the viewer's own set-up: state, model and textures from the folder
    std::printf("info\trenderer\t%s, OpenGL %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    int32_t loadedFaces = faceCount;
    faceCount = 0;
    emptyFrameMs = measure("empty frame (clear and swap)", frames, warmup);
    faceCount = loadedFaces;
    if (!demo.empty()) {
        if (faceCount == 0) {
            std::fprintf(stderr, "frame-bench: no model in %s\n", demo.c_str());
            return 2;
        }
        measure("demo head, " + bench::withCommas(faceCount) + " faces", frames, warmup);
    } else {
        makeTextures();
    }
    for (int32_t size : sizes) {
        fillGeneratedGeometry(headModel.mesh.geometry, size);
        faceCount = headModel.mesh.geometry.numFaces;
        // Fewer frames for the largest models, so the run keeps to its time;
        // never fewer than 20.
        int sizeFrames = std::min(frames, std::max(20, int(frames * 300000.0 / size)));
        double ms = measure(bench::withCommas(size) + " faces", sizeFrames, std::min(warmup, sizeFrames));
        std::printf("info\tscale\tframe\t%d\t%.3f\t%.4f\n", size, ms, (ms - emptyFrameMs) * 1e3 / size);
        std::fflush(stdout);
    }
    return samePictures ? 0 : 1;
}
