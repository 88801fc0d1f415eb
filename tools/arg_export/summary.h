// What arg-export says it wrote: a few lines of text, or one JSON object.
#pragma once

#include <nlohmann/json.hpp>

#include "tools/arg_export/exporter.h"

void printSummary(const ExportRequest& request, const ExportResult& result);
nlohmann::json summaryJson(const ExportRequest& request, const ExportResult& result);
