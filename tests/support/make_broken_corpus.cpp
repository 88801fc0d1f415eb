// Writes the broken-file corpus into FOLDER (tests/data/broken): the files of
// each section into its subfolder, and the README.md table of them all.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/support/broken_corpus.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<CorpusSection> sections = brokenCorpus();
    bool ok = true;
    for (const CorpusSection& section : sections) {
        const std::string sub = folder + "/" + section.folder;
        mkdir(sub.c_str(), 0755);
        for (const CorpusFile& f : section.files) ok &= f.bytes.writeTo(sub + "/" + f.file);
    }
    const std::string readme = brokenCorpusReadme(sections);
    ok &= Bytes().text(readme, readme.size()).writeTo(folder + "/README.md");
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the corpus\n", folder.c_str());
        return 1;
    }
    return 0;
}
