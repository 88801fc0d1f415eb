// The broken-file corpus as its README.md table states it: for one section
// (model files or textures), each stored file with its expected result.
#pragma once

#include <dirent.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

struct CorpusRow {
    std::string file;    // name inside the section's folder
    std::string what;
    std::string result;  // as written in the table's last column
};

inline std::string brokenCorpusFolder() { return std::string(HEADVIEW_SOURCE_DIR) + "/tests/data/broken"; }

// The rows of the table under the heading that starts with `heading`.
inline std::vector<CorpusRow> corpusRows(const std::string& heading) {
    std::ifstream readme(brokenCorpusFolder() + "/README.md");
    std::vector<CorpusRow> rows;
    std::string line;
    bool inSection = false;
    int tableLine = 0;
    while (std::getline(readme, line)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line.rfind("## " + heading, 0) == 0;
            tableLine = 0;
            continue;
        }
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        if (++tableLine <= 2) continue;  // column names and the rule below them
        std::vector<std::string> cells;
        size_t start = 1;
        for (size_t bar; (bar = line.find(" |", start)) != std::string::npos; start = bar + 2)
            cells.push_back(line.substr(start + 1, bar - start - 1));
        if (cells.size() == 3) rows.push_back({cells[0], cells[1], cells[2]});
    }
    return rows;
}

// Names of the files in a folder (none when it does not exist).
inline std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}
