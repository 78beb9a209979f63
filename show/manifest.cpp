/*
 * Checks the show's picture and scene files against the built-in tables, and describes those
 * tables as text. A member name is looked up to get its spec, and the loaded picture or scene is
 * then measured against that spec; the checks return messages, with an empty result meaning that
 * it fits. scene_needs puts into words much of what scene_shortfalls tests, so a new requirement
 * has to be added to both. The Markdown manifest is built from the same specs.
 */
#include "show/manifest.h"

#include "engine/scene.h"

// The name must match exactly, case included. The result points into the table, and null means
// that the show has no such picture.
const PictureSpec *find_show_picture(const std::string &member) {
    for (const PictureSpec &p : kShowPictures)
        if (member == p.member) return &p;
    return nullptr;
}

// Width and line length must both equal the plane's width, so padded lines are refused, but a
// picture may be shorter than its plane. For a 320 x 200 plane, 320 x 180 with 320 bytes per line
// fits; 318 x 200 does not.
std::string picture_misfit(const PictureSpec &plane, int width, int height, int bytes_per_line) {
    if (width == plane.width && bytes_per_line == plane.width && height >= 1 &&
        height <= plane.height)
        return "";
    return std::to_string(width) + " x " + std::to_string(height) + " with " +
           std::to_string(bytes_per_line) + " bytes per line, its plane is " +
           std::to_string(plane.width) + " x " + std::to_string(plane.height);
}

// Gives the distinct sizes among the indexed or the colour pictures, in the order the table first
// names them.
std::vector<PlaneSize> show_plane_sizes(bool indexed) {
    std::vector<PlaneSize> sizes;
    for (const PictureSpec &p : kShowPictures) {
        if (p.indexed != indexed) continue;
        const PlaneSize s{p.width, p.height};
        bool seen = false;
        for (const PlaneSize &t : sizes) seen = seen || t == s;
        if (!seen) sizes.push_back(s);
    }
    return sizes;
}

const SceneSpec *find_show_scene(const std::string &member) {
    for (const SceneSpec &s : kShowScenes)
        if (member == s.member) return &s;
    return nullptr;
}

// Collects all shortfalls instead of stopping at the first, so one run can report several. Counts
// of 0 in the spec mean no demand.
std::vector<std::string> scene_shortfalls(const SceneSpec &spec, const SCENE &s) {
    std::vector<std::string> out;
    // The message is built before the call even when the check passes, so its expression must be
    // valid for a failing scene too.
    const auto need = [&](bool ok, const std::string &what) {
        if (!ok) out.push_back(what);
    };
    // "fewer than 3 objects (it has 2)"; "no objects" when one is needed.
    const auto at_least = [&](int have, int want, const char *what) {
        need(have >= want, want == 1 ? std::string("no ") + what
                                     : "fewer than " + std::to_string(want) + " " + what +
                                           " (it has " + std::to_string(have) + ")");
    };
    need(s.num_cameras >= 1, "no camera");
    for (int i = 0; i < s.num_objects; ++i) {
        // The show sets this object's materials itself, so what the file holds for them does not
        // matter.
        if (spec.rebinds(i)) continue;
        const OBJECT &o = *s.objects[i];
        for (int f = 0; f < o.num_faces; ++f) {
            const MATERIAL *m = o.faces[f].material;
            if (!m) {
                out.push_back(std::string("object ") + o.name +
                              ": a face without a material (the renderer stops on it)");
                // Leaves the face loop, so an object adds at most one material message however
                // many faces share the fault.
                break;
            }
            const bool textured =
                m->type == MAT_TEXTURE || m->type == MAT_ENVMAP || m->type == MAT_LIT_TEXTURE;
            if (textured && !m->texture) {
                out.push_back(std::string("material ") + m->name + ": type " +
                              std::to_string(m->type) +
                              " draws a texture, and the demo gives this scene none");
                break;
            }
        }
    }
    if (spec.objects > 0) at_least(s.num_objects, spec.objects, "objects");
    // The count must be greater than moved_vertices: 100 moved vertices need at least 101. The
    // object count is tested first, because an empty scene has no objects[0] to read.
    if (spec.moved_vertices > 0)
        need(s.num_objects >= 1 && s.objects[0]->num_vertices > spec.moved_vertices,
             "the first object needs more than " + std::to_string(spec.moved_vertices) +
                 " vertices");
    if (spec.omnis > 0) at_least(s.num_omnis, spec.omnis, "omni lights");
    // A missing keyframer is reported as end frame 0, so the pointer is tested in the condition
    // and again in the message.
    if (spec.animated)
        need(s.keyframer && s.keyframer->end_frame > 0,
             "the keyframer's end frame is " +
                 std::to_string(s.keyframer ? s.keyframer->end_frame : 0) +
                 ": the scene is animated and needs a positive one");
    return out;
}

std::string scene_needs(const SceneSpec &spec) {
    std::string out = "a camera";
    const auto add = [&](const std::string &what) { out += ", " + what; };
    if (spec.objects > 0)
        add(std::to_string(spec.objects) + (spec.objects == 1 ? " object" : " objects"));
    if (spec.omnis > 0)
        add(std::to_string(spec.omnis) + (spec.omnis == 1 ? " omni light" : " omni lights"));
    if (spec.moved_vertices > 0)
        add("more than " + std::to_string(spec.moved_vertices) + " vertices in the first object");
    if (spec.animated) add("a keyframer with a positive end frame");
    if (spec.all_rebound) {
        add("any materials (the show sets its own on every object)");
    } else {
        std::string rebound;
        // Object indexes 0 to 31 are tried and printed from 1: rebinding indexes 0 and 2 reads as
        // "1 and 3". An object beyond that range would be checked by scene_shortfalls but not
        // named here.
        for (int i = 0; i < 32; ++i)
            if (spec.rebinds(i))
                rebound += (rebound.empty() ? "" : " and ") + std::to_string(i + 1);
        add(rebound.empty() ? std::string("a material on every face")
                            : "a material on every face of the objects but " + rebound +
                                  ", which the show sets");
    }
    return out;
}

std::string show_manifest_markdown() {
    std::string t = "| picture | scene | size | kind | use |\n|---|---|---|---|---|\n";
    // One row for each use, not for each picture, so a picture listed under two uses appears twice
    // with the same size.
    for (const PictureUse &u : kPictureUses) {
        const PictureSpec &p = show_picture(u.id);
        t += std::string("| ") + p.member + " | " + u.scenes + " | " + std::to_string(p.width) +
             " x " + std::to_string(p.height) + " | " +
             (p.indexed ? "index bytes and a palette (1 plane)"
                        : "colour (3 planes, or 1 and a palette)") +
             " | " + u.role + " |\n";
    }
    // The leading line break leaves an empty line, which ends the picture table so that Markdown
    // starts a second one.
    t += "\n| scene file | scene | must hold | use |\n|---|---|---|---|\n";
    for (const SceneUse &u : kSceneUses) {
        const SceneSpec &s = show_scene(u.id);
        t += std::string("| ") + s.member + " | " + std::to_string(u.scene) + " | " +
             scene_needs(s) + " | " + u.role + " |\n";
    }
    return t;
}
