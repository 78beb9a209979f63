// The show's data in one list: the 22 pictures of the data library with the
// plane each is loaded into, and the nine scenes with what the timeline reads
// of each. The demo allocates, loads and checks by it; the asset kit paints,
// writes and checks by it; the fuzz targets take their plane sizes from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

class SCENE;

// ---- Pictures

// The pictures, named by the plane each fills, in their order in the library.
enum class PictureId : uint8_t {
    intro,
    hexagon,
    traed,
    traedzb,
    bil,
    bilzb,
    korv,
    seks,
    air1,
    air2,
    stol,
    credits,
    dsign,
    texture,
    tm,
    cirkaa,
    rad,
    sasin,
    scroll1,
    ritning,
    solned,
    solned2,
    count
};

struct PictureSpec {
    PictureId id;
    const char *member; // member name in the library, "intro.pcx"
    int width, height;  // of the plane, which the picture fills exactly
    // Loaded as index bytes with a palette (the masks and the line drawing)
    // into an 8-bit plane; otherwise as colour into an RGBA plane.
    bool indexed;
    constexpr size_t pixels() const { return size_t(width) * size_t(height); }
};

inline constexpr PictureSpec kShowPictures[] = {
    {PictureId::intro, "intro.pcx", 400, 300, false},
    {PictureId::hexagon, "hexagon.pcx", 40, 40, true},
    {PictureId::traed, "traed.pcx", 400, 300, false},
    {PictureId::traedzb, "traedzb.pcx", 400, 300, true},
    {PictureId::bil, "bil.pcx", 400, 300, false},
    {PictureId::bilzb, "bilzb.pcx", 400, 300, true},
    {PictureId::korv, "korv.pcx", 400, 1000, false},
    {PictureId::seks, "seks.pcx", 400, 300, false},
    {PictureId::air1, "air1.pcx", 400, 300, false},
    {PictureId::air2, "air2.pcx", 400, 300, false},
    {PictureId::stol, "stol.pcx", 16, 32, false},
    {PictureId::credits, "credits.pcx", 400, 300, false},
    {PictureId::dsign, "dsign.pcx", 400, 300, false},
    {PictureId::texture, "texture.pcx", 256, 256, false},
    {PictureId::tm, "tm.pcx", 400, 300, false},
    {PictureId::cirkaa, "cirkaa.pcx", 40, 40, false},
    {PictureId::rad, "rad.pcx", 400, 300, false},
    {PictureId::sasin, "sasin.pcx", 400, 300, false},
    {PictureId::scroll1, "scroll1.pcx", 2400, 30, false},
    {PictureId::ritning, "ritning.pcx", 800, 300, true},
    {PictureId::solned, "solned.pcx", 400, 300, false},
    {PictureId::solned2, "solned2.pcx", 400, 300, false},
};

inline constexpr size_t kPictureCount = size_t(PictureId::count);
static_assert(std::size(kShowPictures) == kPictureCount, "one entry per picture");
static_assert(
    [] {
        for (size_t i = 0; i < kPictureCount; ++i)
            if (size_t(kShowPictures[i].id) != i) return false;
        return true;
    }(),
    "pictures in the order of PictureId");

constexpr const PictureSpec &show_picture(PictureId id) { return kShowPictures[size_t(id)]; }

// The picture of a member name, or null.
const PictureSpec *find_show_picture(const std::string &member);

// How a picture of the given header size misses its plane, or "" when it
// fits (as wide as the plane, rows of exactly that many bytes, at least one
// and at most the plane's rows): "320 x 200 with 320 bytes per line, its
// plane is 400 x 300".
std::string picture_misfit(const PictureSpec &plane, int width, int height, int bytes_per_line);

struct PlaneSize {
    int width, height;
    bool operator==(const PlaneSize &) const = default;
};
// The different plane sizes that pictures are loaded into, colour or
// indexed, in the order they first appear in the list.
std::vector<PlaneSize> show_plane_sizes(bool indexed);

// ---- Scenes

// The scenes, named by their member, in the order the demo creates them and
// the library stores them.
enum class SceneId : uint8_t { femk_kf, vag, dooleys, add, frukt, kugg, yeah, daddy, ting, count };

// Objects of single scenes that the timeline gives materials of its own, by
// index (femk_kf has all of its objects rebound).
inline constexpr int kKuggSparks = 1;  // particles (M3); its vertices move each frame
inline constexpr int kKuggMetal = 2;   // flat metal (M2)
inline constexpr int kDaddyMapped = 0; // environment-mapped with the texture (M1)

struct SceneSpec {
    SceneId id;
    const char *member; // "kugg.3ds"
    int objects;        // objects the timeline reads by index
    int omnis;          // omni lights it reads by index
    // The wobble moves vertices 1 to this of the first object (0: none).
    int moved_vertices;
    bool animated; // the timeline plays its keyframer: the end frame must be positive
    // Objects whose material the timeline sets itself (bit i: object i), or
    // every object; the others draw with the materials of their file.
    uint32_t rebound;
    bool all_rebound;

    constexpr bool rebinds(int object) const {
        return all_rebound || (object >= 0 && object < 32 && (rebound >> object & 1u));
    }
};

inline constexpr SceneSpec kShowScenes[] = {
    {SceneId::femk_kf, "femk_kf.3ds", 0, 0, 0, true, 0, true},
    {SceneId::vag, "vag.3ds", 2, 0, 0, false, 0, false},
    {SceneId::dooleys, "dooleys.3ds", 0, 0, 0, false, 0, false},
    // The wobble's first object is the one object add needs.
    {SceneId::add, "add.3ds", 0, 0, 760, false, 0, false},
    {SceneId::frukt, "frukt.3ds", 0, 0, 0, true, 0, false},
    {SceneId::kugg, "kugg.3ds", 3, 8, 0, false, 1u << kKuggSparks | 1u << kKuggMetal, false},
    {SceneId::yeah, "yeah.3ds", 0, 1, 0, false, 0, false},
    {SceneId::daddy, "daddy.3ds", 2, 0, 0, false, 1u << kDaddyMapped, false},
    // The last object grows and turns.
    {SceneId::ting, "ting.3ds", 1, 0, 0, true, 0, false},
};

inline constexpr size_t kShowSceneCount = size_t(SceneId::count);
static_assert(std::size(kShowScenes) == kShowSceneCount, "one entry per scene");
static_assert(
    [] {
        for (size_t i = 0; i < kShowSceneCount; ++i)
            if (size_t(kShowScenes[i].id) != i) return false;
        return true;
    }(),
    "scenes in the order of SceneId");

static_assert(
    [] {
        for (const SceneSpec &s : kShowScenes)
            if (s.objects < 32 && s.rebound >> s.objects) return false;
        return true;
    }(),
    "a scene needs every object that the timeline rebinds by index");

constexpr const SceneSpec &show_scene(SceneId id) { return kShowScenes[size_t(id)]; }

// The scene of a member name, or null.
const SceneSpec *find_show_scene(const std::string &member);

// ---- What each member is for: the table of the guide to making an own show
// and of `velmora-kit manifest`.

struct PictureUse {
    PictureId id;
    const char *scenes; // the scenes that show it: "7, 8"
    const char *role;   // what the timeline does with it
};

inline constexpr PictureUse kPictureUses[] = {
    {PictureId::intro, "1", "title picture; toggled hexagon tiles darken it"},
    {PictureId::hexagon, "1, 7", "hexagon tile mask: a toggled tile darkens by these levels"},
    {PictureId::traed, "2", "background photograph: the tree"},
    {PictureId::traedzb, "2", "tree mask: white (255) hides the 3D scene everywhere"},
    {PictureId::bil, "3", "background photograph: the car"},
    {PictureId::bilzb, "3", "car mask: white (255) hides what lies behind depth 440"},
    {PictureId::korv, "3",
     "17 text strips of 58 rows (rows 58 k to 58 k + 57), strip k added at rows 10 to 67 on "
     "pulse k"},
    {PictureId::seks, "4", "background behind the wobbling object and the line curve"},
    {PictureId::air1, "5", "background, swapped with air2 every 0.4 s"},
    {PictureId::air2, "5", "background, swapped with air1 every 0.4 s"},
    {PictureId::stol, "5", "stamp subtracted (it darkens) at x = 240 + 16 j, y = 135, up to six"},
    {PictureId::credits, "6", "rows 50 to 249 added (saturating) over the particles"},
    {PictureId::dsign, "7, 8", "background"},
    {PictureId::texture, "7", "texture of the environment-mapped first object of daddy"},
    {PictureId::tm, "8", "rows 100 to 199 subtracted (they darken) over the scene"},
    {PictureId::cirkaa, "8", "circle tile added where a flag of the bottom two rows is set"},
    {PictureId::rad, "9", "background"},
    {PictureId::sasin, "9",
     "glow source: the model's black silhouette is laid on it, streaked from (200, 150) and "
     "added around it"},
    {PictureId::scroll1, "9", "scroller: rows 0 to 19 added at the bottom, 40 pixels a second"},
    {PictureId::ritning, "10",
     "drawing: index bytes subtracted as grey from a flat colour, sliding left to its right "
     "half in 8.9 s"},
    {PictureId::solned, "11", "horizon mask subtracted from the sun's layer: bright hides the sun"},
    {PictureId::solned2, "11", "landscape, faded to black over 16 s under the sun"},
};
static_assert(
    [] {
        if (std::size(kPictureUses) != kPictureCount) return false;
        for (size_t i = 0; i < kPictureCount; ++i)
            if (size_t(kPictureUses[i].id) != i) return false;
        return true;
    }(),
    "one use per picture, in the order of PictureId");

struct SceneUse {
    SceneId id;
    int scene;        // the scene of the show, 1 to 11
    const char *role; // what the timeline does with it
};

inline constexpr SceneUse kSceneUses[] = {
    {SceneId::femk_kf, 9,
     "keyframer played (frame 500 t); every object drawn lit in one colour and as a black "
     "glow silhouette"},
    {SceneId::vag, 2, "objects 1 and 2 turned about the view axis; behind the tree mask"},
    {SceneId::dooleys, 3, "camera orbiting at radius 700, height -250; behind the car mask"},
    {SceneId::add, 4, "first object wobbled (vertices 1 to 760) and turned, lit"},
    {SceneId::frukt, 5, "camera along its keyframer track (frame 120 t)"},
    {SceneId::kugg, 6,
     "object 2 drawn as glow particles (its vertices move), object 3 as flat metal; eight "
     "omni lights"},
    {SceneId::yeah, 8, "camera swaying near the origin; the first omni light moves"},
    {SceneId::daddy, 7,
     "first object environment-mapped with the texture and warped; objects 1 and 2 turn"},
    {SceneId::ting, 10,
     "camera along its keyframer track (frame 5 T); the last object grows to 20 times its size "
     "and turns"},
};
static_assert(
    [] {
        if (std::size(kSceneUses) != kShowSceneCount) return false;
        for (size_t i = 0; i < kShowSceneCount; ++i)
            if (size_t(kSceneUses[i].id) != i) return false;
        return true;
    }(),
    "one use per scene, in the order of SceneId");

// What a scene member must hold, in words: "2 objects, a camera".
std::string scene_needs(const SceneSpec &spec);
// The members' table as Markdown: the pictures (member, scenes, plane size,
// kind, use), then the scenes (member, scene, what it must hold, use).
std::string show_manifest_markdown();

// What the timeline cannot play in `scene`, loaded by the demo's reader from
// the member of `spec`: the objects and lights it reads by index, a camera, a
// positive end frame where it animates, and faces of the objects it does not
// rebind that would stop the renderer (no material) or read a texture the
// demo never gives. Anything else (tracks without keys, materials that draw
// nothing) plays. One line per shortfall; empty when it has everything.
std::vector<std::string> scene_shortfalls(const SceneSpec &spec, const SCENE &scene);
