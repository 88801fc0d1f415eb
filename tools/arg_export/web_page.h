// A loaded model folder as one web page that opens from disk and shows the
// head as the viewer does, turned by the arrow keys or a drag: the faces the
// viewer draws, its textures as PNG and the viewer's view, light and
// material state, all as data inside the page, beside the page's own script
// (page/head.js) in its template (page/head.html).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "model/model.h"
#include "tools/arg_export/exporter.h"
#include "tools/arg_export/formats.h"

// The data the page's script draws (page/head.js, drawHead): the view, the
// scene, the drawn meshes and their textures. With `rawTextures` each
// texture is handed over as its pixels instead of PNG: red, green, blue,
// alpha, top row first, its entry's "rgba" the index in that list. On a
// fault the data is null.
nlohmann::json pageData(const Model& model, int32_t faceCount, const ExportRequest& request, ExportResult& result,
                        std::vector<std::vector<uint8_t>>* rawTextures);

// The page's text: the template with the title, the licence, the script and
// the data filled in. `result` gets the summary and the warnings; on a fault
// the text is empty.
std::string webPage(const Model& model, int32_t faceCount, const ExportRequest& request, ExportResult& result);

// Writes webPage() to request.output, whole or not at all.
// `report` warns of a journal left in OUT's folder that is not done.
ExportResult exportPage(const Model& model, int32_t faceCount, const ExportRequest& request,
                        const FaultReporter& report);
