// The page's converter, built to WebAssembly and run in a worker of the
// page: arg-convert's own run (its options, stages and folder writer) over
// the files the worker wrote into the memory file system, with the command
// line the page's options make. What it prints is the worker's to hand on.
#include <emscripten/emscripten.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/arg_convert/run.h"

namespace {

// A failed allocation ends the conversion then and there, as the native
// import's child ends: the importer catches every std::exception, a
// bad_alloc among them, and would call the memory's end a fault of the
// mesh. The JavaScript error passes through the module's frames to the
// worker, which hands it on, and the page says the memory limit.
[[noreturn]] void outOfMemory() {
    EM_ASM({ throw new Error('out of memory'); });
    __builtin_unreachable();
}

}  // namespace

extern "C" {

// Runs arg-convert with ARGUMENTS, a JSON array of its command line after
// the program's name, and answers its exit status (2 when the array is not
// one of strings), or -1 when a bad_alloc reached it, which the page says
// in its own words as the memory limit (no child holds the import to a
// limit here: the module's most memory is the limit).
EMSCRIPTEN_KEEPALIVE int headviewConvert(const char* arguments) {
    const nlohmann::json line = nlohmann::json::parse(arguments, nullptr, false);
    if (!line.is_array()) return 2;
    std::vector<std::string> words = {"arg-convert"};
    for (const nlohmann::json& word : line) {
        if (!word.is_string()) return 2;
        words.push_back(word.get<std::string>());
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::set_new_handler(outOfMemory);
    try {
        return runArgConvert(int(words.size()), argv.data());
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "arg-convert: %s\n", error.what());
        return 1;
    }
}

}  // extern "C"
