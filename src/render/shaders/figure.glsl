// Figure program: one resident or loose hat per instance, drawn from signed
// distances in the figure's local frame (origin at the feet, x right, y UP, in
// unscaled units; f0.z scales them to points).
//
// Index
//   [RECORD]    the lanes as the fragment stage gets them: finite and in range
//   [VERTEX]    figV: the local box by kind, turned by the tilt
//   [WOOL]      woolColors, wool, knit
//   [HATS]      drawHat: top hat, beanie, pail, earmuffs
//   [FACES]     eyeClosure (shared with the residents)
//   [SNOW]      snowShade, snowTexture: snowLit shared by a figure's balls
//   [SNOWMAN]   drawArm, snowBalls, the body and its parts, the face, drawSnowman
//   [RESIDENTS] drawResident: species 1 to 7
//   [FRAGMENT]  figF: hat-only figures, the species dispatch, light and alpha
//
// Cost: Mesa's llvmpipe (software GL) runs every branch of a fragment for every
// pixel, whatever the condition, so a figure costs the sum of all its drawings
// over its whole quad. Each drawing is therefore made once per pixel (one hat,
// one layer of arms, one evaluation of the snow's grain for all three balls),
// and HATS lets a pass leave out the hats nobody wears. Each part is also
// guarded by the pixel's local position against its bounds, which spares a GPU
// that does branch.
//
// HATS (bit t - 1 for hat type t, all four unless defined) leaves out the hats no
// figure of a pass wears, SPECIES (bit s for species s, 0 the snowman, all unless
// defined) the species nobody of a pass is: a snowman pass does not pay for the
// children's drawing, nor a pass of children for the snowman's.
// FIGURE_BOXES (tests only) fills each figure's quad instead of drawing it;
// FIGURE_WHOLE_BOX (tests only) gives a snowman and lion dancers the box of
// their kind instead of the box drawn close around their parts.

#ifndef HATS
#define HATS 15
#endif
#ifndef SPECIES
#define SPECIES 255
#endif

layout(std430, binding = BIND_RECORDS) readonly buffer Figures { Figure figures[]; };

VARY vec2 vLocal;      // local point, not turned by the tilt
flat VARY vec4 vF[8];  // the record's lanes, made safe ([RECORD]); f0.xy not passed

// ---- [RECORD] ---------------------------------------------------------------
// The lanes that size a figure's quad, the rest of the record's lanes and
// their ranges. Limits keep every formula of the drawings finite; they lie far
// outside anything the cast writes (a snowman's body radius is about 10).
const float MAX_RADIUS = 1000.0;  // body and head radius, local units
const float MAX_SCALE = 1000.0;   // points per local unit
const float MAX_TURN = 10000.0;   // tilt, radians (loose hats spin as they fall)
const float MAX_LANE = 10000.0;   // any other lane

// Light on every ball of snow, wool and metal: up and to the left, toward the viewer.
const vec3 LIGHT_DIR = normalize(vec3(-0.55, 0.62, 0.56));

bool finite(float x) { return (floatBitsToUint(x) & 0x7f800000u) != 0x7f800000u; }

// A lane clamped to its range, or `fallback` when it is not a finite number.
float lane(float v, float lo, float hi, float fallback) { return finite(v) ? clamp(v, lo, hi) : fallback; }

// A code lane read as a whole number within lo..hi (range checked before the
// conversion, which is undefined for large values).
int codeIn(float v, int lo, int hi) { return clamp(code(clamp(v, float(lo) - 1.0, float(hi) + 1.0)), lo, hi); }

// ---- [VERTEX] ---------------------------------------------------------------
#ifdef VERTEX_STAGE
// The local box (lo, hi) of a figure by kind; false when a lane it is made
// from is not a finite number: such a figure draws nothing. Mirrored by
// figureBox (render/FigureBounds.cpp).
bool localBox(Figure g, out vec2 lo, out vec2 hi) {
    lo = hi = vec2(0.0);
    if (!finite(g.f[4].w)) return false;
    float headR = clamp(g.f[6].y, 0.0, MAX_RADIUS);
    if (g.f[4].w > 0.5) {  // a hat alone
        if (!finite(g.f[6].y)) return false;
        lo = vec2(-2.0, -1.2) * headR;
        hi = vec2(2.0, 2.6) * headR;
        return true;
    }
    if (!finite(g.f[4].y) || !finite(g.f[6].x) || !finite(g.f[6].y)) return false;
    float bodyR = clamp(g.f[6].x, 0.0, MAX_RADIUS);
    int species = codeIn(g.f[4].y, -1, 8);
    if (species == 2) {  // lion dancers
        lo = vec2(-40.0, -4.0);
        hi = vec2(40.0, 2.0 * bodyR + 2.2 * headR + 30.0);
    } else if (species == 6) {  // squirrel
        lo = vec2(-3.8 * bodyR, -2.0);
        hi = vec2(3.8 * bodyR, 4.8 * bodyR);
    } else if (species == 7) {  // magpie
        lo = vec2(-5.0, -2.6) * bodyR;
        hi = vec2(5.0, 4.6) * bodyR;
    } else if (species == 5) {  // frog, widened to its tongue's target
        if (!finite(g.f[6].z) || !finite(g.f[6].w)) return false;
        vec2 tongue = clamp(g.f[6].zw, vec2(-MAX_LANE), vec2(MAX_LANE));
        lo = min(vec2(-1.9, -1.3) * bodyR, tongue - 3.0);
        hi = max(vec2(1.9, 2.2) * bodyR, tongue + 3.0);
    } else {  // snowman, child, rabbit, white-eye
        lo = vec2(-bodyR - 20.0, -6.0);
        hi = vec2(bodyR + 20.0, 2.0 * bodyR + 3.4 * headR + 12.0);
    }
    return true;
}

// Grows the box (lo, hi) to hold the box c - h ... c + h.
void grow(inout vec2 lo, inout vec2 hi, vec2 c, vec2 h) {
    lo = min(lo, c - h);
    hi = max(hi, c + h);
}

// A snowman's box drawn close around its parts as its lanes (already made safe)
// place them, each part grown by `e` for its soft edge; mirrored by
// snowmanLocalBox (render/FigureBounds.cpp). The fixed box of every species
// would leave two thirds of the quad empty, and a software renderer shades every
// pixel of a quad at the full price of the figure.
void snowmanBox(vec4 f[8], float e, out vec2 lo, out vec2 hi) {
    float facing = f[1].x, sy = f[1].y, headDx = f[1].w, headDy = f[2].x;
    float bodyR = max(f[6].x, 0.1), hr = max(f[6].y, 0.1);
    float sx = 1.0 / sqrt(max(sy, 0.4));
    vec2 r = vec2(bodyR * sx, bodyR * sy);
    vec2 ch = vec2(headDx, 2.0 * r.y + 0.72 * hr + headDy);
    // Body with its buttons, head.
    lo = vec2(-r.x - e, -e);
    hi = vec2(r.x + e, 2.0 * r.y + e);
    grow(lo, hi, vec2(facing * r.x * 0.45, r.y * 1.29), vec2(1.05 + e, 0.21 * r.y + 1.05 + e));
    grow(lo, hi, ch, vec2(hr + e));
    // Face: eyes (moved by the look), mouth, nose.
    float ox = facing * 0.42 * hr;
    grow(lo, hi, ch + vec2(ox, 0.16 * hr) + 0.45 * f[3].xy, vec2(0.33 * hr + 1.375 + e, 1.375 + e));
    grow(lo, hi, vec2(ch.x + 1.05 * ox, ch.y - 0.42 * hr), vec2(3.12 + e, 1.3 + 1.12 * abs(f[6].w) + e));
    grow(lo, hi, vec2(ch.x + 0.62 * hr * facing, ch.y - 0.05 * hr), vec2(2.4 + 6.2 * abs(facing) + e));
    // Hat: a loose hat's box about its anchor, grown for its lean and for the
    // brim and pompom, which do not shrink with a small head.
    if (codeIn(f[4].x, 0, 5) > 0) {
        vec2 anchor = ch + vec2(0.08 * hr * facing, 0.8 * hr);
        float lean = min(abs(0.03 * headDx), 1.0) * 3.3 * hr;
        grow(lo, hi, anchor + vec2(0.0, 0.7 * hr), vec2(2.0 * hr, 1.9 * hr) + 1.5 + lean + e);
    }
    // Scarf: the wrap and the hanging end.
    float neck = 2.0 * r.y + 0.3;
    float side = f[3].w >= 0.0 ? 1.0 : -1.0;
    if (f[4].z >= 0.0) {
        grow(lo, hi, vec2(0.6 * headDx, neck), vec2(0.98 * hr + e, 1.85 + 0.077 * hr + e));
        grow(lo, hi, vec2(-side * 0.55 * hr + 0.5 * headDx, neck - 0.6), vec2(0.95 * bodyR + 3.55 + e));
    }
    // Arms: each stick and its two twigs, by their ends; the held snowball.
    float len = 1.35 * bodyR;
    for (int k = 0; k < 2; ++k) {
        float sd = k == 0 ? -1.0 : 1.0;
        float a = sd > 0.0 ? f[2].y : f[2].z;
        vec2 s0 = vec2(sd * r.x * 0.62, 1.38 * r.y);
        vec2 dir = vec2(sd * cos(a), sin(a));
        vec2 t1 = s0 + dir * 0.62 * len + rot2(dir, 0.7 * sd) * 0.34 * len;
        vec2 t2 = s0 + dir * 0.84 * len + rot2(dir, -0.55 * sd) * 0.2 * len;
        vec2 ends0 = min(min(s0, s0 + dir * len), min(t1, t2)), ends1 = max(max(s0, s0 + dir * len), max(t1, t2));
        grow(lo, hi, 0.5 * (ends0 + ends1), 0.5 * (ends1 - ends0) + 0.95 + e);
        if (sd == side && f[3].z > 0.1) grow(lo, hi, s0 + dir * len * 0.95, vec2(f[3].z + e));
    }
}

// The lion dancers' box close around their parts as the lanes (already made
// safe) place them, in x toward the way they face, then mirrored: the legs with
// their cuffs and shoes; the cloth, its pompoms and the tail, turned with the
// cloth about the back dancer's hips as the lion rears; the head with its ears,
// eyes, dropped jaw and beard. Each part grown by `e` for its soft edge and a
// little more for the ellipses' estimated distance; mirrored by lionLocalBox
// (render/FigureBounds.cpp). The box of the kind leaves room for every pose at
// once: over half of it is empty in any one.
void lionBox(vec4 f[8], float e, out vec2 lo, out vec2 hi) {
    float s = f[3].w >= 0.0 ? 1.0 : -1.0;
    float sy = clamp(f[1].y, 0.3, 2.0);
    float L = 15.0 * clamp(f[2].z, 0.0, 2.0);
    float tail = clamp(f[5].y, -2.0, 2.0);
    float bodyR = clamp(f[6].x, 0.1, 50.0), hr = clamp(f[6].y, 0.1, 50.0);
    float drop = 4.2 * clamp(f[6].w, 0.0, 1.5);
    float m = e + 0.3;
    // Legs: the back shoe's cuff 27 behind, the front shoe 9.5 ahead; a reared front
    // dancer's feet dangle 0.75 L up.
    lo = vec2(-27.0, -0.6) - m;
    hi = vec2(9.5, max(9.0 * sy + L + 2.3, 5.2 + 0.75 * L)) + m;
    // The cloth frame: ellipse, pompoms and the tail's tuft, turned about the hips.
    vec2 c0 = vec2(-36.4, min(2.2, 15.0 * sy + 2.5 * tail - 5.4)) - m;
    vec2 c1 = vec2(0.0, max(20.93 * sy + 1.95, max(21.1 * sy, 15.0 * sy + 2.5 * tail + 5.4))) + m;
    vec2 pivot = vec2(-20.0, 9.0 * sy);
    float t = atan(L, 22.0);
    for (int i = 0; i < 4; ++i) {
        vec2 c = vec2(i % 2 == 0 ? c0.x : c1.x, i < 2 ? c0.y : c1.y);
        vec2 w = pivot + rot2(c - pivot, t);
        lo = min(lo, w);
        hi = max(hi, w);
    }
    // The head about its centre.
    vec2 hc = vec2(clamp(f[1].w, -20.0, 20.0) * s - 0.15 * L, 2.0 * bodyR * sy + 0.72 * hr + clamp(f[2].x, -20.0, 20.0) + L);
    float rx = max(max(1.32 * hr, 0.7 * hr + 4.2), max(0.748 * hr + 1.12, 0.3 * hr + 3.8));
    float up = max(1.32 * hr, 0.18 * hr + 4.2);
    float down = max(max(1.32 * hr, 0.73 * hr + drop + 4.2), 4.2 - 0.18 * hr);
    lo = min(lo, hc - vec2(rx, down) - m);
    hi = max(hi, hc + vec2(rx, up) + m);
    if (s < 0.0) {
        float x0 = lo.x;
        lo.x = -hi.x;
        hi.x = -x0;
    }
}

void figV() {
    Figure g = figures[uBase + gl_InstanceID];
    vec2 lo, hi;
    bool drawn = localBox(g, lo, hi) && finite(g.f[0].x) && finite(g.f[0].y) && finite(g.f[0].z) && finite(g.f[1].z);
    float s = clamp(g.f[0].z, 0.01, MAX_SCALE);

    // Every lane finite and in its range; the drawings need no further guard.
    vF[0] = vec4(0.0, 0.0, s, lane(g.f[0].w, 0.0, 1.0, 0.0));
    vF[1] = vec4(lane(g.f[1].x, -1.0, 1.0, 0.0), lane(g.f[1].y, 0.05, 10.0, 1.0), 0.0,
                 lane(g.f[1].w, -MAX_LANE, MAX_LANE, 0.0));
    vF[2] = vec4(lane(g.f[2].x, -MAX_LANE, MAX_LANE, 0.0), lane(g.f[2].y, -MAX_TURN, MAX_TURN, 0.0),
                 lane(g.f[2].z, -MAX_TURN, MAX_TURN, 0.0), lane(g.f[2].w, 0.0, 1.0, 0.0));
    for (int i = 3; i < 8; ++i)
        for (int c = 0; c < 4; ++c) vF[i][c] = lane(g.f[i][c], -MAX_LANE, MAX_LANE, 0.0);
    vF[3].xy = vec2(lane(g.f[3].x, -100.0, 100.0, 0.0), lane(g.f[3].y, -100.0, 100.0, 0.0));
    vF[4].z = lane(g.f[4].z, -MAX_LANE, MAX_LANE, -1.0);  // scarf: none when unreadable
    vF[5].zw = vec2(lane(g.f[5].z, 0.0, 1.0, 0.0), lane(g.f[5].w, 0.0, 1.0, 1.0));
    vF[6].xy = vec2(lane(g.f[6].x, 0.0, MAX_RADIUS, 0.0), lane(g.f[6].y, 0.0, MAX_RADIUS, 0.0));
    vF[7] = vec4(lane(g.f[7].x, -10.0, 10.0, 0.0), lane(g.f[7].y, -10.0, 10.0, 0.0),
                 lane(g.f[7].z, -10.0, 10.0, 0.0), 0.0);

#ifndef FIGURE_WHOLE_BOX
    // A snowman's own box lies within the box of its kind; the soft edge is under
    // 1.3 pixels (0.9 of a turned pixel's footprint).
    if (drawn && g.f[4].w <= 0.5 && codeIn(g.f[4].y, -1, 8) == 0) snowmanBox(vF, 1.5 / s + 0.25, lo, hi);
    // The lions' own box, within the box of their kind (which cuts what reaches past it).
    if (drawn && g.f[4].w <= 0.5 && codeIn(g.f[4].y, -1, 8) == 2) {
        vec2 lo2, hi2;
        lionBox(vF, 1.5 / s + 0.25, lo2, hi2);
        lo = max(lo, lo2);
        hi = max(min(hi, hi2), lo);
    }
#endif
    vec2 corner = quadV[gl_VertexID];
    vec2 l = mix(lo, hi, corner * 0.5 + 0.5);
    vec2 r = rot2(l, clamp(g.f[1].z, -MAX_TURN, MAX_TURN));
    vLocal = l;

    gl_Position = drawn ? toNDC(g.f[0].xy + vec2(r.x, -r.y) * s)
                        : vec4(2.0, 2.0, 2.0, 1.0);  // outside the clip volume: no fragments
}
void main() { figV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;

// ---- [WOOL] -----------------------------------------------------------------
const vec3 woolColors[6] = vec3[6](vec3(0.78, 0.13, 0.14),  // red
                                   vec3(0.93, 0.66, 0.16),  // gold
                                   vec3(0.13, 0.44, 0.30),  // green
                                   vec3(0.16, 0.27, 0.56),  // blue
                                   vec3(0.93, 0.91, 0.84),  // cream
                                   vec3(0.55, 0.20, 0.36)); // plum

vec3 wool(int i) { return woolColors[clamp(i, 0, 5)]; }

// knit with its fuzz vnoise(3 q) already taken, for pieces of one garment.
vec3 knitFuzz(vec3 base, float fuzz, float x, float ribs) {
    return base * (0.86 + 0.16 * (0.5 + 0.5 * sin(x * ribs))) + (fuzz - 0.5) * 0.05;
}

// Knitted wool: ribs across x (`ribs` per radian of x) and a little fuzz.
vec3 knit(vec3 base, vec2 q, float x, float ribs) { return knitFuzz(base, vnoise(3.0 * q), x, ribs); }

// ---- [HATS] -----------------------------------------------------------------
const vec3 SNOW_CAP = vec3(0.97, 0.98, 1.0);

// Light on a sphere at the point d of its unit disc, 0 (away) to 1 (facing the light).
float sphereLight(vec2 d) {
    d /= max(1.0, length(d));
    return saturate(dot(vec3(d, sqrt(max(1.0 - dot(d, d), 0.0))), LIGHT_DIR));
}

// A fluffy ball: round tufts of uneven size along the outline, the radius
// wobbling by `fuzz`. Whole numbers of waves keep the outline closed where
// the angle jumps from pi to -pi.
float sdFluff(vec2 q, float r, float fuzz, float seed) {
    float th = atan(q.y, q.x);
    float tufts = mix(abs(cos(5.5 * th)), 0.5 + 0.5 * sin(3.0 * th + seed), 0.4);
    return length(q) - (r + fuzz * (2.0 * tufts - 1.0));
}

vec4 topHat(vec2 q, float hr, vec3 w, float aa) {
    float crownY = 1.2 + 0.7 * hr;
    float top = crownY + 0.72 * hr;
    vec2 cq = q - vec2(0.0, crownY);
    float crown = sdBox(cq, vec2(0.68 * hr + 0.04 * cq.y, 0.72 * hr), 0.9);
    float brim = sdBox(q - vec2(0.0, 0.7), vec2(1.12 * hr, 0.8), 0.75);
    float sheenX = (q.x + 0.32 * hr) / max(0.16 * hr, 0.3);
    vec3 felt = vec3(0.085, 0.085, 0.10) + 0.09 * exp(-sheenX * sheenX);
    // A band of wool where the crown meets the brim, snow on the top.
    float band = ss(1.4 - aa, 1.4 + aa, q.y) * (1.0 - ss(3.4 - aa, 3.4 + aa, q.y));
    float snowLine = top - 1.3 + 0.22 * sin(q.x * 1.7 + 0.5);
    vec3 crownCol = mix(felt, w * 0.95, band);
    crownCol = mix(crownCol, SNOW_CAP * (0.9 + 0.1 * sphereLight(vec2(q.x / max(hr, 0.1), 0.5))),
                   0.95 * ss(snowLine - aa, snowLine + aa, q.y));
    vec4 acc = over(vec4(0.0), crownCol, cover(crown, aa));
    return over(acc, felt, cover(brim, aa));
}

vec4 beanie(vec2 q, float hr, vec3 w, float fuzz, float aa) {
    vec2 dq = q - vec2(0.0, 1.2);
    vec2 dr = vec2(hr, 0.98 * hr);
    float dome = max(sdEllipse(dq, dr), -dq.y);
    vec3 domeCol = knitFuzz(w, fuzz, q.x, 2.6) * mix(0.78, 1.1, sphereLight(dq / max(dr, vec2(0.1))));
    float cuff = sdBox(q - vec2(0.0, 1.5), vec2(1.07 * hr, 1.75), 1.2);
    vec3 cuffCol = knitFuzz(mix(vec3(0.95, 0.93, 0.88), w, 0.12), fuzz, q.x, 3.2);
    vec2 pc = vec2(0.0, 1.2 + 0.98 * hr + 1.3);
    float pom = sdFluff(q - pc, 2.5, 0.4, 3.1);
    vec3 pomCol = vec3(0.96, 0.95, 0.92) * mix(0.8, 1.05, sphereLight((q - pc) / 2.5));
    vec4 acc = over(vec4(0.0), domeCol, cover(dome, aa));
    acc = over(acc, cuffCol, cover(cuff, aa));
    return over(acc, pomCol, cover(pom, aa));
}

// Metal bands across an upturned pail at u = -1 (left edge) to 1 (right edge).
float pailBands(float u) {
    float a = (u + 0.38) / 0.2, b = (u - 0.55) / 0.12;
    float glow = 0.35 * sqrt(max(1.0 - u * u, 0.0)) + 0.65 * exp(-a * a) + 0.3 * exp(-b * b);
    return mix(0.72, 1.17, saturate(glow));
}

vec4 pail(vec2 q, float hr, float aa) {
    const vec3 METAL = vec3(0.46, 0.53, 0.62);
    float y0 = 0.7, y1 = 0.7 + hr;  // rim, upturned bottom
    float t = saturate((q.y - y0) / max(hr, 0.1));
    float halfW = mix(0.92, 0.72, t) * hr;
    float side = (abs(q.x) - halfW) * 0.98;  // across a side leaning in by 0.2 per unit
    float body = max(side, abs(q.y - 0.5 * (y0 + y1)) - 0.5 * hr);
    vec3 bodyCol = METAL * pailBands(q.x / max(halfW, 0.1));
    float rim = sdBox(q - vec2(0.0, y0), vec2(hr, 0.75), 0.5);
    vec3 rimCol = METAL * pailBands(q.x / max(hr, 0.1)) * 1.12;
    float mound = sdBox(q - vec2(0.0, y1 + 0.5), vec2(0.72 * hr + 0.15, 0.6), 0.55)
                + 0.12 * sin(q.x * 1.3 + 0.7) + 0.06 * sin(q.x * 3.1);  // lumps
    vec3 snowCol = SNOW_CAP * (0.88 + 0.12 * saturate((q.y - y1) / 1.1));
    vec4 acc = over(vec4(0.0), bodyCol, cover(body, aa));
    acc = over(acc, rimCol, cover(rim, aa));
    return over(acc, snowCol, cover(mound, aa));
}

vec4 earmuffs(vec2 q, float hr, vec3 w, float fuzz, float aa) {
    vec2 bq = q - vec2(0.0, -0.78 * hr);
    float len = length(bq);
    float R = 1.07 * hr;
    float arc = bq.x / max(len, 1e-4) * R;  // along the band (its sine, over the top)
    float band = max(abs(len - R) - 0.75, 0.05 * hr - bq.y);
    vec4 acc = over(vec4(0.0), knitFuzz(w * 0.92, fuzz, arc, 4.0), cover(band, aa));
    // The muff on the pixel's side (the two never meet).
    float side = bq.x < 0.0 ? -1.0 : 1.0;
    vec2 mq = bq - vec2(side * 0.98 * hr, 0.0);
    float r = 0.36 * hr;
    float muff = sdFluff(mq, r, 0.3, 7.0 + 3.0 * side);
    vec3 col = knitFuzz(w, fuzz, q.x, 5.0) * mix(0.78, 1.1, sphereLight(mq / max(r, 0.1)));
    return over(acc, col, cover(muff, aa));
}

// A hat of `type` (1 top hat, 2 beanie, 3 pail, 4 earmuffs) at q relative to
// its anchor, y up, for a head of radius hr; premultiplied. Nothing outside
// its bounds or for other types.
vec4 drawHat(int type, vec2 q, float hr, vec3 w, float aa) {
    if (type <= 0 || abs(q.x) > 1.4 * hr + 1.5 + aa || q.y < -1.2 * hr - 1.0 - aa || q.y > 1.45 * hr + 5.5 + aa)
        return vec4(0.0);
    if ((HATS & 1) != 0 && type == 1) return topHat(q, hr, w, aa);
    float fuzz = vnoise(3.0 * q);  // the wool's, shared by the knitted hats
    if ((HATS & 2) != 0 && type == 2) return beanie(q, hr, w, fuzz, aa);
    if ((HATS & 4) != 0 && type == 3) return pail(q, hr, aa);
    if ((HATS & 8) != 0 && type == 4) return earmuffs(q, hr, w, fuzz, aa);
    return vec4(0.0);
}

// ---- [FACES] ----------------------------------------------------------------
// How far the eyes are shut: blinking, squinting, or not yet awake.
float eyeClosure(float blink, float squint, float wake) {
    return max(max(blink, squint), 1.0 - ss(0.2, 0.7, wake));
}

// ---- [SNOW] -----------------------------------------------------------------
// snowLit in two halves, so that the balls of one figure share one evaluation
// of the snow's grain and glints (the costly half): each ball takes its own
// shading, and the texture comes from the ball that shows at the pixel. Where
// one ball's edge lies over another they differ by a trace of grain.

// The light on packed snow at the point d of a ball's unit disc (y up); ndl,
// the cosine of the light's angle, sets the glints.
vec3 snowShade(vec2 d, out float ndl) {
    vec3 n = vec3(d, sqrt(max(1.0 - dot(d, d), 0.0)));
    ndl = dot(n, LIGHT_DIR);
    float w = saturate((ndl + 0.42) / 1.42);
    vec3 col = mix(vec3(0.60, 0.69, 0.87), vec3(1.0, 0.996, 0.988), pow(w, 0.8));
    return mix(col, vec3(0.88, 0.93, 1.0), 0.3 * pow(saturate(1.0 - n.z), 2.5));
}

// The grain of packed snow at the texture point texP, and its glints.
vec3 snowTexture(vec2 texP, float seed, float ndl, float time) {
    float g = (vnoise(texP * 1.9 + seed * 13.1) - 0.5) * 0.055 + (vnoise(texP * 5.1 + seed * 3.7) - 0.5) * 0.035;
    float h = hash21(floor(texP * 1.35) + seed);
    if (h >= 0.95) g += pow(saturate(sin(time * 2.6 + h * 70.0)), 10.0) * saturate(ndl + 0.15) * 0.85;
    return vec3(g);
}

// ---- [SNOWMAN] --------------------------------------------------------------
const vec3 BARK = vec3(0.31, 0.215, 0.15);
const vec3 MOUTH_COAL = vec3(0.09, 0.085, 0.1);
const vec3 CARROT = vec3(0.97, 0.47, 0.13);

// The snowman's lanes, named.
struct Snowman {
    float facing, sy, headDx, headDy, armR, armL, blink;
    vec2 look;
    float held, side;
    int hat;
    float scarf, seed, tail, squint, wake;
    float bodyR, mouth;
    bool armsFront;
    // derived
    float sx, wa, hr;
    vec2 cb, ch;
};

Snowman snowman(vec4 f[8]) {
    Snowman m;
    m.facing = f[1].x;
    m.sy = f[1].y;
    m.headDx = f[1].w;
    m.headDy = f[2].x;
    m.armR = f[2].y;
    m.armL = f[2].z;
    m.blink = f[2].w;
    m.look = f[3].xy;
    m.held = f[3].z;
    m.side = f[3].w >= 0.0 ? 1.0 : -1.0;
    m.hat = codeIn(f[4].x, 0, 5);
    m.scarf = f[4].z;
    m.seed = f[5].x;
    m.tail = f[5].y;
    m.squint = f[5].z;
    m.wake = f[5].w;
    m.bodyR = max(f[6].x, 0.1);
    m.hr = max(f[6].y, 0.1);
    m.armsFront = f[6].z > 0.5;
    m.mouth = f[6].w;
    // Squashing widens the body so that its volume stays about the same; the
    // head sinks 28 % of its radius into the body.
    m.sx = 1.0 / sqrt(max(m.sy, 0.4));
    m.cb = vec2(0.0, m.bodyR * m.sy);
    m.ch = vec2(m.headDx, 2.0 * m.bodyR * m.sy + 0.72 * m.hr + m.headDy);
    // Arms, buttons, scarf and hat come in only as the snowman finishes rising.
    m.wa = ss(0.35, 1.0, m.wake);
    return m;
}

vec2 shoulder(Snowman m, float side) { return vec2(side * m.bodyR * m.sx * 0.62, 1.38 * m.bodyR * m.sy); }

float armAngle(Snowman m, float side) { return side > 0.0 ? m.armR : m.armL; }

// One stick arm on `side` (+1 right, -1 left), angle 0 straight out, positive
// raising it; a twig turned away from the body and one turned back.
// Premultiplied, faded in with the wake.
vec4 drawArm(vec2 p, Snowman m, float side, float aa) {
    vec2 s0 = shoulder(m, side);
    float len = 1.35 * m.bodyR;
    if (length(p - s0) > 1.05 * len + 1.0 + aa) return vec4(0.0);
    float a = armAngle(m, side);
    vec2 dir = vec2(side * cos(a), sin(a));
    vec2 t1 = s0 + dir * 0.62 * len, t2 = s0 + dir * 0.84 * len;
    float d = sdStroke(p, s0, s0 + dir * len, 0.95, 0.5);
    d = min(d, sdStroke(p, t1, t1 + rot2(dir, 0.7 * side) * 0.34 * len, 0.6, 0.35));
    d = min(d, sdStroke(p, t2, t2 + rot2(dir, -0.55 * side) * 0.2 * len, 0.4, 0.4));
    float cov = cover(d, aa) * m.wa;
    return vec4(BARK * cov, cov);
}

// Both arms as one layer, laid behind or in front of the body.
vec4 drawArms(vec2 p, Snowman m, float aa) {
    if (m.wa <= 0.0) return vec4(0.0);
    return overLayer(drawArm(p, m, -1.0, aa), drawArm(p, m, 1.0, aa), 1.0);
}

// A point of a ball of radius r about c, on its unit disc.
vec2 onDisc(vec2 p, vec2 c, vec2 r) {
    vec2 d = (p - c) / max(r, vec2(0.1));
    return d / max(1.0, length(d));
}

vec2 bodyRadii(Snowman m) { return vec2(m.bodyR * m.sx, m.bodyR * m.sy); }

vec2 handAt(Snowman m, float side) {
    float a = armAngle(m, side);
    return shoulder(m, side) + vec2(side * cos(a), sin(a)) * 1.35 * m.bodyR * 0.95;
}

// The snow of the three balls at p: body, head and held snowball, each in its
// own light, with the grain and glints of the ball that shows there (the
// snowball over the head over the body).
struct SnowBalls {
    vec3 body, head, ball;
};

SnowBalls snowBalls(vec2 p, Snowman m, float aa) {
    vec2 hand = handAt(m, m.side);
    float ndlBody, ndlHead, ndlBall;
    SnowBalls s;
    s.body = snowShade(onDisc(p, m.cb, bodyRadii(m)), ndlBody);
    s.head = snowShade(onDisc(p, m.ch, vec2(m.hr)), ndlHead);
    s.ball = snowShade(onDisc(p, hand, vec2(max(m.held, 0.1))), ndlBall);
    // Choose first, evaluate once (a software renderer would run every call).
    vec3 pick = vec3(p, m.seed);  // texture point, seed
    float ndl = ndlBody;
    if (m.held > 0.1 && length(p - hand) - m.held < aa) {
        pick = vec3(2.0 * p, m.seed + 5.0);
        ndl = ndlBall;
    } else if (length(p - m.ch) - m.hr < aa) {
        pick = vec3(p + 37.0, m.seed + 1.0);
        ndl = ndlHead;
    }
    vec3 grain = snowTexture(pick.xy, pick.z, ndl, u.time);
    s.body += grain;
    s.head += grain;
    s.ball += grain;
    return s;
}

vec4 drawBody(vec4 acc, vec2 p, Snowman m, vec3 snow, float aa) {
    vec2 r = bodyRadii(m);
    vec2 q = p - m.cb;
    if (abs(q.x) > r.x + aa || abs(q.y) > r.y + aa) return acc;
    vec3 col = snow;
    // Shade under the head and near the ground.
    float underHead = 1.0 - ss(0.0, 0.55 * m.hr, length(p - m.ch) - m.hr);
    col *= (1.0 - 0.2 * underHead) * (1.0 - 0.16 * (1.0 - ss(0.0, 3.5, p.y)));
    acc = over(acc, col, cover(sdEllipse(q, r), aa));

    // Two coal buttons (the nearer one is the only one a pixel can touch),
    // gone as the snowman turns to profile.
    float af = abs(m.facing);
    float fade = m.wa * (1.0 - ss(0.75, 0.97, af));
    vec2 upper = vec2(m.facing * r.x * 0.45, m.cb.y + r.y * 0.5);
    vec2 lower = vec2(upper.x, m.cb.y + r.y * 0.08);
    if (af < 0.97 && fade > 0.0 && abs(p.x - upper.x) < 1.05 + aa) {
        vec2 c = p.y > 0.5 * (upper.y + lower.y) ? upper : lower;
        acc = over(acc, coalLit(onDisc(p, c, vec2(1.05))), cover(length(p - c) - 1.05, aa) * fade);
    }
    return acc;
}

float neckY(Snowman m) { return 2.0 * m.bodyR * m.sy + 0.3; }

// The scarf's end hanging from the neck on the side away from the hand.
vec4 drawScarfTail(vec4 acc, vec2 p, Snowman m, vec3 w, float aa) {
    float ts = m.side >= 0.0 ? -1.0 : 1.0;
    vec2 t0 = vec2(ts * 0.55 * m.hr + 0.5 * m.headDx, neckY(m) - 0.6);
    float len = 0.95 * m.bodyR;
    if (length(p - t0) > len + 2.0 + 1.55 + aa) return acc;
    vec2 dir = vec2(sin(m.tail), -cos(m.tail));
    vec2 across = vec2(-dir.y, dir.x);
    vec2 sg = sdSeg(p, t0, t0 + dir * len);
    float x = dot(p - t0, across);
    float stripe = mod(floor(sg.y * 4.0 - 1e-4), 2.0) > 0.5 ? 0.88 : 1.0;
    vec3 col = knit(w, p, x, 2.0) * stripe * 0.95;
    acc = over(acc, col, cover(sg.x - 1.55, aa) * m.wa);
    // Three fringe strands at the end.
    vec2 end = t0 + dir * len;
    float fringe = 1e5;
    for (int k = -1; k <= 1; ++k) {
        vec2 a = end + across * (0.95 * float(k));
        fringe = min(fringe, sdSeg(p, a, a + dir * 2.0).x - 0.35);
    }
    return over(acc, w * 0.85, cover(fringe, aa) * m.wa);
}

vec4 drawHead(vec4 acc, vec2 p, Snowman m, vec3 snow, float aa) {
    float d = length(p - m.ch) - m.hr;
    if (d > aa) return acc;
    return over(acc, snow, cover(d, aa));
}

// The scarf wrapped round the neck, its ends bending down.
vec4 drawScarfWrap(vec4 acc, vec2 p, Snowman m, vec3 w, float aa) {
    vec2 q = p - vec2(0.6 * m.headDx, neckY(m));
    float hw = 0.98 * m.hr;
    if (abs(q.x) > hw + aa) return acc;
    q.y += 0.08 * q.x * q.x / m.hr;
    if (abs(q.y) > 1.85 + aa) return acc;
    float c = q.x / hw + 0.35;
    vec3 col = knit(w, p, q.x, 2.4) * (0.78 + 0.3 * saturate(1.0 - c * c));
    return over(acc, col, cover(sdBox(q, vec2(hw, 1.85), 1.6), aa) * m.wa);
}

vec4 drawFace(vec4 acc, vec2 p, Snowman m, float aa) {
    if (m.wake <= 0.05) return acc;
    float af = abs(m.facing);
    float ox = m.facing * 0.42 * m.hr;
    float surprise = saturate(-m.mouth - 0.8) * 5.0;

    // Coal eyes, squashed as they close but never shut; the far one hides in profile.
    float sep = 0.33 * m.hr * (1.0 - 0.32 * af);
    vec2 eyes = vec2(m.ch.x + ox, m.ch.y + 0.16 * m.hr) + 0.45 * m.look;
    float er = 1.1 * (1.0 + 0.25 * surprise) * ss(0.0, 0.6, m.wake);
    if (er > 0.0 && abs(p.y - eyes.y) < er + aa && abs(p.x - eyes.x) < sep + er + aa) {
        vec2 r = vec2(er, er * max(1.0 - eyeClosure(m.blink, m.squint, m.wake), 0.28));
        float e = p.x < eyes.x ? -1.0 : 1.0;  // the nearer eye: the eyes never touch
        vec2 q = p - eyes - vec2(e * sep, 0.0);
        float far = e * m.facing < 0.0 ? 1.0 - ss(0.6, 0.92, af) : 1.0;
        acc = over(acc, coalLit(onDisc(q, vec2(0.0), r)), cover(sdEllipse(q, r), aa) * far);
    }

    // Mouth: a small open "O" in surprise, else five coal dots curving with the mouth.
    vec2 mc = vec2(m.ch.x + 1.05 * ox, m.ch.y - 0.42 * m.hr);
    float mouthIn = ss(0.5, 1.0, m.wake);
    float step_ = 1.3 * (1.0 - 0.3 * af);
    if (mouthIn > 0.0 && abs(p.x - mc.x) < 2.0 * step_ + 0.52 + aa && abs(p.y - mc.y) < 1.3 + 1.12 * abs(m.mouth) + aa) {
        if (surprise > 0.5) {
            acc = over(acc, vec3(0.09, 0.08, 0.1), cover(sdEllipse(p - mc, vec2(1.05, 1.3)), aa) * mouthIn);
        } else {
            float d = 1e5;
            for (int k = -2; k <= 2; ++k) {
                float fk = float(k);
                d = min(d, length(p - mc - vec2(fk * step_, m.mouth * 0.28 * fk * fk)) - 0.52);
            }
            acc = over(acc, MOUTH_COAL, cover(d, aa) * mouthIn);
        }
    }

    // Carrot nose toward the facing side, a stub when facing the viewer.
    float sgn = m.facing >= 0.0 ? 1.0 : -1.0;
    vec2 nb = vec2(m.ch.x + 0.62 * m.hr * m.facing, m.ch.y - 0.05 * m.hr);
    float len = 1.0 + 6.2 * af;
    float noseIn = ss(0.3, 0.8, m.wake);
    if (noseIn > 0.0 && length(p - nb) < len + 1.4 + aa) {
        vec2 nd = normalize(vec2(sgn * max(af, 0.02), -0.12));
        vec2 sg = sdSeg(p, nb, nb + nd * len);
        float radius = mix(1.4, 0.22, sg.y);
        float up = dot(p - nb, vec2(-nd.y, nd.x) * sgn) / max(radius, 0.1);
        float along = sg.y * len;
        float ring = 1e5;
        for (int k = 1; k <= 3; ++k) ring = min(ring, abs(along - float(k) * len * 0.25));
        float rings = 1.0 - 0.18 * (1.0 - ss(0.12, 0.4, ring)) * ss(0.1, 0.4, af);
        vec3 col = CARROT * mix(0.8, 1.1, saturate(0.5 + 0.5 * up)) * rings;
        acc = over(acc, col, cover(sg.x - radius, aa) * noseIn);
    }
    return acc;
}

// A hat placed: its type, the point relative to its anchor, the head's radius
// and the wool.
struct HatPlace {
    int type;
    vec2 q;
    float hr;
    vec3 w;
};

// A hat's wool: the scarf's for a beanie, another for the rest.
vec3 hatWool(int type, float scarf) {
    int si = codeIn(scarf, 0, 5);
    return wool(type == 2 ? si : (si + 3) % 6);
}

// How far a hat reaches below its anchor (the earmuffs' muffs hang beside the head).
float hatDepth(int type, float hr) {
    if (type == 1) return 0.1;
    if (type == 2) return 0.25;
    if (type == 3) return 0.05;
    if (type == 4) return 1.14 * hr + 0.3;
    return 0.0;
}

// The hat on a snowman's head.
HatPlace headHat(vec2 p, Snowman m) {
    vec2 anchor = m.ch + vec2(0.08 * m.hr * m.facing, 0.8 * m.hr);
    // The hat leans by -0.03 headDx.
    return HatPlace(m.hat, rot2(p - anchor, 0.03 * m.headDx), m.hr, hatWool(m.hat, m.scarf));
}

// A hat alone, standing on its lowest point at the origin (so one at rest sits on
// the snow), in the wool it was worn in (f4.z, its owner's scarf).
HatPlace looseHat(vec2 p, vec4 f[8]) {
    int type = codeIn(f[4].x, 0, 5);
    return HatPlace(type, p - vec2(0.0, hatDepth(type, f[6].y)), f[6].y, hatWool(type, f[4].z));
}

vec4 drawHeldBall(vec4 acc, vec2 p, Snowman m, vec3 snow, float aa) {
    if (m.held <= 0.1) return acc;
    vec2 hand = handAt(m, m.side);
    float d = length(p - hand) - m.held;
    if (d > aa) return acc;
    return over(acc, snow, cover(d, aa));
}

// The snowman, back to front, with its hat already drawn (`hat`);
// premultiplied, before light and alpha.
vec4 drawSnowman(Snowman m, vec2 p, vec4 hat, float aa) {
    bool scarf = m.scarf >= 0.0;
    vec3 w = wool(codeIn(m.scarf, 0, 5));
    SnowBalls snow = snowBalls(p, m, aa);
    vec4 arms = drawArms(p, m, aa);
    vec4 acc = m.armsFront ? vec4(0.0) : arms;
    acc = drawBody(acc, p, m, snow.body, aa);
    if (scarf) acc = drawScarfTail(acc, p, m, w, aa);
    acc = drawHead(acc, p, m, snow.head, aa);
    if (scarf) acc = drawScarfWrap(acc, p, m, w, aa);
    acc = drawFace(acc, p, m, aa);
    acc = overLayer(acc, hat, m.wa);
    if (m.armsFront) acc = overLayer(acc, arms, 1.0);
    return drawHeldBall(acc, p, m, snow.ball, aa);
}

// ---- [RESIDENTS] ------------------------------------------------------------
// Species 1 to 7 (child, lion dancers, jade rabbit, white-eye, frog, squirrel,
// magpie), lit by the burst light: drawn in resident.glsl, which follows this file.
vec4 drawResident(vec4 f[8], vec2 p, float aa);

// ---- [FRAGMENT] -------------------------------------------------------------
void figF() {
#ifdef FIGURE_BOXES
    fragColor = vec4(1.0);
    return;
#endif
    vec2 p = vLocal;
    // Edges about one pixel soft at any scale (before any branch: derivatives).
    float aa = 0.9 * max(fwidth(p.x), fwidth(p.y)) + 0.0001;
    vec4 f[8] = vF;
    float alpha = f[0].w;
    bool hatOnly = f[4].w > 0.5;
    int species = hatOnly ? -1 : codeIn(f[4].y, -1, 8);
    Snowman m = snowman(f);
    // One hat per figure, drawn once whoever wears it: the drawing of every
    // branch costs every pixel on a software renderer.
    HatPlace h = hatOnly ? looseHat(p, f) : headHat(p, m);
    if (species != 0 && !hatOnly) h.type = 0;
    vec4 hat = drawHat(h.type, h.q, h.hr, h.w, aa);
    vec4 c;
    if (hatOnly) {
        c = hat;  // no light from bursts on a loose hat
    } else if (species == 0) {
#if (SPECIES & 1) != 0
        c = drawSnowman(m, p, hat, aa);
        c.rgb = c.rgb * (1.0 + 0.8 * f[7].rgb) + 0.05 * f[7].rgb * c.a;
#else
        c = vec4(0.0);
#endif
    } else {
#if (SPECIES & ~1) != 0
        c = drawResident(f, p, aa);
#else
        c = vec4(0.0);
#endif
    }
    c = vec4(max(c.rgb, vec3(0.0)), c.a) * alpha;
    if (c.a <= 0.0 && c.r + c.g + c.b <= 0.0) discard;
    fragColor = c;
}
void main() { figF(); }
#endif
