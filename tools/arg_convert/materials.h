// The materials as the stages name, list and draw them: their colours and
// the image each is drawn with, the lists that messages give, and how a
// texture continues past its edges.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "io/deadline.h"
#include "tools/arg_convert/images.h"
#include "tools/arg_convert/source.h"

// "(r, g, b)": a colour as its texture holds it.
std::string colourText(const float* rgb);
// The warning for a material drawn in its diffuse colour, as its texture
// cannot be used for `why`.
std::string drawnInColour(const SourceMaterial& material, const std::string& why);

// An image decoded from the file or embedded bytes that `key` names, or
// why it could not be.
struct DecodedImage {
    std::string key;
    std::shared_ptr<const Image> image;  // null when it could not be decoded
    std::string error;
};

// The compressed images embedded in the model file, decoded on a thread of
// their own from the moment the importer has read the file, while the rest
// of the import runs: which of them the materials draw is known only once
// it has ended. Each once, in the file's order, while together they hold
// at most kMaxDecodedPixels.
class EarlyImages {
public:
    explicit EarlyImages(std::vector<std::vector<uint8_t>> images);
    ~EarlyImages();  // waits for the thread, which stops at the image it decodes
    EarlyImages(const EarlyImages&) = delete;
    EarlyImages& operator=(const EarlyImages&) = delete;
    // The decoding of `bytes`, when they are one of the images and it was
    // done (waiting for it alone); false when not.
    bool find(const std::vector<uint8_t>& bytes, DecodedImage& decoded);

private:
    void decodeAll();
    const std::vector<std::vector<uint8_t>> images_;
    std::mutex mutex_;
    std::condition_variable progress_;
    std::vector<DecodedImage> done_;  // by image, as far as the budget went
    bool ended_ = false;              // done_ holds all it will
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The images that the materials' textures name, decoded ahead on a thread
// of its own while the geometry's stages run: each once, in the materials'
// order, while together they hold at most kMaxDecodedPixels and the
// conversion's time lasts (an embedded one taken from the source's early
// decoding where it has it). Its copies of the names and bytes are its own,
// so the source may change meanwhile. An ImageCache takes them over.
class ImagesAhead {
public:
    ImagesAhead(const SourceModel& source, SteadyTime deadline);
    ~ImagesAhead();  // waits for the thread, which stops at the image it decodes
    ImagesAhead(const ImagesAhead&) = delete;
    ImagesAhead& operator=(const ImagesAhead&) = delete;
    // Waits for the thread; the images decoded, in their order.
    std::vector<DecodedImage> take();

private:
    struct Work {
        std::string key;
        std::string file;            // a texture file, or
        std::vector<uint8_t> bytes;  // an embedded image
    };
    void decodeAll(SteadyTime deadline);
    std::vector<Work> work_;
    std::shared_ptr<EarlyImages> early_;
    std::vector<DecodedImage> done_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The images that materials are drawn with, each file (or embedded image)
// decoded once however many materials share it (or taken from `ahead`).
// It holds at most kMaxDecodedPixels of images (or the last one alone,
// where that is larger), and decodes nothing once the conversion's time is
// up (the stage's caller then refuses the source).
class ImageCache {
public:
    explicit ImageCache(SteadyTime deadline = SteadyTime::max(), ImagesAhead* ahead = nullptr)
        : deadline_(deadline), ahead_(ahead) {}
    // The image decoded from the file or embedded bytes that `key` names,
    // or null with `error` set.
    template <typename Decode>
    std::shared_ptr<const Image> get(const std::string& key, const Decode& decode, std::string& error);
    bool timeUp() const { return std::chrono::steady_clock::now() >= deadline_; }

private:
    void hold(DecodedImage entry);
    SteadyTime deadline_;
    ImagesAhead* ahead_;
    std::vector<DecodedImage> held_;  // the oldest first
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
