// Model load: Model::load through an InputFileStream, field by field, against
// one bulk fread of the same file into a fresh buffer. Both run in turns on
// a file that sits in the page cache; the allocations are inside the timing
// for both (the model's tables, the floor's buffer), their release outside.
//   load-bench --work DIR [--sizes 10000,100000,1000000] [--runs 7]
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/generated_model.h"
#include "bench/harness.h"
#include "io/file_stream.h"
#include "model/model_writer.h"

namespace {

double timeLoad(const std::string& path, int32_t faces, bool& ok) {
    double start = bench::now();
    Model* model = new Model;
    int result = 0;
    {
        InputFileStream in(path.c_str());
        result = in.isOpen() ? model->load(in) : -1;
    }
    double seconds = bench::now() - start;
    ok = ok && result == 0 && model->mesh.geometry.numFaces == faces;
    delete model;
    return seconds;
}

double timeBulkRead(const std::string& path, size_t size, bool& ok) {
    double start = bench::now();
    FILE* file = std::fopen(path.c_str(), "rb");
    void* buffer = std::malloc(size);
    size_t got = file && buffer ? std::fread(buffer, 1, size, file) : 0;
    if (file) std::fclose(file);
    double seconds = bench::now() - start;
    ok = ok && got == size;
    std::free(buffer);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    std::string work = options.text("work", "");
    std::vector<int32_t> sizes = options.counts("sizes", "10000,100000,1000000");
    int runs = options.number("runs", 7);
    if (work.empty()) {
        std::fprintf(stderr, "usage: load-bench --work DIR [--sizes N,N] [--runs N]\n");
        return 2;
    }
    bool ok = true;
    for (int32_t faces : sizes) {
        std::string path = work + "/load-" + std::to_string(faces) + ".arg";
        {
            Model model;
            fillGeneratedModel(model, faces);
            if (!writeModelFile(model, path)) {
                std::fprintf(stderr, "load-bench: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        struct stat info {};
        stat(path.c_str(), &info);
        size_t size = size_t(info.st_size);
        timeBulkRead(path, size, ok);  // into the page cache
        std::vector<double> ours, floor;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(timeLoad(path, faces, ok) * 1e3);
            floor.push_back(timeBulkRead(path, size, ok) * 1e3);
        }
        double median = bench::median(ours);
        char note[160];
        std::snprintf(note, sizeof note, "%.3f µs a face, file %.1f MiB, median of %d", median * 1e3 / faces,
                      double(size) / (1 << 20), runs);
        bench::printRow({"load", bench::withCommas(faces) + " faces", median, "one bulk fread of the file",
                         bench::median(floor), faces >= 1000000 ? 6.0 : 0.0, "ms", note});
    }
    if (!ok) std::fprintf(stderr, "load-bench: a load or read did not give the whole file\n");
    return ok ? 0 : 1;
}
