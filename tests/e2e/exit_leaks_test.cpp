// The built viewer ended by Esc releases everything it allocated and reads
// nothing it should not: with a complete folder, with a model whose load
// failed part way and with one cut short. The plain build runs it under
// valgrind, where every block our code allocated must be freed by exit; the
// sanitizer build runs its own AddressSanitizer and LeakSanitizer build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/data/broken/corpus_table.h"
#include "tests/support/model_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tga.h"
#include "tests/support/viewer_process.h"

#if defined(__SANITIZE_ADDRESS__)
#define HEADVIEW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEADVIEW_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Sets an environment variable for the viewers started in its scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        had_ = std::getenv(name) != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, previous_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string previous_;
    bool had_ = false;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Folder {
    std::vector<uint8_t> model;
    bool textures = true;
};

// Starts the viewer in the folder, turns the head, ends it with Esc and
// expects exit status 0 with a clean report.
void runAndEnd(const Folder& contents) {
    XServer server;
    ASSERT_TRUE(server.ok());
    TempDir folder;
    folder.write("head7.arg", contents.model);
    if (contents.textures) {
        for (const auto& [name, bytes] : headTextures()) folder.write(name, bytes);
    }
    TempDir reports;

#ifdef HEADVIEW_ADDRESS_SANITIZER
    // Full unwinding names the system GL libraries in leak stacks so that the
    // suite's suppressions (tests/lsan.supp, GL and X libraries only) apply;
    // it deadlocks in llvmpipe's JIT, hence softpipe.
    ScopedEnv driver("GALLIUM_DRIVER", "softpipe");
    ScopedEnv drawLlvm("DRAW_USE_LLVM", "0");
    ScopedEnv asan("ASAN_OPTIONS",
                   "detect_leaks=1:fast_unwind_on_malloc=0:log_path=" + reports.file("asan"));
    ScopedEnv lsan("LSAN_OPTIONS", std::string("print_suppressions=0:suppressions=") +
                                       HEADVIEW_SOURCE_DIR + "/tests/lsan.supp");
    ViewerProcess viewer(server, folder.path());
#else
    const std::string valgrind = runCommand("command -v valgrind");
    ASSERT_FALSE(valgrind.empty()) << "valgrind is not installed (scripts/packages.sh lists it)";
    const std::string log = reports.file("valgrind.log");
    ViewerProcess viewer(server, folder.path(), valgrind,
                         {"--leak-check=full", "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                          "--keep-debuginfo=yes", "--error-exitcode=99", "--log-file=" + log,
                          std::string("--suppressions=") + HEADVIEW_SOURCE_DIR + "/tests/e2e/exit_leaks.supp",
                          HEADVIEW_BINARY});
#endif
    ASSERT_TRUE(viewer.waitForWindow(120000));
    viewer.key("Left", 3);
    viewer.key("Down", 3);
    viewer.steadyScreenshot();
    viewer.key("Escape");
    const int status = viewer.waitExit(120000);
    ASSERT_NE(status, -1) << "the viewer did not end on Esc";

#ifdef HEADVIEW_ADDRESS_SANITIZER
    std::string report;
    for (const std::string& name : filesIn(reports.path())) report += fileText(reports.file(name));
    EXPECT_EQ(report, "") << "sanitizer report of the viewer";
#else
    const std::string report = fileText(log);
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
#endif
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(viewer.output(), "");
}

TEST(ExitLeaks, CompleteFolder) { runAndEnd({fixture::headModelFile().data()}); }

// Every table up to the list entries attached, then a refused item count.
TEST(ExitLeaks, ModelWhoseLoadFailedPartWay) {
    runAndEnd({readWholeFile(brokenCorpusFolder() + "/model/count-numItems-int32min.arg")});
}

// Cut inside the node section: the tables begun keep their defaults.
TEST(ExitLeaks, ModelCutShort) {
    const Bytes head = fixture::headModelFile();
    runAndEnd({head.prefix(900), false});
}

}  // namespace
