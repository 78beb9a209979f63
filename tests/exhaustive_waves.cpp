// Every scene time at which the add scene's waves step: the music clock
// counts whole 2^-16 s ticks, so the scene's time is t = float(D 2^-16 x
// 0.2), and the steps take D from 0 to 31 s (2,031,616 ticks; later times
// are taken directly). At each, against the direct forms:
// - the wobble's stepped factors lie within a quarter of the bound the
//   stored values are guarded by, and the guarded stores give the direct
//   form's floats for the kit's ball and for a ball with three coordinates
//   changed, read as the file's axes and as the wobble's. A factor's bound
//   makes a store exact for any coordinate, so these times cover the wobble
//   for every ball.
// - the curve (which depends on t alone): every point whose stepped x or y
//   lies within 2^-16 of a whole number is taken directly too; the stepped
//   one must lie within a quarter of its bound of it and give the same
//   point. A point farther off truncates as the direct one does, since the
//   steps stay far closer than 2^-16: each of the 50 steps of a run rotates
//   by a few units in double's last place, so a sine or cosine drifts by
//   about 2^-44 (the arguments' roundings add less) and x and y, at most
//   461 times the sum of four of them, by about 2^-33. At every
//   kDirectEvery-th time all points are compared, and the largest
//   difference is printed.
//
//   exhaustive_waves [--threads N] [--every K]   (K > 1: every K-th time only)
//
// Prints the largest differences found, and where unguarded stores would
// differ, the first few cases; exits 1 if a bound or a stored
// result fails.
#include "engine/3dsload.h"
#include "engine/scene.h"
#include "main/music_sync.h"
#include "main/waves.h"
#include "tests/support/process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ld = long double;
constexpr long kLastTick = 31L << 16;
float time_of(long tick) { return scene_time(float(tick) * 0x1p-16f, 0.0f, 0.2); }
constexpr long kDirectEvery = 64;
constexpr double kNear = 0x1p-16;
constexpr size_t kMisses = 4;

struct Ball {
    const char *name;
    std::vector<float> p; // 3 (g - 1) + axis
};

// A store the unguarded steps get wrong.
struct Miss {
    long tick;
    int ball, g, axis;
    float p;
};

struct Tally {
    ld factor = 0, coord = 0;
    long stores = 0, store_faults = 0, unguarded_double = 0;
    long points = 0, direct_points = 0, point_faults = 0, fallbacks = 0;
    long first_fault_tick = -1;
    std::vector<Miss> misses; // the first few, by tick
    void fault(long tick) {
        if (first_fault_tick < 0 || tick < first_fault_tick) first_fault_tick = tick;
    }
    void add(const Tally &o) {
        factor = std::max(factor, o.factor);
        coord = std::max(coord, o.coord);
        stores += o.stores, store_faults += o.store_faults;
        unguarded_double += o.unguarded_double;
        points += o.points, direct_points += o.direct_points, point_faults += o.point_faults;
        fallbacks += o.fallbacks;
        if (o.first_fault_tick >= 0) fault(o.first_fault_tick);
        misses.insert(misses.end(), o.misses.begin(), o.misses.end());
        std::sort(misses.begin(), misses.end(),
                  [](const Miss &x, const Miss &y) { return x.tick < y.tick; });
        if (misses.size() > kMisses) misses.resize(kMisses);
    }
};

void check_time(long tick, const std::vector<Ball> &balls, Tally &r) {
    using namespace waves;
    const float t = time_of(tick);

    // The wobble.
    ld Fd[3 * kWobbled];
    double Fw[3 * kWobbled];
    for (int g = 1; g <= kWobbled; ++g)
        for (int a = 0; a < 3; ++a) Fd[3 * (g - 1) + a] = direct_factor(a, g, t);
    stepped_factors(t, Fw);
    for (int i = 0; i < 3 * kWobbled; ++i)
        r.factor = std::max(r.factor, std::fabs(ld(Fw[i]) - Fd[i]));
    for (size_t b = 0; b < balls.size(); ++b) {
        for (int g = 1; g <= kWobbled; ++g) {
            for (int a = 0; a < 3; ++a) {
                const int i = 3 * (g - 1) + a;
                const float p = balls[b].p[size_t(i)];
                const float want = float(ld(p) * Fd[i]);
                const float got = scaled(p, Fw[i], a, g, t);
                ++r.stores;
                if (std::memcmp(&want, &got, 4) != 0) {
                    ++r.store_faults;
                    r.fault(tick);
                }
                if (float(double(p) * Fw[i]) != want) {
                    ++r.unguarded_double;
                    if (r.misses.size() < kMisses) r.misses.push_back({tick, int(b), g, a, p});
                }
            }
        }
    }

    // The curve.
    double xyw[kCurvePoints][2];
    stepped_curve(t, xyw);
    Point pw[kCurvePoints];
    points_from(t, xyw, pw);
    const bool all_direct = tick % kDirectEvery == 0;
    ld last = 0;
    for (int k = 0; k < kCurvePoints; ++k) {
        const ld s = parameter(k, t, last);
        last = s;
        ++r.points;
        if (!clear_of_whole(xyw[k][0]) || !clear_of_whole(xyw[k][1])) ++r.fallbacks;
        const auto off = [](double v) { return std::fabs(v - std::rint(v)); };
        if (!all_direct && off(xyw[k][0]) > kNear && off(xyw[k][1]) > kNear) continue;
        ld d[2];
        direct_point(s, d[0], d[1]);
        ++r.direct_points;
        for (int c = 0; c < 2; ++c) r.coord = std::max(r.coord, std::fabs(ld(xyw[k][c]) - d[c]));
        if (pw[k].x != xmath::trunc_int(d[0]) || pw[k].y != xmath::trunc_int(d[1])) {
            ++r.point_faults;
            r.fault(tick);
        }
    }
}

double in_units(ld v) { return v > 0 ? double(std::log2(v)) : -INFINITY; }

} // namespace

int main(int argc, char **argv) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    long every = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--threads"))
            threads = unsigned(std::max(1, std::atoi(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--every"))
            every = std::max(1L, std::atol(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: exhaustive_waves [--threads N] [--every K]\n");
            return 2;
        }
    }

    // The ticks cover every time the stepped forms take.
    if (!waves::steps_at(time_of(kLastTick)) || waves::steps_at(time_of(kLastTick + 1))) {
        std::fprintf(stderr, "exhaustive_waves: the ticks are not the stepped times\n");
        return 1;
    }
    std::unique_ptr<SCENE> scene(new SCENE);
    load_scene_file(scene.get(), demo_member_file("add.3ds").c_str());
    if (scene->num_objects < 1 || scene->objects[0]->num_vertices <= waves::kWobbled) {
        std::fprintf(stderr, "exhaustive_waves: add.3ds has no ball of %d vertices\n",
                     waves::kWobbled + 1);
        return 1;
    }
    const OBJECT *obj = scene->objects[0];
    std::vector<Ball> balls(3);
    balls[0].name = "the kit's ball";
    balls[1].name = "the changed ball";
    balls[2].name = "the changed ball, read as the wobble's axes";
    for (int g = 1; g <= waves::kWobbled; ++g) {
        const VEC4 &p = obj->vertices[g].pos;
        for (Ball &b : balls) b.p.insert(b.p.end(), {p.x, p.y, p.z});
    }
    // Three coordinates a user changed in the file (whose (x, y, z) the
    // loader turns into (x, -z, -y)), and the same numbers on the axes the
    // wobble scales: with these the unguarded steps store other floats than
    // the direct form in some frames.
    const struct {
        int vertex, axis;
        float value;
    } changes[3] = {{208, 1, -141.331894f}, {312, 2, 186.661087f}, {182, 2, 133.819885f}};
    for (const auto &c : changes) {
        const int here = c.axis == 1 ? 2 : 1; // the file's y is -z here, its z -y
        balls[1].p[size_t(3 * (c.vertex - 1) + here)] = -c.value;
        balls[2].p[size_t(3 * (c.vertex - 1) + c.axis)] = c.value;
    }

    const auto start = std::chrono::steady_clock::now();
    constexpr long kChunk = 2048;
    std::atomic<long> next{0};
    std::mutex mu;
    Tally all;
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < threads; ++w) {
        pool.emplace_back([&] {
            Tally mine;
            for (;;) {
                const long first = next.fetch_add(kChunk);
                if (first > kLastTick) break;
                for (long tick = first; tick < first + kChunk && tick <= kLastTick; ++tick)
                    if (tick % every == 0) check_time(tick, balls, mine);
            }
            std::lock_guard<std::mutex> lock(mu);
            all.add(mine);
        });
    }
    for (std::thread &th : pool) th.join();
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const bool bounds_ok =
        all.factor <= waves::kFactorBound / 4 && all.coord <= waves::kCoordBound / 4;
    std::printf("exhaustive_waves: %ld scene times (every %ld), %u threads, %.1f s\n",
                kLastTick / every + 1, every, threads, secs);
    std::printf("  wobble factors: largest difference from direct 2^%.2f (allowed 2^%.0f)\n",
                in_units(all.factor), in_units(waves::kFactorBound / 4));
    std::printf("  stored floats (%zu balls): %ld, %ld differ from direct; unguarded steps would "
                "differ in %ld\n",
                balls.size(), all.stores, all.store_faults, all.unguarded_double);
    for (const Miss &m : all.misses)
        std::printf("    unguarded: tick %ld, %s, vertex %d, axis %d, p %a\n", m.tick,
                    balls[size_t(m.ball)].name, m.g, m.axis, double(m.p));
    std::printf("  curve points: %ld, %ld against direct (all at every %ld-th time, elsewhere "
                "those within 2^-16 of a whole number), %ld differ, %ld taken directly\n",
                all.points, all.direct_points, kDirectEvery, all.point_faults, all.fallbacks);
    std::printf("  curve x and y: largest difference from direct 2^%.2f (allowed 2^%.0f)\n",
                in_units(all.coord), in_units(waves::kCoordBound / 4));
    if (all.first_fault_tick >= 0)
        std::printf("  first difference at tick %ld\n", all.first_fault_tick);
    const bool ok = bounds_ok && all.store_faults == 0 && all.point_faults == 0;
    std::printf("exhaustive_waves: %s\n",
                ok ? "every bound holds, every result is the direct one" : "FAILED");
    return ok ? 0 : 1;
}
