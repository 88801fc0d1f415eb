// The layout walk: where each part of the model lies in the file, where the
// reader stopped and how many records each kind of table holds.
#include <algorithm>

#include "model/file_layout.h"
#include "model/model.h"
#include "model/read_table.h"
#include "tools/arg_info/examine_parts.h"
#include "tools/common/printable.h"

namespace {

// The shift divides by 1048576 and drops the remainder, so 1572864 bytes read as "1 MiB"; only
// limits of whole mebibytes come out exact.
std::string mebibytes(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Why the reader gave up, in words, from its own account: `version` and
// `magic` as the header holds them, for a refused header.
std::string readerReason(const LoadStop& stop, uint32_t version = 0, const std::string& magic = "") {
    const std::string count = "the count " + std::to_string(stop.count);
    // The product is taken in 64 bits, as 300000000 records of 16 bytes come to 4800000000, more
    // than 32 bits hold. For a negative count the number means nothing, but only the two size
    // limits use this text.
    const std::string needs = count + " needs " + std::to_string(uint64_t(stop.count) * stop.recordBytes) + " bytes";
    switch (stop.reason) {
    case LoadRefusal::versionTooNew:
        return "version " + std::to_string(version) + " is above the newest, " + std::to_string(kNewestVersion);
    case LoadRefusal::magicWrong:
        return "the magic is \"" + printable(magic, Printable::ascii) + "\", not \"" + kMagic + "\" in any letter case";
    case LoadRefusal::negativeCount:
        return count + " is negative";
    case LoadRefusal::overTableCeiling:
        return needs + ", more than the " + mebibytes(kMaxTableBytes) + " the reader allows one table";
    case LoadRefusal::overLoadBudget:
        return needs + ", more than the " + std::to_string(stop.bytesLeft) + " bytes left of the " +
               mebibytes(kMaxModelBytes) + " the reader allows one load's tables together";
    case LoadRefusal::allocationFailed:
        return "a table of " + std::to_string(stop.count) + " records could not be allocated";
    case LoadRefusal::nodeTooDeep:
        return "the node tree nests deeper than " + std::to_string(kMaxNodeDepth) + " levels, the reader's limit";
    case LoadRefusal::none:
        break;
    }
    return "the reader gave no reason";
}

// One level of the path to the current record. The name is kept as a pointer, so it must outlive
// the walk; the callers pass string literals.
struct Segment {
    const char* table;
    int64_t index;  // -1 while at the count
};

// Walks the tree that the reader filled, in file order, with the offset
// that each part has in the file. It reads no byte itself: the counts are
// the ones the reader stored, so the walk ends where the reader ended.
class Walker {
public:
    Walker(ModelReport& report, int64_t fileSize, uint32_t version)
        : report_(report), fileSize_(fileSize), version_(version) {}

    // The walk begins just past the header, whose fields walkLayout checks by itself.
    int64_t offset = kHeaderBytes;
    // Where the reader's last read ended when it gave up.
    int64_t stoppedAt = -1;

    void section(const char* name) { section_ = name; }

    // `size` bytes that the reader reads for `field` of the current record.
    void span(int64_t size, const char* field) {
        // Only the first cut is kept, since each later part lies past the end too. In a file of
        // 300 bytes, 16 bytes at offset 290 end at 306, so the cut is recorded at 290. A part that
        // ends exactly at 300 is whole. The offset moves on either way, because the reader asks
        // for those bytes as well.
        if (!report_.truncation && offset + size > fileSize_) {
            report_.truncation = here(field);
            report_.truncationField = field;
        }
        offset += size;
    }

    // Accounts for the count, then calls visit for each record, which must span all of that
    // record's bytes, nested tables included. False means that the reader gave up in here; callers
    // pass it on at once, so nothing after that place is walked.
    template <class Record, class Visit>
    bool table(const char* name, const char* holder, int32_t count, const Record* records, Visit visit) {
        path_.push_back({name, -1});
        const int64_t countOffset = offset;
        span(kCountBytes, "count");
        TableCount& counted = tally(name, holder);
        ++counted.tables;
        bool ok = true;
        // A count without records is the mark of a table that the reader refused or could not
        // allocate. A count of 0 needs no records and is no failure.
        if (count != 0 && !records) {
            // The span above has already moved the offset past the count, so the failure's place
            // is set back to where the count starts, while stoppedAt keeps the end of it, the last
            // bytes the reader asked for.
            FileLocation where = here("count");
            where.offset = countOffset;
            report_.failure = ReaderStop{where, readerReason(report_.readerStop)};
            stoppedAt = offset;
            ok = false;
        } else if (count > 0) {
            // The whole count is added before the visits, so it stands even if a nested table
            // fails partway.
            counted.records += count;
            for (int32_t i = 0; i < count && ok; ++i) {
                // The index is set before the visit, so that a cut or failure inside the record
                // names this record in its path.
                path_.back().index = i;
                ok = visit(records[i]);
            }
        }
        // The level is removed after a failure too; the failure holds its path as text and does
        // not need the stack any more.
        path_.pop_back();
        return ok;
    }

    bool attributeSet(const AttributeSet& set) {
        span(kAttributeSetFixedBytes, "fixed fields");
        return table("attributes", "attribute sets", set.numAttributes, set.attributes, [&](const Attribute&) {
            span(kAttributeBytes, "record");
            return true;
        });
    }

    // Covers a node and everything below it, depth first: fixed fields, named blocks, each child
    // with its whole subtree, then the key sets. This order is the file's, and changing it would
    // shift each later offset. The roots are at level 0.
    bool node(const Node& node, int level) {
        // The reader refuses a node this deep before it reads any of it.
        if (level >= kMaxNodeDepth) {
            // No span comes first, so the failure and stoppedAt both lie where the refused node
            // would begin, and the node is not counted.
            report_.failure = ReaderStop{here("record"), readerReason(report_.readerStop)};
            stoppedAt = offset;
            return false;
        }
        // A parent is counted before its children, so the list grows by at most one level at a
        // time.
        if (size_t(level) >= report_.nodesPerLevel.size()) report_.nodesPerLevel.resize(size_t(level) + 1);
        ++report_.nodesPerLevel[size_t(level)];
        ++report_.nodes;
        // Levels count from 0 and the depth from 1: a tree of roots alone has depth 1.
        report_.nodeDepth = std::max(report_.nodeDepth, level + 1);
        span(kNodeFixedBytes, "fixed fields");
        if (!table("namedBlocks", "nodes", node.numNamedBlocks, node.namedBlocks, [&](const NamedBlock&) {
                span(kNamedBlockBytes, "record");
                return true;
            }))
            return false;
        // The parameter named node hides the method of that name, so the recursive call has to go
        // through this.
        if (!table("children", "nodes", node.numChildren, node.children,
                   [&](const Node& child) { return this->node(child, level + 1); }))
            return false;
        return table("keySets", "nodes", node.numKeySets, node.keySets,
                     [&](const KeySet& keySet) { return this->keySet(keySet); });
    }

    bool keySet(const KeySet& set) {
        span(kKeySetFixedBytes, "fixed fields");
        auto key = [&](const auto&) {
            span(kKeyBytes, "record");
            return true;
        };
        // The && runs the tables in file order and stops at the first that fails, so the later
        // ones add nothing to the offset.
        return table("keysA", "key sets", set.numKeysA, set.keysA, key) &&
               table("keysB", "key sets", set.numKeysB, set.keysB, key) &&
               table("keysC", "key sets", set.numKeysC, set.keysC, key);
    }

    bool mesh(const Mesh& mesh) {
        const MeshGeometry& geometry = mesh.geometry;
        // The version decides the size of a face record, and below also whether there is a label
        // table. A wrong size here would shift the vertices and everything after them.
        const int64_t faceSize = version_ >= kVersionWithWideFaces ? kWideFaceBytes : kNarrowFaceBytes;
        // Makes a visitor for records of one fixed size. The size is captured by value, as the
        // visitor runs after this call has returned.
        auto fixed = [&](int64_t size) {
            return [this, size](const auto&) {
                span(size, "record");
                return true;
            };
        };
        if (!table("faces", "mesh geometry", geometry.numFaces, geometry.faces, fixed(faceSize))) return false;
        if (!table("vertices", "mesh geometry", geometry.numVertices, geometry.vertices, fixed(kVertexBytes)))
            return false;
        // Set only once the faces and vertices are walked, and it includes the count that follows
        // them but not the entries. judgeModel compares the file size with it to tell whether a
        // cut loses anything drawn.
        report_.drawnPartsEnd = offset + kCountBytes;
        if (!table("textureEntries", "mesh", mesh.numTextureEntries, mesh.textureEntries,
                   fixed(kTextureEntryBytes)))
            return false;
        if (!table("valueEntries", "mesh", mesh.numValueEntries, mesh.valueEntries, fixed(kValueEntryBytes)))
            return false;
        if (!table("listEntries", "mesh", mesh.numListEntries, mesh.listEntries, [&](const ListEntry& entry) {
                span(kListEntryFixedBytes, "fixed fields");
                return table("items", "list entries", entry.numItems, entry.items, fixed(kListItemBytes));
            }))
            return false;
        // For an older version the walk ends here without even a label count; spanning one would
        // make the walk disagree with the bytes the reader asked for.
        if (version_ >= kVersionWithWideFaces)
            return table("labelEntries", "mesh", mesh.numLabelEntries, mesh.labelEntries,
                         fixed(kLabelEntryBytes));
        return true;
    }

private:
    // Rows are matched by table name alone, so the children tables of all levels add up in one
    // row.
    TableCount& tally(const char* name, const char* holder) {
        for (TableCount& each : report_.tables)
            if (each.table == name) return each;
        report_.tables.push_back({name, holder, 0, 0});
        return report_.tables.back();
    }

    // Describes the current position, so it has to be called before span() moves the offset on, or
    // have its offset corrected afterwards.
    FileLocation here(const char* field) const {
        FileLocation where;
        where.section = section_;
        where.field = field;
        where.offset = offset;
        // Outside any table the record stays -1 and the table name empty.
        if (path_.empty()) return where;
        where.table = renderPath();
        where.record = path_.back().index;
        return where;
    }

    // "nodes[0].children[2].keySets": every level's index but the last.
    std::string renderPath() const {
        std::string out;
        const size_t n = path_.size();
        for (size_t i = 0; i < n; ++i) {
            // A very deep tree: keep the first and last levels readable.
            if (n > 12 && i == 4) {
                out += ".(" + std::to_string(n - 8) + " more levels)";
                // The loop's own step then leads to n - 4. With 15 levels, 0 to 3 are written, "(7
                // more levels)" stands for 4 to 10, and 11 to 14 follow.
                i = n - 5;
                continue;
            }
            if (!out.empty()) out += '.';
            out += path_[i].table;
            if (i + 1 < n) out += "[" + std::to_string(path_[i].index) + "]";
        }
        return out;
    }

    // The walk writes its findings straight into this report, which must outlive the walker.
    ModelReport& report_;
    int64_t fileSize_;
    uint32_t version_;
    const char* section_ = "header";
    std::vector<Segment> path_;
};

}  // namespace

void walkLayout(ModelReport& report, const Model& model) {
    // Every kind of table, in file order, so that the report lists each one
    // even when the reader never got to it.
    const char* const kTables[][2] = {
        {"attributeSets", "model"},     {"attributes", "attribute sets"}, {"nodes", "node list"},
        {"namedBlocks", "nodes"},       {"children", "nodes"},            {"keySets", "nodes"},
        {"keysA", "key sets"},          {"keysB", "key sets"},            {"keysC", "key sets"},
        {"faces", "mesh geometry"},     {"vertices", "mesh geometry"},    {"textureEntries", "mesh"},
        {"valueEntries", "mesh"},       {"listEntries", "mesh"},          {"items", "list entries"},
        {"labelEntries", "mesh"},
    };
    for (const auto& table : kTables) report.tables.push_back({table[0], table[1], 0, 0});
    // The header fields, for a file that ends inside them.
    const struct {
        const char* field;
        // The size of the version is taken as the gap up to the magic, so it holds only while the
        // two fields are adjacent.
        int64_t offset, size;
    } kHeaderFields[] = {{"version", kVersionOffset, kMagicOffset - kVersionOffset},
                         {"magic", kMagicOffset, kMagicSize},
                         {"name", kNameOffset, kNameSize}};
    for (const auto& field : kHeaderFields) {
        // Fields are tested in file order and the loop ends at the first one cut. Once the
        // truncation is set here, span() leaves it alone.
        if (report.fileSize < field.offset + field.size) {
            report.truncation = FileLocation{"header", "", -1, field.field, field.offset};
            report.truncationField = field.field;
            break;
        }
    }
    // A refused header leaves no tree to walk.
    const LoadRefusal refusal = report.readerStop.reason;
    // Other refusals come from tables or nodes, and the walk finds their place by itself.
    if (refusal == LoadRefusal::versionTooNew || refusal == LoadRefusal::magicWrong) {
        const char* field = refusal == LoadRefusal::versionTooNew ? "version" : "magic";
        report.failure = ReaderStop{FileLocation{"header", "", -1, field, report.readerStop.offset},
                                    readerReason(report.readerStop, model.version, report.magic)};
        return;
    }

    Walker walk(report, report.fileSize, model.version);
    walk.section("attribute sets");
    // The three sections must be walked in file order, each only if the one before it succeeded,
    // since the offset of a section is the sum of all that precedes it.
    bool ok = walk.table("attributeSets", "model", model.numAttributeSets, model.attributeSets,
                         [&](const AttributeSet& set) { return walk.attributeSet(set); });
    if (ok) {
        walk.section("node tree");
        ok = walk.table("nodes", "node list", model.nodeList.numNodes, model.nodeList.nodes,
                        [&](const Node& node) { return walk.node(node, 0); });
    }
    if (ok) {
        walk.section("mesh");
        ok = walk.mesh(model.mesh);
    }
    if (ok) {
        // A failed walk has already set stoppedAt where it failed; a complete one ends at its last
        // offset. With that at 1000, a file of 1016 bytes has 16 trailing bytes, and a cut file of
        // 900 gives 0 and not -100.
        walk.stoppedAt = walk.offset;
        report.trailingBytes = std::max<int64_t>(0, report.fileSize - walk.offset);
    }
    // Two independent accounts have to agree: whether the load failed, and how many bytes were
    // asked for. A difference means that the walk's sizes or order no longer match the reader's,
    // so its offsets cannot be relied on.
    if (ok != (report.loadResult == 0) || walk.stoppedAt != report.bytesRequested)
        report.walkMismatch = "the reader returned " + std::to_string(report.loadResult) + " after asking for " +
                              std::to_string(report.bytesRequested) + " bytes; the walk of its tree " +
                              (ok ? "found no failure" : "found a failure") + " and accounts for " +
                              std::to_string(walk.stoppedAt);
}

std::string describeLocation(const FileLocation& where) {
    std::string out = "section " + where.section;
    if (!where.table.empty()) {
        out += ", table " + where.table;
        out += where.record < 0 ? ", its count" : ", record " + std::to_string(where.record);
        // The field is named only where it says more than the record does. Record 2 of nodes with
        // "fixed fields" at 640 gives "section node tree, table nodes, record 2, fixed fields, at
        // offset 640".
        if (where.record >= 0 && where.field != "record") out += ", " + where.field;
    } else if (!where.field.empty()) {
        out += ", field " + where.field;
    }
    return out + ", at offset " + std::to_string(where.offset);
}
