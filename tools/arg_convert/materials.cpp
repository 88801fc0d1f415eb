// The materials as the stages name, list and draw them.
#include "tools/arg_convert/materials.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>
#include <utility>

#include "model/budgets.h"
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

namespace {

// A failed decoding has no image and counts as 0. The width is widened before the multiplication,
// so that a large image cannot overflow int.
int64_t pixelsOf(const DecodedImage& decoded) {
    return decoded.image ? int64_t(decoded.image->width) * decoded.image->height : 0;
}

// The key by which the cache knows the image of a material drawn with its
// texture; empty for texels embedded as they are, which are not decoded.
std::string imageKey(const SourceMaterial& m) {
    // Embedded images are told apart by their name in the file and their bytes.
    if (m.embedded) return m.embeddedHeight == 0 ? "embedded " + m.texture + " " + std::to_string(m.embeddedData.size()) : "";
    // The differing prefixes keep a file's path from ever equalling the key of an embedded image.
    return "file " + m.textureFile;
}

}  // namespace

EarlyImages::EarlyImages(std::vector<std::vector<uint8_t>> images) : images_(std::move(images)) {
    try {
        if (!images_.empty()) thread_ = std::thread([this] { decodeAll(); });
    } catch (const std::system_error&) {
        // No thread to be had: each image is decoded when it is wanted.
    }
    // Without a thread nothing else would set this, and find() would wait for ever. It also covers
    // an empty list of images, for which no thread is started.
    if (!thread_.joinable()) ended_ = true;
}

// The thread looks at stop_ between images, so the join waits for one decoding at most.
EarlyImages::~EarlyImages() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// Keeps done_[i] the result of images_[i]: a failed image is pushed too, with its error and a null
// image, since skipping it would shift all later results. Decoding happens outside the lock, so
// find() can fetch finished images meanwhile.
void EarlyImages::decodeAll() {
    int64_t total = 0;
    for (const std::vector<uint8_t>& bytes : images_) {
        if (stop_) break;
        auto image = std::make_shared<Image>();
        DecodedImage decoded{"", nullptr, {}};
        if (decodeImageMemory(bytes.data(), bytes.size(), *image, decoded.error)) decoded.image = std::move(image);
        total += pixelsOf(decoded);
        // The image that passes the budget is dropped and no later one is tried, so done_ stays an
        // unbroken start of images_. Leaving by break still reaches the end of the function, where
        // waiting callers are released.
        if (total > kMaxDecodedPixels) break;
        const std::lock_guard<std::mutex> hold(mutex_);
        done_.push_back(std::move(decoded));
        progress_.notify_all();
    }
    // Set under the mutex, because a caller between testing the condition and falling asleep would
    // otherwise miss the notification.
    const std::lock_guard<std::mutex> hold(mutex_);
    ended_ = true;
    progress_.notify_all();
}

// Matches by the full bytes, not by name. True means the outcome is known, which may be a failure
// with a null image and its error; false leaves the decoding to the caller.
bool EarlyImages::find(const std::vector<uint8_t>& bytes, DecodedImage& decoded) {
    const auto at = std::find(images_.begin(), images_.end(), bytes);
    if (at == images_.end()) return false;
    const size_t i = size_t(at - images_.begin());
    std::unique_lock<std::mutex> hold(mutex_);
    // For the third image, i is 2 and the wait lasts until done_ holds three results or the thread
    // has ended. After an early end the result may still be absent, hence the test that follows.
    progress_.wait(hold, [&] { return ended_ || done_.size() > i; });
    if (done_.size() <= i) return false;
    decoded.image = done_[i].image;
    decoded.error = done_[i].error;
    return true;
}

// Lists each distinct image once, so materials that share a texture cost one decoding. Materials
// without a key, untextured or with raw texels, are passed over.
ImagesAhead::ImagesAhead(const SourceModel& source, SteadyTime deadline) : early_(source.earlyImages) {
    for (const SourceMaterial& m : source.materials) {
        const std::string key = m.useTexture ? imageKey(m) : "";
        if (key.empty() ||
            std::any_of(work_.begin(), work_.end(), [&](const Work& work) { return work.key == key; }))
            continue;
        // An empty file name marks the work as embedded; decodeAll() chooses its decoder by that.
        work_.push_back({key, m.embedded ? "" : m.textureFile, m.embedded ? m.embeddedData : std::vector<uint8_t>()});
    }
    if (work_.empty()) return;
    try {
        // The deadline is captured by value, as the parameter may be gone while the thread still
        // runs.
        thread_ = std::thread([this, deadline] { decodeAll(deadline); });
    } catch (const std::system_error&) {
        // No thread to be had: the cache decodes each image when it is asked for.
    }
}

ImagesAhead::~ImagesAhead() {
    // A conversion refused before its images were wanted waits for one
    // decoding at most.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// Fills done_ without a lock: take() reads it only after joining the thread.
void ImagesAhead::decodeAll(SteadyTime deadline) {
    int64_t total = 0;
    for (const Work& work : work_) {
        if (stop_ || std::chrono::steady_clock::now() >= deadline) return;
        auto image = std::make_shared<Image>();
        DecodedImage decoded{work.key, nullptr, {}};
        if (!work.file.empty()) {
            if (decodeImageFile(work.file, *image, decoded.error)) decoded.image = std::move(image);
        } else if (!early_ || !early_->find(work.bytes, decoded)) {
            // Reached only when the early images have no outcome for these bytes. A failure they
            // do know is kept, not tried again.
            if (decodeImageMemory(work.bytes.data(), work.bytes.size(), *image, decoded.error))
                decoded.image = std::move(image);
        }
        // What would take the images past the budget is left to the cache.
        total += pixelsOf(decoded);
        if (total > kMaxDecodedPixels) return;
        done_.push_back(std::move(decoded));
    }
}

std::vector<DecodedImage> ImagesAhead::take() {
    if (thread_.joinable()) thread_.join();
    return std::move(done_);
}

// With a budget of 100, holding 60 and 30 and adding 40 makes 130; the 60 goes and 70 remain.
// Failures weigh nothing. An entry over the budget by itself empties the cache and is still held.
void ImageCache::hold(DecodedImage entry) {
    // The oldest go first while all would hold more than the largest image
    // may have, so that it holds no more than one decoding alone would.
    int64_t total = pixelsOf(entry);
    for (const DecodedImage& e : held_) total += pixelsOf(e);
    while (!held_.empty() && total > kMaxDecodedPixels) {
        total -= pixelsOf(held_.front());
        held_.erase(held_.begin());
    }
    held_.push_back(std::move(entry));
}

// The first call waits for the images decoded ahead and takes them over; after that a key is
// looked up before anything is decoded. Failures are held as well, so a broken image is decoded
// once and its error repeated. Once time is up, held entries are still served, but a missing one
// gives null with the error untouched.
template <typename Decode>
std::shared_ptr<const Image> ImageCache::get(const std::string& key, const Decode& decode, std::string& error) {
    if (ahead_) {
        for (DecodedImage& decoded : ahead_->take()) hold(std::move(decoded));
        ahead_ = nullptr;
    }
    for (const DecodedImage& entry : held_)
        if (entry.key == key) {
            error = entry.error;
            return entry.image;
        }
    if (timeUp()) return nullptr;
    auto image = std::make_shared<Image>();
    DecodedImage entry{key, nullptr, {}};
    if (decode(*image, entry.error)) entry.image = std::move(image);
    error = entry.error;
    // Holds a copy that shares the pixels, so the returned image outlives its removal from the
    // cache.
    hold(entry);
    return entry.image;
}

// Never returns null: whatever prevents the texture from being used leads to a small image in the
// diffuse colour. The solid flag starts true and is cleared only at the very end, so every
// fallback leaves it set.
std::shared_ptr<const Image> materialImage(const SourceModel& source, ImageCache& images, int index, bool& solid,
                                           std::string& described, std::vector<std::string>& warnings) {
    const SourceMaterial& m = source.materials[size_t(index)];
    solid = true;
    // An empty reason adds no warning; it serves materials that use no texture and images given up
    // because time ran out.
    auto fallback = [&](const std::string& why) {
        if (!why.empty()) warnings.push_back(drawnInColour(m, why));
        described = (m.texture.empty() ? "no texture, " : "") + std::string("solid colour ") + colourText(m.diffuse) +
                    " from its diffuse colour";
        return std::make_shared<const Image>(solidImage(kSolidSide, m.diffuse));
    };
    if (!m.useTexture) return fallback("");
    std::shared_ptr<const Image> image;
    std::string error;
    if (m.embedded) {
        if (m.embeddedHeight == 0) {
            // Embedded images are told apart by their name in the file and their bytes.
            image = images.get(
                imageKey(m),
                [&](Image& decoded, std::string& why) {
                    return decodeImageMemory(m.embeddedData.data(), m.embeddedData.size(), decoded, why);
                },
                error);
            if (!image)
                return fallback(images.timeUp() ? "" : "embedded texture " + m.texture + " cannot be decoded: " + error);
        } else {
            auto texels = std::make_shared<Image>();
            texels->width = int(m.embeddedWidth);
            texels->height = int(m.embeddedHeight);
            texels->channels = 4;
            texels->pixels.resize(m.embeddedData.size());
            // Swaps the first and third bytes of each texel: 10, 20, 30, 255 becomes 30, 20, 10,
            // 255. The bound i + 3 keeps an incomplete last texel from being read.
            for (size_t i = 0; i + 3 < m.embeddedData.size(); i += 4) {
                texels->pixels[i] = m.embeddedData[i + 2];
                texels->pixels[i + 1] = m.embeddedData[i + 1];
                texels->pixels[i + 2] = m.embeddedData[i];
                texels->pixels[i + 3] = m.embeddedData[i + 3];
            }
            image = std::move(texels);
        }
        described = "embedded texture " + m.texture;
    } else {
        image = images.get(
            imageKey(m),
            [&](Image& decoded, std::string& why) { return decodeImageFile(m.textureFile, decoded, why); }, error);
        if (!image) return fallback(images.timeUp() ? "" : m.textureFile + " cannot be decoded: " + error);
        described = "texture " + m.textureFile;
    }
    if (image->empty()) return fallback("texture " + m.texture + " is empty");
    described += " (" + std::to_string(image->width) + "x" + std::to_string(image->height) + ")";
    solid = false;
    return image;
}

// Each entry begins with a line break, so the list can follow a heading directly; an empty
// selection gives an empty string.
std::string materialList(const SourceModel& source, const std::vector<int>& which, const std::vector<int>& drawnAs) {
    std::string out;
    for (int index : which) {
        const SourceMaterial& m = source.materials[size_t(index)];
        out += "\n  " + inQuotes(m.name) + " (" + std::to_string(m.faces) + " faces, " +
               (m.texture.empty() ? "untextured" : "texture " + m.texture) + ")" + alikeNames(source, drawnAs, index);
    }
    return out;
}

// Names the other materials with faces that are drawn as this one. With drawnAs {0, 0, 0, 3} and
// materials 1 and 2 both called b, index 0 gives b once with "x2", and index 3 gives an empty
// string.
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
