// Materials to texture slots: the eyes (eyes.cpp) take slots 0 and 1,
// every other material a slot of its own, or with --merge-materials a
// cell of the shared last slot. Materials that draw alike, whatever their
// names, are one before they are counted; the eyes keep their own slots.
#include <algorithm>
#include <numeric>

#include "tools/arg_convert/images.h"
#include "tools/arg_convert/materials.h"
#include "tools/arg_convert/names.h"
#include "tools/arg_convert/stages.h"
#include "tools/arg_convert/texture_paths.h"

namespace {


// Whether two materials are drawn with the same image: the same texture
// (one file, or the same embedded image) repeated the same way, or none,
// and the same colour as a texture holds it.
bool drawAlike(const SourceMaterial& a, const SourceMaterial& b) {
    // Vertex colours are baked per face into the material's own image.
    if (a.hasColors || b.hasColors) return false;
    for (int c = 0; c < 4; ++c)
        if (colourByte(a.diffuse[c]) != colourByte(b.diffuse[c])) return false;
    if (a.useTexture != b.useTexture) return false;
    if (!a.useTexture) return true;
    if (a.embedded != b.embedded || a.wrap[0] != b.wrap[0] || a.wrap[1] != b.wrap[1]) return false;
    if (a.embedded)
        return a.embeddedWidth == b.embeddedWidth && a.embeddedHeight == b.embeddedHeight &&
               a.embeddedData == b.embeddedData;
    return canonicalPath(a.textureFile) == canonicalPath(b.textureFile);
}

// Each of `used` drawn as the first of them that draws alike; returns the
// materials that remain.
std::vector<int> joinAlike(const SourceModel& source, const std::vector<int>& used, std::vector<int>& drawnAs) {
    std::vector<int> kept;
    for (int index : used) {
        auto same = std::find_if(kept.begin(), kept.end(), [&](int other) {
            return drawAlike(source.materials[size_t(other)], source.materials[size_t(index)]);
        });
        if (same == kept.end()) kept.push_back(index);
        else drawnAs[size_t(index)] = *same;
    }
    return kept;
}

}  // namespace


bool planSlots(const SourceModel& source, const ConvertOptions& options, const EyeParts& found, SlotPlan& plan,
               ConvertResult& result) {
    auto fail = [&](ConvertFault fault, const std::string& error) { return failWith(result, fault, error); };
    plan.drawnAs.resize(source.materials.size());
    std::iota(plan.drawnAs.begin(), plan.drawnAs.end(), 0);
    std::vector<int> used;
    for (size_t i = 0; i < source.materials.size(); ++i)
        if (source.materials[i].faces > 0) used.push_back(int(i));
    const int eyes[kEyeCount] = {found.eye[0].material, found.eye[1].material};
    std::vector<int> others;
    for (int index : used)
        if (index != eyes[0] && index != eyes[1]) others.push_back(index);
    const size_t named = others.size();
    others = joinAlike(source, others, plan.drawnAs);
    const std::string count = named == others.size() ? std::to_string(named)
                                                      : std::to_string(others.size()) + " different";
    const int freeSlots = kTextureSlots - kFirstFreeSlot;
    if (int(others.size()) > freeSlots && !options.mergeMaterials)
        return fail(ConvertFault::badData,
                    "has " + count + " materials besides the eyes, but only " +
                        std::to_string(freeSlots) + " texture slots (" + std::to_string(kFirstFreeSlot) + " to " +
                        std::to_string(kTextureSlots - 1) + ") are free; --merge-materials packs them:" +
                        materialList(source, others, plan.drawnAs));

    std::vector<Slot>& slots = plan.slots;
    std::vector<MaterialPlacement>& placement = plan.placement;
    slots.assign(kFirstFreeSlot, Slot{});
    placement.assign(source.materials.size(), MaterialPlacement{});
    for (int k = 0; k < kEyeCount; ++k) {
        if (eyes[k] >= 0) {
            slots[size_t(k)].materials.push_back(eyes[k]);
            placement[size_t(eyes[k])].slot = k;
        } else {
            slots[size_t(k)].placeholder = true;
        }
    }
    std::vector<int> own = others, shared;
    if (int(others.size()) > freeSlots) {
        std::stable_sort(own.begin(), own.end(), [&](int a, int b) {
            return source.materials[size_t(a)].faces > source.materials[size_t(b)].faces;
        });
        shared.assign(own.begin() + (freeSlots - 1), own.end());
        own.resize(size_t(freeSlots - 1));
        std::sort(own.begin(), own.end());
    }
    for (int index : own) {
        placement[size_t(index)].slot = int(slots.size());
        slots.push_back(Slot{{index}, false});
    }
    if (!shared.empty()) slots.push_back(Slot{shared, false});
    return true;
}

