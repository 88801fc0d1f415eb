// Tables of slow end-to-end cases run one test per row, so that ctest
// spreads a table over the cores and names the row that fails.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

// The first field of such a row: what the row shows, which names its test
// and is what the test framework prints of it.
struct TableRow {
    const char* what;
};

inline std::ostream& operator<<(std::ostream& out, const TableRow& row) { return out << '"' << row.what << '"'; }

// A row's description as a test name: letters and digits kept, every other
// run of characters one underscore ("the head, Z-up" gives "the_head_Z_up").
inline std::string rowTestName(const std::string& what) {
    std::string name;
    for (const char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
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
