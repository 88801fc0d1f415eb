// The report as text for a person and as one JSON object for a program;
// both say the same things.
#include <nlohmann/json.hpp>

#include <cinttypes>

#include "tools/arg_info/examine.h"
#include "tools/common/printable.h"

namespace {

using Json = nlohmann::ordered_json;

// An empty table name and a negative record number both become null, so a program can tell "no
// record" from record 0.
Json locationJson(const FileLocation& where) {
    Json j;
    j["section"] = where.section;
    j["table"] = where.table.empty() ? Json(nullptr) : Json(where.table);
    j["record"] = where.record < 0 ? Json(nullptr) : Json(where.record);
    j["field"] = where.field;
    j["offset"] = where.offset;
    return j;
}

// Called only when the texture's header was read in full; texturesJson writes null otherwise, so a
// zero here is a value the header holds.
Json headerJson(const TgaHeader& h) {
    Json j;
    j["idLength"] = h.idLength;
    j["colourMapType"] = h.colourMapType;
    j["imageType"] = h.imageType;
    j["width"] = h.width;
    j["height"] = h.height;
    j["depth"] = h.depth;
    j["descriptor"] = h.descriptor;
    return j;
}

// Numbers go out as the report has them, and whatever does not apply becomes null rather than a
// made-up value, so the keys are the same for every model.
Json meshJson(const ModelReport& r) {
    Json mesh;
    mesh["faces"] = r.numFaces;
    mesh["vertices"] = r.numVertices;
    mesh["textureEntries"] = r.numTextureEntries;
    // Both arms are spelled as Json because a conditional needs one common type; the list of name
    // and value pairs becomes an object.
    mesh["boundingBox"] = r.hasBounds ? Json{{"min", r.boundsMin}, {"max", r.boundsMax}} : Json(nullptr);
    mesh["nonFiniteVertices"] = r.nonFiniteVertices;
    Json materials = Json::array();
    for (const MaterialUse& m : r.materials) {
        Json each;
        each["materialIndex"] = m.materialIndex;
        each["faces"] = m.faces;
        each["textureName"] = m.textureName;
        // Slot 0 is a real slot, so only a negative number means none.
        each["slot"] = m.slot < 0 ? Json(nullptr) : Json(m.slot);
        each["file"] = m.file.empty() ? Json(nullptr) : Json(m.file);
        each["eye"] = m.eye;
        each["hasEntry"] = m.hasEntry;
        // An entry with an empty name gives "", while no entry at all gives null.
        each["entryName"] = m.hasEntry ? Json(m.entryName) : Json(nullptr);
        materials.push_back(each);
    }
    mesh["materials"] = materials;
    // Started as an array on purpose: with no bad faces it is written as [], where a default Json
    // would come out as null.
    Json bad = Json::array();
    for (const BadFace& f : r.badFaceExamples) bad.push_back({{"face", f.face}, {"vertexIndices", f.vertexIndices}});
    // The count and the list are separate fields of the report, so the list of examples may be
    // shorter than the count.
    mesh["facesOutOfRange"] = {{"count", r.badFaces}, {"first", bad}};
    return mesh;
}

Json texturesJson(const ModelReport& r) {
    Json textures = Json::array();
    for (const TextureFile& t : r.textures) {
        Json each;
        each["slot"] = t.slot;
        each["file"] = t.file;
        each["loadedByViewer"] = t.loaded;
        each["faces"] = t.faces;
        each["kind"] = t.kind;
        each["present"] = t.present;
        each["opened"] = t.opened;
        // examineTexture fills in the size only for a file that is present, so null keeps the
        // unset field from being taken for a size.
        each["fileSize"] = t.present ? Json(t.fileSize) : Json(nullptr);
        each["header"] = t.headerComplete ? headerJson(t.header) : Json(nullptr);
        each["storedTopToBottom"] = t.storedTopToBottom;
        each["accepted"] = t.accepted;
        // The reason goes with a refusal: it is null exactly when the texture is accepted.
        each["reason"] = t.accepted ? Json(nullptr) : Json(t.reason);
        each["notes"] = t.notes;
        textures.push_back(each);
    }
    return textures;
}

// The object has two shapes. A model that could not be opened ends after openError, so a program
// should look at "opened" before it asks for the other keys; displaysCompletely is there in both.
Json reportJson(const ModelReport& r) {
    Json j;
    j["input"] = r.input;
    j["modelFile"] = r.modelPath;
    j["folder"] = r.folder.empty() ? Json(nullptr) : Json(r.folder);
    j["opened"] = r.opened;
    if (!r.opened) {
        j["openError"] = r.openError;
        j["displaysCompletely"] = false;
        return j;
    }
    j["fileSize"] = r.fileSize;
    j["loadResult"] = r.loadResult;
    j["version"] = r.version;
    j["name"] = r.name;
    j["magic"] = r.magic;
    // The failure may be absent, and is dereferenced only after that test; the same goes for the
    // truncation below.
    j["failure"] = r.failure ? Json{{"where", locationJson(r.failure->where)}, {"reason", r.failure->reason}}
                             : Json(nullptr);
    j["truncation"] = r.truncation ? locationJson(*r.truncation) : Json(nullptr);
    j["bytesRequested"] = r.bytesRequested;
    j["bytesDelivered"] = r.bytesDelivered;
    j["trailingBytes"] = r.trailingBytes;

    Json tables = Json::array();
    for (const TableCount& t : r.tables)
        tables.push_back({{"table", t.table}, {"in", t.holder}, {"tables", t.tables}, {"records", t.records}});
    j["tables"] = tables;
    j["nodeTree"] = {{"nodes", r.nodes}, {"depth", r.nodeDepth}, {"nodesPerLevel", r.nodesPerLevel}};

    j["mesh"] = meshJson(r);

    // For a single model file this key is left out altogether, not set to null, and so is
    // texturesShownUpsideDown; "folder" is null then.
    if (!r.folder.empty()) j["textures"] = texturesJson(r);
    Json problems = Json::array();
    for (const Problem& p : r.problems) problems.push_back({{"file", p.file}, {"problem", p.text}});
    j["problems"] = problems;
    j["notes"] = r.notes;
    // Rests on the problems alone, as the text verdict does. With no problems and two upside-down
    // textures this is true and texturesShownUpsideDown is 2.
    j["displaysCompletely"] = r.problems.empty();
    if (!r.folder.empty()) j["texturesShownUpsideDown"] = r.texturesUpsideDown;
    return j;
}

}  // namespace

// Indents by two spaces and leaves non-ASCII characters unescaped. The replace handler matters: by
// default dump() throws on a string that is not valid UTF-8, and names read from files may hold
// any bytes.
std::string jsonText(const ModelReport& report) {
    return printableJson(reportJson(report).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

namespace {

// The file, the load's result, where the reader stopped or the file ended,
// the header's fields and the bytes read.
void printLoad(const ModelReport& r, std::FILE* out) {
    std::fprintf(out, "size: %" PRId64 " bytes\n", r.fileSize);
    std::fprintf(out, "load result: %d (%s)\n", r.loadResult, r.loadResult == 0 ? "loaded" : "not loaded");
    // The stop and the early end are tested separately, so a report may show either, both or
    // neither.
    if (r.failure) {
        std::fprintf(out, "reader stopped: %s\n  in %s\n", r.failure->reason.c_str(),
                     describeLocation(r.failure->where).c_str());
    }
    if (r.truncation) {
        // The offset printed is the file's size, since that is where the data ends.
        std::fprintf(out, "file ends early: at offset %" PRId64 ", inside %s\n", r.fileSize,
                     describeLocation(*r.truncation).c_str());
    }
    std::fprintf(out, "version: %" PRIu32 "\nname: \"%s\"\nmagic: \"%s\"\n", r.version,
                 printable(r.name, Printable::ascii).c_str(), printable(r.magic, Printable::ascii).c_str());
    // The line is left open here so that the trailing bytes can join it, as in "1000 asked for,
    // 1000 delivered, 24 after the mesh ignored"; the newline comes last in every case.
    std::fprintf(out, "bytes read: %" PRId64 " asked for, %" PRId64 " delivered", r.bytesRequested,
                 r.bytesDelivered);
    if (r.trailingBytes > 0) std::fprintf(out, ", %" PRId64 " after the mesh ignored", r.trailingBytes);
    std::fprintf(out, "\n");
}

// Every table's count, and the node tree's shape.
void printTables(const ModelReport& r, std::FILE* out) {
    std::fprintf(out, "tables:\n");
    for (const TableCount& t : r.tables) {
        // For these four holders the number of tables is left out. Any other holder gets it, as in
        // 12 records "in 3 tables of the" holder. The match is on the exact text, so a holder
        // renamed elsewhere would fall into the longer form.
        if (t.holder == "model" || t.holder == "node list" || t.holder == "mesh" || t.holder == "mesh geometry")
            std::fprintf(out, "  %-16s %10" PRId64 "   (%s)\n", t.table.c_str(), t.records, t.holder.c_str());
        else
            std::fprintf(out, "  %-16s %10" PRId64 "   in %" PRId64 " tables of the %s\n", t.table.c_str(), t.records,
                         t.tables, t.holder.c_str());
    }
    std::fprintf(out, "node tree: %" PRId64 " nodes, depth %d", r.nodes, r.nodeDepth);
    if (!r.nodesPerLevel.empty()) {
        std::fprintf(out, ", nodes per level:");
        // At most 16 levels are listed, to keep the line short: 16 levels print in full, 17 print
        // the first 16 and "...". The JSON has the whole list.
        for (size_t i = 0; i < r.nodesPerLevel.size() && i < 16; ++i) std::fprintf(out, " %" PRId64, r.nodesPerLevel[i]);
        if (r.nodesPerLevel.size() > 16) std::fprintf(out, " ...");
    }
    std::fprintf(out, "\n");
}

// The mesh: its counts and bounds, the faces of each material index, the
// faces that name vertices outside the table.
void printMesh(const ModelReport& r, std::FILE* out) {
    // The casts make the arguments fit %d whatever integer type the fields have.
    std::fprintf(out, "mesh: %d faces, %d vertices, %d texture entries\n", int(r.numFaces), int(r.numVertices),
                 int(r.numTextureEntries));
    if (r.hasBounds)
        std::fprintf(out, "bounding box: x %g .. %g, y %g .. %g, z %g .. %g\n", double(r.boundsMin[0]),
                     double(r.boundsMax[0]), double(r.boundsMin[1]), double(r.boundsMax[1]), double(r.boundsMin[2]),
                     double(r.boundsMax[2]));
    if (r.nonFiniteVertices > 0)
        std::fprintf(out, "vertices with a coordinate that is not finite: %" PRId64 " (outside the bounding box)\n",
                     r.nonFiniteVertices);
    if (!r.materials.empty()) std::fprintf(out, "faces per material index:\n");
    for (const MaterialUse& m : r.materials) {
        // One line per material index, built piece by piece: each part below is added only where
        // it applies, and the newline closes it.
        std::fprintf(out, "  %6d: %8" PRId64 " faces, texture name %d", m.materialIndex, m.faces, m.textureName);
        if (m.slot >= 0) std::fprintf(out, ", slot %d", m.slot);
        if (!m.file.empty()) std::fprintf(out, ", %s", printable(m.file).c_str());
        // Three cases: an entry is named; a texture name other than 0 without an entry is said to
        // lack one; texture name 0 without an entry adds nothing.
        if (m.hasEntry) std::fprintf(out, ", entry \"%s\"", printable(m.entryName, Printable::ascii).c_str());
        else if (m.textureName != 0) std::fprintf(out, ", no texture entry");
        if (m.eye) std::fprintf(out, ", eye");
        std::fprintf(out, "\n");
    }
    // Printed even when the count is 0, so the reader sees that the faces were checked.
    std::fprintf(out, "faces with vertex indices out of range: %" PRId64 "\n", r.badFaces);
    for (const BadFace& f : r.badFaceExamples)
        std::fprintf(out, "  face %" PRId64 ": vertices %d, %d, %d\n", f.face, f.vertexIndices[0], f.vertexIndices[1],
                     f.vertexIndices[2]);
}

// Each texture slot's file, for a folder.
void printTextures(const ModelReport& r, std::FILE* out) {
    if (!r.folder.empty()) {
        std::fprintf(out, "textures in %s:\n", printable(r.folder).c_str());
        for (const TextureFile& t : r.textures) {
            std::fprintf(out, "  slot %d %s: ", t.slot, printable(t.file).c_str());
            // Where no regular file is present, its kind stands in place of both header and
            // verdict.
            if (!t.present) {
                std::fprintf(out, "%s", t.kind.c_str());
            } else {
                // A file too short for its header skips these fields and the comma after them, and
                // goes straight to the refusal.
                if (t.headerComplete)
                    std::fprintf(out, "TGA type %u, %ux%u, %u bits", t.header.imageType, t.header.width,
                                 t.header.height, t.header.depth);
                std::fprintf(out, t.headerComplete ? ", " : "");
                // The joined string is a temporary that lives until the whole fprintf call ends,
                // so its c_str() is good for the call but must not be kept beyond it.
                std::fprintf(out, "%s", t.accepted ? "accepted" : ("refused: " + printableLines(t.reason)).c_str());
            }
            std::fprintf(out, "; %s", t.loaded ? "loaded by the viewer" : "not loaded (no texture entry)");
            if (t.loaded) std::fprintf(out, ", %" PRId64 " faces", t.faces);
            std::fprintf(out, "\n");
            for (const std::string& note : t.notes) std::fprintf(out, "    note: %s\n", printableLines(note).c_str());
        }
    }
}

// Problems come first, then notes, then a single verdict line as the last of the report.
void printVerdict(const ModelReport& r, std::FILE* out) {
    for (const Problem& problem : r.problems)
        std::fprintf(out, "problem: %s: %s\n", printable(problem.file).c_str(),
                     printableLines(problem.text).c_str());
    for (const std::string& note : r.notes) std::fprintf(out, "note: %s\n", printableLines(note).c_str());
    // Tested before the plain case, which also holds when there are no problems and would hide the
    // upside-down count. One such texture reads "1 texture shows upside down", two read "2
    // textures show upside down".
    if (r.problems.empty() && r.texturesUpsideDown > 0)
        std::fprintf(out, "verdict: the folder displays completely; %d %s upside down (see the notes)\n",
                     r.texturesUpsideDown, r.texturesUpsideDown == 1 ? "texture shows" : "textures show");
    else if (r.problems.empty())
        std::fprintf(out, "verdict: %s\n", !r.folder.empty() ? "the folder displays completely"
                                            : r.truncation    ? "the model file is cut short, but every face can be drawn"
                                                              : "the model file is complete and every face can be drawn");
    else
        std::fprintf(out, "verdict: %zu %s\n", r.problems.size(), r.problems.size() == 1 ? "problem" : "problems");
}

}  // namespace

// A model that cannot be opened gets two lines and no verdict, because the rest of the report has
// nothing behind it.
void printReport(const ModelReport& r, std::FILE* out) {
    std::fprintf(out, "model file: %s\n", printable(r.modelPath).c_str());
    if (!r.opened) {
        std::fprintf(out, "cannot open: %s\n", printable(r.openError).c_str());
        return;
    }
    printLoad(r, out);
    printTables(r, out);
    printMesh(r, out);
    printTextures(r, out);
    printVerdict(r, out);
}
