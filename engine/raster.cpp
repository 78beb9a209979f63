#include "engine/raster.h"
#include "cpu/forms.h"
#include "engine/frame_state.h"

#include <array>
#include <cmath>
#include <type_traits>
#include <utility>

// The spans take four pixels per instruction with SSE2 (when vector_loops is
// set); otherwise they are plain loops with the same results.
#if VELMORA_SSE2
#include <emmintrin.h>
#endif

namespace {
int32_t depth_buffer[SCREEN_PIXELS];
} // namespace

int32_t *zbuffer = depth_buffer;

namespace {
// The show's scenes draw against the depth their earlier frames left.
[[maybe_unused]] const bool kDepthKept = register_frame_state(
    "depth buffer", [](FrameRegions &f) { f.region(zbuffer, SCREEN_PIXELS * sizeof(int32_t)); });
} // namespace

namespace {

// One edge walker: position and attributes on the current scan line, their
// change per scan line, and the 16.16 forms that the spans start from.
struct EDGE {
    float x, z, u, v;
    float dxdy, dzdy, dudy, dvdy;
    int32_t zf, uf, vf;
    int32_t dzf, duf, dvf;
};

// Which attributes a filler walks besides x.
enum Attrs { WALK_X, WALK_Z, WALK_ZUV };

// Per-pixel steps across a span, in 16.16.
struct GRADIENTS {
    int32_t gz, gu, gv;
};

// The 16.16 attributes at a span's first pixel.
struct START {
    int32_t zf, uf, vf;
};

// 16.16 steps wrap like the processor's integer adds instead of overflowing.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// Row y's run from column x0 up to x1 (their ceilings), kept on the target's
// columns: a run that starts left of it starts at column 0 with its
// attributes stepped on by the columns left out. Inlined in every row loop:
// called out of line it costs the textured walk a call a row.
template <class Span>
[[gnu::always_inline]] inline void clipped_span(const Span &span, int y, int x0, int x1, START at,
                                                const GRADIENTS &g) {
    if (x0 < 0) {
        if (x1 > SCREEN_W) x1 = SCREEN_W;
        if (x1 > 0) {
            const uint32_t k = uint32_t(-int64_t(x0));
            at.zf = int32_t(uint32_t(at.zf) + k * uint32_t(g.gz));
            at.uf = int32_t(uint32_t(at.uf) + k * uint32_t(g.gu));
            at.vf = int32_t(uint32_t(at.vf) + k * uint32_t(g.gv));
            span(y, 0, x1, at);
        }
    } else {
        // 0 <= x0 <= x1 <= 400; x0 == x1 draws nothing.
        if (x0 > SCREEN_W) x0 = SCREEN_W;
        if (x1 > SCREEN_W) x1 = SCREEN_W;
        if (x1 < x0) x1 = x0;
        span(y, x0, x1, at);
    }
}

// trunc_i32(ceil(t)) for every float (checked over all of them), without
// the rounding-mode sequence that ceil costs on SSE2.
inline int32_t ceil_i(float t) {
    if (!(t > -2147483904.0f && t < 2147483648.0f)) return INT32_MIN;
    const int32_t i = int32_t(t);
    return float(i) < t ? i + 1 : i;
}

// ceil(t) - t, given i = ceil_i(t): float(i) is ceil(t) wherever t is in
// ceil_i's range (and the gap is never a negative zero either way).
inline float ceil_gap(int32_t i, float t) {
    return i != INT32_MIN ? float(i) - t : std::ceil(t) - t;
}

// trunc_i32: with V the processor's conversion, which gives the same value
// for every float (INT32_MIN where it does not fit) without the range test.
template <bool V> inline int32_t trunc_v(float f) {
#if VELMORA_SSE2
    if constexpr (V) return _mm_cvttss_si32(_mm_set_ss(f));
#endif
    return trunc_i32(f);
}

template <bool V> inline int32_t fixed(float t) { return trunc_v<V>(t * float(FIX_ONE)); }

// An edge from p to q, k = 1 / (q.y - p.y), entered pre rows below p.
template <int A, bool V>
inline void edge_setup(EDGE &e, const SCREEN_VERTEX *p, const SCREEN_VERTEX *q, float k,
                       float pre) {
    e.dxdy = (q->x - p->x) * k;
    e.x = p->x + pre * e.dxdy;
    if constexpr (A >= WALK_Z) {
        e.dzdy = (q->z - p->z) * k;
        e.z = p->z + pre * e.dzdy;
        e.zf = fixed<V>(e.z);
        e.dzf = fixed<V>(e.dzdy);
    }
    if constexpr (A >= WALK_ZUV) {
        e.dudy = (q->u - p->u) * k;
        e.dvdy = (q->v - p->v) * k;
        e.u = p->u + pre * e.dudy;
        e.v = p->v + pre * e.dvdy;
        e.uf = fixed<V>(e.u);
        e.vf = fixed<V>(e.v);
        e.duf = fixed<V>(e.dudy);
        e.dvf = fixed<V>(e.dvdy);
    }
}

// One row down: the 16.16 attributes, then x.
template <int A> inline void step_attrs(EDGE &e) {
    if constexpr (A >= WALK_Z) e.zf = wrap_add(e.zf, e.dzf);
    if constexpr (A >= WALK_ZUV) {
        e.uf = wrap_add(e.uf, e.duf);
        e.vf = wrap_add(e.vf, e.dvf);
    }
}

template <int A> inline void edge_step(EDGE &e) {
    e.x = e.x + e.dxdy;
    step_attrs<A>(e);
}

// The change of each attribute per pixel, from the difference of the two
// edges' slopes over the difference of their x slopes.
template <int A, bool V> inline GRADIENTS gradients(const EDGE &left, const EDGE &right, float dx) {
    GRADIENTS g{0, 0, 0};
    if constexpr (A >= WALK_Z) {
        const float q = float(FIX_ONE) / dx;
        g.gz = trunc_v<V>((right.dzdy - left.dzdy) * q);
        if constexpr (A >= WALK_ZUV) {
            g.gu = trunc_v<V>((right.dudy - left.dudy) * q);
            g.gv = trunc_v<V>((right.dvdy - left.dvdy) * q);
        }
    }
    return g;
}

// Whether everything a filler walks along an edge is finite: an edge of tiny
// height can have infinite slopes and a NaN position.
template <int A> inline bool finite_edge(const EDGE &e) {
    bool ok = std::isfinite(e.x) && std::isfinite(e.dxdy);
    if constexpr (A >= WALK_Z) ok = ok && std::isfinite(e.z) && std::isfinite(e.dzdy);
    if constexpr (A >= WALK_ZUV)
        ok = ok && std::isfinite(e.u) && std::isfinite(e.v) && std::isfinite(e.dudy) &&
             std::isfinite(e.dvdy);
    return ok;
}

// Moves an edge down n rows at once (rows above the target, which only
// corners off the target produce).
template <int A> inline void edge_skip(EDGE &e, int64_t n) {
    e.x = e.x + float(n) * e.dxdy;
    const uint32_t k = uint32_t(n); // 16.16 steps wrap
    if constexpr (A >= WALK_Z) e.zf = int32_t(uint32_t(e.zf) + k * uint32_t(e.dzf));
    if constexpr (A >= WALK_ZUV) {
        e.uf = int32_t(uint32_t(e.uf) + k * uint32_t(e.duf));
        e.vf = int32_t(uint32_t(e.vf) + k * uint32_t(e.dvf));
    }
}

#if VELMORA_SSE2
// ceil_i of the four lanes: the conversion truncates (giving INT32_MIN out
// of range, as ceil_i does), and a lane whose truncation lies below its
// value goes up by one unless it is that out-of-range value.
inline __m128i ceil_i4(__m128 t) {
    const __m128i i = _mm_cvttps_epi32(t);
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), t));
    const __m128i out = _mm_cmpeq_epi32(i, _mm_set1_epi32(INT32_MIN));
    return _mm_sub_epi32(i, _mm_andnot_si128(out, below));
}
#endif

// The scan lines y0 <= y < y1 of one half, between its short edge and the
// long edge (short_left: which is on the left). Rows and spans are kept on
// the target whatever the corners: rows above it are skipped in one step,
// rows below it end the half, and a span that starts left of column 0
// starts at column 0 with its attributes advanced to there. The float
// stepping can carry an edge a little past the target's side even for
// corners on it. Every row whose left end is on the target goes to the
// span, empty or not (the vector spans take short runs without a branch on
// their length). With V (the vector loops) both edges' x step in the lanes
// of one register, with the same bits. Only the left edge's 16.16 attributes
// are stepped row by row, in locals; the long edge leaves with its own moved
// down the half's rows (n wrapping adds are one wrapping multiply-add), the
// short edge's are left behind (no later half uses them).
template <int A, bool V, class Spans>
inline void scan(int y0, int y1, EDGE &shrt, EDGE &lng, bool short_left, const GRADIENTS &g,
                 Spans &spans) {
    if (y0 >= y1) return;
    if (y0 < 0) {
        const int to = y1 < 0 ? y1 : 0;
        edge_skip<A>(shrt, int64_t(to) - y0);
        edge_skip<A>(lng, int64_t(to) - y0);
        y0 = to;
    }
    if (y1 > SCREEN_H) y1 = SCREEN_H;
    if (y0 >= y1) return;
    const auto span = spans(g);
    const EDGE &left = short_left ? shrt : lng;
#if VELMORA_SSE2
    // Lane 0 the left edge, lane 1 the right one.
    const EDGE &right = short_left ? lng : shrt;
    __m128 xs = _mm_setr_ps(left.x, right.x, 0.0f, 0.0f);
    const __m128 steps = _mm_setr_ps(left.dxdy, right.dxdy, 0.0f, 0.0f);
#endif
    // The left edge's 16.16 attributes on the current row.
    START edge_at{0, 0, 0};
    if constexpr (A >= WALK_Z) edge_at.zf = left.zf;
    if constexpr (A >= WALK_ZUV) {
        edge_at.uf = left.uf;
        edge_at.vf = left.vf;
    }
    const int32_t dz = A >= WALK_Z ? left.dzf : 0;
    const int32_t du = A >= WALK_ZUV ? left.duf : 0, dv = A >= WALK_ZUV ? left.dvf : 0;
    for (int y = y0; y < y1; ++y) {
        int x0, x1;
#if VELMORA_SSE2
        if constexpr (V) {
            const __m128i at = ceil_i4(xs);
            x0 = _mm_cvtsi128_si32(at);
            x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(at, 1));
        } else
#endif
        {
            const int xs_at = ceil_i(shrt.x), xl_at = ceil_i(lng.x);
            x0 = short_left ? xs_at : xl_at;
            x1 = short_left ? xl_at : xs_at;
        }
        clipped_span(span, y, x0, x1, edge_at, g);
        if constexpr (A >= WALK_Z) edge_at.zf = wrap_add(edge_at.zf, dz);
        if constexpr (A >= WALK_ZUV) {
            edge_at.uf = wrap_add(edge_at.uf, du);
            edge_at.vf = wrap_add(edge_at.vf, dv);
        }
#if VELMORA_SSE2
        if constexpr (V) {
            xs = _mm_add_ps(xs, steps);
            continue;
        }
#endif
        shrt.x = shrt.x + shrt.dxdy;
        lng.x = lng.x + lng.dxdy;
    }
#if VELMORA_SSE2
    if constexpr (V) lng.x = _mm_cvtss_f32(short_left ? _mm_shuffle_ps(xs, xs, 1) : xs);
#endif
    if (short_left) {
        const uint32_t n = uint32_t(y1 - y0);
        if constexpr (A >= WALK_Z) lng.zf = int32_t(uint32_t(lng.zf) + n * uint32_t(lng.dzf));
        if constexpr (A >= WALK_ZUV) {
            lng.uf = int32_t(uint32_t(lng.uf) + n * uint32_t(lng.duf));
            lng.vf = int32_t(uint32_t(lng.vf) + n * uint32_t(lng.dvf));
        }
    } else {
        if constexpr (A >= WALK_Z) lng.zf = edge_at.zf;
        if constexpr (A >= WALK_ZUV) {
            lng.uf = edge_at.uf;
            lng.vf = edge_at.vf;
        }
    }
}

// The long edge passes a half that draws nothing.
template <int A> inline void pass_rows(EDGE &e, int y0, int y1) {
    if (y0 >= y1) return;
    if (y0 < 0) {
        const int to = y1 < 0 ? y1 : 0;
        edge_skip<A>(e, int64_t(to) - y0);
        y0 = to;
    }
    if (y1 > SCREEN_H) y1 = SCREEN_H;
    for (int y = y0; y < y1; ++y) edge_step<A>(e);
}

// Sorts three corners by y: compare-and-swaps of a with b, a with c, then b
// with c. (Branches, not selects: the corner order of a mesh's faces is
// predictable, and selects would chain three loads.)
inline void sort_by_y(const SCREEN_VERTEX *&a, const SCREEN_VERTEX *&b, const SCREEN_VERTEX *&c) {
    if (a->y > b->y) std::swap(a, b);
    if (a->y > c->y) std::swap(a, c);
    if (b->y > c->y) std::swap(b, c);
}

// The ceilings of the three corners' y (ceil_i), and the reciprocals of the
// long edge's height and the two short ones' (1 / (bot - top), 1 / (mid -
// top), 1 / (bot - mid)); with V in the lanes of one register each.
template <bool V>
inline void rows_and_heights(const SCREEN_VERTEX *top, const SCREEN_VERTEX *mid,
                             const SCREEN_VERTEX *bot, int32_t ceils[3], float k[3]) {
#if VELMORA_SSE2
    if constexpr (V) {
        const __m128 ys = _mm_setr_ps(top->y, mid->y, bot->y, 0.0f);
        alignas(16) int32_t c[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(c), ceil_i4(ys));
        const __m128 h = _mm_sub_ps(_mm_setr_ps(bot->y, mid->y, bot->y, 1.0f),
                                    _mm_setr_ps(top->y, top->y, mid->y, 0.0f));
        alignas(16) float r[4];
        _mm_store_ps(r, _mm_div_ps(_mm_set1_ps(1.0f), h));
        for (int i = 0; i < 3; ++i) {
            ceils[i] = c[i];
            k[i] = r[i];
        }
        return;
    }
#endif
    ceils[0] = ceil_i(top->y);
    ceils[1] = ceil_i(mid->y);
    ceils[2] = ceil_i(bot->y);
    k[0] = 1.0f / (bot->y - top->y);
    k[1] = 1.0f / (mid->y - top->y);
    k[2] = 1.0f / (bot->y - mid->y);
}

// One half from its short edge and the long edge, y0 <= y < y1 (the walk
// has checked that the short edge is finite). short_left: which side the
// short edge is on; dx: the right edge's slope less the left one's.
template <int A, bool V, class Spans>
inline void half_rows(int y0, int y1, EDGE &shrt, EDGE &lng, bool short_left, float dx,
                      Spans &spans) {
    const GRADIENTS g =
        short_left ? gradients<A, V>(shrt, lng, dx) : gradients<A, V>(lng, shrt, dx);
    scan<A, V>(y0, y1, shrt, lng, short_left, g, spans);
}

// The depth-tested halves are kept out of line (one copy per filler, called
// from both halves, the span drawer inlined in its row loop); those of x
// alone are inlined. Either way was measured the faster for each.
template <int A, bool V, class Spans>
[[gnu::noinline]] void half_call(int y0, int y1, EDGE &shrt, EDGE &lng, bool short_left, float dx,
                                 Spans &spans) {
    half_rows<A, V>(y0, y1, shrt, lng, short_left, dx, spans);
}

template <int A, bool V, class Spans>
inline void half(int y0, int y1, EDGE &shrt, EDGE &lng, bool short_left, float dx, Spans &spans) {
    if constexpr (A == WALK_X)
        half_rows<A, V>(y0, y1, shrt, lng, short_left, dx, spans);
    else
        half_call<A, V>(y0, y1, shrt, lng, short_left, dx, spans);
}

#if VELMORA_SSE2
// One quantity of the three edges of a face sorted by y (lane 0 the long
// edge, top to bot; lane 1 the upper short one, top to mid; lane 2 the lower
// one, mid to bot) from its values at the corners (top, mid, bot in lanes 0
// to 2): the slope (q - p) k and the position p + pre slope at the edge's
// first scan line, edge_setup's arithmetic in its order, so the bits are the
// scalar set-up's. Returns the lanes where either is not finite
// (finite_edge).
inline __m128 edge_lane(__m128 at, __m128 k, __m128 pre, float *pos, float *slope) {
    const __m128 p = _mm_shuffle_ps(at, at, _MM_SHUFFLE(3, 1, 0, 0));
    const __m128 q = _mm_shuffle_ps(at, at, _MM_SHUFFLE(3, 2, 1, 2));
    const __m128 d = _mm_mul_ps(_mm_sub_ps(q, p), k);
    const __m128 e = _mm_add_ps(p, _mm_mul_ps(pre, d));
    _mm_store_ps(pos, e);
    _mm_store_ps(slope, d);
    const __m128 exp = _mm_castsi128_ps(_mm_set1_epi32(0x7F800000));
    return _mm_or_ps(_mm_cmpeq_ps(_mm_and_ps(e, exp), exp), _mm_cmpeq_ps(_mm_and_ps(d, exp), exp));
}

#endif

// The halves of a face sorted by y, with the ceilings of its corners' y and
// the reciprocals of its edges' heights (rows_and_heights). edge(e, i) sets
// up edge i (0 the long edge, 1 the upper short one, 2 the lower) and tells
// whether it is finite.
template <int A, bool V, class Edges, class Spans>
inline void halves(const SCREEN_VERTEX *top, const SCREEN_VERTEX *mid, const SCREEN_VERTEX *bot,
                   const int32_t ceils[3], const float k[3], Edges &&edge, Spans &spans) {
    const int y_top = ceils[0], y_mid = ceils[1], y_bot = ceils[2];
    EDGE long_edge, short_edge;
    if (!edge(long_edge, 0)) return;

    if (mid->y - top->y > 0.0f) {
        if (y_top >= y_mid) {
            // No scan line in this half: only its slopes' difference matters
            // (equal slopes end the triangle, as for a half that is drawn).
            if ((mid->x - top->x) * k[1] == long_edge.dxdy) return;
        } else {
            const bool finite = edge(short_edge, 1);
            const bool short_left = short_edge.dxdy < long_edge.dxdy;
            const float dx =
                short_left ? long_edge.dxdy - short_edge.dxdy : short_edge.dxdy - long_edge.dxdy;
            if (dx == 0.0f) return;
            if (finite)
                half<A, V>(y_top, y_mid, short_edge, long_edge, short_left, dx, spans);
            else
                pass_rows<A>(long_edge, y_top, y_mid);
        }
    }

    if (bot->y - mid->y == 0.0f) return;
    // No scan line in the second half: nothing more is drawn.
    if (y_mid >= y_bot) return;
    if (!edge(short_edge, 2)) return;
    const bool short_left = !(short_edge.dxdy <= long_edge.dxdy);
    const float dx =
        short_left ? long_edge.dxdy - short_edge.dxdy : short_edge.dxdy - long_edge.dxdy;
    if (dx == 0.0f) return;
    half<A, V>(y_mid, y_bot, short_edge, long_edge, short_left, dx, spans);
}

// The triangle walk shared by the fillers. spans(g) gives, for one half
// with the per-pixel steps g, a drawer span(row, x0, x1, start) of the
// columns x0 <= i < x1 of one scan line, always with 0 <= row < 300 and
// 0 <= x0 <= x1 <= 400 (nothing when x0 == x1); start holds the 16.16
// attributes at x0. A half whose short edge is not finite draws nothing.
// The edges live in the walk: nothing that the spans store can change them.
template <int A, bool V, class Spans>
inline void walk_sorted(const SCREEN_VERTEX *top, const SCREEN_VERTEX *mid,
                        const SCREEN_VERTEX *bot, Spans &spans) {
    int32_t ceils[3];
    float k[3];
    rows_and_heights<V>(top, mid, bot, ceils, k);
    // Neither half has a scan line (the halves below would draw nothing).
    if (ceils[0] >= ceils[1] && ceils[1] >= ceils[2]) return;
    const SCREEN_VERTEX *const from[3] = {top, top, mid}, *const to[3] = {bot, mid, bot};
    halves<A, V>(
        top, mid, bot, ceils, k,
        [&](EDGE &e, int i) {
            edge_setup<A, V>(e, from[i], to[i], k[i], ceil_gap(ceils[i == 2], from[i]->y));
            return finite_edge<A>(e);
        },
        spans);
}

#if VELMORA_SSE2
// The rows y0 <= y < y1 of a face whose rows all lie on the target: xs holds
// the left edge's x in lane 0 and the right one's in lane 1, at the left
// edge's 16.16 attributes (each on row y0 on entry, on row y1 on return); the
// same row body as scan's. Inside: the face's corners lie within
// 0 <= x <= 399, so that every x of its edges lies within
// -1/64 < x < 399 + 1/64 and its ceiling within 0 and 400 (of the true
// position, between the edge's corners' x, the float walk is off by less than
// 1/64 over a face of at most 300 rows: the slope's relative error is at most
// 4 ulps, and each of the at most 301 adds and the entry's multiply-add round
// by half an ulp of at most 512); then no run starts left of the target or
// ends right of it, and ceil_i needs no out-of-range lane.
template <int A, bool Inside, class Span>
inline void rows_on_target(int y0, int y1, __m128 &xs, __m128 steps, START &at, const START &d,
                           const GRADIENTS &g, const Span &span) {
    for (int y = y0; y < y1; ++y) {
        if constexpr (Inside) {
            const __m128i i = _mm_cvttps_epi32(xs);
            const __m128i at_x =
                _mm_sub_epi32(i, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), xs)));
            const int x0 = _mm_cvtsi128_si32(at_x);
            const int x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(at_x, 1));
            span(y, x0, x1 < x0 ? x0 : x1, at);
        } else {
            const __m128i at_x = ceil_i4(xs);
            const int x0 = _mm_cvtsi128_si32(at_x);
            const int x1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(at_x, 1));
            clipped_span(span, y, x0, x1, at, g);
        }
        if constexpr (A >= WALK_Z) at.zf = wrap_add(at.zf, d.zf);
        if constexpr (A >= WALK_ZUV) {
            at.uf = wrap_add(at.uf, d.uf);
            at.vf = wrap_add(at.vf, d.vf);
        }
        xs = _mm_add_ps(xs, steps);
    }
}

// Both forms of rows_on_target, by whether the corners lie within
// 0 <= x <= 399.
template <int A, class Span>
inline void rows_on_target(bool inside, int y0, int y1, __m128 &xs, __m128 steps, START &at,
                           const START &d, const GRADIENTS &g, const Span &span) {
    if (inside)
        rows_on_target<A, true>(y0, y1, xs, steps, at, d, g, span);
    else
        rows_on_target<A, false>(y0, y1, xs, steps, at, d, g, span);
}

// Lanes where m is set from b, the others from a.
inline __m128 select_ps(__m128 m, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, a));
}

// One attribute of the three edges in lanes (long, upper short, lower
// short): 16.16 positions and slopes, and the per-pixel steps of both halves
// (lanes 1 and 2) from q = 1 / the slopes' differences long - short, times
// FIX_ONE.
struct ATTR_LANES {
    alignas(16) int32_t f[4], df[4], g[4];
};
inline __m128 attr_lanes(__m128 at, __m128 k, __m128 pre, __m128 q, ATTR_LANES &l) {
    alignas(16) float pos[4], slope[4];
    const __m128 bad = edge_lane(at, k, pre, pos, slope);
    const __m128 one = _mm_set1_ps(float(FIX_ONE));
    const __m128 d = _mm_load_ps(slope);
    _mm_store_si128(reinterpret_cast<__m128i *>(l.f),
                    _mm_cvttps_epi32(_mm_mul_ps(_mm_load_ps(pos), one)));
    _mm_store_si128(reinterpret_cast<__m128i *>(l.df), _mm_cvttps_epi32(_mm_mul_ps(d, one)));
    _mm_store_si128(reinterpret_cast<__m128i *>(l.g),
                    _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(_mm_shuffle_ps(d, d, 0), d), q)));
    return bad;
}

// The walk of a sorted face whose rows all lie on the target, with the vector
// loops: the three edges are set up in the lanes of one register per quantity
// (edge_lane), and the choices the halves make (which half has rows, which
// side the short edge is on) pick lanes, instead of a call per half with its
// edges in memory. The face's rows are one run from the first half's edges
// on, the second half's short edge taking over at its first row. Both halves'
// per-pixel steps come from one division: (long - short) over the slopes'
// difference long - short is the same float as (right - left) over right -
// left, whichever side the short edge is on (negating both operands of a
// product or a quotient gives the same result, and a zero numerator gives 0
// either way once truncated). Returns false, having drawn nothing, where the
// general walk is needed: rows off the target, or a half that the rules treat
// apart (a first half with rows whose short edge is not finite, or halves
// whose short edges lie on different sides of the long one).
template <int A, class Spans>
inline bool walk_lanes(const SCREEN_VERTEX *top, const SCREEN_VERTEX *mid, const SCREEN_VERTEX *bot,
                       Spans &spans) {
    // Corners as (x, y, z, u) rows, turned into one register per quantity.
    __m128 r0 = _mm_loadu_ps(&top->x), r1 = _mm_loadu_ps(&mid->x), r2 = _mm_loadu_ps(&bot->x),
           r3 = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    // Row ceilings of top, mid, bot and the reciprocals of the edges'
    // heights (rows_and_heights).
    const __m128i c = ceil_i4(r1);
    const int y_top = _mm_cvtsi128_si32(c), y_mid = _mm_cvtsi128_si32(_mm_shuffle_epi32(c, 1)),
              y_bot = _mm_cvtsi128_si32(_mm_shuffle_epi32(c, 2));
    // (Monotonic ceilings within the target also rule out NaN and the
    // out-of-range ceiling.)
    if (!(y_top >= 0 && y_top <= y_mid && y_mid <= y_bot && y_bot <= SCREEN_H)) return false;
    // Neither half has a scan line.
    if (y_top == y_bot) return true;
    const __m128 h = _mm_sub_ps(_mm_shuffle_ps(r1, r1, _MM_SHUFFLE(3, 2, 1, 2)),
                                _mm_shuffle_ps(r1, r1, _MM_SHUFFLE(3, 1, 0, 0)));
    const __m128 ks = _mm_div_ps(_mm_set1_ps(1.0f), h);
    const __m128 gap = _mm_sub_ps(_mm_cvtepi32_ps(c), r1);
    const __m128 pre = _mm_shuffle_ps(gap, gap, _MM_SHUFFLE(3, 1, 0, 0));
    alignas(16) float xe[4], dx[4];
    __m128 bad = edge_lane(r0, ks, pre, xe, dx);
    // The slopes' differences long - short of the upper (lane 1) and the
    // lower (lane 2) short edge.
    const __m128 dxs = _mm_load_ps(dx);
    const __m128 d = _mm_sub_ps(_mm_shuffle_ps(dxs, dxs, 0), dxs);
    ATTR_LANES z, u, v;
    if constexpr (A >= WALK_Z) {
        const __m128 q = _mm_div_ps(_mm_set1_ps(float(FIX_ONE)), d);
        bad = _mm_or_ps(bad, attr_lanes(r2, ks, pre, q, z));
        if constexpr (A >= WALK_ZUV) {
            bad = _mm_or_ps(bad, attr_lanes(r3, ks, pre, q, u));
            bad = _mm_or_ps(bad,
                            attr_lanes(_mm_setr_ps(top->v, mid->v, bot->v, 0.0f), ks, pre, q, v));
        }
    }
    const int nonfinite = _mm_movemask_ps(bad);
    if (nonfinite & 1) return true;
    // A zero difference of the upper edge ends the face, whether or not that
    // half has rows (where the upper edge has no height its slope is not
    // finite, so the difference is not zero).
    alignas(16) float dd[4];
    _mm_store_ps(dd, d);
    if (dd[1] == 0.0f) return true;
    const bool h1 = y_top < y_mid;
    if (h1 && (nonfinite & 2)) return false;
    const bool h2 = y_mid < y_bot && !(nonfinite & 4) && dd[2] != 0.0f;
    // Short edge on the left: the long edge's slope the greater in the
    // upper half, the smaller in the lower one.
    const bool left1 = dd[1] > 0.0f, left2 = dd[2] < 0.0f;
    if (h1 && h2 && left1 != left2) return false;
    const bool inside =
        (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(r0, _mm_setzero_ps()),
                                    _mm_cmple_ps(r0, _mm_set1_ps(float(SCREEN_W - 1))))) &
         7) == 7;
    // The first run: the upper half, or the lower one where the upper has
    // no rows (then y_top == y_mid).
    const bool left = h1 ? left1 : left2;
    const int first = h1 ? 1 : 2;
    const int end1 = h1 ? y_mid : (h2 ? y_bot : y_mid);
    // (long, short) x and slope of the first run, then the sides swapped
    // where the short edge is on the left.
    const __m128 xs_e = _mm_load_ps(xe);
    const __m128 upper = _mm_castsi128_ps(_mm_set1_epi32(h1 ? -1 : 0));
    const __m128 pair_x = select_ps(upper, _mm_shuffle_ps(xs_e, xs_e, _MM_SHUFFLE(3, 3, 2, 0)),
                                    _mm_shuffle_ps(xs_e, xs_e, _MM_SHUFFLE(3, 3, 1, 0)));
    const __m128 pair_d = select_ps(upper, _mm_shuffle_ps(dxs, dxs, _MM_SHUFFLE(3, 3, 2, 0)),
                                    _mm_shuffle_ps(dxs, dxs, _MM_SHUFFLE(3, 3, 1, 0)));
    const __m128 swap = _mm_castsi128_ps(_mm_set1_epi32(left ? -1 : 0));
    __m128 xs = select_ps(swap, pair_x, _mm_shuffle_ps(pair_x, pair_x, _MM_SHUFFLE(3, 2, 0, 1)));
    __m128 steps = select_ps(swap, pair_d, _mm_shuffle_ps(pair_d, pair_d, _MM_SHUFFLE(3, 2, 0, 1)));
    // The left edge's attributes: the long edge's, or the first run's short
    // one's; the per-pixel steps of the first run's half.
    const int from = left ? first : 0;
    START at{0, 0, 0}, step{0, 0, 0};
    GRADIENTS g{0, 0, 0};
    if constexpr (A >= WALK_Z) at.zf = z.f[from], step.zf = z.df[from], g.gz = z.g[first];
    if constexpr (A >= WALK_ZUV) {
        at.uf = u.f[from], step.uf = u.df[from], g.gu = u.g[first];
        at.vf = v.f[from], step.vf = v.df[from], g.gv = v.g[first];
    }
    {
        const auto span = spans(g);
        rows_on_target<A>(inside, y_top, end1, xs, steps, at, step, g, span);
    }
    if (!(h1 && h2)) return true;
    // The lower half: its short edge enters at y_mid on its side.
    const __m128 side =
        _mm_castsi128_ps(left ? _mm_setr_epi32(-1, 0, 0, 0) : _mm_setr_epi32(0, -1, 0, 0));
    xs = select_ps(side, xs, _mm_shuffle_ps(xs_e, xs_e, _MM_SHUFFLE(2, 2, 2, 2)));
    steps = select_ps(side, steps, _mm_shuffle_ps(dxs, dxs, _MM_SHUFFLE(2, 2, 2, 2)));
    if constexpr (A >= WALK_Z) {
        if (left) at.zf = z.f[2], step.zf = z.df[2];
        g.gz = z.g[2];
    }
    if constexpr (A >= WALK_ZUV) {
        if (left) at.uf = u.f[2], step.uf = u.df[2], at.vf = v.f[2], step.vf = v.df[2];
        g.gu = u.g[2], g.gv = v.g[2];
    }
    const auto span = spans(g);
    rows_on_target<A>(inside, y_mid, y_bot, xs, steps, at, step, g, span);
    return true;
}
#endif

template <int A, bool V, class Spans>
inline void walk(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                 Spans &&spans) {
    sort_by_y(a, b, c);
    const SCREEN_VERTEX *top = a, *mid = b, *bot = c;

    // Written as "not greater" so that NaN corners draw nothing either.
    if (!(bot->y - top->y > 0.0f)) return;
#if VELMORA_SSE2
    if constexpr (V)
        if (walk_lanes<A>(top, mid, bot, spans)) return;
#endif
    walk_sorted<A, V>(top, mid, bot, spans);
}

// Depth-tested flat span, one pixel at a time.
inline void span_flat_z_plain(RGBA *px, int32_t *zb, int i, int x1, int32_t zf, int32_t gz,
                              RGBA colour) {
    for (; i < x1; ++i) {
        const int32_t d = zf >> 16;
        if (d < zb[i]) {
            px[i] = colour;
            zb[i] = d;
        }
        zf = wrap_add(zf, gz);
    }
}

#if VELMORA_SSE2
// The window of n (4 or 8) columns that holds a run of at most n starting
// at x0 <= 400, inside the row.
template <int N> inline int window_start(int x0) { return x0 < SCREEN_W - N ? x0 : SCREEN_W - N; }

// The lanes of a window's eight columns that lie in a run starting s
// columns into it and n long (s + n <= 8): all bits set in those, none in
// the others. WINDOW_LANES[s * 9 + n].
struct alignas(16) LANES8 {
    int32_t lane[8];
};
constexpr std::array<LANES8, 81> window_table() {
    std::array<LANES8, 81> t{};
    for (int s = 0; s <= 8; ++s)
        for (int n = 0; s + n <= 8; ++n)
            for (int k = 0; k < 8; ++k) t[size_t(s * 9 + n)].lane[k] = k >= s && k < s + n ? -1 : 0;
    return t;
}
constexpr std::array<LANES8, 81> WINDOW_LANES = window_table();

// Which lanes of the window's first and second group of four (columns g to
// g + 3 and g + 4 to g + 7) lie in the run x0 <= i < x1.
inline const LANES8 &window_lanes(int g, int x0, int x1) {
    return WINDOW_LANES[size_t((x0 - g) * 9 + (x1 - x0))];
}
inline __m128i lanes_low(const LANES8 &m) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(m.lane));
}
inline __m128i lanes_high(const LANES8 &m) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(m.lane + 4));
}

// Four pixels at a time (compare, then blend old and new so that the store
// is unconditional). Runs of up to four or eight take the window of four or
// eight columns that holds them; the last one to three pixels of longer ones
// are done as a window of four of their own, the lanes after the run masked
// off.
// Made once per half: the colour and the depth steps across four pixels.
struct FLAT_Z_SSE2 {
    RGBA *target;
    int32_t *depth;
    int32_t gz;
    __m128i col, offsets, step;

    FLAT_Z_SSE2(RGBA colour, int32_t gz_, RGBA *target_, int32_t *depth_)
        : target(target_), depth(depth_), gz(gz_) {
        uint32_t cw;
        static_assert(sizeof cw == sizeof colour);
        __builtin_memcpy(&cw, &colour, 4);
        col = _mm_set1_epi32(int(cw));
        offsets = _mm_setr_epi32(0, gz, wrap_add(gz, gz), wrap_add(wrap_add(gz, gz), gz));
        step = _mm_set1_epi32(int32_t(uint32_t(gz) * 4u));
    }
    // 16.16 depths of four pixels from one at z: z + k gz, wrapping.
    __m128i four(int32_t z) const { return _mm_add_epi32(_mm_set1_epi32(z), offsets); }
    void group(RGBA *px, int32_t *zb, __m128i z, __m128i active) const {
        const __m128i d = _mm_srai_epi32(z, 16);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(zb));
        const __m128i nearer = _mm_and_si128(_mm_cmplt_epi32(d, old), active);
        const __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(zb),
                         _mm_or_si128(_mm_and_si128(nearer, d), _mm_andnot_si128(nearer, old)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(px),
                         _mm_or_si128(_mm_and_si128(nearer, col), _mm_andnot_si128(nearer, pix)));
    }
    void operator()(int y, int x0, int x1, const START &at) const {
        RGBA *px = target + y * SCREEN_W;
        int32_t *zb = depth + y * SCREEN_W;
        int32_t zf = at.zf;
        // Short runs (most of those of small faces, and empty ones): the
        // window of four or eight columns that holds the run, with only the
        // run's lanes active.
        if (x1 - x0 <= 4) {
            const int g = window_start<4>(x0);
            const __m128i z = four(wrap_add(zf, int32_t(uint32_t(g - x0) * uint32_t(gz))));
            group(px + g, zb + g, z, lanes_low(window_lanes(g, x0, x1)));
            return;
        }
        if (x1 - x0 <= 2 * 4) {
            const int g = window_start<8>(x0);
            const __m128i z = four(wrap_add(zf, int32_t(uint32_t(g - x0) * uint32_t(gz))));
            const LANES8 &in = window_lanes(g, x0, x1);
            group(px + g, zb + g, z, lanes_low(in));
            group(px + g + 4, zb + g + 4, _mm_add_epi32(z, step), lanes_high(in));
            return;
        }
        int i = x0;
        __m128i z = four(zf);
        const __m128i all = _mm_set1_epi32(-1);
        for (; i + 4 <= x1; i += 4) {
            group(px + i, zb + i, z, all);
            z = _mm_add_epi32(z, step);
        }
        if (i == x1) return;
        // The last one to three pixels in the window of four from i (from
        // 396 at the row's end), so that it does not overlap the group just
        // stored (a load that overlaps a store in part waits for it). Pixel
        // g + k in lane k; z holds the depth at pixel i >= g.
        const int g = window_start<4>(i);
        const int32_t zg = wrap_add(_mm_cvtsi128_si32(z), int32_t(uint32_t(g - i) * uint32_t(gz)));
        group(px + g, zb + g, four(zg), lanes_low(window_lanes(g, i, x1)));
    }
};
#endif

// Additive span over the columns x0 <= i < x1 of one row. The packed form
// saturates the fourth byte too; the plain form clears it, which gives
// exactly rgba_add_sat per pixel.
inline void span_add_plain(RGBA *row, int x0, int x1, RGBA colour, bool packed) {
    for (int i = x0; i < x1; ++i) {
        const uint8_t a = packed ? sat_u8(row[i].a + colour.a) : 0;
        row[i] = rgba_add_sat(row[i], colour);
        row[i].a = a;
    }
}

#if VELMORA_SSE2
// Four pixels at a time. Runs of up to four or eight (most spans of small
// faces) take the window of four or eight columns that holds them, the
// lanes outside the run keeping their pixels; longer ones end on a window of
// four for their last one to three pixels. The colour and the kept bytes are
// set up once per triangle; the packed byte rule has a form of its own (its
// blend is one add of the colour masked to the run).
template <bool Packed> struct ADD_SSE2 {
    __m128i col, keep;
    explicit ADD_SSE2(RGBA colour) {
        uint32_t cw;
        __builtin_memcpy(&cw, &colour, 4);
        col = _mm_set1_epi32(int(cw));
        keep = _mm_set1_epi32(Packed ? -1 : 0x00FFFFFF);
    }
    // The saturated sums of a group of pixels (the fourth byte cleared in
    // the plain byte rule).
    __m128i add(__m128i old) const {
        const __m128i sum = _mm_adds_epu8(old, col);
        return Packed ? sum : _mm_and_si128(sum, keep);
    }
    void blend(RGBA *at, __m128i inside) const {
        __m128i *p = reinterpret_cast<__m128i *>(at);
        const __m128i old = _mm_loadu_si128(p);
        if constexpr (Packed) {
            // Adding zero keeps the pixels outside the run as they are.
            _mm_storeu_si128(p, _mm_adds_epu8(old, _mm_and_si128(col, inside)));
        } else {
            const __m128i sum = add(old);
            _mm_storeu_si128(
                p, _mm_or_si128(_mm_and_si128(inside, sum), _mm_andnot_si128(inside, old)));
        }
    }
    void operator()(RGBA *row, int x0, int x1) const {
        if (x1 - x0 <= 4) {
            const int g = window_start<4>(x0);
            blend(row + g, lanes_low(window_lanes(g, x0, x1)));
            return;
        }
        if (x1 - x0 <= 2 * 4) {
            const int g = window_start<8>(x0);
            const LANES8 &in = window_lanes(g, x0, x1);
            blend(row + g, lanes_low(in));
            blend(row + g + 4, lanes_high(in));
            return;
        }
        int i = x0;
        for (; i + 4 <= x1; i += 4) {
            __m128i *p = reinterpret_cast<__m128i *>(row + i);
            _mm_storeu_si128(p, add(_mm_loadu_si128(p)));
        }
        if (i == x1) return;
        // The last one to three pixels in the window of four from i (from
        // 396 at the row's end), clear of the group just stored.
        const int g = window_start<4>(i);
        blend(row + g, lanes_low(window_lanes(g, i, x1)));
    }
};
#endif

} // namespace

void tri_flat(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
              RGBA *target) {
#if VELMORA_SSE2
    if (vector_loops) {
        uint32_t cw;
        __builtin_memcpy(&cw, &colour, 4);
        const __m128i col = _mm_set1_epi32(int(cw));
        walk<WALK_X, true>(a, b, c, [&](const GRADIENTS &) {
            return [&](int y, int x0, int x1, const START &) {
                RGBA *px = target + y * SCREEN_W;
                int i = x0;
                for (; i + 4 <= x1; i += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(px + i), col);
                for (; i < x1; ++i) px[i] = colour;
            };
        });
        return;
    }
#endif
    walk<WALK_X, false>(a, b, c, [&](const GRADIENTS &) {
        return [&](int y, int x0, int x1, const START &) {
            RGBA *px = target + y * SCREEN_W;
            for (int i = x0; i < x1; ++i) px[i] = colour;
        };
    });
}

void tri_flat_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
                RGBA *target) {
#if VELMORA_SSE2
    if (vector_loops) {
        int32_t *const depth = zbuffer;
        walk<WALK_Z, true>(
            a, b, c, [&](const GRADIENTS &g) { return FLAT_Z_SSE2(colour, g.gz, target, depth); });
        return;
    }
#endif
    int32_t *const depth = zbuffer;
    walk<WALK_Z, false>(a, b, c, [&](const GRADIENTS &g) {
        const int32_t gz = g.gz;
        return [&, gz](int y, int x0, int x1, const START &at) {
            span_flat_z_plain(target + y * SCREEN_W, depth + y * SCREEN_W, x0, x1, at.zf, gz,
                              colour);
        };
    });
}

void tri_flat_z_faces(const SCREEN_VERTEX *corners, const RGBA *colours, int n, RGBA *target) {
#if VELMORA_SSE2
    if (vector_loops) {
        int32_t *const depth = zbuffer;
        for (int k = 0; k < n; ++k) {
            const SCREEN_VERTEX *v = corners + 3 * k;
            const RGBA colour = colours[k];
            walk<WALK_Z, true>(v, v + 1, v + 2, [&](const GRADIENTS &g) {
                return FLAT_Z_SSE2(colour, g.gz, target, depth);
            });
        }
        return;
    }
#endif
    for (int k = 0; k < n; ++k)
        tri_flat_z(corners + 3 * k, corners + 3 * k + 1, corners + 3 * k + 2, colours[k], target);
}

namespace {

// Textured span, one pixel at a time from column i.
inline void span_texture_plain(RGBA *px, int32_t *zb, int i, int x1, START at, const GRADIENTS &g,
                               const RGBA *texture) {
    int32_t zf = at.zf, uf = at.uf, vf = at.vf;
    for (; i < x1; ++i) {
        const int32_t d = zf >> 16;
        if (d < zb[i]) {
            px[i] = texture[((vf >> 16) & 255) * 256 + ((uf >> 16) & 255)];
            zb[i] = d;
        }
        zf = wrap_add(zf, g.gz);
        uf = wrap_add(uf, g.gu);
        vf = wrap_add(vf, g.gv);
    }
}

#if VELMORA_SSE2
// Four pixels at a time: depths and texel indices in lanes, the four texels
// fetched one by one, then the same blend as the flat span. The rest of a
// span one by one.
inline void span_texture_sse2(RGBA *px, int32_t *zb, int x0, int x1, START at, const GRADIENTS &g,
                              const RGBA *texture) {
    int i = x0;
    if (x1 - x0 >= 4) {
        auto four = [](int32_t v, int32_t d) {
            return _mm_add_epi32(_mm_set1_epi32(v),
                                 _mm_setr_epi32(0, d, wrap_add(d, d), wrap_add(wrap_add(d, d), d)));
        };
        __m128i z = four(at.zf, g.gz), u = four(at.uf, g.gu), v = four(at.vf, g.gv);
        const __m128i zs = _mm_set1_epi32(int32_t(uint32_t(g.gz) * 4u));
        const __m128i us = _mm_set1_epi32(int32_t(uint32_t(g.gu) * 4u));
        const __m128i vs = _mm_set1_epi32(int32_t(uint32_t(g.gv) * 4u));
        const __m128i byte = _mm_set1_epi32(255);
        for (; i + 4 <= x1; i += 4) {
            const __m128i d = _mm_srai_epi32(z, 16);
            const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(zb + i));
            const __m128i nearer = _mm_cmplt_epi32(d, old);
            const __m128i index =
                _mm_or_si128(_mm_slli_epi32(_mm_and_si128(_mm_srai_epi32(v, 16), byte), 8),
                             _mm_and_si128(_mm_srai_epi32(u, 16), byte));
            alignas(16) int32_t idx[4];
            _mm_store_si128(reinterpret_cast<__m128i *>(idx), index);
            uint32_t t[4];
            for (int k = 0; k < 4; ++k) __builtin_memcpy(&t[k], &texture[idx[k]], 4);
            const __m128i texel = _mm_setr_epi32(int(t[0]), int(t[1]), int(t[2]), int(t[3]));
            const __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(zb + i),
                             _mm_or_si128(_mm_and_si128(nearer, d), _mm_andnot_si128(nearer, old)));
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(px + i),
                _mm_or_si128(_mm_and_si128(nearer, texel), _mm_andnot_si128(nearer, pix)));
            z = _mm_add_epi32(z, zs);
            u = _mm_add_epi32(u, us);
            v = _mm_add_epi32(v, vs);
        }
        at = START{_mm_cvtsi128_si32(z), _mm_cvtsi128_si32(u), _mm_cvtsi128_si32(v)};
    }
    span_texture_plain(px, zb, i, x1, at, g, texture);
}
#endif

} // namespace

void tri_texture_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                   const RGBA *texture, RGBA *target) {
#if VELMORA_SSE2
    if (vector_loops) {
        int32_t *const depth = zbuffer;
        walk<WALK_ZUV, true>(a, b, c, [&](const GRADIENTS &g) {
            return [&, g](int y, int x0, int x1, const START &at) {
                span_texture_sse2(target + y * SCREEN_W, depth + y * SCREEN_W, x0, x1, at, g,
                                  texture);
            };
        });
        return;
    }
#endif
    int32_t *const depth = zbuffer;
    walk<WALK_ZUV, false>(a, b, c, [&](const GRADIENTS &g) {
        return [&, g](int y, int x0, int x1, const START &at) {
            span_texture_plain(target + y * SCREEN_W, depth + y * SCREEN_W, x0, x1, at, g, texture);
        };
    });
}

void tri_additive(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                  RGBA colour, RGBA *target) {
    const bool packed = use_mmx != 0;
#if VELMORA_SSE2
    if (vector_loops) {
        auto draw = [&](const auto &add) {
            walk<WALK_X, true>(a, b, c, [&](const GRADIENTS &) {
                return [&](int y, int x0, int x1, const START &) {
                    add(target + y * SCREEN_W, x0, x1);
                };
            });
        };
        if (packed)
            draw(ADD_SSE2<true>(colour));
        else
            draw(ADD_SSE2<false>(colour));
        return;
    }
#endif
    walk<WALK_X, false>(a, b, c, [&](const GRADIENTS &) {
        return [&](int y, int x0, int x1, const START &) {
            span_add_plain(target + y * SCREEN_W, x0, x1, colour, packed);
        };
    });
}

void tri_additive_faces(const SCREEN_VERTEX *corners, const RGBA *colours, int n, RGBA *target) {
#if VELMORA_SSE2
    if (vector_loops) {
        auto draw = [&](auto packed) {
            for (int k = 0; k < n; ++k) {
                const SCREEN_VERTEX *v = corners + 3 * k;
                const ADD_SSE2<decltype(packed)::value> add(colours[k]);
                walk<WALK_X, true>(v, v + 1, v + 2, [&](const GRADIENTS &) {
                    return [&](int y, int x0, int x1, const START &) {
                        add(target + y * SCREEN_W, x0, x1);
                    };
                });
            }
        };
        if (use_mmx != 0)
            draw(std::true_type{});
        else
            draw(std::false_type{});
        return;
    }
#endif
    for (int k = 0; k < n; ++k)
        tri_additive(corners + 3 * k, corners + 3 * k + 1, corners + 3 * k + 2, colours[k], target);
}
