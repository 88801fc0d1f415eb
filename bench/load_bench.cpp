// Model load: Model::load through an InputFileStream, field by field, against
// two floors, all three in turns on a file that sits in the page cache:
//   the fresh read: one bulk fread of the file into a new malloc buffer;
//   the reused read: one bulk fread into a buffer that was allocated and
//     touched before timing, plus allocating and default-filling the same
//     tables the load makes, so the floor pays for the same fresh memory.
// Allocations are inside every timing, their release outside. The page
// faults of each run are counted, as they decide what a large load costs.
//   load-bench --work DIR [--demo DIR] [--sizes 10000,100000,1000000] [--runs 7]
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/generated_model.h"
#include "bench/harness.h"
#include "io/file_stream.h"
#include "model/head_folder.h"
#include "model/model_writer.h"

namespace {

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// One timed run: seconds and the page faults it took.
struct Run {
    double ms = 0;
    double faults = 0;
};

template <class Work>
Run timed(Work work) {
    long faults = minorFaults();
    double start = bench::now();
    work();
    Run run;
    run.ms = (bench::now() - start) * 1e3;
    run.faults = double(minorFaults() - faults);
    return run;
}

struct Samples {
    std::vector<double> ms, faults;
    void add(const Run& run) {
        ms.push_back(run.ms);
        faults.push_back(run.faults);
    }
};

bool readInto(const std::string& path, void* buffer, size_t size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    size_t got = file && buffer ? std::fread(buffer, 1, size, file) : 0;
    if (file) std::fclose(file);
    return got == size;
}

double measure(const std::string& item, const std::string& path, int32_t faces, int runs, double target, bool& ok) {
    struct stat info {};
    stat(path.c_str(), &info);
    const size_t size = size_t(info.st_size);
    // The shape of the tables, for the reused floor to allocate alike.
    Model shape;
    {
        InputFileStream in(path.c_str());
        if (!in.isOpen() || shape.load(in) != 0 || shape.mesh.geometry.numFaces != faces) {
            std::fprintf(stderr, "load-bench: cannot load %s\n", path.c_str());
            ok = false;
            return 0;
        }
    }
    std::vector<unsigned char> reused(size, 1);  // allocated and touched once
    Samples ours, fresh, floor;
    std::vector<double> tablesMs;  // the floor's tables alone
    for (int i = 0; i < runs; ++i) {
        Model* model = new Model;
        int result = 1;
        ours.add(timed([&] {
            InputFileStream in(path.c_str());
            result = in.isOpen() ? model->load(in) : -1;
        }));
        ok = ok && result == 0 && model->mesh.geometry.numFaces == faces;
        delete model;

        void* buffer = nullptr;
        fresh.add(timed([&] {
            buffer = std::malloc(size);
            ok = readInto(path, buffer, size) && ok;
        }));
        std::free(buffer);

        Model* tables = new Model;
        double copied = 0;
        floor.add(timed([&] {
            ok = readInto(path, reused.data(), size) && ok;
            copied = bench::now();
            allocateSameTables(*tables, shape);
        }));
        tablesMs.push_back((bench::now() - copied) * 1e3);
        delete tables;
    }
    double median = bench::median(ours.ms);
    char common[160];
    std::snprintf(common, sizeof common, "%.3f µs a face, file %.1f MiB, median of %d; page faults a run: ours %.0f",
                  median * 1e3 / faces, double(size) / (1 << 20), runs, bench::median(ours.faults));
    bench::printRow({"load", item, median, "fresh: one bulk fread into a new buffer", bench::median(fresh.ms), 0,
                     "ms", std::string(common) + ", floor " + std::to_string(long(bench::median(fresh.faults)))});
    char split[96];
    std::snprintf(split, sizeof split, "; the floor's tables alone %.2f ms", bench::median(tablesMs));
    bench::printRow({"load", item, median, "reused: fread into a reused buffer + the same tables",
                     bench::median(floor.ms), target, "ms",
                     std::string(common) + ", floor " + std::to_string(long(bench::median(floor.faults))) + split});
    return median;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    std::string work = options.text("work", "");
    std::string demo = options.text("demo", "");
    std::vector<int32_t> sizes = options.counts("sizes", "10000,100000,1000000");
    int runs = options.number("runs", 7);
    if (work.empty()) {
        std::fprintf(stderr, "usage: load-bench --work DIR [--demo DIR] [--sizes N,N] [--runs N]\n");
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
        double ms = measure(bench::withCommas(faces) + " faces", path, faces, runs, faces >= 1000000 ? 3.0 : 0.0, ok);
        std::printf("info\tscale\tload\t%d\t%.3f\t%.4f\n", faces, ms, ms * 1e3 / faces);
        std::fflush(stdout);
        std::remove(path.c_str());
    }
    if (!demo.empty()) {
        std::string path = demo + "/" + kModelFileName;
        Model model;
        InputFileStream in(path.c_str());
        if (!in.isOpen() || model.load(in) != 0) {
            std::fprintf(stderr, "load-bench: cannot load %s\n", path.c_str());
            return 1;
        }
        measure("demo head, " + bench::withCommas(model.mesh.geometry.numFaces) + " faces", path,
                model.mesh.geometry.numFaces, runs, 0, ok);
    }
    if (!ok) std::fprintf(stderr, "load-bench: a load or read did not give the whole file\n");
    return ok ? 0 : 1;
}
