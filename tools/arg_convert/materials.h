// The materials as the stages name, list and draw them: their colours and
// the image each is drawn with, the lists that messages give, and how a
// texture continues past its edges.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/deadline.h"
#include "tools/arg_convert/images.h"
#include "tools/arg_convert/source.h"

// "(r, g, b)": a colour as its texture holds it.
std::string colourText(const float* rgb);
// The warning for a material drawn in its diffuse colour, as its texture
// cannot be used for `why`.
std::string drawnInColour(const SourceMaterial& material, const std::string& why);

// The images that materials are drawn with, each file (or embedded image)
// decoded once however many materials share it. It holds at most
// kMaxDecodedPixels of images (or the last one alone, where that is
// larger), and decodes nothing once the conversion's time is up (the
// stage's caller then refuses the source).
class ImageCache {
public:
    explicit ImageCache(SteadyTime deadline = SteadyTime::max()) : deadline_(deadline) {}
    // The image decoded from the file or embedded bytes that `key` names,
    // or null with `error` set.
    template <typename Decode>
    std::shared_ptr<const Image> get(const std::string& key, const Decode& decode, std::string& error);
    bool timeUp() const { return std::chrono::steady_clock::now() >= deadline_; }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const Image> image;
        std::string error;
    };
    SteadyTime deadline_;
    std::vector<Entry> held_;  // the oldest first
};

// The image a material is drawn with: its texture, or its diffuse colour
// when it has none that can be used (solid), described for the summary.
std::shared_ptr<const Image> materialImage(const SourceModel& source, ImageCache& images, int index, bool& solid,
                                           std::string& described, std::vector<std::string>& warnings);

// The materials as a list for messages, with their faces and textures and,
// given what each is drawn as, those drawn alike with it.
std::string materialList(const SourceModel& source, const std::vector<int>& which,
                         const std::vector<int>& drawnAs = {});
// ' (with "b", "c", drawn alike)' for the materials drawn as `index`
// (drawnAs, one per material), or "".
std::string alikeNames(const SourceModel& source, const std::vector<int>& drawnAs, int index);

// The whole repeats by which a face's coordinates along one axis, the least
// of them `low`, move towards 0..1: a multiple of two where the texture
// mirrors (every other repeat is mirrored), none where it is clamped.
float repeatShift(float low, TextureWrap wrap);
