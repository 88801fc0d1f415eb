// Items joined into groups, one join at a time (union-find): the connected
// parts of a surface, the pieces of an eye part.
#pragma once

#include <cstddef>
#include <numeric>
#include <vector>

class DisjointSets {
public:
    explicit DisjointSets(size_t count) : parent_(count) { std::iota(parent_.begin(), parent_.end(), size_t(0)); }
    // The item that stands for a's group.
    size_t root(size_t a) {
        while (parent_[a] != a) a = parent_[a] = parent_[parent_[a]];
        return a;
    }
    void join(size_t a, size_t b) { parent_[root(a)] = root(b); }

private:
    std::vector<size_t> parent_;
};
