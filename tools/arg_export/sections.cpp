/*
 * Words the parts of a model that an export leaves out as counts, such as "1 list entry" or "3
 * list entries"; the sizes are read from the model's own fields, but the node tree has to be
 * walked.
 */
#include "tools/arg_export/exporter.h"

#include <string>
#include <vector>

namespace {

// Each node adds one plus its subtree, so a root with two leaves gives 3. A null array gives 0
// whatever its count says.
int64_t countNodes(const Node* nodes, int32_t count) {
    int64_t total = 0;
    for (int32_t i = 0; nodes && i < count; ++i) total += 1 + countNodes(nodes[i].children, nodes[i].numChildren);
    return total;
}

}  // namespace

std::string counted(int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::vector<std::string> otherSections(const Model& model) {
    const Mesh& mesh = model.mesh;
    return {counted(model.numAttributeSets, "attribute set", "attribute sets"),
            "a node tree of " + counted(countNodes(model.nodeList.nodes, model.nodeList.numNodes), "node", "nodes"),
            counted(mesh.numValueEntries, "value entry", "value entries"),
            counted(mesh.numListEntries, "list entry", "list entries"),
            counted(mesh.numLabelEntries, "label entry", "label entries")};
}
