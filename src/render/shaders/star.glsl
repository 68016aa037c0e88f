// Star program: firework stars, moved analytically from their birth record to the
// fireworks clock FW.now, never stepped. Each star is 8 instances: its head and
// seven tail segments that follow the same path a little earlier.
//
// Index
//   [MOTION]    starAt: exponential drag toward the terminal velocity
//   [VERTEX]    starV: segment times, capsule quad, colour and intensity
//   [FRAGMENT]  starF: core, halo, bloom and the grains shed along the tail
//
// The quad is mirrored on the CPU by starSegmentBox (render/StarBounds.cpp), so the
// renderer knows what a star touches without drawing it: keep the two in step.

layout(std430, binding = BIND_RECORDS) readonly buffer Stars { Star stars[]; };

layout(std140, binding = BIND_STARS) uniform FWBlock {
    float now;   // fireworks clock, seconds
    float wind;  // sideways pull, points/s^2
    vec2 pad;
} fw;

const int SEG = 8;

VARY vec2 vQ;                 // point relative to the segment's middle, in (along, across)
VARY vec2 vWorld;             // world point
flat VARY vec4 vSeg;          // half-length, radius, tA, tB
flat VARY vec4 vLook;         // seed, grain amount, hand spark 1/0, bloom
flat VARY vec4 vColour;       // rgb, intensity

float starFinite(float x) { return (floatBitsToUint(x) & 0x7f800000u) != 0x7f800000u ? 1.0 : 0.0; }
float hashStar(float a, float b) { return hash21(vec2(a, b)); }

// ---- [MOTION] ---------------------------------------------------------------
// Position t seconds after birth; k is kept above 0 by the caller.
vec2 starAt(vec2 p0, vec2 v0, float k, vec2 G, float t) {
    vec2 term = G / k;
    return p0 + term * t + (v0 - term) * (1.0 - exp(-k * t)) / k;
}

// ---- [VERTEX] ---------------------------------------------------------------
#ifdef VERTEX_STAGE
// How far from its path (in radii) a segment of peak colour channel colMax,
// brightest light e and bloom shows at all: beyond it every channel of starF stays
// under 0.4 of a level, which an 8-bit target keeps as nothing (1 - exp(-y) < y;
// each of core, halo and bloom under a third of that). LOOSE_QUADS (tests only)
// keeps the full quad.
float starReach(float colMax, float e, float bloom) {
#ifdef LOOSE_QUADS
    return 11.0;
#endif
    const float SHOWN = 0.4 / 255.0;
    float tau = SHOWN / max(1.5 * max(colMax, 0.0) * e, 1e-30);
    float x2 = max(log(max(3.0 * 1.7 / tau, 1.0)) / 1.6, 5.0 * log(max(3.0 * 0.28 / tau, 1.0)));
    x2 = max(x2, 26.0 * log(max(3.0 * 0.09 * bloom / tau, 1.0)));
    x2 = max(x2, log(max(0.35 * e / SHOWN, 1.0)) / 1.6);
    return sqrt(x2);
}

void starV() {
    Star s = stars[uBase + gl_InstanceID / SEG];
    int seg = gl_InstanceID % SEG;
    float ok = 1.0;
    for (int i = 0; i < 4; ++i)
        ok *= starFinite(s.a[i]) * starFinite(s.b[i]) * starFinite(s.c[i]) * starFinite(s.d[i]) * starFinite(s.e[i]);
    float age = fw.now - s.b.x;
    float life = max(s.b.y, 1e-4);
    float tail = max(s.e.x, 0.0);
    float fs = float(seg);
    float ta = max(age - tail * fs / 8.0, 0.0);
    float tb = max(age - tail * (fs + 1.0) / 8.0, 0.0);
    bool drawn = ok > 0.5 && age >= 0.0 && age <= s.b.y && !(seg > 0 && ta <= 0.0);

    float k = max(s.b.z, 1e-3);
    vec2 G = vec2(fw.wind, s.b.w);
    vec2 A = starAt(s.a.xy, s.a.zw, k, G, ta);
    vec2 B = starAt(s.a.xy, s.a.zw, k, G, tb);
    float f = fs / 8.0;

    float flagsSeed = clamp(s.e.w, 0.0, 1000.0);
    int flags = int(floor(flagsSeed));
    float seed = fract(flagsSeed);
    float width = (flags & 4) != 0 ? 1.9 : (flags & 8) != 0 ? 1.45 : (flags & 16) != 0 ? 0.55 : 1.0;
    bool hand = flags >= 32;
    bool cool = (flags & 2) != 0;
    float x = clamp(age / life, 0.0, 1.0);
    float r = (0.85 + 0.55 * (1.0 - x)) * (1.0 - 0.55 * f) * width;
    float bloom = (seg == 0 && !hand && !cool) ? ss(0.1, 0.5, age) : 0.0;

    // Capsule quad around the segment, from B to A, no wider than where the
    // segment's light shows (see starReach).
    float Rq = r * (bloom > 0.5 ? 11.0 : 5.0);
    vec2 AB = A - B;
    float len = length(AB);
    vec2 dir = len < 0.001 ? vec2(1.0, 0.0) : AB / len;
    vec2 nrm = vec2(-dir.y, dir.x);
    float half_ = len * 0.5 + Rq;
    vec2 corner = quadV[gl_VertexID];
    vec2 q = vec2(corner.x * half_, corner.y * Rq);
    vec2 mid = (A + B) * 0.5;
    vec2 w = mid + dir * q.x + nrm * q.y;

    // Colour: A to B around d.w, white-hot at the break, embers, orange tails.
    vec3 col = mix(s.c.rgb, s.d.rgb, ss(s.d.w - 0.04, s.d.w + 0.04, x));
    if (!cool) col = mix(col, vec3(1.0, 0.97, 0.9), 0.6 * (1.0 - ss(0.0, 0.07, age)));
    col *= mix(vec3(1.0), vec3(1.0, 0.55, 0.3), ss(0.7, 1.0, x));
    col = mix(col, vec3(1.0, 0.5, 0.18), 0.7 * f);

    float I = s.c.w * pow(1.0 - f, 1.3) * (1.0 - ss(0.78, 1.0, x));
    if (s.e.y > 0.0) {
        float h = hashStar(seed * 91.0 + fs, floor(fw.now * 26.0));
        I *= mix(1.0, 0.25 + 1.6 * step(0.62, h), s.e.y * ss(0.1, 0.4, x));
    }
    if (s.e.z > 0.0) I *= fract(fw.now * s.e.z + 3.0 * seed) >= 0.45 ? 1.3 : 0.0;
    if (x > 0.82) I *= hashStar(seed * 13.0, floor(fw.now * 18.0)) >= 0.5 ? 1.4 : 0.6;

    float lookY = seg == 0 ? 0.5 * s.e.y : saturate(0.55 + s.e.y);
    Rq = min(Rq, r * starReach(max(max(col.r, col.g), col.b), max(I, 0.0) * (1.0 + 1.8 * abs(lookY)), bloom));
    half_ = len * 0.5 + Rq;
    q = vec2(corner.x * half_, corner.y * Rq);
    w = mid + dir * q.x + nrm * q.y;

    vQ = q;
    vWorld = w;
    vSeg = vec4(len * 0.5, r, s.b.x + ta, s.b.x + tb);
    vLook = vec4(seed, seg == 0 ? 0.5 * s.e.y : saturate(0.55 + s.e.y), hand ? 1.0 : 0.0, bloom);
    vColour = vec4(col, I);
    gl_Position = drawn ? toNDC(w) : vec4(2.0, 2.0, 2.0, 1.0);  // outside the clip volume: no fragments
}
void main() { starV(); }
#endif

// ---- [FRAGMENT] -------------------------------------------------------------
#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;
void starF() {
    if (vLook.z < 0.5 && occluded(u.occN)) discard;
    float halfLen = vSeg.x, r = max(vSeg.y, 1e-3);
    float d = length(vec2(max(abs(vQ.x) - halfLen, 0.0), vQ.y));
    // Grains stay where they were shed: the shed time runs from tA (A end) to tB.
    float along = halfLen > 0.0 ? saturate(0.5 - vQ.x / (2.0 * halfLen)) : 0.0;
    float shed = mix(vSeg.z, vSeg.w, along);
    float grain = hashStar(vLook.x * 97.0, floor(shed * 90.0));
    float twinkle = hashStar(grain * 31.0, floor(u.time * 24.0));
    float sparkle = mix(1.0, (0.2 + 1.8 * step(0.55, grain)) * (0.6 + 0.8 * twinkle), vLook.y);
    float d2 = d * d, r2 = r * r;
    float core = exp(-1.6 * d2 / r2);
    float halo = 0.28 * exp(-d2 / (5.0 * r2));
    float bloom = 0.09 * exp(-d2 / (26.0 * r2)) * vLook.w;
    float e = max(vColour.w, 0.0) * sparkle;
    vec3 hot = vColour.rgb * e * (1.7 * core + halo + bloom);
    fragColor = vec4(1.0 - exp(-1.5 * hot), saturate(0.35 * core * e));
}
void main() { starF(); }
#endif
