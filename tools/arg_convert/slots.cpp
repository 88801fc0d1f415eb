// Materials to texture slots: the eyes (eyes.cpp) take slots 0 and 1,
// every other material a slot of its own, or with --merge-materials a
// cell of the shared last slot.
#include <algorithm>

#include "tools/arg_convert/stages.h"

std::string materialList(const SourceModel& source, const std::vector<int>& which) {
    std::string out;
    for (int index : which) {
        const SourceMaterial& m = source.materials[size_t(index)];
        out += "\n  " + inQuotes(m.name) + " (" + std::to_string(m.faces) + " faces, " +
               (m.texture.empty() ? "untextured" : "texture " + m.texture) + ")";
    }
    return out;
}

bool planSlots(const SourceModel& source, const ConvertOptions& options, const EyeParts& found, SlotPlan& plan,
               ConvertResult& result) {
    auto fail = [&](ConvertFault fault, const std::string& error) { return failWith(result, fault, error); };
    std::vector<int> used;
    for (size_t i = 0; i < source.materials.size(); ++i)
        if (source.materials[i].faces > 0) used.push_back(int(i));
    const int eyes[2] = {found.eye[0].material, found.eye[1].material};
    std::vector<int> others;
    for (int index : used)
        if (index != eyes[0] && index != eyes[1]) others.push_back(index);
    const int freeSlots = kTextureSlots - kFirstFreeSlot;
    if (int(others.size()) > freeSlots && !options.mergeMaterials)
        return fail(ConvertFault::badData,
                    "has " + std::to_string(others.size()) + " materials besides the eyes, but only " +
                        std::to_string(freeSlots) + " texture slots (" + std::to_string(kFirstFreeSlot) + " to " +
                        std::to_string(kTextureSlots - 1) + ") are free; --merge-materials packs them:" +
                        materialList(source, others));

    std::vector<Slot>& slots = plan.slots;
    std::vector<MaterialPlacement>& placement = plan.placement;
    slots.assign(kFirstFreeSlot, Slot{});
    placement.assign(source.materials.size(), MaterialPlacement{});
    for (int k = 0; k < 2; ++k) {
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
        slots.push_back(Slot{"", {index}, false});
    }
    if (!shared.empty()) slots.push_back(Slot{"", shared, false});
    return true;
}
