// A head that arg-export wrote comes back as the viewer drew it: its eyes
// are the faces of the eye slots' materials, already on their pivots and
// turned as drawn, its winding and normals as the viewer lit them.
#include "tools/arg_convert/stages.h"

#include "model/export_names.h"

ConvertOptions optionsFor(const SourceModel& source, const ConvertOptions& options, ConvertResult& result) {
    const bool placed = options.haveEyes || options.noEyes || options.up.known() || options.front.known() ||
                        options.haveScale || !options.centre;
    if (!source.ownExport || placed) return options;
    ConvertOptions out = options;
    // The eyes are material indices 0 and 1, as the export names them.
    std::string eyeMaterials[kEyeCount];
    bool eyes = true;
    for (int k = 0; k < kEyeCount; ++k) {
        eyeMaterials[k] = exportedMaterialName(k);
        bool have = false;
        for (const SourceMaterial& material : source.materials) have = have || material.name == eyeMaterials[k];
        eyes = eyes && have;
    }
    if (eyes) {
        out.haveEyes = true;
        for (int k = 0; k < kEyeCount; ++k) out.eyes[k] = eyeMaterials[k];
        out.untiltEyes = true;
    }
    out.haveScale = true;
    out.scale = 1;
    out.centre = false;
    out.keepNormals = true;
    out.asDrawn = true;
    result.summary.push_back("written by arg-export (its eye nodes stand at the pivots): converted back as drawn, "
                             "as with --eyes \"material 0,material 1\" --scale 1 --no-centre --untilt-eyes "
                             "--keep-normals");
    return out;
}
