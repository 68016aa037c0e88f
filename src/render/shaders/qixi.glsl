// The Qixi scene's sprite drawings, kinds 28 to 30 of the sprite program: the Milky
// Way band (added light from the sky picture, nothing without it), the bamboo with
// its twelve hooks, and a wish strip. Local points with y down, as every festive
// drawing; follows sprite.glsl, which declares these.
//
// Index
//   [BOX]       qixiBox (both stages)
//   [MILKY]     milkyWayF
//   [SASA]      sasaHook, leafSD, sasaF
//   [TANZAKU]   tanzakuF

// ---- [BOX] ------------------------------------------------------------------
void qixiBox(int k, vec4 a, vec4 b, vec4 c, out vec2 lo, out vec2 hi) {
    if (k == 28) {
        vec2 h = 0.5 * clamp(c.xy, vec2(0.0), vec2(20000.0));
        lo = -h;
        hi = h;
    } else if (k == 29) {
        lo = vec2(-90.0, -214.0);
        hi = vec2(90.0, 4.0);
    } else {
        lo = vec2(-8.0, -1.0);
        hi = vec2(8.0, clamp(a.z, 0.0, 2000.0) + 6.0);
    }
}

#ifdef FRAGMENT_STAGE
layout(binding = BIND_SKY_TEX) uniform sampler2D skyTex;

// ---- [MILKY] ----------------------------------------------------------------
vec4 milkyWayF(vec2 p, vec4 a, vec4 b, vec4 c) {
    vec2 size = max(c.xy, vec2(1.0));
    vec2 uv = p / size + 0.5;
    // Feathered ends and long sides.
    float edge = ss(0.0, 0.12, uv.x) * ss(0.0, 0.12, 1.0 - uv.x) * ss(0.0, 0.2, uv.y) * ss(0.0, 0.2, 1.0 - uv.y);
    // Fading toward the horizon, by the world height of the point.
    float wy = a.y - p.x * sin(b.y) + p.y * cos(b.y);
    float k = edge * (1.0 - ss(c.z, max(c.w, c.z + 1.0), wy));
    if (k <= 0.0) discard;  // nothing to add: spare the picture's lookup
    // The level of detail from the band's size on screen, the same for the whole band.
    vec2 texSize = vec2(textureSize(skyTex, 0));
    float lod = max(0.0, log2(max(texSize.x / (size.x * u.scale), texSize.y / (size.y * u.scale))));
    vec3 col = textureLod(skyTex, clamp(uv, 0.0, 1.0), lod).rgb * 1.25 * k;
    return vec4(col, 0.0);
}

// ---- [SASA] -----------------------------------------------------------------
const vec2 sasaHooks[12] = SASA_HOOK_LIST;  // kSasaHooks of render/SasaHooks.h
const vec2 SASA_TOP = vec2(-6.0, -190.0);

// The stalk's x at height y (it leans a little left as it rises).
float stalkX(float y) { return SASA_TOP.x * saturate(-y / -SASA_TOP.y); }

// A lanceolate leaf from `base` along the unit direction `dir` (y down), its tip
// drooping: the distance (x) and how far along (y).
vec2 leafSD(vec2 p, vec2 base, vec2 dir, float len, float wid) {
    vec2 q = p - base;
    float t = clamp(dot(q, dir) / len, 0.0, 1.0);
    vec2 mid = dir * len * t + vec2(0.0, 0.22 * len * t * t);
    // t^0.75 as two square roots: a pow costs a logarithm and an exponential.
    float hw = 0.5 * wid * pow(max(sin(PI * sqrt(t * sqrt(t))), 0.0), 0.8) + 0.05;
    float along = dot(q, dir) / len;
    float d = length(q - mid) - hw;
    d = max(d, max(-along * len, (along - 1.0) * len));
    return vec2(d, t);
}

vec3 sasaLeafColour(float h, float rib) {
    vec3 col = mix(vec3(0.22, 0.46, 0.18), vec3(0.36, 0.58, 0.22), h);
    return mix(col, col * 1.35 + 0.04, rib);
}

const vec4 sasaLeaves[SASA_LEAVES] = SASA_LEAF_LIST;        // direction, length, width
const float sasaLeafShades[SASA_LEAVES] = SASA_LEAF_SHADES;  // 0 to 1

// Composites the n leaves of a spray at `at`, from leaf `first` of the list. Only the
// leaves near p are worked out: their bits are gathered first and the loop runs over
// them alone (a test and `continue` would still cost every leaf's maths on a
// software renderer, which steps a block of pixels through both ways).
vec4 sasaSpray(vec4 acc, vec2 p, vec2 at, int first, int n, float aa) {
    int near = 0;
    for (int j = 0; j < n; ++j) {
        vec4 leaf = sasaLeaves[first + j];
        // The midrib stays within 0.61 of the length from the point halfway along and
        // halfway down the droop, the blade within half the width of the midrib:
        // further off the shape need not be worked out.
        vec2 centre = at + leaf.xy * (0.5 * leaf.z) + vec2(0.0, 0.11 * leaf.z);
        if (length(p - centre) <= 0.61 * leaf.z + 0.5 * leaf.w + 0.05 + aa) near |= 1 << j;
    }
    while (near != 0) {
        int j = findLSB(near);
        near &= near - 1;
        vec4 leaf = sasaLeaves[first + j];
        vec2 dir = leaf.xy;
        float len = leaf.z, wid = leaf.w;
        vec2 l = leafSD(p, at, dir, len, wid);
        if (l.x > aa) continue;
        vec2 q = p - at;
        float across = abs(dot(q, vec2(-dir.y, dir.x)) - 0.22 * len * l.y * l.y * dir.x);
        float rib = (1.0 - ss(0.15, 0.55, across)) * (1.0 - l.y) * 0.6;
        acc = over(acc, sasaLeafColour(sasaLeafShades[first + j], rib), cover(l.x, aa));
    }
    return acc;
}

vec4 sasaF(vec2 p, float aa) {
    vec4 acc = vec4(0.0);
    vec3 green = vec3(0.42, 0.6, 0.26);
    // The branches, behind the stalk, each from 18 points below its hook; a branch is
    // worked out only where p is within its half length and width of its middle.
    int near = 0;
    for (int i = 0; i < 12; ++i) {
        vec2 hk = sasaHooks[i];
        vec2 from = vec2(stalkX(hk.y + 18.0), hk.y + 18.0);
        if (length(p - 0.5 * (from + hk)) <= 0.5 * length(hk - from) + 1.1 + aa) near |= 1 << i;
    }
    while (near != 0) {
        int i = findLSB(near);
        near &= near - 1;
        vec2 hk = sasaHooks[i];
        vec2 from = vec2(stalkX(hk.y + 18.0), hk.y + 18.0);
        float d = sdStroke(p, from, hk, 1.1, 0.55);
        if (d < aa) acc = over(acc, green * 0.9, cover(d, aa));
    }
    // The stalk, thinning upward, with eight nodes.
    vec2 sg = sdSeg(p, vec2(0.0), SASA_TOP);
    float w = mix(2.7, 1.1, sg.y);
    float dS = sg.x - w;
    if (dS < aa) {
        float sideLit = 0.85 + 0.3 * saturate(0.5 + 0.5 * (p.x - stalkX(p.y)) / w);
        acc = over(acc, green * sideLit, cover(dS, aa));
        float node = abs(fract(sg.y * 8.0 + 0.5) - 0.5) * 190.0 / 8.0;
        acc = over(acc, green * 0.62, cover(node - 0.6, aa) * cover(dS + 0.2, aa));
    }
    // The leaves: a spray at every hook near p and one at the top.
    near = 0;
    for (int i = 0; i < 12; ++i)
        if (length(p - sasaHooks[i]) <= 30.0) near |= 1 << i;
    while (near != 0) {
        int i = findLSB(near);
        near &= near - 1;
        acc = sasaSpray(acc, p, sasaHooks[i], 5 * i, 5, aa);
    }
    if (length(p - SASA_TOP) < 28.0) acc = sasaSpray(acc, p, SASA_TOP, SASA_TOP_LEAF, 7, aa);
    return acc;
}

// ---- [TANZAKU] --------------------------------------------------------------
vec3 tanzakuColour(int i) {
    return i == 0 ? vec3(0.86, 0.22, 0.24) : i == 1 ? vec3(0.2, 0.42, 0.78) : i == 2 ? vec3(0.96, 0.8, 0.26)
         : i == 3 ? vec3(0.97, 0.96, 0.92) : vec3(0.58, 0.32, 0.68);
}

vec4 tanzakuF(vec2 p, vec4 a, vec4 b, float aa) {
    float L = clamp(a.z, 0.0, 2000.0);
    vec4 acc = vec4(0.0);
    float y0 = 2.5;
    float dPaper = sdBox(p - vec2(0.0, y0 + 0.5 * L), vec2(6.2, 0.5 * L), 0.6);
    if (L > 0.5 && dPaper < aa) {
        vec3 col = tanzakuColour(int(clamp(floor(b.z + 0.5), 0.0, 4.0)));
        // Paper: a faint grain, a little shade toward the bottom and the edges.
        col *= 0.95 + 0.05 * vnoise(vec2(1.3 * p.x, 0.35 * p.y) + 7.0);
        col *= 1.0 - 0.08 * saturate((p.y - y0) / max(L, 1.0)) - 0.1 * ss(4.2, 6.2, abs(p.x));
        float hole = length(p - vec2(0.0, 5.6)) - 0.9;
        acc = over(acc, col, cover(dPaper, aa) * (1.0 - cover(hole, aa)));
    }
    float dCord = sdSeg(p, vec2(0.0, 0.6), vec2(0.0, 5.6)).x - 0.45;
    acc = over(acc, vec3(0.9, 0.86, 0.78), cover(dCord, aa));
    return acc;
}

vec4 qixiF(int k, vec2 p, vec4 a, vec4 b, vec4 c, float aa) {
    vec4 col = vec4(0.0);
    if (k == 28) { if ((FESTIVE & (1 << 17)) != 0) col = milkyWayF(p, a, b, c); }
    else if (k == 29) { if ((FESTIVE & (1 << 18)) != 0) col = sasaF(p, aa); }
    else if ((FESTIVE & (1 << 19)) != 0) col = tanzakuF(p, a, b, aa);
    return col;
}
#endif
