// Tables of slow end-to-end cases run one test per row, so that ctest
// spreads a table over the cores and names the row that fails.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <ostream>
#include <string>

// The first field of such a row: what the row shows, which names its test
// and is what the test framework prints of it.
struct TableRow {
    const char* what;
};

inline std::ostream& operator<<(std::ostream& out, const TableRow& row) { return out << '"' << row.what << '"'; }

// A row's description as a test name: letters and digits kept, every other
// run of characters one underscore ("the head, Z-up" gives "the_head_Z_up"),
// but a sign that starts a word spelt out ("facing -z" gives
// "facing_minus_z", "--up +y" gives "up_plus_y").
inline std::string rowTestName(const std::string& what) {
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    std::string name;
    const auto separate = [&name] {
        if (!name.empty() && name.back() != '_') name += '_';
    };
    for (size_t i = 0; i < what.size(); ++i) {
        const char c = what[i];
        const bool startsWord = i == 0 || what[i - 1] == ' ';
        if (alnum(c)) {
            name += c;
        } else if ((c == '+' || c == '-') && startsWord && i + 1 < what.size() && alnum(what[i + 1])) {
            separate();
            name += c == '+' ? "plus_" : "minus_";
        } else {
            separate();
        }
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    return name;
}

// The namer for INSTANTIATE_TEST_SUITE_P over a table of rows.
struct RowNamedByWhat {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return rowTestName(info.param.what);
    }
};
