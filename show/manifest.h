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

// What the timeline cannot play in `scene`, loaded by the demo's reader from
// the member of `spec`: the objects and lights it reads by index, a camera, a
// positive end frame where it animates, and faces of the objects it does not
// rebind that would stop the renderer (no material) or read a texture the
// demo never gives. Anything else (tracks without keys, materials that draw
// nothing) plays. One line per shortfall; empty when it has everything.
std::vector<std::string> scene_shortfalls(const SceneSpec &spec, const SCENE &scene);
