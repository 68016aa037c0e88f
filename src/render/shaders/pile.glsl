// Pile program: the settled material of one ledge per instance.
//
// Index
//   [DATA]      records and heights, hAt, baseAt
//   [VERTEX]    pileV, or glintV with GLINTS
//   [HEAPS]     petalHeap, leafHeap (leaf shapes from leaves.glsl)
//   [SURFACE]   pileSurface: where the material lies at a point
//   [FRAGMENT]  pileF: lip, shadow, snow, paper, petals, leaves
//   [GLINTS]    glintF: the twinkle of a snow cell, added over the pile
//
// Built twice: as the pile program, and with GLINTS as the glint program, whose
// instances are the few snow cells that twinkle this frame (found on the CPU,
// see PileGlints). Keeping the twinkle out of the pile makes a pile's pixels
// depend on its columns alone, so a pile that did not grow need not be redrawn.
// MATERIALS leaves out the materials no pile of the pass has (bit m for
// material m; 0 also stands for any unknown code). PILE_WHOLE_QUAD (tests only)
// works out every pixel of the quad, also those above the material, and tries
// every leaf of the cells about a pixel, also those too far to reach it, and
// searches for leaves also below where they show.

#ifdef GLINTS
// One twinkling cell: (cell x, cell y, h, pile index).
struct Glint { vec4 g; };
layout(std430, binding = BIND_RECORDS) readonly buffer Glints { Glint glints[]; };
layout(std430, binding = BIND_PILES) readonly buffer Piles { Pile piles[]; };
flat VARY vec3 vCell;  // cell x, cell y, h
#else
layout(std430, binding = BIND_RECORDS) readonly buffer Piles { Pile piles[]; };
#endif

VARY vec2 vWorld;
#ifdef GLINTS
flat VARY int vIndex;  // the glint's pile
#else
// The pile's record, handed on by the vertex stage: read from storage at every
// pixel it cost a software renderer a gather of three vectors per pixel.
flat VARY vec4 vP0, vP1, vP2;
#endif

const float GLINT_CELL = 1.5;  // points

// ---- [VERTEX] ---------------------------------------------------------------
#ifdef VERTEX_STAGE
#ifdef GLINTS
void glintV() {
    Glint g = glints[uBase + gl_InstanceID];
    vec2 t = quadV[gl_VertexID] * 0.5 + 0.5;
    vWorld = (g.g.xy + t) * GLINT_CELL;
    vCell = g.g.xyz;
    vIndex = code(g.g.w);
    gl_Position = toNDC(vWorld);
}
void main() { glintV(); }
#else
void pileV() {
    Pile p = piles[uBase + gl_InstanceID];
    vec2 t = quadV[gl_VertexID] * 0.5 + 0.5;
    float n = p.p0.z;
    vec2 lo = vec2(p.p0.x - 4.0, p.p0.y - p.p1.y - 10.0);
    vec2 hi = vec2(p.p0.x + n + 4.0, p.p0.y + p.p1.x + 8.0);
    vWorld = mix(lo, hi, t);
    vP0 = p.p0;
    vP1 = p.p1;
    vP2 = p.p2;
    gl_Position = toNDC(vWorld);
}
void main() { pileV(); }
#endif
#endif

#ifdef FRAGMENT_STAGE
layout(std430, binding = BIND_HEIGHTS) readonly buffer Heights { float heights[]; };
layout(location = 0) out vec4 fragColor;

// ---- [DATA] -----------------------------------------------------------------
int gOff, gN;

// Height at a fractional column, clamped to the ledge (never reads a neighbour's columns).
float hAt(float x) {
    x = clamp(x, 0.0, float(gN - 1));
    int i = int(floor(x));
    int j = min(i + 1, gN - 1);
    return mix(heights[gOff + i], heights[gOff + j], x - float(i));
}

// How far the baseline bends down near the ends (a quarter circle over r columns).
float baseAt(float x, float r) {
    if (r <= 0.0) return 0.0;
    float d = clamp(min(x, float(gN - 1) - x), 0.0, r);
    float k = r - d;
    return r - sqrt(max(r * r - k * k, 0.0));
}

// ---- [HEAPS] ----------------------------------------------------------------
vec3 petalHeap(vec2 w, float seed) {
    const vec2 cellSize = vec2(4.0, 2.8);
    vec2 base = floor(w / cellSize);
    float best = -1.0;
    vec3 col = vec3(0.86, 0.6, 0.68);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            vec2 cell = base + vec2(dx, dy);
            float h = hash21(cell + 13.0 * seed);
            float h2 = hash21(1.7 * cell + 4.1);
            float h3 = hash21(2.3 * cell + 9.7);
            vec2 centre = (cell + 0.5 + (vec2(h, h2) - 0.5) * 0.9) * cellSize;
            vec2 q = rot2(w - centre, -h3 * TAU);
            float ell = (length(q / vec2(2.7, 1.75)) - 1.0) * 1.75;
            float d = max(ell, -(length(q - vec2(2.85, 0.0)) - 0.6));
            if (d >= 0.0) continue;
            float layer = fract(7.1 * h3 + 3.3 * h);
            if (layer <= best) continue;
            best = layer;
            vec3 c = mix(vec3(0.94, 0.6, 0.72), vec3(1.0, 0.92, 0.94), saturate(q.x / 2.7 * 0.5 + 0.5));
            c = mix(c, vec3(1.0, 0.97, 0.98), 0.35 * h2);
            col = c * (1.0 - 0.2 * (1.0 - ss(0.0, 0.8, -d)));
        }
    return col;
}

// Fallen leaves seen from above; rgb colour, a coverage. Of the leaves of the 3 x 3
// cells about w that cover it, the one on the highest layer is drawn. Cheap tests
// first set aside the cells whose leaf cannot reach w (outside the pile's band, or
// farther from w than its shape ever reaches); the rest are tried from the highest
// layer down and the first that covers w ends the search. A software renderer
// pays for every leaf shape it evaluates, and most pixels need one or two.
vec4 leafHeap(vec2 w, float x0, float by, float r, float seed) {
    const vec2 cellSize = vec2(4.6, 2.0);
    vec2 base = floor(w / cellSize);
    // Slot i holds cell i's leaf, its layer -2 where it is set aside. Every slot is
    // read and written at a fixed index, which a software renderer keeps in
    // registers; an index that differs from pixel to pixel goes through memory.
    vec4 cand[9];    // centre, layer, the cell's hash h
    vec4 candB[9];   // h2, h3, height and baseline at the centre
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int i = (dy + 1) * 3 + dx + 1;
            vec2 cell = base + vec2(dx, dy);
            float h = hash21(cell + 13.0 * seed);
            float h2 = hash21(1.7 * cell + 4.1);
            float h3 = hash21(2.3 * cell + 9.7);
            vec2 centre = (cell + 0.5 + (vec2(h, h2) - 0.5) * 0.9) * cellSize;
            float cx = centre.x - x0;
            bool ok = !(cx < 0.0 || cx > float(gN - 1));
            float hc = hAt(cx);
            ok = ok && !(hc < 0.35);
            float bc = by + baseAt(cx, r);
            ok = ok && !(centre.y < bc - hc - 0.6 || centre.y > bc + 0.4);
            // Where its outline is nearer than the 0.58 that still covers, a maple leaf
            // lies within R + 0.6 of its centre (its lobes end at R), a ginkgo within
            // 1.1 R + 0.5 (its fan's corners); both with 0.2 to spare, in the leaf's
            // unsquashed frame: past that it covers nothing here.
            float R = 3.6 + 1.3 * h2;
            vec2 q = w - centre;
            float reach = fract(11.3 * h) < 0.3 ? 1.1 * R + 0.8 : R + 0.8;
#ifndef PILE_WHOLE_QUAD
            ok = ok && !(dot(vec2(q.x, q.y / 0.6), vec2(q.x, q.y / 0.6)) > reach * reach);
#endif
            cand[i] = vec4(centre, ok ? fract(7.1 * h3 + 3.3 * h) : -2.0, h);
            candB[i] = vec4(h2, h3, hc, bc);
            n += ok ? 1 : 0;
        }
    // The leaf found, shaded once the search ends (a software renderer works out
    // what a loop holds on every try of every pixel of a block).
    bool found = false;
    vec4 fc = vec4(0.0), fcB = vec4(0.0);
    vec2 foundQ = vec2(0.0), foundSD = vec2(0.0);
    for (int it = 0; it < n; ++it) {
        // The highest layer not yet tried; of equal layers the first cell.
        int k = 0;
        float best = -1.0;
        vec4 c = cand[0], cB = candB[0];
        for (int j = 0; j < 9; ++j)
            if (cand[j].z > best) {
                best = cand[j].z;
                k = j;
                c = cand[j];
                cB = candB[j];
            }
        for (int j = 0; j < 9; ++j)
            if (j == k) cand[j].z = -2.0;
        float h = c.w;
        float R = 3.6 + 1.3 * cB.x;
        vec2 q = w - c.xy;
        q = rot2(vec2(q.x, q.y / 0.6), -cB.y * TAU);
        vec2 sd;
        if (fract(11.3 * h) < 0.3) sd = ginkgoSD(q, 0.85 * R, h);
        else sd = momijiSD(q, R, h);
        if (sd.x * 0.6 > 0.35) continue;
        found = true;
        fc = c;
        fcB = cB;
        foundQ = q;
        foundSD = sd;
        break;
    }
    if (!found) return vec4(0.0);
    float h = fc.w, h2 = fcB.x, hc = fcB.z, bc = fcB.w;
    float R = 3.6 + 1.3 * h2;
    bool ginkgo = fract(11.3 * h) < 0.3;
    float d = foundSD.x * 0.6;
    vec3 c = leafColor(h, foundQ, ginkgo ? 0.85 * R : R, ginkgo);
    c *= 1.0 - 0.22 * (1.0 - ss(0.0, 0.4, foundSD.y));
    float top = bc - hc;
    float depth = saturate((w.y - top) / max(bc - top, 0.5));
    c *= mix(1.04, 0.58, depth) * (0.88 + 0.16 * h2);
    c *= 1.0 - 0.25 * (1.0 - ss(0.0, 0.6, -d));
    return vec4(c, saturate(0.5 - d / 0.7));
}

// ---- [SURFACE] --------------------------------------------------------------
// The material of pile P at world point w: its top, bottom and shading depth.
// `valid` is false where the pile draws nothing at all (outside its columns,
// hidden by a window in front of its ledge, or a record pointing past the heights).
struct Surface {
    bool valid;
    float x, py, hx, b, top, bottom, shadow, inside, v, slopeShade, aa;
};

Surface pileSurface(Pile P, vec2 w) {
    Surface s;
    s.valid = false;
    gN = max(code(P.p0.z), 1);
    gOff = max(code(P.p0.w), 0);
    if (gOff + gN > heights.length()) return s;  // a record pointing past the heights
    s.x = w.x - P.p0.x;
    if (s.x < -0.5 || s.x > float(gN) - 0.5) return s;
    if (occluded(min(code(P.p1.z), u.occN))) return s;
    s.valid = true;
    s.aa = 0.75 / u.scale;
    float r = P.p1.x;
    float kind = P.p1.w;
    float seed = P.p2.z;
    s.py = w.y;
    s.hx = hAt(s.x);
    s.b = P.p0.y + baseAt(s.x, r);
#ifndef PILE_WHOLE_QUAD
    // Most of a pile's quad lies above its material, which its fluff lifts 0.65
    // at most: snow, paper and petals draw nothing there (a fallen leaf may).
    if (code(P.p2.w) != 3 && s.py < s.b - s.hx - 0.7 - 0.5 * s.aa) {
        s.valid = false;
        return s;
    }
#endif
    float fluff = (vnoise(vec2(s.x * 0.3 + seed * 17.0, seed)) - 0.5) * 0.9
                + (vnoise(vec2(s.x * 1.1, seed * 3.0)) - 0.5) * 0.4;
    s.top = s.b - (s.hx + fluff * saturate(s.hx / 3.0));
    float lip = 0.4;
    if (kind < 1.5) {
        float edge = saturate(min(s.x, float(gN) - s.x) / max(1.1 * r, 4.0));
        float dn = vnoise(vec2(s.x * 0.16 + seed * 5.0, seed * 1.3));
        float dn2 = vnoise(vec2(s.x * 0.55 + seed, 2.7));
        lip += saturate(s.hx / 5.0) * edge * (0.5 + 2.1 * dn * dn + 0.5 * dn2);
    }
    s.bottom = s.b + lip;
    s.shadow = s.py > s.b ? 0.26 * exp(-max(s.py - s.bottom, 0.0) / 1.8) * saturate(s.hx / 2.5) : 0.0;
    s.inside = smoothstep(s.top - 0.5 * s.aa, s.top + 0.5 * s.aa, s.py)
             * (1.0 - smoothstep(s.bottom - 0.5 * s.aa, s.bottom + 0.5 * s.aa, s.py))
             * smoothstep(0.1, 0.5, s.hx);
    s.v = saturate((s.py - s.top) / max(s.hx + lip, 0.8));
    float slope = (hAt(s.x + 2.0) - hAt(s.x - 2.0)) / 4.0;
    s.slopeShade = mix(0.9, 1.04, saturate(0.55 + 1.2 * slope));
    return s;
}

// Material code as the fragment draws it: 1 paper, 2 petals, 3 leaves, 0 snow (any other code).
int materialOf(Pile P) {
    int m = code(P.p2.w);
    return (m == 1 || m == 2 || m == 3) ? m : 0;
}

#ifndef GLINTS
// ---- [FRAGMENT] -------------------------------------------------------------
void pileF() {
    Pile P = Pile(vP0, vP1, vP2);
    Surface s = pileSurface(P, vWorld);
    if (!s.valid) discard;
    float alpha = P.p2.x;
    float seed = P.p2.z;
    int material = materialOf(P);

    // In a pass of leaves alone (every pile of it is leaves) the branch is known
    // when the program is built: the surface's noise, fluff and slope, which only
    // the other materials read, are then never worked out.
    if (MATERIALS == 8 || material == 3) {
        if ((MATERIALS & 8) == 0) discard;
        // Below where a fallen leaf shows, only the shadow: the search is left out
        // there in a loop run once or not at all, which a software renderer skips
        // for a block of pixels none of which enters it (it works out both sides
        // of a branch).
        vec4 leaf = vec4(0.0);
#ifdef PILE_WHOLE_QUAD
        int once = 0;
#else
        int once = s.py < s.b + 1.4 ? 0 : 1;
#endif
        for (; once < 1; ++once) leaf = leafHeap(vWorld, P.p0.x, P.p0.y, P.p1.x, seed);
        float la = leaf.a * alpha * (1.0 - smoothstep(s.b + 0.6, s.b + 1.4, s.py));
        fragColor = vec4(leaf.rgb * la, la + s.shadow * (1.0 - la) * alpha);
        return;
    }

    vec3 col = vec3(0.0);
    float v = s.v;
    if (material == 1) {
        if ((MATERIALS & 2) != 0) {
            vec2 cs = vec2(2.6, 1.3);
            float row = floor(vWorld.y / cs.y);
            vec2 g = vec2(vWorld.x / cs.x + 0.5 * mod(row, 2.0), vWorld.y / cs.y);
            vec2 cell = floor(g);
            float h = hash21(cell + seed);
            col = h < 0.12 ? vec3(0.96, 0.74, 0.3)
                           : mix(vec3(0.62, 0.05, 0.05), vec3(0.92, 0.14, 0.1), hash21(cell + 7.7));
            vec2 f = abs(fract(g) - 0.5);
            col *= 1.0 - 0.28 * smoothstep(0.32, 0.5, max(f.x, f.y));
            col *= mix(1.05, 0.62, smoothstep(0.1, 1.0, v)) * s.slopeShade;
        }
    } else if (material == 2) {
        if ((MATERIALS & 4) != 0) {
            col = petalHeap(vWorld, seed);
            col *= mix(1.05, 0.62, smoothstep(0.1, 1.0, v)) * s.slopeShade;
        }
    } else if ((MATERIALS & 1) != 0) {
        col = mix(vec3(0.99, 0.993, 1.0), vec3(0.70, 0.78, 0.92), smoothstep(0.05, 1.0, v) * 0.6);
        col *= s.slopeShade;
        if (s.py - s.top < 1.3) col += 0.05;
        col += hash21(floor(vWorld * u.scale)) * 0.04;
        col += (vnoise(vWorld * vec2(0.7, 1.4) + seed) - 0.5) * 0.05;
    }
    float a = s.inside * alpha;
    fragColor = vec4(col * a, a + s.shadow * (1.0 - s.inside) * alpha);
}
void main() { pileF(); }
#else
// ---- [GLINTS] ---------------------------------------------------------------
// Light added where a twinkling cell lies on the upper part of the snow (alpha 0:
// it brightens what is there and covers nothing).
void glintF() {
    Pile P = piles[vIndex];
    if (materialOf(P) != 0) discard;
    Surface s = pileSurface(P, vWorld);
    if (!s.valid || !(s.v < 0.65)) discard;
    vec2 g = vWorld / GLINT_CELL;
    float h = vCell.z;
    float glint = pow(saturate(sin(u.time * 2.1 + h * 90.0)), 14.0)
                * saturate(1.0 - 2.6 * length(g - vCell.xy - 0.5)) * 1.1;
    float light = glint * s.inside * P.p2.x;
    fragColor = vec4(vec3(light), 0.0);
}
void main() { glintF(); }
#endif
#endif
