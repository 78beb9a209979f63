/*
 * Reads a model through Assimp and flattens its node tree into a 3DS scene in world space. One
 * Importer holds the state of a single import, and its steps run in a fixed order because each
 * reads what earlier ones left. Materials are collected first, the node walk writes meshes and
 * marks the materials they use, and the used ones are then written out. The meshes are scaled
 * next, and that factor is applied to the cameras, lights and animation tracks that follow. What
 * cannot be carried over is reported as text in the notes.
 */
#include "kit/import/model_import.h"

#include "kit/mesh_build.h"

#include <algorithm>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <map>
#include <set>

namespace {

// 3DS names: at most 15 characters (what the engine keeps), unique.
class Names {
  public:
    // Bytes outside printable ASCII become underscores, one for each byte, so a two-byte UTF-8
    // letter gives two. A name already taken gets a numbered tail, and the stem is cut to make
    // room for it: a second "LongObjectName1" (15 characters) becomes "LongObjectNam.2", while a
    // second "Cube" becomes "Cube.2".
    std::string make(std::string want, const char *fallback) {
        for (char &c : want)
            if (c < ' ' || c > '~') c = '_';
        if (want.empty()) want = fallback;
        if (want.size() > 15) want.resize(15);
        std::string name = want;
        // Each candidate is built afresh from the wanted name and tested again, since a model may
        // itself contain a name such as "Cube.2".
        for (int n = 2; used_.count(name); ++n) {
            std::string tail = std::to_string(n);
            tail.insert(tail.begin(), '.');
            name.assign(want, 0, 15 - tail.size());
            name.append(tail);
        }
        used_.insert(name);
        return name;
    }

  private:
    std::set<std::string> used_;
};

// Models are y-up; 3DS files are z-up. The engine shows a file's +x on the
// left of a camera that looks along +y with z up (its reader mirrors the file
// into its own axes), so x is mirrored here too and the model looks as it
// did in the tool it came from; mirroring turns the faces' winding, which
// is turned back where faces are written.
Vec3f to_file(const aiVector3D &v) { return {-v.x, -v.z, v.y}; }

// Multiplies the parents' matrices on the left up to the root, so a point in the node's space goes
// straight to world space. Nothing is cached; each call walks the whole chain.
aiMatrix4x4 global_transform(const aiNode *node) {
    aiMatrix4x4 m = node->mTransformation;
    for (const aiNode *p = node->mParent; p; p = p->mParent) m = p->mTransformation * m;
    return m;
}

// Clamping comes first so that colours brighter than 1 saturate at 255 instead of wrapping in the
// byte; 0.5 gives 127.5, rounded to 128.
uint8_t channel(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// Holds references to the caller's options, scene and notes, and a pointer to a scene that Assimp
// owns, so it must not outlive the import_model call that makes it.
struct Importer {
    Importer(const aiScene *scene, const ModelImportOptions &opts, TdsScene &to,
             std::vector<std::string> &said)
        : in(scene), options(opts), out(to), notes(said) {}
    const aiScene *in;
    const ModelImportOptions &options;
    TdsScene &out;
    std::vector<std::string> &notes;
    // One set for each kind, so names are unique among meshes or among cameras, but a mesh and a
    // camera may share one.
    Names mesh_names, material_names, camera_names, light_names;
    // Runs parallel to the model's material array, so a mesh's mMaterialIndex can index it
    // directly.
    std::vector<std::string> material_of; // 3DS material name of each model material
    // The meshes written for each model node (a large mesh becomes several).
    std::map<const aiNode *, std::vector<size_t>> node_meshes;
    size_t dropped_primitives = 0;
    size_t split = 0; // model meshes written as several

    // Every model material, kept until the meshes say which are used.
    std::vector<TdsMaterial> all_materials;
    // Parallel to all_materials; mesh() sets an entry when a mesh it writes refers to that
    // material.
    std::vector<bool> material_used;

    void materials() {
        for (unsigned i = 0; i < in->mNumMaterials; ++i) {
            const aiMaterial *m = in->mMaterials[i];
            TdsMaterial t;
            aiString name;
            m->Get(AI_MATKEY_NAME, name);
            t.name = material_names.make(name.C_Str(), "material");
            // This grey stays when the model gives no diffuse colour, because a failed Get leaves
            // its output as it was.
            aiColor3D c(0.8f, 0.8f, 0.8f);
            m->Get(AI_MATKEY_COLOR_DIFFUSE, c);
            t.r = channel(c.r);
            t.g = channel(c.g);
            t.b = channel(c.b);
            int flag = 0;
            if (m->Get(AI_MATKEY_TWOSIDED, flag) == AI_SUCCESS) t.two_sided = flag != 0;
            flag = 0;
            if (m->Get(AI_MATKEY_ENABLE_WIREFRAME, flag) == AI_SUCCESS) t.wireframe = flag != 0;
            // Flat faces lit in the material's own colour (the engine draws no
            // smooth shading; its "metal" type is the one that lights the
            // material colour, its flat type lights the lights' colours).
            t.shading = TDS_METAL;
            aiString tex;
            if (m->GetTexture(aiTextureType_DIFFUSE, 0, &tex) == AI_SUCCESS)
                t.texture = tex.C_Str();
            material_of.push_back(t.name);
            all_materials.push_back(t);
        }
        material_used.assign(all_materials.size(), false);
    }

    // The materials the meshes use, in the model's order.
    void used_materials() {
        size_t textures = 0;
        for (size_t i = 0; i < all_materials.size(); ++i) {
            if (!material_used[i]) continue;
            TdsMaterial t = all_materials[i];
            // Works on a copy, and only after the unused materials were skipped, so the note
            // counts only textures of materials that are written.
            if (!t.texture.empty() && !options.keep_textures) {
                t.texture.clear();
                ++textures;
            }
            out.materials.push_back(t);
        }
        if (textures)
            notes.push_back(std::to_string(textures) +
                            " texture map(s) left out: a textured material draws only where the "
                            "show gives it a texture (--keep-textures writes their names)");
    }

    // One model mesh, moved by the node's transform, as one or more 3DS meshes.
    void mesh(const aiMesh *m, const aiMatrix4x4 &to_world, const std::string &base,
              const aiNode *node) {
        std::vector<unsigned> tris;
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace &face = m->mFaces[f];
            // Polygons were already triangulated on reading, so what has another index count here
            // is a point or a line.
            if (face.mNumIndices != 3) {
                ++dropped_primitives;
                continue;
            }
            tris.insert(tris.end(), face.mIndices, face.mIndices + 3);
        }
        // A mesh made only of points or lines ends here, so no empty 3DS mesh is written and no
        // name is used up.
        if (tris.empty()) return;
        const bool uv = m->HasTextureCoords(0);
        size_t at = 0, parts = 0;
        // Each pass writes one part and `at` carries on where the last part stopped. For example,
        // 70000 triangles over 40000 shared vertices give a part of 65535 faces and one of 4465. A
        // new part always has room for its first triangle, so the loop makes progress.
        while (at < tris.size()) {
            // Counts a model mesh once, when its second part begins, however many parts follow.
            if (++parts == 2) ++split;
            TdsMesh part;
            part.name = mesh_names.make(base, "mesh");
            // Maps the model's vertex number to its number in this part. It starts empty for each
            // part, so a vertex used on both sides of a split is written in both.
            std::map<unsigned, uint16_t> index;
            for (; at < tris.size(); at += 3) {
                size_t fresh = 0;
                for (int k = 0; k < 3; ++k) fresh += !index.count(tris[at + size_t(k)]);
                // Checked before anything of the triangle is stored, so a triangle is never
                // divided between parts. With at most 65535 vertices the highest index is 65534,
                // which fits the 16-bit face entries.
                if (index.size() + fresh > 65535 || part.num_faces() >= 65535) break;
                // Swapping the last two corners undoes the winding change made by to_file: corners
                // 10, 11, 12 are written in the order 10, 12, 11.
                for (int k : {0, 2, 1}) {
                    const unsigned v = tris[at + size_t(k)];
                    auto it = index.find(v);
                    if (it == index.end()) {
                        // The new number is the vertex count before the push, so it must be taken
                        // before the position is added. The texture coordinates grow in the same
                        // step, two floats for each vertex, to stay in line with the positions.
                        it = index.emplace(v, uint16_t(part.vertices.size())).first;
                        part.vertices.push_back(to_file(to_world * m->mVertices[v]));
                        if (uv) {
                            part.uv.push_back(m->mTextureCoords[0][v].x);
                            part.uv.push_back(m->mTextureCoords[0][v].y);
                        }
                    }
                    part.faces.push_back(it->second);
                }
                part.edge_flags.push_back(7);
            }
            TdsFaceGroup group;
            // An Assimp mesh has a single material, so one group covers all faces of the part. If
            // the index is out of range the name stays empty and no group is added, which
            // import_model later reports.
            if (m->mMaterialIndex < material_of.size()) {
                group.material = material_of[m->mMaterialIndex];
                material_used[m->mMaterialIndex] = true;
            }
            for (size_t f = 0; f < part.num_faces(); ++f) group.faces.push_back(uint16_t(f));
            if (!group.material.empty()) part.groups.push_back(group);
            // The list size before the push is the index of the mesh about to be added.
            // animation() uses these indices to find the meshes of a moving node, so meshes must
            // not be reordered or removed afterwards.
            node_meshes[node].push_back(out.meshes.size());
            out.meshes.push_back(std::move(part));
        }
    }

    // Walks the tree depth first. A mesh that several nodes refer to is written once for each of
    // them, with that node's transform worked into the vertices, because the meshes written here
    // share no geometry.
    void nodes(const aiNode *node) {
        const aiMatrix4x4 g = global_transform(node);
        for (unsigned i = 0; i < node->mNumMeshes; ++i) {
            const aiMesh *m = in->mMeshes[node->mMeshes[i]];
            // The node's name is preferred since it tells apart several uses of one mesh; if both
            // names are empty, mesh() falls back to "mesh".
            const std::string base = node->mName.length ? node->mName.C_Str() : m->mName.C_Str();
            mesh(m, g, base, node);
        }
        for (unsigned i = 0; i < node->mNumChildren; ++i) nodes(node->mChildren[i]);
    }

    // The size of the model, for cameras and lights made here.
    void bounds(Vec3f &lo, Vec3f &hi) const {
        // Starts inside out so that the first vertex sets both corners. Without vertices lo stays
        // above hi, which rescale() relies on to detect an empty scene.
        lo = {1e30f, 1e30f, 1e30f};
        hi = {-1e30f, -1e30f, -1e30f};
        for (const TdsMesh &m : out.meshes)
            for (const Vec3f &v : m.vertices) {
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
    }

    // Stays 1 unless rescale() changes it, so rescale() has to run before cameras(), lights() and
    // animation() convert positions.
    float scale = 1.0f;

    // Meshes to the show's size; cameras, lights and keys follow through
    // `scale`.
    void rescale() {
        Vec3f lo, hi;
        bounds(lo, hi);
        const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
        // Leaves the units alone when no size is wanted, and also when the extent is zero,
        // negative (no vertices) or NaN, so the division below has a positive divisor. An extent
        // of 2 with size 300 gives a scale of 150.
        if (options.size <= 0 || !(extent > 0)) return;
        scale = options.size / extent;
        for (TdsMesh &m : out.meshes)
            for (Vec3f &v : m.vertices) v = {v.x * scale, v.y * scale, v.z * scale};
    }

    Vec3f scaled(const Vec3f &v) const { return {v.x * scale, v.y * scale, v.z * scale}; }

    void cameras() {
        for (unsigned i = 0; i < in->mNumCameras; ++i) {
            const aiCamera *c = in->mCameras[i];
            // Assimp ties a camera to its node by giving both the same name; without such a node
            // the identity matrix is used and the camera's values count as world space.
            const aiNode *node = in->mRootNode->FindNode(c->mName);
            const aiMatrix4x4 g = node ? global_transform(node) : aiMatrix4x4();
            // Only the upper 3x3 part, so directions are turned without being moved by the node's
            // translation.
            aiMatrix3x3 turn(g);
            // The camera's position is in its node's space, but some readers
            // (glTF) store the node's own place there as well: then it is
            // taken as it is.
            const aiVector3D placed(g.a4, g.b4, g.c4);
            // The tolerance grows with the distance from the origin: for a node 100 units away it
            // is about 0.01. A camera position of zero always goes through the matrix.
            const bool given_whole =
                c->mPosition.SquareLength() > 0 &&
                (c->mPosition - placed).Length() <= 1e-4f * (1.0f + placed.Length());
            const aiVector3D pos = given_whole ? c->mPosition : g * c->mPosition;
            aiVector3D look = turn * c->mLookAt;
            // The matrix may carry scale, so the length is brought back to 1 before the target is
            // set 100 model units ahead.
            if (look.Length() > 0) look.Normalize();
            TdsCamera t;
            t.name = camera_names.make(c->mName.C_Str(), "camera");
            t.position = scaled(to_file(pos));
            t.target = scaled(to_file(pos + look * 100.0f));
            // The readers give the whole horizontal angle; 36 mm film across it.
            const float angle = c->mHorizontalFOV > 0 ? c->mHorizontalFOV : 0.8f;
            // Half the film width over the tangent of half the angle: the default of 0.8 radians
            // gives 18 / tan(0.4), about 42.6 mm.
            t.lens = 18.0f / std::tan(angle / 2);
            out.cameras.push_back(t);
        }
        if (out.cameras.empty()) {
            Vec3f lo, hi;
            bounds(lo, hi);
            const Vec3f mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            // At least 1, so the camera keeps a distance even from a tiny model. With an extent of
            // 300 it stands 450 units in front of the middle and 120 above it. The bounds are
            // those of the scaled meshes, so nothing here goes through scaled().
            const float size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.0f});
            TdsCamera t;
            t.name = camera_names.make("camera", "camera");
            t.position = {mid.x, mid.y - 1.5f * size, mid.z + 0.4f * size};
            t.target = mid;
            out.cameras.push_back(t);
            notes.push_back("no camera in the model: one made in front of it");
        }
    }

    void lights() {
        size_t dropped = 0;
        for (unsigned i = 0; i < in->mNumLights; ++i) {
            const aiLight *l = in->mLights[i];
            const aiNode *node = in->mRootNode->FindNode(l->mName);
            const aiMatrix4x4 g = node ? global_transform(node) : aiMatrix4x4();
            aiMatrix3x3 turn(g);
            TdsLight t;
            // The name is taken before the type is known, so a light dropped below still uses one
            // up: after an unnamed area light is left out, the light made at the end is called
            // "light.2".
            t.name = light_names.make(l->mName.C_Str(), "light");
            // Dividing by the strongest channel keeps the hue and drops the intensity: (40, 20,
            // 10) becomes (1, 0.5, 0.25). The small floor avoids dividing by zero for a black
            // light.
            const float peak =
                std::max({l->mColorDiffuse.r, l->mColorDiffuse.g, l->mColorDiffuse.b, 1e-6f});
            t.r = l->mColorDiffuse.r / peak;
            t.g = l->mColorDiffuse.g / peak;
            t.b = l->mColorDiffuse.b / peak;
            const aiVector3D pos = g * l->mPosition;
            aiVector3D dir = turn * l->mDirection;
            if (dir.Length() > 0) dir.Normalize();
            if (l->mType == aiLightSource_POINT) {
                t.position = scaled(to_file(pos));
            } else if (l->mType == aiLightSource_SPOT) {
                t.spot = true;
                t.position = scaled(to_file(pos));
                // Only the position is scaled; the direction has unit length, so the target lies
                // 100 show units from the light whatever the model's size.
                t.target = scaled(to_file(pos)) + to_file(dir) * 100.0f;
                t.hotspot = float(l->mAngleInnerCone * 2.0 * 180.0 / M_PI);
                t.falloff = float(l->mAngleOuterCone * 2.0 * 180.0 / M_PI);
            } else if (l->mType == aiLightSource_DIRECTIONAL) {
                Vec3f lo, hi;
                bounds(lo, hi);
                const Vec3f mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
                // Goes against the light's direction from the middle of the scaled meshes, so the
                // light shines towards the model. The 1000 is in show units and is not scaled.
                t.position = mid + to_file(dir) * -1000.0f;
                notes.push_back("directional light " + t.name +
                                " written as an omni light far along its direction");
            } else {
                ++dropped;
                continue;
            }
            out.lights.push_back(t);
        }
        // Needs cameras() to have run, as it takes the first camera written, whether it came from
        // the model or was made there.
        if (out.lights.empty() && !out.cameras.empty()) {
            // Behind the camera, as far from the model as the engine's omni
            // lights reach, so that faces turned to it are lit fully.
            Vec3f lo, hi;
            bounds(lo, hi);
            const Vec3f mid{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            const Vec3f eye = out.cameras[0].position;
            Vec3f d{eye.x - mid.x, eye.y - mid.y, eye.z - mid.z};
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // If the camera sits exactly at the middle, d stays zero and the light lands there
            // too, without a division by zero.
            if (len > 0) d = {d.x / len, d.y / len, d.z / len};
            TdsLight t;
            t.name = light_names.make("light", "light");
            t.position = {mid.x + 1000.0f * d.x, mid.y + 1000.0f * d.y, mid.z + 1000.0f * d.z};
            out.lights.push_back(t);
            notes.push_back("no light in the model: a white omni light made behind the camera");
        }
        if (dropped)
            notes.push_back(std::to_string(dropped) +
                            " ambient or area light(s) left out: 3DS holds omni and spot lights");
    }

    // Tick 48 at 24 ticks a second and 30 fps gives frame 60. Times before the start are put on
    // frame 0, as the result is unsigned.
    uint32_t frame_of(double ticks, double ticks_per_second) const {
        const double f = ticks / ticks_per_second * options.fps;
        return uint32_t(std::lround(std::max(0.0, f)));
    }

    // The position keys of the first animation, as tracks of where each
    // object's pivot (the mean of its vertices) and each camera go.
    void animation() {
        if (in->mNumAnimations == 0) return;
        if (in->mNumAnimations > 1)
            notes.push_back(std::to_string(in->mNumAnimations - 1) +
                            " more animation(s) left out: only the first is written");
        const aiAnimation *a = in->mAnimations[0];
        // Assimp leaves the rate at 0 when the file gives none; 25 is then assumed, which also
        // keeps frame_of from dividing by zero.
        const double tps = a->mTicksPerSecond > 0 ? a->mTicksPerSecond : 25.0;
        uint32_t last = 0;
        size_t turned = 0;
        for (unsigned c = 0; c < a->mNumChannels; ++c) {
            const aiNodeAnim *ch = a->mChannels[c];
            const aiNode *node = in->mRootNode->FindNode(ch->mNodeName);
            if (!node) continue;
            if (ch->mNumRotationKeys > 1 || ch->mNumScalingKeys > 1) ++turned;
            if (ch->mNumPositionKeys == 0) continue;
            // A key moves the node from its rest place; the move in world axes.
            const aiMatrix4x4 parent =
                node->mParent ? global_transform(node->mParent) : aiMatrix4x4();
            const aiMatrix3x3 turn(parent);
            const aiVector3D rest(node->mTransformation.a4, node->mTransformation.b4,
                                  node->mTransformation.c4);
            std::vector<std::pair<uint32_t, Vec3f>> moves;
            for (unsigned k = 0; k < ch->mNumPositionKeys; ++k) {
                const aiVectorKey &key = ch->mPositionKeys[k];
                const uint32_t frame = frame_of(key.mTime, tps);
                // Keeps the frames strictly rising. Keys at 1.00 s and 1.01 s both round to frame
                // 30 at 30 fps, and the first one is kept.
                if (!moves.empty() && frame <= moves.back().first) continue;
                moves.push_back({frame, scaled(to_file(turn * (key.mValue - rest)))});
                last = std::max(last, frame);
            }
            // Adds the same moves to a given start point, so every part of a split mesh and both
            // ends of a camera travel by equal amounts.
            const auto track = [&](TdsNodeKind kind, const std::string &name, Vec3f from) {
                TdsNode n{kind, name, {}};
                for (const auto &[frame, d] : moves)
                    n.position.push_back({frame, {from.x + d.x, from.y + d.y, from.z + d.z}});
                out.nodes.push_back(n);
            };
            const auto meshes = node_meshes.find(node);
            if (meshes != node_meshes.end()) {
                for (size_t i : meshes->second) {
                    const TdsMesh &m = out.meshes[i];
                    Vec3f pivot{0, 0, 0};
                    for (const Vec3f &v : m.vertices) {
                        pivot.x += v.x;
                        pivot.y += v.y;
                        pivot.z += v.z;
                    }
                    // Never zero, because mesh() writes a part only with at least one triangle in
                    // it.
                    const float n = float(m.vertices.size());
                    track(TDS_OBJECT_NODE, m.name, {pivot.x / n, pivot.y / n, pivot.z / n});
                }
                continue;
            }
            for (unsigned i = 0; i < in->mNumCameras; ++i) {
                // Comparing by index works because cameras() writes one camera for each model
                // camera, in the same order; the name written may differ from the model's after
                // make().
                if (in->mCameras[i]->mName != ch->mNodeName || i >= out.cameras.size()) continue;
                const TdsCamera &cam = out.cameras[i];
                track(TDS_CAMERA_NODE, cam.name, cam.position);
                // The target gets the same moves as the camera, so the direction of view stays as
                // it was.
                track(TDS_TARGET_NODE, cam.name, cam.target);
            }
        }
        if (turned)
            notes.push_back(std::to_string(turned) +
                            " node(s) with rotation or scale keys: only their position keys are "
                            "written (the engine's tracks hold positions)");
        if (!out.nodes.empty()) {
            out.start_frame = 0;
            // At least 1, so that a single key at frame 0 still gives a range from 0 to 1.
            out.end_frame = std::max<uint32_t>(last, 1);
        }
    }
};

} // namespace

// Notes are added to what the caller's list already holds. A file that cannot be read leaves the
// scene untouched, but one without triangles has already replaced it when false is returned.
bool import_model(const std::string &path, const ModelImportOptions &options, TdsScene &scene,
                  std::vector<std::string> &notes, std::string *error) {
    Assimp::Importer importer;
    const aiScene *in =
        importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                                    aiProcess_SortByPType | aiProcess_ValidateDataStructure);
    if (!in || !in->mRootNode) {
        if (error) *error = importer.GetErrorString();
        return false;
    }
    scene = TdsScene{};
    Importer im{in, options, scene, notes};
    im.materials();
    im.nodes(in->mRootNode);
    im.used_materials();
    im.rescale();
    if (scene.meshes.empty()) {
        if (error) *error = "no triangles in the model";
        return false;
    }
    if (im.dropped_primitives)
        notes.push_back(std::to_string(im.dropped_primitives) +
                        " point or line primitive(s) left out: 3DS meshes hold triangles");
    for (size_t i = 0; i < scene.meshes.size(); ++i)
        if (scene.meshes[i].groups.empty()) {
            // One note is enough, so the search ends at the first such mesh.
            notes.push_back("mesh " + scene.meshes[i].name +
                            " has no material: the show's renderer needs one on every face");
            break;
        }
    im.cameras();
    im.lights();
    im.animation();
    if (im.split)
        notes.push_back(std::to_string(im.split) +
                        " mesh(es) split into parts of at most 65535 vertices and faces");
    return true;
}
