#!/usr/bin/env python3
"""Writes the broken-file corpus beside this script, byte by byte, and the
README.md table that the tests read the expected results from.

    python3 tests/data/broken/make_files.py

Model files go to model/, textures to tga/. The table is the source of truth:
each row is a file, what it is and the result the viewer's own code must give.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

# Every count of the model file in file order, named after the field it fills.
COUNTS = [
    "numAttributeSets", "numAttributes", "numNodes", "numNamedBlocks", "numChildren",
    "numKeySets", "numKeysA", "numKeysB", "numKeysC", "numFaces", "numVertices",
    "numTextureEntries", "numValueEntries", "numListEntries", "numItems", "numLabelEntries",
]


def u8(v): return struct.pack("<B", v)
def u16(v): return struct.pack("<H", v)
def i16(v): return struct.pack("<h", v)
def u32(v): return struct.pack("<I", v)
def i32(v): return struct.pack("<i", v)
def f32(v): return struct.pack("<f", v)
def name(text): return text.encode().ljust(64, b"\0")


def head(version=65538, magic=b"arg00", broken=None, broken_count=0, last_corner=2,
         vertex1=(60.0, -60.0, 0.0)):
    """A complete model with every table non-empty (the layout of the tests'
    own fixture head). `broken` names one count written as `broken_count`."""
    wide = version >= 65538
    out = bytearray()

    def count(field, real):
        out.extend(i32(broken_count if field == broken else real))

    out += u32(version) + magic + name("fixture head")
    assert len(out) == 73
    count("numAttributeSets", 2)
    out += name("set 0") + u16(0x0102) + u32(7) + u8(9) + u32(1) + u32(2) + u32(3)
    count("numAttributes", 1)
    out += name("attribute 0") + u32(11) + b"\x5a" * 256
    out += name("set 1") + u16(3) + u32(4) + u8(5) + u32(6) + u32(7) + u32(8) + i32(0)
    count("numNodes", 1)
    out += name("root") + u8(1) + b"\x11" * 64 + u16(2) + b"\x03" * 8 + b"\x04" * 8 + b"\x05" * 8
    count("numNamedBlocks", 1)
    out += name("named block") + b"\x22" * 64
    count("numChildren", 1)
    out += name("child") + u8(6) + b"\x33" * 64 + u16(7) + b"\x08" * 24 + i32(0) * 3
    count("numKeySets", 1)
    out += u16(0x0A0B)
    for field, key, fill in (("numKeysA", 100, 0xA1), ("numKeysB", 200, 0xB2), ("numKeysC", 300, 0xC3)):
        count(field, 1)
        out += u32(key) + bytes([fill]) * 12

    def face(material, corners):
        data = u16(0) + i16(material) + (u16(0xFFFF) if wide else b"") + u16(0xFFFF)
        data += b"".join(u16(c) for c in corners)
        data += (f32(0) + f32(0) + f32(1)) * 3
        data += f32(0) + f32(0) + f32(1) + f32(0) + f32(1) + f32(1)
        data += bytes(12) + (bytes(12 + 12 + 6) if wide else b"")
        assert len(data) == (116 if wide else 84)
        return data

    count("numFaces", 2)
    out += face(2, (0, 1, last_corner)) + face(0, (1, 3, 2))
    count("numVertices", 4)
    for x, y, z in ((-60.0, -60.0, 0.0), vertex1, (-60.0, 60.0, 0.0), (60.0, 60.0, 0.0)):
        out += f32(x) + f32(y) + f32(z) + u32(0) * 3 + bytes(4) + u16(0)
    count("numTextureEntries", 3)
    for i in range(3):
        out += name("texture %d" % i) + u16(i) + u32(0xDEADBEEF) + bytes([i]) * 1024
    count("numValueEntries", 1)
    out += name("value") + u16(1) + u32(2)
    count("numListEntries", 1)
    out += name("list") + u16(1) + b"".join(u32(v) for v in range(1, 7)) + u32(0xFFFFFFFF)
    count("numItems", 2)
    out += u16(1) + u16(2) + u16(3) + u16(4)
    if wide:
        count("numLabelEntries", 1)
        out += name("label") + u16(9)
    return bytes(out)


def tga(image_type, width, height, depth, pixel_bytes, id_length=0, colour_map_type=0):
    header = u8(id_length) + u8(colour_map_type) + u8(image_type) + bytes(9)
    header += u16(width) + u16(height) + u8(depth) + u8(0)
    assert len(header) == 18
    return header + bytes((i + 1) & 0xFF for i in range(pixel_bytes))


def model_cases():
    ok_header = u32(65538) + b"arg00"
    cases = [
        ("empty.arg", b"", "empty file", "1"),
        ("cut-in-magic.arg", ok_header[:8], "ends after the fourth magic byte", "1"),
        ("cut-in-name.arg", ok_header + name("head")[:31], "version and magic accepted, name cut after 31 bytes", "0"),
        ("wrong-magic.arg", head(magic=b"arg01"), "complete head with the magic \"arg01\"", "1"),
        ("version-65539.arg", head(version=65539), "complete head of version 65539, one above the newest", "1"),
    ]
    for field in COUNTS:
        for suffix, value, text in (("minus1", -1, "-1"), ("int32min", INT32_MIN, "-2147483648")):
            cases.append(("count-%s-%s.arg" % (field, suffix), head(broken=field, broken_count=value),
                          "complete head with `%s` at %s" % (field, text), "1"))
    tiny = [
        ("numAttributeSets", ok_header + name("head")),
        ("numNodes", ok_header + name("head") + i32(0)),
        ("numFaces", ok_header + name("head") + i32(0) + i32(0)),
    ]
    for field, before in tiny:
        data = before + i32(INT32_MAX)
        cases.append(("count-%s-int32max.arg" % field, data,
                      "%d-byte file whose `%s` is 2147483647" % (len(data), field), "1"))
    nan = float("nan")
    cases += [
        ("face-index-at-vertex-count.arg", head(last_corner=4),
         "a face names vertex 4 of a table of 4", "0"),
        ("face-index-65535.arg", head(last_corner=0xFFFF), "a face names vertex 65535 of a table of 4", "0"),
        ("nan-coordinates.arg", head(vertex1=(nan, nan, nan)), "vertex 1 at (NaN, NaN, NaN)", "0"),
        ("infinite-coordinates.arg", head(vertex1=(math.inf, -math.inf, math.inf)),
         "vertex 1 at (+inf, -inf, +inf)", "0"),
    ]
    return cases


def tga_cases():
    rgb = 2 * 2 * 3
    cases = []
    for image_type, what in ((0, "no image data"), (1, "colour-mapped"), (9, "run-length colour-mapped"),
                             (10, "run-length true-colour"), (11, "run-length grey")):
        cases.append(("type-%d.tga" % image_type, tga(image_type, 2, 2, 24, rgb),
                      "2 by 2, 24 bits, image type %d (%s), colour-map type 0" % (image_type, what), "-1"))
    for depth in (0, 15, 16, 40, 255):
        cases.append(("depth-%d.tga" % depth, tga(2, 2, 2, depth, 4 * ((depth + 7) // 8)),
                      "2 by 2 true-colour of %d bits per pixel, with its pixel bytes" % depth, "-1"))
    cases += [
        ("huge-65535x65535x32.tga", tga(2, 65535, 65535, 32, 4),
         "65535 by 65535, 32 bits (16 GiB of pixels) in a 22-byte file", "-2"),
        ("image-id-255-short.tga", tga(2, 2, 2, 24, rgb, id_length=255),
         "image-ID length 255 in a 30-byte file; the 12 bytes after the header are the pixels", "name"),
        ("colour-map-on-type-2.tga", tga(2, 2, 2, 24, rgb, colour_map_type=1),
         "true-colour image that declares a colour map", "-1"),
        ("one-byte-short.tga", tga(2, 2, 2, 24, rgb - 1), "2 by 2, 24 bits, pixel data one byte short", "-2"),
        ("empty.tga", b"", "empty file", "-1"),
        ("cut-header.tga", tga(2, 2, 2, 24, 0)[:17], "17 bytes: the header without its descriptor", "-1"),
    ]
    return cases


GENERATED = """\
## Made by the tests themselves

Too large to store, or derived from the fixture head of `fuzz/seed_files.h`,
these are built in `tests/model/broken_files_test.cpp`:

| Case | Load result |
| --- | --- |
| every count just over the table ceiling: `kMaxTableBytes / sizeof(Record) + 1` | 1 |
| a node chain one level deeper than `kMaxNodeDepth` | 1 |
| a node chain exactly `kMaxNodeDepth` deep | 0 |
| tables nested in each other that together pass `kMaxModelBytes` | 1 |
| the complete head (both versions) cut at every byte offset | 1 before the fifth magic byte, 0 after |
| a folder named like the model file | 1 |
| every input in `fuzz/regressions/model/` | 0 or 1, no crash |
"""


def main():
    tables = []
    for folder, cases, heading, results in (
            ("model", model_cases(), "Model files (`model/`)", "`Model::load` result"),
            ("tga", tga_cases(), "Textures (`tga/`)", "`TextureLoader::loadTexture` result (`name`: the texture name)")):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        rows = ["## " + heading, "", "| File | What it is | %s |" % results, "| --- | --- | --- |"]
        for file_name, data, what, result in cases:
            with open(os.path.join(HERE, folder, file_name), "wb") as out:
                out.write(data)
            rows.append("| %s | %s | %s |" % (file_name, what, result))
        tables.append("\n".join(rows) + "\n")
    with open(os.path.join(HERE, "README.md"), "w") as readme:
        readme.write("# Broken files\n\n"
                     "Inputs the viewer must survive, each with the result its own code gives.\n"
                     "Written by `make_files.py` (run it after changing a case; it rewrites this\n"
                     "table). `tests/model/broken_files_test.cpp` and\n"
                     "`tests/io/broken_textures_test.cpp` read the tables below and check every\n"
                     "row; a file without a row, or a row without a file, fails them.\n\n")
        readme.write("\n".join(tables))
        readme.write("\n" + GENERATED)


if __name__ == "__main__":
    main()
