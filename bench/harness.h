// What every benchmark shares: a monotonic clock, medians, the command line
// and the result rows that bench/run.sh turns into the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Seconds on the system-wide monotonic clock, comparable across processes.
double now();

double median(std::vector<double> samples);

// Options as "--name value"; the value of a missing option is its fallback.
class Options {
public:
    Options(int argc, char** argv);
    std::string text(const std::string& name, const std::string& fallback) const;
    int number(const std::string& name, int fallback) const;
    // A comma-separated list of counts, such as "10000,1000000".
    std::vector<int32_t> counts(const std::string& name, const std::string& fallback) const;

private:
    std::vector<std::string> args_;
};

struct Row {
    std::string measure;    // "frame", "load", "first frame", "memory"
    std::string item;       // what was measured, such as "200,000 faces"
    double ours = 0;        // in `unit`
    std::string floorName;  // which floor `floor` is
    double floor = 0;
    double target = 0;      // 0: the ratio is reported as it is
    std::string unit;       // "ms", "MiB"
    std::string note;       // per-face cost, run count and the like
};

// One tab-separated line starting with "row", read by bench/run.sh.
void printRow(const Row& row);

// "20,000" for 20000.
std::string withCommas(int64_t value);

}  // namespace bench
