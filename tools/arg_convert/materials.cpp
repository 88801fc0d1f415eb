// The materials as the stages name, list and draw them.
#include "tools/arg_convert/materials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "tools/arg_convert/names.h"

namespace {

// Side of a solid-colour texture; sampled at its centre only.
constexpr int kSolidSide = 2;

}  // namespace

std::string colourText(const float* rgb) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", colourByte(rgb[0]), colourByte(rgb[1]), colourByte(rgb[2]));
    return text;
}

std::string drawnInColour(const SourceMaterial& material, const std::string& why) {
    return "material " + inQuotes(material.name) + ": " + why + "; it is drawn in its diffuse colour " +
           colourText(material.diffuse);
}

Image materialImage(const SourceModel& source, int index, bool& solid, std::string& described,
                    std::vector<std::string>& warnings) {
    const SourceMaterial& m = source.materials[size_t(index)];
    solid = true;
    auto fallback = [&](const std::string& why) {
        if (!why.empty()) warnings.push_back(drawnInColour(m, why));
        described = (m.texture.empty() ? "no texture, " : "") + std::string("solid colour ") + colourText(m.diffuse) +
                    " from its diffuse colour";
        return solidImage(kSolidSide, m.diffuse);
    };
    if (!m.useTexture) return fallback("");
    Image image;
    std::string error;
    if (m.embedded) {
        if (m.embeddedHeight == 0) {
            if (!decodeImageMemory(m.embeddedData.data(), m.embeddedData.size(), image, error))
                return fallback("embedded texture " + m.texture + " cannot be decoded: " + error);
        } else {
            image.width = int(m.embeddedWidth);
            image.height = int(m.embeddedHeight);
            image.channels = 4;
            image.pixels.resize(m.embeddedData.size());
            for (size_t i = 0; i + 3 < m.embeddedData.size(); i += 4) {
                image.pixels[i] = m.embeddedData[i + 2];
                image.pixels[i + 1] = m.embeddedData[i + 1];
                image.pixels[i + 2] = m.embeddedData[i];
                image.pixels[i + 3] = m.embeddedData[i + 3];
            }
        }
        described = "embedded texture " + m.texture;
    } else {
        if (!decodeImageFile(m.textureFile, image, error))
            return fallback(m.textureFile + " cannot be decoded: " + error);
        described = "texture " + m.textureFile;
    }
    if (image.empty()) return fallback("texture " + m.texture + " is empty");
    described += " (" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")";
    solid = false;
    return image;
}

std::string materialList(const SourceModel& source, const std::vector<int>& which, const std::vector<int>& drawnAs) {
    std::string out;
    for (int index : which) {
        const SourceMaterial& m = source.materials[size_t(index)];
        out += "\n  " + inQuotes(m.name) + " (" + std::to_string(m.faces) + " faces, " +
               (m.texture.empty() ? "untextured" : "texture " + m.texture) + ")" + alikeNames(source, drawnAs, index);
    }
    return out;
}

std::string alikeNames(const SourceModel& source, const std::vector<int>& drawnAs, int index) {
    std::vector<std::pair<std::string, int>> names;  // in the source's order, with their counts
    for (size_t i = 0; i < drawnAs.size(); ++i) {
        if (drawnAs[i] != index || int(i) == index || source.materials[i].faces == 0) continue;
        const std::string& name = source.materials[i].name;
        auto same = std::find_if(names.begin(), names.end(), [&](const auto& entry) { return entry.first == name; });
        if (same == names.end()) names.emplace_back(name, 1);
        else ++same->second;
    }
    std::string out;
    for (const auto& [name, count] : names)
        out += (out.empty() ? "" : ", ") + inQuotes(name) + (count > 1 ? " x" + std::to_string(count) : "");
    return out.empty() ? out : " (with " + out + ", drawn alike)";
}

float repeatShift(float low, TextureWrap wrap) {
    if (wrap == TextureWrap::clamp || !std::isfinite(low)) return 0;
    const float period = wrap == TextureWrap::mirror ? 2.0f : 1.0f;
    return period * std::floor(low / period);
}
