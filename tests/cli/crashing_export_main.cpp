// arg-export whose exporter, in its child process, crashes as it starts to
// write, as a broken exporter would; with HANG_EXPORTER set it instead
// leaves a file in the staging folder, names its own process in
// "exporter.pid" there and waits to be ended.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/arg_export/exporter.h"
#include "tools/arg_export/run.h"

int main(int argc, char** argv) {
    beforeExporterWrites = [](const std::string& staged) {
        if (!std::getenv("HANG_EXPORTER")) std::raise(SIGSEGV);
        const std::string folder = std::filesystem::path(staged).parent_path().string();
        std::FILE* part = std::fopen(staged.c_str(), "wb");
        if (part) std::fclose(part);
        // Named last, so that a test that finds it finds the other file too.
        const std::string named = folder + "/exporter.pid", temporary = named + ".new";
        if (std::FILE* file = std::fopen(temporary.c_str(), "w")) {
            std::fprintf(file, "%d\n", int(getpid()));
            std::fclose(file);
            std::rename(temporary.c_str(), named.c_str());
        }
        for (;;) pause();
    };
    return runArgExport(argc, argv);
}
