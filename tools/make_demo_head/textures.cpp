/*
 * Computes every texture pixel by pixel from formulas and seeded noise. Skin and hair look up the
 * head's surface point for each pixel in the SurfaceMap and evaluate patterns there, while the
 * iris, lashes, shirt and ear are drawn from picture coordinates alone. Colours are mixed as
 * doubles, layer over layer, so the order of the mixes decides what covers what, and put turns the
 * result into bytes.
 */
#include "tools/make_demo_head/textures.h"

#include <cmath>
#include <cstdint>

namespace {

// Channels run on a 0 to 255 scale but may leave it while colours are mixed; channel clamps them
// at the end.
struct Colour {
    double r, g, b;
};
Colour mixColour(Colour a, Colour b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
Colour scaled(Colour c, double s) { return {c.r * s, c.g * s, c.b * s}; }

uint8_t channel(double v) { return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v)))); }
// A one-channel image keeps only the red value, and alpha is dropped unless there are four
// channels.
void put(Image& image, int x, int y, Colour c, double alpha = 255) {
    uint8_t* p = image.at(x, y);
    p[0] = channel(c.r);
    if (image.channels == 1) return;
    p[1] = channel(c.g);
    p[2] = channel(c.b);
    if (image.channels == 4) p[3] = channel(alpha);
}

// Integer hash noise: the same pictures on every run and every machine.
uint32_t hash(int32_t x, int32_t y, int32_t z, uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products
    // are well defined.
    uint32_t h = seed * 0x9E3779B9u ^ uint32_t(x) * 0x85EBCA6Bu ^ uint32_t(y) * 0xC2B2AE35u ^ uint32_t(z) * 0x27D4EB2Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}
// The top 24 bits over 2^24 give a value from 0 to just under 1, exact in a double.
double random01(int32_t x, int32_t y, int32_t z, uint32_t seed) { return (hash(x, y, z, seed) >> 8) / double(1 << 24); }

double valueNoise(Vec3 p, uint32_t seed) {
    // floor, not a cast, keeps cells continuous below zero: -0.3 falls in cell -1 at fraction 0.7,
    // where a cast would give cell 0 and fraction -0.3.
    int32_t x0 = int32_t(std::floor(p.x)), y0 = int32_t(std::floor(p.y)), z0 = int32_t(std::floor(p.z));
    double fx = p.x - x0, fy = p.y - y0, fz = p.z - z0;
    // Easing the fractions makes the slope zero at lattice points, so neighbouring cells join
    // without a crease.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    fz = fz * fz * (3 - 2 * fz);
    double v[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) v[i][j][k] = random01(x0 + i, y0 + j, z0 + k, seed);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    double x00 = lerp(v[0][0][0], v[1][0][0], fx), x10 = lerp(v[0][1][0], v[1][1][0], fx);
    double x01 = lerp(v[0][0][1], v[1][0][1], fx), x11 = lerp(v[0][1][1], v[1][1][1], fx);
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

// Dividing by the summed amplitudes keeps the result in 0..1: three octaves add up to 0.5 + 0.25 +
// 0.125 = 0.875. At least one octave is needed, or this divides zero by zero.
double fractalNoise(Vec3 p, uint32_t seed, int octaves) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += valueNoise(p, seed + uint32_t(i)) * amplitude;
        total += amplitude;
        p = p * 2.03;
        amplitude *= 0.5;
    }
    return sum / total;
}

const Colour kSkin = {230, 178, 146};
const Colour kHair = {96, 60, 34};

}  // namespace

namespace {

// The colour of the skin at a surface point, the same whichever patch of
// the surface (head grid or eye region) paints it.
Colour skinColour(const HeadShape& shape, Vec3 p, double occlusion) {
    const Colour blush = {226, 132, 122}, lips = {204, 120, 114}, mouth = {120, 60, 60}, brow = {78, 52, 36};
    const Colour lidEdge = {208, 146, 134}, eyeInside = {160, 92, 90}, nostril = {96, 50, 46};
    // The low frequency gives blotches about 14 units wide, the higher one below grain of about 1
    // unit. Both are centred on zero, so they vary the brightness without shifting its average
    // much.
    double variation = fractalNoise(p * 0.07, 11, 3) - 0.5;
    double pores = valueNoise(p * 0.9, 12) - 0.5;
    Colour c = scaled(kSkin, 1 + 0.10 * variation + 0.035 * pores);
    c = mixColour(c, blush, 0.30 * shape.cheekWeight(p));
    c = mixColour(c, lips, shape.lipWeight(p));
    c = mixColour(c, mouth, 0.8 * shape.mouthLine(p));
    // browWeight can return 0 without setting this, so it starts at a defined value and is used
    // only for a positive weight.
    double along = 0;
    double browAmount = shape.browWeight(p, along);
    if (browAmount > 0) {
        // Hairs slant outwards and up along the brow.
        double strokes = valueNoise({along * 70 + p.y * 0.45, p.y * 0.15, p.z * 0.1}, 13);
        c = mixColour(c, brow, browAmount * clamp01(0.45 + 0.7 * strokes));
    }
    c = mixColour(c, nostril, shape.nostrilShade(p));
    for (int i = 0; i < 2; ++i) {
        const EyeFrame& e = shape.eye(i);
        Vec3 offset = p - e.centre;
        double r = length(offset);
        if (r > kEyeRadius + 14) continue;
        Vec3 dir = offset * (1 / r);
        double margin = shape.openingMargin(i, dir);
        bool above = dot(dir, e.up) > 0;
        // The wet rim of the lids, where the skin meets the eyeball.
        double rim = (1 - smoothstep(0.6, 1.8, r - kEyeRadius)) * smoothstep(-5, -1, margin);
        // More than 0.3 below the eyeball's radius the skin has sunk inside the eyeball, and one
        // flat colour replaces all the layers so far.
        if (r < kEyeRadius - 0.3) {
            c = eyeInside;
        } else if (rim > 0) {
            c = mixColour(c, lidEdge, 0.65 * rim);
        } else if (above) {
            // A crease over the upper lid.
            double crease = 1 - smoothstep(1.0, 4.0, std::fabs(margin + 16));
            // The crease follows the lid's edge at a margin of -16 degrees and is gone 4 degrees
            // either side. The rim needs a margin above -5, so the two never compete for a point.
            c = scaled(c, 1 - 0.12 * crease);
        }
    }
    // Mixed in after the face's features so that it covers them, reaching full strength 8 units
    // inside the hair line.
    double scalp = smoothstep(0, 8, shape.hairDepth(p));
    c = mixColour(c, scaled(kHair, 0.7), scalp);
    return scaled(c, 1 - 0.35 * occlusion);
}

}  // namespace

Image paintSkin(const SurfaceMap& map, const HeadShape& shape, int size) {
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y) {
        // Sampling at pixel centres keeps s and t strictly between 0 and 1: a size of 4 gives
        // 0.125, 0.375, 0.625 and 0.875.
        double t = (y + 0.5) / size;
        for (int x = 0; x < size; ++x) {
            double s = (x + 0.5) / size;
            put(image, x, y, skinColour(shape, map.pointAt(s, t), map.occlusionAt(s, t)));
        }
    }
    return image;
}

Image paintHair(const SurfaceMap& map, int width, int height) {
    Image image(width, height, 4);
    for (int y = 0; y < height; ++y) {
        double t = (y + 0.5) / height;
        for (int x = 0; x < width; ++x) {
            double s = (x + 0.5) / width;
            Vec3 p = map.pointAt(s, t);
            double depth = map.hairDepthAt(s, t);
            // Strands run down from the crown: thin streaks across s that wave along t.
            double wave = 2.5 * std::sin(t * 40 + s * 9) + 1.5 * std::sin(t * 97 + s * 31);
            // Noise changes quickly per pixel across x but only 6 cells over the whole height,
            // which stretches it into long strands. The x scale is per pixel, so a wider image
            // holds more strands, not wider ones.
            double strand = valueNoise({x * 0.55 + wave, t * 6, 0}, 21);
            double fine = valueNoise({x * 1.7 + wave * 2, t * 14, 1}, 22);
            double clump = fractalNoise(p * 0.05, 23, 3);
            double shade = 0.62 + 0.45 * strand + 0.18 * fine + 0.3 * (clump - 0.5);
            // A sheen where the crown faces the light.
            double sheen = smoothstep(0.55, 0.95, map.normalAt(s, t).z * 0.6 + map.normalAt(s, t).y * 0.5);
            Colour c = scaled(kHair, shade * (1 + 0.25 * sheen));
            // Tips of strands reach past the line, unevenly.
            double reach = depth + 7.0 * (strand - 0.45) + 3.0 * (fine - 0.5) + 1.5;
            // Alpha is all or nothing. With strand 0.85 and fine 0.5, reach is depth + 4.3, so
            // that strand is still painted at depth -4. The colour is written even where alpha is
            // 0, so filtering across the edge blends hair colours.
            double alpha = reach > 0 ? 255 : 0;
            put(image, x, y, c, alpha);
        }
    }
    return image;
}

Image paintIris(int size, unsigned seed) {
    Image image(size, size, 3);
    const Colour pupil = {12, 10, 12}, inner = {150, 112, 58}, outer = {62, 112, 158}, limbus = {34, 52, 74};
    const Colour white = {238, 234, 228}, back = {222, 196, 186};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double u = (x + 0.5) / size - 0.5, v = (y + 0.5) / size - 0.5;
            // The power curve spends pixels on the iris: its edge at 25 degrees, 14 percent of the
            // angle, lies at radius 0.153, 31 percent of the way out. Corners beyond radius 0.5
            // are held at 180 degrees.
            double radius = std::sqrt(u * u + v * v);
            // Inverse of eyeTexCoord: angle from the gaze, and around it.
            double alpha = 180.0 * std::pow(std::fmin(1.0, radius / 0.5), 1 / 0.6);
            double beta = degrees(std::atan2(v, u));
            Colour c;
            if (alpha < 9.5) {
                c = pupil;
            } else if (alpha < 25) {
                double f = (alpha - 9.5) / 15.5;
                // The noise varies faster per degree around the gaze than away from it, so it
                // forms fibres that point at the pupil.
                double fibres = valueNoise({beta * 0.9, alpha * 0.35, 0}, seed);
                double fine = valueNoise({beta * 2.7, alpha * 1.2, 1}, seed + 1);
                c = mixColour(inner, outer, smoothstep(0.05, 0.55, f));
                c = scaled(c, 0.75 + 0.35 * fibres + 0.15 * fine);
                c = mixColour(c, limbus, smoothstep(0.78, 1.0, f));
                // Blends the pupil's colour out over f = 0 to 0.08, about 9.5 to 10.7 degrees,
                // softening its edge. It comes after the fibres and the limbus so that neither
                // alters that edge.
                c = mixColour(c, pupil, 1 - smoothstep(0.0, 0.08, f));
            } else {
                double veins = valueNoise({beta * 0.5, alpha * 0.2, 2}, seed + 2);
                c = mixColour(white, back, smoothstep(50, 110, alpha));
                c = mixColour(c, {200, 120, 120}, 0.25 * smoothstep(0.72, 0.9, veins) * smoothstep(35, 70, alpha));
                // A faint shadow ring around the iris, darkest at 28 degrees and gone by 40.
                c = scaled(c, 1 - 0.12 * smoothstep(25, 28, alpha) * (1 - smoothstep(28, 40, alpha)));
            }
            // A small window reflection, up and to one side.
            double hx = u - (-0.030), hy = v - 0.032;
            // Drawn last, over the finished colour. The spot ends about 0.056 from the centre,
            // inside the pupil's radius of about 0.086.
            if (hx * hx + hy * hy < 0.012 * 0.012) c = {250, 250, 250};
            put(image, x, y, c);
        }
    }
    return image;
}

Image paintLashes(int width, int height) {
    Image image(width, height, 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) image.pixels[i + 3] = 0;
    const Colour lash = {34, 24, 20};
    // Each half of t holds one row of lashes, root at its bottom.
    for (int half = 0; half < 2; ++half) {
        int count = half == 0 ? 110 : 60;
        int rows = height / 2;
        for (int k = 0; k < count; ++k) {
            // One root falls at random within each of count equal slots, so spacing is uneven but
            // no wide gaps open.
            double root = (k + random01(k, half, 0, 31)) / count * width;
            // Gives a sideways lean of 0 to 6 pixels, all to the same side; the squared t below
            // bends the lash more towards its tip.
            double slant = (random01(k, half, 1, 31) - 0.5) * 6 + 3;
            double reach = 0.75 + 0.25 * random01(k, half, 2, 31);
            for (int r = 0; r < rows; ++r) {
                double t = (r + 0.5) / rows;
                if (t > reach) break;
                double centre = root + slant * t * t;
                // Tapers from 1.3 pixels at the root to a quarter of that at the tip, well within
                // the 3 pixels scanned either side.
                double halfWidth = 1.3 * (1 - 0.75 * t / reach);
                for (int x = int(centre - 3); x <= int(centre + 3); ++x) {
                    if (x < 0 || x >= width) continue;
                    if (std::fabs(x + 0.5 - centre) > halfWidth) continue;
                    put(image, x, half * rows + r, lash, 255);
                }
            }
        }
    }
    return image;
}

Image paintShirt(int size) {
    Image image(size, size, 1);
    for (int y = 0; y < size; ++y) {
        double t = (y + 0.5) / size;
        for (int x = 0; x < size; ++x) {
            double s = (x + 0.5) / size;
            // Whole numbers of waves, 96 across and 120 down, make the knit meet itself where the
            // texture repeats.
            double knit = 0.5 + 0.5 * std::sin(s * 2 * kPi * 96 + 1.5 * std::sin(t * 2 * kPi * 120));
            double grain = valueNoise({x * 0.6, y * 0.6, 0}, 41);
            double v = 128 + 18 * knit + 12 * (grain - 0.5);
            if (t > 0.9) v = 150 + 30 * (0.5 + 0.5 * std::sin(s * 2 * kPi * 120));  // the ribbed collar
            put(image, x, y, {v, v, v});
        }
    }
    return image;
}

Image paintEar(int size) {
    Image image(size, size, 3);
    const Colour hollow = {176, 112, 100}, rim = {226, 164, 140};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // u and v run from -1 to 1, so rho is 1 at the middle of each side and larger in the
            // corners, which take the full rim colour.
            double u = ((x + 0.5) / size - 0.5) * 2, v = ((y + 0.5) / size - 0.5) * 2;
            double rho = std::sqrt(u * u + v * v);
            Colour c = mixColour(hollow, kSkin, smoothstep(0.25, 0.7, rho));
            c = mixColour(c, rim, smoothstep(0.85, 1.0, rho));
            c = scaled(c, 1 + 0.05 * (valueNoise({x * 0.3, y * 0.3, 0}, 51) - 0.5));
            put(image, x, y, c);
        }
    }
    return image;
}
