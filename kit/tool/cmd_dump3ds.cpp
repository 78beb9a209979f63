// velmora-kit dump3ds FILE.3ds: loads a 3DS file the way the demo does and
// prints what the scene model holds, as JSON on standard output.
#include "engine/3dsload.h"
#include "kit/tool/commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A JSON string: quotes, backslashes and control bytes escaped; bytes above
// 127 are taken as Latin-1 (names in 3DS files carry no encoding).
std::string quoted(const char *s) {
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        const unsigned c = *p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Shortest text that reads back as the same float; null for NaN and infinity.
std::string number(float f) {
    // JSON has no literal for these values, and NaN would also fail the equality test below at
    // every precision.
    if (!std::isfinite(f)) return "null";
    char buf[32];
    // Nine significant digits identify any finite float, so the last try round-trips. 0.1f stops
    // at six digits and prints 0.1, while 16777216 needs eight.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return buf;
}

// A JSON array of the given numbers.
std::string triple(const std::string &a, const std::string &b, const std::string &c) {
    std::string out = "[";
    out += a;
    out += ", ";
    out += b;
    out += ", ";
    out += c;
    out += "]";
    return out;
}

// A non-finite coordinate becomes null inside the array, so the text stays valid JSON.
std::string xyz(const VEC4 &p) { return triple(number(p.x), number(p.y), number(p.z)); }

std::string rgb(const RGBA &c) {
    return triple(std::to_string(c.r), std::to_string(c.g), std::to_string(c.b));
}

// Joins items as a JSON array, one item a line at the given indent.
std::string array(const std::vector<std::string> &items, const char *indent) {
    // Without this, an empty list would be split over two lines with nothing between the brackets.
    if (items.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < items.size(); ++i)
        out += std::string(indent) + "  " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    // The closing bracket sits at the indent itself, two spaces left of the items. The last item
    // has no comma after it, since JSON forbids a trailing one.
    return out + indent + "]";
}

// Builds one object as a single line: samples the leading vertices, tallies the faces by material,
// then joins the pieces. An object with two vertices gives two samples and one with none gives an
// empty list, so readers must not count on three.
std::string object_json(const OBJECT *o) {
    std::vector<std::string> first;
    for (int i = 0; i < o->num_vertices && i < 3; ++i) first.push_back(xyz(o->vertices[i].pos));
    // Face groups as stored: each material name with the number of faces that
    // carry it, in the order of first use ("" for faces no group named).
    std::vector<std::pair<std::string, int>> groups;
    // The linear search keeps the order of first use, which a sorted map would lose. Faces named
    // A, B, A give A with 2 and B with 1, although the A faces are not adjacent.
    for (int i = 0; i < o->num_faces; ++i) {
        const std::string name = o->faces[i].material_name;
        bool found = false;
        for (auto &g : groups)
            if (g.first == name) {
                ++g.second;
                found = true;
                break;
            }
        if (!found) groups.push_back({name, 1});
    }
    // The separator goes in front of every item but the first, so no comma is left over at the
    // end.
    std::string gs;
    for (size_t i = 0; i < groups.size(); ++i)
        gs += (i ? ", " : "") + std::string("{\"material\": ") + quoted(groups[i].first.c_str()) +
              ", \"faces\": " + std::to_string(groups[i].second) + "}";
    std::string first_s;
    for (size_t i = 0; i < first.size(); ++i) first_s += (i ? ", " : "") + first[i];
    // The box is optional. The printed array holds two points, entries 0 and 6 of the box's
    // vertices, or nothing when there is no box.
    const VERTEX *box = o->bbox ? o->bbox->vertices : nullptr;
    return "{\"name\": " + quoted(o->name) + ", \"vertices\": " + std::to_string(o->num_vertices) +
           ", \"faces\": " + std::to_string(o->num_faces) + ", \"first_vertices\": [" + first_s +
           "], \"pivot\": " + xyz(o->pivot) + ", \"bbox\": [" +
           (box ? xyz(box[0].pos) + ", " + xyz(box[6].pos) : std::string()) + "], \"groups\": [" +
           gs + "], \"has_uv\": " + (o->has_uv ? "true" : "false") + "}";
}

std::string key_json(const KEY &k) {
    return "{\"frame\": " + std::to_string(k.frame) + ", \"value\": " + xyz(k.value) + "}";
}

// Appends one line for a track that has keys. The early return is what makes keys[0] and
// keys[num_keys - 1] valid; a track with a single key shows it as both first and last. The owner's
// name comes from the file and is escaped, while kind goes in as it is, so callers must pass plain
// text.
void add_track(std::vector<std::string> &tracks, const char *owner, const char *kind,
               const TRACK *t) {
    if (t->num_keys <= 0) return;
    tracks.push_back("{\"owner\": " + quoted(owner) + ", \"kind\": \"" + kind + "\", \"keys\": " +
                     std::to_string(t->num_keys) + ", \"first\": " + key_json(t->keys[0]) +
                     ", \"last\": " + key_json(t->keys[t->num_keys - 1]) + "}");
}

// Turns each list of the scene into ready-made lines, then assembles the sections in a fixed
// order. It expects a completely loaded scene, because the keyframer and the position tracks are
// dereferenced as they are.
std::string scene_json(const SCENE &s) {
    std::vector<std::string> objects, materials, cameras, omnis, spots, tracks;
    for (int i = 0; i < s.num_objects; ++i) objects.push_back(object_json(s.objects[i]));
    for (int i = 0; i < s.num_materials; ++i) {
        const MATERIAL *m = s.materials[i];
        materials.push_back("{\"name\": " + quoted(m->name) + ", \"type\": " +
                            std::to_string(m->type) + ", \"colour\": " + rgb(m->colour) +
                            ", \"two_sided\": " + (m->two_sided ? "true" : "false") + "}");
    }
    for (int i = 0; i < s.num_cameras; ++i) {
        const CAMERA *c = s.cameras[i];
        cameras.push_back("{\"name\": " + quoted(c->name) + ", \"position\": " + xyz(c->position) +
                          ", \"target\": " + xyz(c->target) + ", \"persp\": " + number(c->persp) +
                          "}");
    }
    for (int i = 0; i < s.num_omnis; ++i) {
        const OMNI *o = s.omnis[i];
        omnis.push_back("{\"name\": " + quoted(o->name) + ", \"position\": " + xyz(o->position) +
                        ", \"colour\": " + rgb(o->colour) + "}");
    }
    for (int i = 0; i < s.num_spots; ++i) {
        const SPOT *p = s.spots[i];
        spots.push_back("{\"name\": " + quoted(p->name) + ", \"position\": " + xyz(p->position) +
                        ", \"target\": " + xyz(p->target) + ", \"colour\": " + rgb(p->colour) +
                        ", \"hotspot\": " + number(p->hotspot) +
                        ", \"falloff\": " + number(p->falloff) + "}");
    }
    // The tracks form one flat list, so each entry has to name its owner and kind. A camera can
    // add two entries, one for its position and one for its target.
    for (int i = 0; i < s.num_objects; ++i)
        add_track(tracks, s.objects[i]->name, "object", s.objects[i]->pos_track);
    for (int i = 0; i < s.num_cameras; ++i) {
        add_track(tracks, s.cameras[i]->name, "camera", s.cameras[i]->pos_track);
        add_track(tracks, s.cameras[i]->name, "target", s.cameras[i]->target_track);
    }
    return "{\n  \"objects\": " + array(objects, "  ") +
           ",\n  \"materials\": " + array(materials, "  ") +
           ",\n  \"cameras\": " + array(cameras, "  ") + ",\n  \"omnis\": " + array(omnis, "  ") +
           ",\n  \"spots\": " + array(spots, "  ") +
           ",\n  \"keyframer\": {\"start\": " + std::to_string(s.keyframer->start_frame) +
           ", \"end\": " + std::to_string(s.keyframer->end_frame) +
           "},\n  \"tracks\": " + array(tracks, "  ") + "\n}\n";
}

int run(const KitArgs &args);
const KitCommand kCommand = {
    "dump3ds",
    "FILE.3ds",
    "load a 3DS scene as the demo does and print its contents as JSON",
    "FILE is read by the demo's 3DS reader; standard output gets one JSON object\n"
    "with the scene's objects (counts, first vertices, pivot, box, face groups),\n"
    "materials, cameras, lights, keyframer range and tracks. The reader's\n"
    "warnings and errors go to standard error; a file it refuses ends the tool\n"
    "with status 1 and nothing on standard output.",
    "dump3ds vag.3ds",
    {},
    1,
    1,
    run};
KitCommandRegistrar reg(kCommand);

// Global because the hook is handed the message alone and has no other way to learn the path.
std::string g_path; // the file the warnings are about

void print_warning(const char *message) {
    std::fprintf(stderr, "velmora-kit dump3ds: %s: warning: %s\n", g_path.c_str(), message);
}

// Builds the whole text before printing any of it, so a load that ends the tool leaves no partial
// JSON on standard output.
int run(const KitArgs &args) {
    // Set before the load starts, since print_warning reads it while the loader is running.
    g_path = args.args[0];
    set_load_warning_hook(print_warning);
    SCENE scene;
    {
        // The guard covers the load alone; formatting and printing happen after it has been
        // destroyed.
        KitEngineGuard guard(kCommand, g_path);
        load_scene_file(&scene, g_path.c_str());
    }
    std::fputs(scene_json(scene).c_str(), stdout);
    return 0;
}

} // namespace
