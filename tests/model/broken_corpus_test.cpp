// The stored broken-file corpus is what make_broken_corpus writes from its
// cases, so that the files, their table and the cases cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/data/broken/corpus_table.h"
#include "tests/support/broken_corpus.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BrokenCorpus, StoredFilesAndTableAreWhatTheGeneratorWrites) {
    const std::string advice = "; run make_broken_corpus " + brokenCorpusFolder();
    const std::vector<CorpusSection> sections = brokenCorpus();
    for (const CorpusSection& section : sections) {
        const std::string folder = brokenCorpusFolder() + "/" + section.folder;
        // Each expected file is struck off this set when its case comes up, so whatever remains
        // after the loop is a stored file that no case produces.
        std::set<std::string> stored = filesIn(folder);
        for (const CorpusFile& f : section.files) {
            SCOPED_TRACE(section.folder + "/" + f.file);
            EXPECT_EQ(stored.erase(f.file), 1u) << "not stored" << advice;
            EXPECT_EQ(readWholeFile(folder + "/" + f.file), f.bytes.data()) << "stored bytes differ" << advice;
        }
        // The message is built only when the check fails, which means the set has a first element
        // to dereference.
        EXPECT_TRUE(stored.empty()) << "stored without a case: " << *stored.begin();
    }
    std::ifstream readme(brokenCorpusFolder() + "/README.md");
    // Stream buffer iterators keep whitespace, so blank lines and indentation are compared too. A
    // README that cannot be opened reads as empty text.
    const std::string text{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text, brokenCorpusReadme(sections)) << "README.md differs" << advice;
}

}  // namespace
