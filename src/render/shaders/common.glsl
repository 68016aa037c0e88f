// Common code of every program: records, the uniform block, quad corners, the
// world-to-device mapping, noise, the occluder test and the shape helpers.
//
// Index
//   [RECORDS]   structs laid out as the C++ records (std430, whole vec4s)
//   [UNIFORMS]  U, the base index of the pass
//   [MAPPING]   quadV, toNDC
//   [NOISE]     hash21, vnoise
//   [OCCLUSION] occluded: lookup in the per-frame occluder mask
//   [SHAPES]    cover, sdSeg, sdBox, rot2, over, ss
//               sdEllipse, sdStroke, overLayer
//   [LIGHTING]  snowLit, coalLit
//
// The prelude defines VERTEX_STAGE or FRAGMENT_STAGE and the BIND_* numbers.

#ifdef VERTEX_STAGE
#define VARY out
#else
#define VARY in
#endif

// ---- [RECORDS] --------------------------------------------------------------
struct Flake { vec4 a, b, c; };
struct Pile { vec4 p0, p1, p2; };
struct Sprite { vec4 a, b, c; };
struct Figure { vec4 f[8]; };
struct Star { vec4 a, b, c, d, e; };
struct Label { vec4 a, b, c, d; };

// ---- [UNIFORMS] -------------------------------------------------------------
layout(std140, binding = BIND_UNIFORMS) uniform UBlock {
    vec2 origin;  // world point of the drawn screen's top-left corner
    vec2 size;    // points
    float time;   // seconds
    float scale;  // pixels per point
    int occN;     // occluder entries
    int pad;      // 1 in the sky pass
} u;

layout(location = LOC_BASE) uniform int uBase;  // first record of this pass

const float PI = 3.14159265358979;
const float TAU = 6.28318530717959;

// ---- [MAPPING] --------------------------------------------------------------
const vec2 quadV[4] = vec2[4](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));

vec4 toNDC(vec2 p) {
    vec2 q = (p - u.origin) / u.size;
    return vec4(2.0 * q.x - 1.0, 1.0 - 2.0 * q.y, 0.0, 1.0);
}

// Integer code of a whole-numbered float lane.
int code(float v) { return int(v + 0.5); }

// ---- [NOISE] ----------------------------------------------------------------
float hash21(vec2 p) {
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    float a = hash21(i);
    float b = hash21(i + vec2(1.0, 0.0));
    float c = hash21(i + vec2(0.0, 1.0));
    float d = hash21(i + vec2(1.0, 1.0));
    vec2 w = f * f * (3.0 - 2.0 * f);
    return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// ---- [SHAPES] ---------------------------------------------------------------
float saturate(float x) { return clamp(x, 0.0, 1.0); }

// smoothstep that stays finite when the edges meet (lanes may make them equal).
float ss(float e0, float e1, float x) {
    float t = clamp((x - e0) / max(e1 - e0, 1e-6), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

float cover(float d, float aa) { return saturate(0.5 - d / aa); }

// Distance to the segment a-b (x) and the clamped position along it (y).
vec2 sdSeg(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    float h = clamp(dot(pa, ba) / max(dot(ba, ba), 1e-8), 0.0, 1.0);
    return vec2(length(pa - ba * h), h);
}

float sdBox(vec2 p, vec2 b, float r) {
    vec2 q = abs(p) - b + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

vec2 rot2(vec2 p, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}

// Composites a layer of colour c and coverage a over the accumulator.
vec4 over(vec4 acc, vec3 c, float a) {
    return vec4(c * a + acc.rgb * (1.0 - a), a + acc.a * (1.0 - a));
}

// Distance to an ellipse of radii r about the origin: exact on the outline and
// close to it nearby (what coverage needs), cheap everywhere.
float sdEllipse(vec2 p, vec2 r) {
    r = max(r, vec2(1e-3));
    float k0 = length(p / r);
    float k1 = length(p / (r * r));
    return k1 > 1e-12 ? k0 * (k0 - 1.0) / k1 : -min(r.x, r.y);
}

// Distance to a stroke from a to b whose half-width runs from w0 at a to w1 at b.
float sdStroke(vec2 p, vec2 a, vec2 b, float w0, float w1) {
    vec2 s = sdSeg(p, a, b);
    return s.x - mix(w0, w1, s.y);
}

// Lays a premultiplied layer over the accumulator, its coverage scaled by k.
vec4 overLayer(vec4 acc, vec4 layer, float k) {
    return layer * k + acc * (1.0 - layer.a * k);
}

// Distance to a rectangle (x, y, w, h) with its corners rounded to 11 points.
float occluderDist(vec2 p, vec4 r) {
    vec2 c = r.xy + r.zw * 0.5;
    vec2 q = abs(p - c) - r.zw * 0.5 + 11.0;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - 11.0;
}

// ---- [OCCLUSION] ------------------------------------------------------------
#ifdef FRAGMENT_STAGE
// Each pixel of the mask holds the lowest index of the occluders covering it, over
// 255 (drawn once per frame), so the test costs one fetch whatever the count.
layout(binding = BIND_OCC_MASK_TEX) uniform sampler2D occMask;

// Hidden by one of the first n occluder entries.
bool occluded(int n) {
    if (n <= 0) return false;
    float lowest = texelFetch(occMask, ivec2(gl_FragCoord.xy), 0).r * 255.0;
    return lowest < float(n) - 0.5;
}
#endif

// ---- [LIGHTING] -------------------------------------------------------------
// Packed snow on a ball; d is the point on the unit disc, y up.
vec3 snowLit(vec2 d, vec2 texP, float seed, float time) {
    vec3 n = vec3(d, sqrt(max(1.0 - dot(d, d), 0.0)));
    vec3 L = normalize(vec3(-0.55, 0.62, 0.56));
    float ndl = dot(n, L);
    float w = saturate((ndl + 0.42) / 1.42);
    vec3 col = mix(vec3(0.60, 0.69, 0.87), vec3(1.0, 0.996, 0.988), pow(w, 0.8));
    col = mix(col, vec3(0.88, 0.93, 1.0), 0.3 * pow(saturate(1.0 - n.z), 2.5));
    col += (vnoise(texP * 1.9 + seed * 13.1) - 0.5) * 0.055 + (vnoise(texP * 5.1 + seed * 3.7) - 0.5) * 0.035;
    vec2 cell = floor(texP * 1.35);
    float h = hash21(cell + seed);
    if (h >= 0.95) col += pow(saturate(sin(time * 2.6 + h * 70.0)), 10.0) * saturate(ndl + 0.15) * 0.85;
    return col;
}

// Coal: near-black with one hard highlight up and to the left.
vec3 coalLit(vec2 d) {
    vec3 n = vec3(d, sqrt(max(1.0 - dot(d, d), 0.0)));
    float s = pow(saturate(dot(n, normalize(vec3(-0.5, 0.6, 0.62)))), 24.0);
    return vec3(0.075, 0.075, 0.09) + 0.75 * s;
}
