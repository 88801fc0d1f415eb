# Run by check_blender.sh inside Blender (blender -b --factory-startup
# --python blender_import.py -- CASES.json): imports each exported file with
# Blender's own importer for its format and checks what Blender's scene
# holds. Prints "ok    NAME" or "FAIL  NAME" and why, one line a check.
import json
import math
import sys

import numpy

# Blender's glTF importer still names numpy.bool, which numpy 1.24 removed.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

import bpy  # noqa: E402  (after the alias, which the importer needs)

# The viewer's eye pivots in its own axes (y up, the face towards +z).
PIVOTS = {"left_eye": (33.962811, 40.770615, 35.0), "right_eye": (-36.21793, 39.562206, 35.0)}
# The viewer's window and its vertical field of view.
WINDOW = (1280, 1024)
FIELD_OF_VIEW = 70.0

passed = 0
failed = 0


def check(name, ok, why=""):
    global passed, failed
    if ok:
        passed += 1
        print("ok    " + name)
    else:
        failed += 1
        print("FAIL  " + name)
        if why:
            print("      " + why)


def in_blender_axes(point):
    # Every importer here turns y up into Blender's z up: (x, y, z) -> (x, -z, y).
    return (point[0], -point[2], point[1])


def import_file(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    extension = path.rsplit(".", 1)[-1].lower()
    if extension in ("glb", "gltf"):
        bpy.ops.import_scene.gltf(filepath=path)
    elif extension == "dae":
        bpy.ops.wm.collada_import(filepath=path)
    elif extension == "obj":
        bpy.ops.wm.obj_import(filepath=path)
    elif extension == "ply":
        bpy.ops.import_mesh.ply(filepath=path)
    elif extension == "stl":
        bpy.ops.import_mesh.stl(filepath=path)
    return list(bpy.context.scene.objects)


def mesh_range(objects):
    low = [math.inf] * 3
    high = [-math.inf] * 3
    for item in objects:
        if item.type != "MESH":
            continue
        matrix = item.matrix_world
        for vertex in item.data.vertices:
            at = matrix @ vertex.co
            for axis in range(3):
                low[axis] = min(low[axis], at[axis])
                high[axis] = max(high[axis], at[axis])
    return low, high


def vertical_field_of_view(camera):
    # As Blender renders it in a frame of the viewer's window's shape.
    data = camera.data
    aspect = WINDOW[0] / WINDOW[1]
    fit = data.sensor_fit
    if fit == "AUTO":
        fit = "HORIZONTAL" if aspect >= 1 else "VERTICAL"
    if fit == "VERTICAL":
        return math.degrees(2 * math.atan(data.sensor_height / 2 / data.lens))
    sensor = data.sensor_width
    horizontal = 2 * math.atan(sensor / 2 / data.lens)
    return math.degrees(2 * math.atan(math.tan(horizontal / 2) / aspect))


def image_pixels(path):
    # RGBA floats, rows from the bottom, as Blender holds an image.
    image = bpy.data.images.load(path)
    width, height = image.size
    pixels = numpy.array(image.pixels[:], dtype=numpy.float32).reshape(height, width, 4)
    bpy.data.images.remove(image)
    return pixels


def render_silhouette(camera, width, height, path):
    # Where the head covers the frame, seen from the file's camera: Cycles on
    # the processor, one sample, the background transparent.
    scene = bpy.context.scene
    scene.camera = camera
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 1
    scene.cycles.use_denoising = False
    scene.render.film_transparent = True
    scene.render.filter_size = 0.01
    scene.render.resolution_x, scene.render.resolution_y = width, height
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGBA"
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)
    return image_pixels(path)[:, :, 3] > 0.5


def compare_with_shot(name, camera, shot_path, render_path):
    shot = image_pixels(shot_path)
    height, width = shot.shape[:2]
    # The viewer's blue clear colour is the background.
    viewer = ~((shot[:, :, 0] < 16 / 255) & (shot[:, :, 1] < 16 / 255) & (shot[:, :, 2] > 239 / 255))
    shown = render_silhouette(camera, width, height, render_path)
    head = int(viewer.sum())
    differing = int((viewer != shown).sum())
    # The same triangles through the same camera: only pixels whose centres
    # lie on an edge may go either way, a fraction of the outline.
    check(name + ": rendered from its camera, the head covers what headview-shot shows",
          head > width * height // 10 and differing < head // 200,
          "%d of %d head pixels differ" % (differing, head))


def check_case(case):
    path = case["file"]
    name = case["name"]
    try:
        objects = import_file(path)
    except Exception as error:  # the importer's own failure is the finding
        check(name + ": Blender imports it", False, str(error))
        return
    meshes = [item for item in objects if item.type == "MESH"]
    check(name + ": Blender imports it", bool(meshes), "no mesh object")
    if not meshes:
        return

    # Upright: the head's height (the viewer's y) along Blender's up.
    low, high = mesh_range(objects)
    want_low, want_high = case["height"]
    tolerance = 0.01 * (want_high - want_low)
    check(name + ": upright, its height along Blender's z",
          abs(low[2] - want_low) < tolerance and abs(high[2] - want_high) < tolerance,
          "z from %.2f to %.2f, the viewer's height from %.2f to %.2f" % (low[2], high[2], want_low, want_high))

    by_name = {item.name: item for item in objects}
    eyes = case["eyes"]
    for eye, faces in sorted(case.get("eye_faces", {}).items()):
        item = by_name.get(eye)
        if eyes == "pivots":
            want = in_blender_axes(PIVOTS[eye])
            got = tuple(item.matrix_world.translation) if item else None
            check(name + ": " + eye + " at its pivot",
                  got is not None and max(abs(g - w) for g, w in zip(got, want)) < 1e-3,
                  "at %s, the pivot at %s" % (got, want))
        elif eyes == "objects":
            count = len(item.data.polygons) if item and item.type == "MESH" else None
            check(name + ": " + eye + " a part of its own", count == faces,
                  "%s faces, the eye has %d" % (count, faces))

    if case.get("camera"):
        cameras = [item for item in objects if item.type == "CAMERA"]
        check(name + ": one camera", len(cameras) == 1, "%d cameras" % len(cameras))
        if cameras:
            fov = vertical_field_of_view(cameras[0])
            check(name + ": the camera's vertical field of view %g degrees" % FIELD_OF_VIEW,
                  abs(fov - FIELD_OF_VIEW) < 0.01, "%.4f degrees" % fov)
            if case.get("shot"):
                compare_with_shot(name, cameras[0], case["shot"], case["render"])

    if case.get("textures"):
        images = []
        for item in meshes:
            for material in item.data.materials:
                if material and material.use_nodes:
                    images += [node.image for node in material.node_tree.nodes
                               if node.type == "TEX_IMAGE" and node.image]
        missing = [image.name for image in images if image.size[0] == 0 or image.size[1] == 0]
        check(name + ": the textures present (%d)" % case["textures"],
              len(images) >= case["textures"] and not missing,
              "%d images, %s without pixels" % (len(images), missing))


def main():
    cases_file = sys.argv[sys.argv.index("--") + 1]
    with open(cases_file) as stream:
        cases = json.load(stream)
    for case in cases:
        check_case(case)
    print("Blender checks: %d passed, %d failed" % (passed, failed))


main()
