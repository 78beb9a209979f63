#include "engine/raster.h"
#include "cpu/forms.h"

#include <cmath>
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

// The long edge (top to bottom corner) and the short edge of the current
// half, shared by all fillers.
EDGE long_edge, short_edge;

// 16.16 steps wrap like the processor's integer adds instead of overflowing.
inline int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// trunc_i32(ceil(t)) for every float (checked over all of them), without
// the rounding-mode sequence that ceil costs on SSE2.
inline int32_t ceil_i(float t) {
    if (!(t > -2147483904.0f && t < 2147483648.0f)) return INT32_MIN;
    const int32_t i = int32_t(t);
    return float(i) < t ? i + 1 : i;
}

inline int32_t fixed(float t) { return trunc_i32(t * float(FIX_ONE)); }

template <int A>
inline void edge_setup(EDGE &e, const SCREEN_VERTEX *p, const SCREEN_VERTEX *q, float pre) {
    const float k = 1.0f / (q->y - p->y);
    e.dxdy = (q->x - p->x) * k;
    e.x = p->x + pre * e.dxdy;
    if constexpr (A >= WALK_Z) {
        e.dzdy = (q->z - p->z) * k;
        e.z = p->z + pre * e.dzdy;
        e.zf = fixed(e.z);
        e.dzf = fixed(e.dzdy);
    }
    if constexpr (A >= WALK_ZUV) {
        e.dudy = (q->u - p->u) * k;
        e.dvdy = (q->v - p->v) * k;
        e.u = p->u + pre * e.dudy;
        e.v = p->v + pre * e.dvdy;
        e.uf = fixed(e.u);
        e.vf = fixed(e.v);
        e.duf = fixed(e.dudy);
        e.dvf = fixed(e.dvdy);
    }
}

template <int A> inline void edge_step(EDGE &e) {
    e.x = e.x + e.dxdy;
    if constexpr (A >= WALK_Z) e.zf = wrap_add(e.zf, e.dzf);
    if constexpr (A >= WALK_ZUV) {
        e.uf = wrap_add(e.uf, e.duf);
        e.vf = wrap_add(e.vf, e.dvf);
    }
}

// The change of each attribute per pixel, from the difference of the two
// edges' slopes over the difference of their x slopes.
template <int A> inline GRADIENTS gradients(const EDGE &left, const EDGE &right, float dx) {
    GRADIENTS g{0, 0, 0};
    if constexpr (A >= WALK_Z) {
        const float q = float(FIX_ONE) / dx;
        g.gz = trunc_i32((right.dzdy - left.dzdy) * q);
        if constexpr (A >= WALK_ZUV) {
            g.gu = trunc_i32((right.dudy - left.dudy) * q);
            g.gv = trunc_i32((right.dvdy - left.dvdy) * q);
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

// The scan lines y0 <= y < y1 of one half. Rows and spans are kept on the
// target whatever the corners: rows above it are skipped in one step, rows
// below it end the half, and a span that starts left of column 0 starts at
// column 0 with its attributes advanced to there. The float stepping can
// carry an edge a little past the target's side even for corners on it.
template <int A, class Span>
inline void scan(int y0, int y1, EDGE &left, EDGE &right, const GRADIENTS &g, Span &span) {
    if (y0 >= y1) return;
    if (y0 < 0) {
        const int to = y1 < 0 ? y1 : 0;
        edge_skip<A>(left, int64_t(to) - y0);
        edge_skip<A>(right, int64_t(to) - y0);
        y0 = to;
    }
    if (y1 > SCREEN_H) y1 = SCREEN_H;
    for (int y = y0; y < y1; ++y) {
        int x0 = ceil_i(left.x), x1 = ceil_i(right.x);
        if (x1 > SCREEN_W) x1 = SCREEN_W;
        if (x0 < 0) {
            if (x1 > 0) {
                EDGE from = left;
                const uint32_t k = uint32_t(-int64_t(x0));
                from.zf = int32_t(uint32_t(from.zf) + k * uint32_t(g.gz));
                from.uf = int32_t(uint32_t(from.uf) + k * uint32_t(g.gu));
                from.vf = int32_t(uint32_t(from.vf) + k * uint32_t(g.gv));
                span(y, 0, x1, from, g);
            }
        } else if (x0 < x1) {
            span(y, x0, x1, left, g);
        }
        edge_step<A>(left);
        edge_step<A>(right);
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

// The triangle walk shared by the fillers. span(row, x0, x1, left, g) draws
// the columns x0 <= i < x1 of one scan line, always with 0 <= row < 300 and
// 0 <= x0 < x1 <= 400. A half whose short edge is not finite draws nothing.
template <int A, class Span>
inline void walk(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                 Span &&span) {
    if (a->y > b->y) std::swap(a, b);
    if (a->y > c->y) std::swap(a, c);
    if (b->y > c->y) std::swap(b, c);
    const SCREEN_VERTEX *top = a, *mid = b, *bot = c;

    // Written as "not greater" so that NaN corners draw nothing either.
    if (!(bot->y - top->y > 0.0f)) return;
    const float pre_top = std::ceil(top->y) - top->y;
    edge_setup<A>(long_edge, top, bot, pre_top);
    if (!finite_edge<A>(long_edge)) return;

    EDGE *left, *right;
    GRADIENTS g;
    int y = ceil_i(top->y);

    if (mid->y - top->y > 0.0f) {
        edge_setup<A>(short_edge, top, mid, pre_top);
        if (short_edge.dxdy < long_edge.dxdy) {
            left = &short_edge;
            right = &long_edge;
        } else {
            left = &long_edge;
            right = &short_edge;
        }
        const float dx = right->dxdy - left->dxdy;
        if (dx == 0.0f) return;
        const int y_end = ceil_i(mid->y);
        if (finite_edge<A>(short_edge)) {
            g = gradients<A>(*left, *right, dx);
            scan<A>(y, y_end, *left, *right, g, span);
        } else {
            pass_rows<A>(long_edge, y, y_end);
        }
    }

    if (bot->y - mid->y == 0.0f) return;
    const float pre_mid = std::ceil(mid->y) - mid->y;
    edge_setup<A>(short_edge, mid, bot, pre_mid);
    if (!finite_edge<A>(short_edge)) return;
    if (short_edge.dxdy <= long_edge.dxdy) {
        left = &long_edge;
        right = &short_edge;
    } else {
        left = &short_edge;
        right = &long_edge;
    }
    const float dx = right->dxdy - left->dxdy;
    if (dx == 0.0f) return;
    g = gradients<A>(*left, *right, dx);
    scan<A>(ceil_i(mid->y), ceil_i(bot->y), *left, *right, g, span);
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
// Four pixels at a time (compare, then blend old and new so that the store
// is unconditional). The last one to three pixels are done as the group of
// four that ends the span, with the lanes before the span's remainder masked
// off, unless that group would start before the row (then one by one).
inline void span_flat_z_sse2(RGBA *px, int32_t *zb, int x0, int x1, int32_t zf, int32_t gz,
                             RGBA colour) {
    int i = x0;
    uint32_t cw;
    static_assert(sizeof cw == sizeof colour);
    __builtin_memcpy(&cw, &colour, 4);
    const __m128i col = _mm_set1_epi32(int(cw));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    // 16.16 depths of four pixels from one at z: z + k gz, wrapping.
    auto four = [&](int32_t z) {
        return _mm_add_epi32(_mm_set1_epi32(z), _mm_setr_epi32(0, gz, wrap_add(gz, gz),
                                                               wrap_add(wrap_add(gz, gz), gz)));
    };
    auto group = [&](int at, __m128i z, __m128i active) {
        const __m128i d = _mm_srai_epi32(z, 16);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i *>(zb + at));
        const __m128i nearer = _mm_and_si128(_mm_cmplt_epi32(d, old), active);
        const __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + at));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(zb + at),
                         _mm_or_si128(_mm_and_si128(nearer, d), _mm_andnot_si128(nearer, old)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(px + at),
                         _mm_or_si128(_mm_and_si128(nearer, col), _mm_andnot_si128(nearer, pix)));
    };
    if (x1 - x0 >= 4) {
        __m128i z = four(zf);
        const __m128i step = _mm_set1_epi32(int32_t(uint32_t(gz) * 4u));
        const __m128i all = _mm_set1_epi32(-1);
        for (; i + 4 <= x1; i += 4) {
            group(i, z, all);
            z = _mm_add_epi32(z, step);
        }
        zf = _mm_cvtsi128_si32(z);
    }
    if (i == x1) return;
    if (x1 >= 4) {
        // Pixel g + k in lane k; zf is the depth at pixel i >= g.
        const int g = x1 - 4;
        const int32_t zg = wrap_add(zf, int32_t(uint32_t(g - i) * uint32_t(gz)));
        group(g, four(zg), _mm_cmpgt_epi32(lanes, _mm_set1_epi32(i - g - 1)));
        return;
    }
    span_flat_z_plain(px, zb, i, x1, zf, gz, colour);
}
#endif

inline void span_flat_z(RGBA *px, int32_t *zb, int x0, int x1, int32_t zf, int32_t gz,
                        RGBA colour) {
    if (x1 <= x0) return;
#if VELMORA_SSE2
    if (vector_loops) return span_flat_z_sse2(px, zb, x0, x1, zf, gz, colour);
#endif
    span_flat_z_plain(px, zb, x0, x1, zf, gz, colour);
}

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
// Four pixels at a time. The last one to three pixels (most spans of small
// faces have no more) are done as one group of four that lies in the row,
// the lanes outside the span keeping their pixels.
inline void span_add_sse2(RGBA *row, int x0, int x1, RGBA colour, bool packed) {
    uint32_t cw;
    __builtin_memcpy(&cw, &colour, 4);
    const __m128i col = _mm_set1_epi32(int(cw));
    const __m128i keep = _mm_set1_epi32(packed ? -1 : 0x00FFFFFF);
    int i = x0;
    for (; i + 4 <= x1; i += 4) {
        __m128i *p = reinterpret_cast<__m128i *>(row + i);
        _mm_storeu_si128(p, _mm_and_si128(_mm_adds_epu8(_mm_loadu_si128(p), col), keep));
    }
    if (i == x1) return;
    // The group starts at g: the one that ends the span, or the row's first.
    const int g = x1 >= 4 ? x1 - 4 : 0;
    const __m128i lanes = _mm_add_epi32(_mm_set1_epi32(g), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(lanes, _mm_set1_epi32(i - 1)),
                                         _mm_cmplt_epi32(lanes, _mm_set1_epi32(x1)));
    __m128i *p = reinterpret_cast<__m128i *>(row + g);
    const __m128i old = _mm_loadu_si128(p);
    const __m128i sum = _mm_and_si128(_mm_adds_epu8(old, col), keep);
    _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(inside, sum), _mm_andnot_si128(inside, old)));
}
#endif

inline void span_add(RGBA *row, int x0, int x1, RGBA colour, bool packed) {
#if VELMORA_SSE2
    if (vector_loops) return span_add_sse2(row, x0, x1, colour, packed);
#endif
    span_add_plain(row, x0, x1, colour, packed);
}

} // namespace

void tri_flat(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
              RGBA *target) {
#if VELMORA_SSE2
    uint32_t cw;
    __builtin_memcpy(&cw, &colour, 4);
    const __m128i col = _mm_set1_epi32(int(cw));
    const bool vector = vector_loops;
#endif
    walk<WALK_X>(a, b, c, [&](int y, int x0, int x1, const EDGE &, const GRADIENTS &) {
        RGBA *px = target + y * SCREEN_W;
        int i = x0;
#if VELMORA_SSE2
        if (vector)
            for (; i + 4 <= x1; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i *>(px + i), col);
#endif
        for (; i < x1; ++i) px[i] = colour;
    });
}

void tri_flat_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c, RGBA colour,
                RGBA *target) {
    walk<WALK_Z>(a, b, c, [&](int y, int x0, int x1, const EDGE &left, const GRADIENTS &g) {
        span_flat_z(target + y * SCREEN_W, zbuffer + y * SCREEN_W, x0, x1, left.zf, g.gz, colour);
    });
}

// With SSE2 four pixels at a time: depths and texel indices in lanes, the
// four texels fetched one by one, then the same blend as the flat span. The
// rest of a span one by one.
void tri_texture_z(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                   const RGBA *texture, RGBA *target) {
#if VELMORA_SSE2
    const bool vector = vector_loops;
#endif
    walk<WALK_ZUV>(a, b, c, [&](int y, int x0, int x1, const EDGE &left, const GRADIENTS &g) {
        RGBA *px = target + y * SCREEN_W;
        int32_t *zb = zbuffer + y * SCREEN_W;
        int32_t zf = left.zf, uf = left.uf, vf = left.vf;
        int i = x0;
#if VELMORA_SSE2
        if (vector && x1 - x0 >= 4) {
            auto four = [](int32_t v, int32_t d) {
                return _mm_add_epi32(
                    _mm_set1_epi32(v),
                    _mm_setr_epi32(0, d, wrap_add(d, d), wrap_add(wrap_add(d, d), d)));
            };
            __m128i z = four(zf, g.gz), u = four(uf, g.gu), v = four(vf, g.gv);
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
                alignas(16) int32_t at[4];
                _mm_store_si128(reinterpret_cast<__m128i *>(at), index);
                uint32_t t[4];
                for (int k = 0; k < 4; ++k) __builtin_memcpy(&t[k], &texture[at[k]], 4);
                const __m128i texel = _mm_setr_epi32(int(t[0]), int(t[1]), int(t[2]), int(t[3]));
                const __m128i pix = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + i));
                _mm_storeu_si128(
                    reinterpret_cast<__m128i *>(zb + i),
                    _mm_or_si128(_mm_and_si128(nearer, d), _mm_andnot_si128(nearer, old)));
                _mm_storeu_si128(
                    reinterpret_cast<__m128i *>(px + i),
                    _mm_or_si128(_mm_and_si128(nearer, texel), _mm_andnot_si128(nearer, pix)));
                z = _mm_add_epi32(z, zs);
                u = _mm_add_epi32(u, us);
                v = _mm_add_epi32(v, vs);
            }
            zf = _mm_cvtsi128_si32(z);
            uf = _mm_cvtsi128_si32(u);
            vf = _mm_cvtsi128_si32(v);
        }
#endif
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
    });
}

void tri_additive(const SCREEN_VERTEX *a, const SCREEN_VERTEX *b, const SCREEN_VERTEX *c,
                  RGBA colour, RGBA *target) {
    const bool packed = use_mmx != 0;
    walk<WALK_X>(a, b, c, [&](int y, int x0, int x1, const EDGE &, const GRADIENTS &) {
        if (x1 <= x0) return;
        span_add(target + y * SCREEN_W, x0, x1, colour, packed);
    });
}
