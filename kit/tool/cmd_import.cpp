// velmora-kit import MODEL OUT.3ds: a model from another tool as a 3DS scene.
#include "kit/tool/commands.h"
#if VELMORA_HAVE_ASSIMP
#include "kit/import/model_import.h"
#endif

#include <cstdio>
#include <exception>

namespace {
// Turns a model into an in-memory scene, serialises that to 3DS bytes and writes them in one call,
// with losses named on standard error and a summary on standard output. The conversion is compiled
// in only when the build has libassimp. Without it the command still registers, but running it
// prints the reason and gives status 1.
int run(const KitArgs &args);
const KitCommand command{
    "import",
    "MODEL OUT.3ds",
    "turn a glTF, OBJ, FBX, Collada, PLY, STL or 3DS model into a scene the demo reads",
    "Reads MODEL through libassimp (glTF and GLB, OBJ with its MTL, FBX,\n"
    "Collada, PLY, STL, 3DS and the other formats it knows) and writes OUT.3ds\n"
    "in the form the demo's reader takes: triangle meshes in world positions\n"
    "(split above 65535 vertices or faces), materials with their diffuse\n"
    "colour, drawn lit and flat, cameras with targets, omni and spot lights,\n"
    "and the position keys of the first animation as keyframer tracks (--fps\n"
    "frames a second). The model is scaled to the size of the show's own\n"
    "objects (--size). What 3DS cannot hold here (rotation and scale keys,\n"
    "texture maps, ambient lights, points and lines) is named, one line each,\n"
    "on standard error. A model without a camera gets one in front of it.",
    "import robot.glb vag.3ds",
    {{"--fps", "N", "keyframer frames a second of the animation (default 30)", 1, 1000},
     {"--keep-textures", nullptr, "write the texture maps' names (textured materials)"},
     {"--size", "UNITS", "scale the model to this largest extent (default 300; 0 keeps its units)",
      0, 100000}},
    2,
    2,
    run};
KitCommandRegistrar reg(command);

int run(const KitArgs &args) {
#if VELMORA_HAVE_ASSIMP
    const std::string &in = args.args[0], &out = args.args[1];
    // Comes before the import, so a clash of paths costs no work and leaves the model untouched.
    if (kit_refuse_output_onto_input(command, out, {in})) return 1;
    ModelImportOptions options;
    // The defaults 30 and 300 also stand in the help text above; change both places together.
    options.fps = int(args.number("--fps", 30));
    options.keep_textures = args.has("--keep-textures");
    options.size = float(args.number("--size", 300));
    TdsScene scene;
    std::vector<std::string> notes;
    std::string error;
    if (!import_model(in, options, scene, notes, &error)) {
        kit_error_file(command, in, error);
        return 1;
    }
    // Notes are not failures: they are printed after a successful import and do not change the
    // status.
    for (const std::string &n : notes) kit_error_file(command, in, n);
    std::vector<uint8_t> bytes;
    // write_3ds reports by exception where import_model returns false with a text. Both end in
    // status 1 before the output is written.
    try {
        bytes = write_3ds(scene);
    } catch (const std::exception &e) {
        kit_error_file(command, in, e.what());
        return 1;
    }
    if (!kit_tool_write(command, out, bytes)) return 1;
    // Reached only once the write has succeeded; the track count is the number of scene nodes.
    std::printf("%s: %zu meshes, %zu materials, %zu cameras, %zu lights, %zu tracks\n", out.c_str(),
                scene.meshes.size(), scene.materials.size(), scene.cameras.size(),
                scene.lights.size(), scene.nodes.size());
    return 0;
#else
    (void)args;
    kit_error(command, "this velmora-kit was built without libassimp (Debian's libassimp-dev; "
                       "scripts/setup installs it): rebuild after installing it");
    return 1;
#endif
}
} // namespace
