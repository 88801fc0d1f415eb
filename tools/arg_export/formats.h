// The formats arg-export writes: only those its tests read back, so no
// other format the exporter library offers can be asked for. A format
// joins by a row of kFormats (formats.cpp) and a read-back test.
#pragma once

#include <string>
#include <vector>

// The web page, written by arg-export itself (web_page.h), not the library.
constexpr const char* kPageFormat = "html";

struct ExportFormat {
    const char* id;           // what --format takes; the exporter library's id
    const char* extension;    // OUT's extension that picks it, without the dot
    const char* description;  // for --list-formats
    // Keeps neither the node tree nor materials: the geometry goes in where
    // the viewer draws it at rest (eyes tilted), without textures.
    bool flat;
    // Names other files inside it (a .mtl, a .bin, the textures beside
    // OUT), so OUT's name must be one that those names can carry.
    bool namesFiles;
    // A UTF-8 document (JSON, XML): the names it carries must be UTF-8.
    bool utf8;
    // Holds a camera, so --camera can write one.
    bool camera;
    // Z-up, facing -y: the viewer's +y written as +z and its +z (towards the
    // camera) as -y.
    bool zUp;
};

// In the order --list-formats prints them.
const std::vector<ExportFormat>& exportFormats();

// The format of an id, or null.
const ExportFormat* formatById(const std::string& id);

// The format that OUT's extension picks, in any letter case, or null.
const ExportFormat* formatForPath(const std::string& path);

// Why OUT's file name cannot be carried by the names inside `format`
// (a control character such as a newline, a backslash, bytes that are not
// UTF-8 in a UTF-8 document), or empty.
std::string nameProblem(const ExportFormat& format, const std::string& output);
