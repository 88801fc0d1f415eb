/*
 * Reads the clock, sums up samples, looks up options and prints results. Options keeps the raw
 * arguments and searches them at each query; number and counts both go through text, so one lookup
 * rule serves all three.
 */
#include "bench/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {

double now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 1, 3, 5, 9 gives 4.
double median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    size_t mid = samples.size() / 2;
    return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

Options::Options(int argc, char** argv) : args_(argv + 1, argv + argc) {}

std::string Options::text(const std::string& name, const std::string& fallback) const {
    // Stops before the last argument, as a name there has no value. The first of repeated options
    // wins.
    for (size_t i = 0; i + 1 < args_.size(); ++i)
        if (args_[i] == "--" + name) return args_[i + 1];
    return fallback;
}

int Options::number(const std::string& name, int fallback) const {
    std::string value = text(name, "");
    return value.empty() ? fallback : std::atoi(value.c_str());
}

std::vector<int32_t> Options::counts(const std::string& name, const std::string& fallback) const {
    std::vector<int32_t> result;
    std::string list = text(name, fallback);
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        // Empty items are skipped: "10,,20" gives 10 and 20.
        if (end > start) result.push_back(int32_t(std::atol(list.substr(start, end - start).c_str())));
        start = end + 1;
    }
    return result;
}

void printRow(const Row& row) {
    // Without a floor the ratio is printed as 0.
    double ratio = row.floor > 0 ? row.ours / row.floor : 0;
    std::printf("row\t%s\t%s\t%.3f\t%s\t%.3f\t%.3f\t%.3f\t%s\t%s\n", row.measure.c_str(),
                row.item.c_str(), row.ours, row.floorName.c_str(), row.floor, ratio, row.target,
                row.unit.c_str(), row.note.c_str());
    std::fflush(stdout);
}

std::string withCommas(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string result;
    for (size_t i = 0; i < digits.size(); ++i) {
        // 20000 gets its comma at i = 2, with three digits left.
        if (i > 0 && (digits.size() - i) % 3 == 0) result += ',';
        result += digits[i];
    }
    return value < 0 ? "-" + result : result;
}

}  // namespace bench
