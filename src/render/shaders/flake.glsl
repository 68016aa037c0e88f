// Flake program: every falling particle of the three depth layers.
//
// Index
//   [VERTEX]    flakeV: rain streaks along the velocity, square quads otherwise
//   [FRAGMENT]  flakeF: rain, dot, crystal, tumbling things, blob
//
// FLAKE_WIDE_QUADS (tests only) draws a dot over a quad of 1.5 size + 1 points
// around its middle, and a tumbling thing over one of 0.85 size + 1, instead of
// quads that end where they do, and works out a leaf's pixels past its disc too.

layout(std430, binding = BIND_RECORDS) readonly buffer Flakes { Flake flakes[]; };

VARY vec2 vLocal;  // quad offset in points, or the streak frame for rain
flat VARY vec4 vParams;  // size, alpha, kind, seed
flat VARY vec2 vRotOcc;  // rotation, occlusion flag
// The rotation's cosine and sine and the flip (a tumbling thing's), the same for
// every pixel: worked out once a flake, not at each of its pixels.
flat VARY vec3 vTurn;

// How far from its middle a dot shows anything: its core ends at r + aa and its
// halo at 1.5 r + 0.8; past both it adds exactly nothing, so its quad (a small
// dot's is most of the damage of a snowfall) stops there, and never reaches
// past 1.5 size + 1 (which keeps a negative size as it is).
float dotReach(float size, float scale) {
#ifdef FLAKE_WIDE_QUADS
    return 1.5 * size + 1.0;
#else
    float r = max(size * 0.5, 0.0);
    return min(1.5 * size + 1.0, max(r + 0.8 / scale, 1.5 * r + 0.8));
#endif
}

// How far from its middle a tumbling scrap of paper (3), petal (4) or flower (6)
// shows anything: its shape lies within 1.17 R (paper) or R of the middle, and
// its distance, squashed by the flip to 0.48 at least (petals: 0.48 x 0.64),
// covers nothing half an aa past the edge. Leaves (5, 9, 10) keep 0.85 size + 1.
float tumblingReach(int k, float size, float scale) {
    float wide = 0.85 * size + 1.0;
#ifdef FLAKE_WIDE_QUADS
    return wide;
#else
    float R = max(size * 0.5, 1e-3), aa = 0.8 / scale;
    if (k == 3) return min(wide, 1.17 * R + 1.05 * aa);
    if (k == 4) return min(wide, R + 1.63 * aa);
    if (k == 6) return min(wide, R + 1.05 * aa);
    return wide;
#endif
}

// A petal's quad corner (corner in [-1, 1]^2) as an offset from its middle: a
// rectangle turned with the petal (by -rotation), across it narrowed by the flip
// that squashes it (sq). Its outline lies within R along it and 0.64 R across
// before the squash; its distance, scaled by m, covers nothing half an aa past
// the edge, which is 0.78 aa / m farther along and 0.5 aa / m across. No farther
// than `limit`.
vec2 petalQuadCorner(vec2 corner, float R, float rotation, float sq, float aa, float limit) {
    float m = min(1.0, sq + 0.3);
    vec2 half2 = vec2(R + 0.79 * aa / m + 0.05, sq * (0.64 * R + 0.5 * aa / m) + 0.05);
    return rot2(corner * min(half2, vec2(limit)), -rotation);
}

// ---- [VERTEX] ---------------------------------------------------------------
#ifdef VERTEX_STAGE
void flakeV() {
    Flake f = flakes[uBase + gl_InstanceID];
    vec2 corner = quadV[gl_VertexID];
    float size = f.a.z;
    float kind = f.b.y;
    int k = code(kind);
    vec2 world;
    if (k == 7 || k == 8) {
        float speed = length(f.c.xy);
        vec2 d = speed > 1.0 ? f.c.xy / speed : vec2(0.0, 1.0);
        world = f.a.xy + d * corner.y * size * 0.5 + vec2(-d.y, d.x) * corner.x * 1.4;
        vLocal = vec2(corner.x * 1.4, corner.y);
    } else {
        float half_ = kind < 0.5 ? dotReach(size, u.scale)
                    : kind < 1.5 ? 0.62 * size + 1.0
                                 : tumblingReach(k, size, u.scale);
        if (k == 5) half_ = min(half_, leafReach(0.5 * size, f.b.z));  // a leaf: no wider than it reaches
        vLocal = corner * half_;
#ifndef FLAKE_WIDE_QUADS
        if (k == 5)
            vLocal = leafQuadCorner(corner, max(size * 0.5, 1e-3), f.b.x, f.b.z,
                                    max(abs(cos(f.b.x * 1.7 + f.b.z * 6.0)), 0.18), 0.8 / u.scale,
                                    leafReach(0.5 * size, f.b.z));
        if (k == 4)
            vLocal = petalQuadCorner(corner, max(size * 0.5, 1e-3), f.b.x,
                                     max(abs(cos(f.b.x * 1.7 + f.b.z * 6.0)), 0.18), 0.8 / u.scale, half_);
#endif
        world = f.a.xy + vLocal;
    }
    vParams = vec4(size, f.a.w, kind, f.b.z);
    vRotOcc = vec2(f.b.x, f.c.z);
    vTurn = vec3(cos(f.b.x), sin(f.b.x), cos(f.b.x * 1.7 + f.b.z * 6.0));
    gl_Position = toNDC(world);
}
void main() { flakeV(); }
#endif

// ---- [FRAGMENT] -------------------------------------------------------------
#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;

const vec3 SNOW = vec3(0.965, 0.975, 1.0);

vec4 rainStreak(vec2 local, float aa) {
    float line = 1.0 - smoothstep(0.3, 0.3 + 1.6 * aa, abs(local.x));
    float t = local.y * 0.5 + 0.5;
    float a = line * mix(0.1, 1.0, t * t) * (1.0 - smoothstep(0.9, 1.0, t));
    return vec4(vec3(0.84, 0.9, 1.0) * a, a);
}

vec4 dotFlake(vec2 local, float size, float aa) {
    float r = max(size * 0.5, 0.0);
    float d = length(local);
    float core = 1.0 - ss(0.3 * r, r + aa, d);
    float halo = 0.2 * (1.0 - ss(0.8 * r, 1.5 * r + 0.8, d));
    return vec4(SNOW * core, core + halo * (1.0 - core));
}

vec4 crystal(vec2 local, float size, float rotation, float seed, float aa) {
    float R = max(size * 0.5, 1e-3);
    vec2 p = rot2(local, rotation);
    float r = length(p);
    // Fold into one 60-degree sector, mirrored about its middle.
    float ang = abs(mod(atan(p.y, p.x), PI / 3.0) - PI / 6.0);
    vec2 q = r * vec2(cos(ang), sin(ang));
    float th = max(0.075 * R, 0.42);
    vec2 arm = sdSeg(q, vec2(0.0), vec2(R, 0.0));
    float dist = arm.x - th * (1.0 - 0.45 * arm.y);
    for (int k = 0; k < 3; ++k) {
        float fk = float(k);
        float at = (0.3 + 0.2 * fk + 0.07 * fract(seed * (7.0 + 3.1 * fk))) * R;
        float len = R * (0.44 - 0.11 * fk) * (0.55 + 0.6 * fract(seed * (13.0 + 5.7 * fk)));
        vec2 s0 = vec2(at, 0.0);
        vec2 br = sdSeg(q, s0, s0 + len * vec2(0.5, 0.8660254));
        dist = min(dist, br.x - 0.78 * th * (1.0 - 0.4 * br.y));
    }
    dist = min(dist, r - R * (0.12 + 0.12 * fract(seed * 31.0)));
    float cov = cover(dist, 1.1 * aa);
    float glint = pow(saturate(cos(rotation * 2.7 + seed * 40.0)), 18.0) * 0.6;
    float halo = 0.16 * (1.0 - ss(0.0, 0.35 * R + 1.0, dist));
    vec3 col = SNOW * (0.93 + 0.07 * (1.0 - saturate(r / R))) + glint;
    return vec4(col * cov, cov + halo * (1.0 - cov));
}

vec4 tumbling(int k, vec2 local, float size, float seed, float aa) {
    float R = max(size * 0.5, 1e-3);
    // rot2(local, rotation), and the flip, from the flake's own.
    float c = vTurn.x, sn = vTurn.y;
    vec2 q = vec2(c * local.x - sn * local.y, sn * local.x + c * local.y);
    float flip = vTurn.z;
    float sq = max(abs(flip), 0.18);
    float shade = 0.62 + 0.38 * abs(flip) * (flip > 0.0 ? 1.0 : 0.8);
    // Each drawing only when the pass has its kind (KINDS): a software renderer
    // works out every branch for every pixel.
    float dist = 1e5;
    vec3 col = vec3(0.0);
    if (k == 3) {
        if ((KINDS & FLAKE_TUMBLING) != 0) {
            dist = sdBox(q, vec2(R * sq, 0.6 * R), 0.12 * R);
            if (seed < 0.0) col = vec3(0.42, 0.72, 0.28);
            else if (seed > 0.88) col = vec3(0.96, 0.74, 0.3);
            else col = mix(vec3(0.7, 0.06, 0.05), vec3(0.95, 0.15, 0.1), fract(seed * 7.0));
        }
    } else {
        vec2 s = vec2(q.x, q.y / sq);
        if (k == 4) {
            if ((KINDS & FLAKE_PETAL) == 0) return vec4(0.0);
            vec2 radii = vec2(R, 0.64 * R);
            float ell = (length(s / radii) - 1.0) * 0.64 * R;
            float notch = length(s - vec2(1.05 * R, 0.0)) - 0.26 * R;
            dist = max(ell, -notch);
            col = mix(vec3(0.97, 0.66, 0.78), vec3(1.0, 0.93, 0.95), saturate(s.x / R * 0.5 + 0.5));
        } else if (k == 6) {
            if ((KINDS & FLAKE_TUMBLING) == 0) return vec4(0.0);
            float th = atan(s.y, s.x);
            float rs = length(s);
            dist = rs - R * (0.5 + 0.5 * pow(abs(cos(2.0 * th)), 0.7));
            col = mix(vec3(1.0, 0.84, 0.42), vec3(0.98, 0.6, 0.2), fract(seed * 3.7));
            col *= mix(0.82, 1.0, ss(0.15 * R, 0.5 * R, rs));
        } else {
            if ((KINDS & FLAKE_LEAF) == 0) return vec4(0.0);
            bool ginkgo = fract(seed * 11.3) < 0.3;
#ifndef FLAKE_WIDE_QUADS
            // The quad's corners: a maple leaf's outline lies within R of its middle
            // (its stalk within 0.8 R + 0.2), a ginkgo's within 1.1 R + 0.1, and their
            // distances grow at least as fast as the distance from that disc; half an
            // aa past it (squashed by m) nothing shows.
            float disc = (ginkgo ? 1.1 * R + 0.1 : max(R, 0.8 * R + 0.2)) + 0.5 * aa / min(1.0, sq + 0.3) + 0.05;
            if (dot(s, s) > disc * disc) discard;
#endif
            vec2 sd = ginkgo ? ginkgoSD(s, 0.85 * R, seed) : momijiSD(s, R, seed);
            dist = sd.x;
            col = leafColor(seed, s, ginkgo ? 0.85 * R : R, ginkgo);
            col *= 1.0 - 0.2 * (1.0 - ss(0.0, 0.25 + 0.03 * R, sd.y));
        }
        dist *= min(1.0, sq + 0.3);
    }
    float cov = cover(dist, aa);
    return vec4(col * shade * cov, cov);
}

vec4 blob(vec2 local, float size) {
    float r = size * 0.5;
    vec2 q = local * vec2(1.0, 0.78);
    float a = exp(-dot(q, q) / max(0.32 * r * r, 1e-4));
    return vec4(SNOW * a, 0.9 * a);
}

void flakeF() {
    if (vRotOcc.y > 0.5 && occluded(u.occN)) discard;
    float aa = 0.8 / u.scale;
    float size = vParams.x, alpha = vParams.y, kind = vParams.z, seed = vParams.w;
    int k = code(kind);
    if ((KINDS & FLAKE_LEAF) != 0 && k == 5) {
        // Past a leaf's reach, or outside the square its box is: a turned quad's corners stick out.
        float reach = leafReach(0.5 * size, seed);
        if (dot(vLocal, vLocal) > reach * reach || max(abs(vLocal.x), abs(vLocal.y)) > min(0.85 * size + 1.0, reach))
            discard;
    }
    // KINDS leaves out the drawings no flake of the pass uses: a software
    // renderer runs every branch of a fragment for all its pixels.
    vec4 c = vec4(0.0);
    if (k == 7 || k == 8) {
        if ((KINDS & FLAKE_RAIN) != 0) c = rainStreak(vLocal, aa);
    } else if (kind < 0.5) {
        if ((KINDS & FLAKE_DOT) != 0) c = dotFlake(vLocal, size, aa);
    } else if (kind < 1.5) {
        if ((KINDS & FLAKE_CRYSTAL) != 0) c = crystal(vLocal, size, vRotOcc.x, seed, aa);
    } else if (k == 3 || k == 4 || k == 5 || k == 6 || k == 9 || k == 10) {
        if ((KINDS & (FLAKE_TUMBLING | FLAKE_PETAL | FLAKE_LEAF)) != 0) c = tumbling(k, vLocal, size, seed, aa);
    } else {
        if ((KINDS & FLAKE_BLOB) != 0) c = blob(vLocal, size);
    }
    fragColor = c * alpha;
}
void main() { flakeF(); }
#endif
