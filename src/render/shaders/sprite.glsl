// Sprite program: everything that is not a flake, pile, figure, star or label.
//
// Index
//   [VERTEX]    spriteV: quads by kind
//   [KINDS]     skyRect, snowball, powder, shadow, bulb, glow, splat, sparkle,
//               smoke, beam, wire
//   [FESTIVE]   festiveBox, festiveTurns (both stages); lanternF, skyLanternF,
//               crackerF, qingF, scrollF, festiveF
//   [SAKURA]    blossomF, sprigF (the cherry sprig)
//   [FRAGMENT]  spriteF: sky-pass occlusion and the kind dispatch
//
// Kinds 11 and above are the festive drawings, each in its own local frame (y
// down) turned about a.xy. FESTIVE names the ones a pass draws, bit k - 11 for
// kind k; without it every one is compiled in. Kinds 16 to 30 draw nothing yet:
// their quads collapse off screen; the rain's 21 to 23 are drawn in rain.glsl.
//
// SPRITE_BOXES (tests only) fills each sprite's quad instead of drawing it.

layout(std430, binding = BIND_RECORDS) readonly buffer Sprites { Sprite sprites[]; };

#ifndef FESTIVE
#define FESTIVE 1048575
#endif

// ---- [FESTIVE] placement -----------------------------------------------------
bool festiveFinite(float x) { return (floatBitsToUint(x) & 0x7f800000u) != 0x7f800000u; }

// The Qixi kinds 28 to 30, drawn in qixi.glsl (after this file).
void qixiBox(int k, vec4 a, vec4 b, vec4 c, out vec2 lo, out vec2 hi);
#ifdef FRAGMENT_STAGE
vec4 qixiF(int k, vec2 p, vec4 a, vec4 b, vec4 c, float aa);
#endif

// Kinds that have no drawing yet.

// Kinds drawn turned by b.y.
bool festiveTurns(int k) {
    return !(k == 13 || k == 16 || k == 18 || k == 21 || k == 26);
}

// How far a lantern's glow reaches, in the body's radii (see lanternF).
const float LANTERN_GLOW = 2.25;

// The local box (y down) of a festive kind; codes past the list take the qing's.
void festiveBox(int k, vec4 a, vec4 b, vec4 c, out vec2 lo, out vec2 hi) {
    float R = clamp(a.z, 0.0, 2000.0);
    if (k == 11) {
        // The glow about the body, the string above it and the tassel below the
        // bottom cap, as lanternF places them; a point of soft edge all round.
        R = max(R, 0.5);
        vec2 rr = c.x > 0.5 ? vec2(0.72 * R, 1.3 * R) : vec2(R, 0.84 * R);
        float len = clamp(b.w, 0.0, 2000.0);
        float body = len + 0.2 * R + rr.y;
        float tassel = len + 0.38 * R + 2.0 * rr.y + 0.4 + 1.15 * R;
        vec2 glow = LANTERN_GLOW * rr;
        lo = vec2(-glow.x - 1.0, min(-2.0, body - glow.y - 1.0));
        hi = vec2(glow.x + 1.0, max(tassel + 2.0, body + glow.y + 1.0));
    } else if (k == 12) {
        lo = vec2(-2.6 * R);
        hi = vec2(2.6 * R);
    } else if (k == 13) {
        lo = vec2(-9.0, -4.0);
        hi = vec2(9.0, 12.0 + 3.4 * clamp(b.z, 0.0, 200.0));
    } else if (k == 15) {
        lo = vec2(-0.5 * R - 6.0, -4.0);
        hi = vec2(0.5 * R + 6.0, clamp(b.w * b.z, 0.0, 4000.0) + 5.0);
    } else if (k >= 21 && k <= 23) {
        rainBox(k, a, b, lo, hi);
    } else if (k == 20) {
        lo = vec2(-6.0, -8.0) * R;
        hi = vec2(48.0, 22.0) * R;
    } else if (k == 24) {  // acorn
        lo = vec2(-1.2 * R - 1.5, -1.8 * R - 1.5);
        hi = vec2(1.2 * R + 1.5, 1.4 * R + 1.5);
    } else if (k == 25) {  // rake, fixed size
        lo = vec2(-21.0, -77.0);
        hi = vec2(46.0, 6.0);
    } else if (k == 26) {  // pumpkin
        lo = vec2(-1.35 * R - 1.5, -2.4 * R - 1.5);
        hi = vec2(1.35 * R + 1.5, 1.5);
    } else if (k == 27) {  // bat
        lo = vec2(-2.7 * R - 1.5, -2.2 * R - 1.5);
        hi = vec2(2.7 * R + 1.5, 1.5 * R + 1.5);
    } else if (k == 16) {  // moon and its halo
        lo = vec2(-3.0 * R - 2.0);
        hi = vec2(3.0 * R + 2.0);
    } else if (k == 17) {  // rabbit lantern, either facing
        lo = vec2(-1.75 * R - 2.0, -2.1 * R - 2.0);
        hi = vec2(1.75 * R + 2.0, 0.95 * R + 2.0);
    } else if (k == 18) {  // mortar, its resting pestle
        lo = vec2(-1.2 * R - 2.0, -3.1 * R - 2.0);
        hi = vec2(1.4 * R + 2.0, 2.0);
    } else if (k == 19) {  // mooncake
        lo = vec2(-1.1 * R - 2.0);
        hi = vec2(1.1 * R + 2.0);
    } else {
        lo = vec2(-1.7 * R, -R - 13.0);
        hi = vec2(1.7 * R, R + 4.0);
    }
}

// Where a glow (kind 4) ends, in its radii along the squashed axis: a point
// inside 1.25 radii, past which it adds exactly nothing; its quad ends there at most.
float glowEnd(vec4 a, vec4 b) {
    float R = max(a.z, 1e-2);
    return max(1.25 - 1.0 / (R * min(max(b.w, 0.05), 1.0)), 0.5);
}

// How far (in radii) a faint glow or puff shows at all: beyond it every channel
// of its drawing stays under 0.4 of a level, which an 8-bit target keeps as
// nothing, so its quad ends there (the picture is the same byte for byte).
// Mirrored by spriteBox (Damage.cpp). LOOSE_QUADS (tests only) keeps the full reach.
const float SHOWN = 0.4 / 255.0;
float glowReach(vec4 a, vec4 b, vec4 c) {
#ifdef LOOSE_QUADS
    return 1.25;
#endif
    // glow(): past s = 0.3 its light is at most 0.424 a.w exp(-3 s) / (1 - exp(-3 X^2)).
    float X = glowEnd(a, b);
    float peak = 0.424 * a.w * max(max(c.r, c.g), c.b) / (1.0 - exp(-3.0 * X * X));
    float s = max(0.3, log(max(peak / SHOWN, 1.0)) / 3.0);
    return min(sqrt(s), 1.25);
}
float smokeReach(vec4 a, vec4 c) {
#ifdef LOOSE_QUADS
    return 1.25;
#endif
    // smoke(): its opacity is e^2 a.w with e at most 1 - 0.85 |q|.
    float shown = SHOWN / max(1.0, max(max(c.r, c.g), c.b));
    return clamp((1.0 - sqrt(shown / max(a.w, 1e-9))) / 0.85, 0.0, 1.25);
}

VARY vec2 vLocal;  // offset from a.xy (y down), or the world point for kinds 7, 9, 10
flat VARY vec4 vA;
flat VARY vec4 vB;
flat VARY vec4 vC;

// ---- [VERTEX] ---------------------------------------------------------------
#ifdef VERTEX_STAGE
void spriteV() {
    Sprite s = sprites[uBase + gl_InstanceID];
    vA = s.a;
    vB = s.b;
    vC = s.c;
    vec2 corner = quadV[gl_VertexID];
    int k = code(s.b.x);
    float R = s.a.z;
    vec2 world;
    if (k >= 11) {
        bool lanesOk = true;
        for (int i = 0; i < 4; ++i)
            lanesOk = lanesOk && festiveFinite(s.a[i]) && festiveFinite(s.b[i]) && festiveFinite(s.c[i]);
        if (!lanesOk) {
            vLocal = vec2(0.0);
            gl_Position = vec4(2.0, 2.0, 2.0, 1.0);  // outside the clip volume: no fragments
            return;
        }
        vec2 lo, hi;
        festiveBox(k, s.a, s.b, s.c, lo, hi);
        if (k >= 28 && k <= 30) qixiBox(k, s.a, s.b, s.c, lo, hi);
        vec2 l = mix(lo, hi, corner * 0.5 + 0.5);
        float th = festiveTurns(k) ? s.b.y : 0.0;
        float c = cos(th), sn = sin(th);
        vLocal = l;
        world = s.a.xy + vec2(l.x * c + l.y * sn, -l.x * sn + l.y * c);
    } else if (k == 10) {
        world = s.a.xy + (corner * 0.5 + 0.5) * s.c.xy;
        vLocal = world;
    } else if (k == 7 || k == 9) {
        vec2 seg = s.c.xy - s.a.xy + vec2(1e-4, 0.0);
        vec2 d = seg / length(seg);
        float w = k == 7 ? R + 1.2 : 7.0 * R + 2.0;
        vec2 along = corner.x < 0.0 ? s.a.xy - d * w : s.c.xy + d * w;
        world = along + vec2(-d.y, d.x) * corner.y * w;
        vLocal = world;
    } else {
        float kind = s.b.x;
        vec2 h;
        if (kind < 0.5) h = vec2(R * 1.45 + 1.0);
        else if (kind < 1.5) h = vec2(R * 1.7 + 1.0);
        else if (kind < 2.5) h = vec2(R + 2.0, R * s.b.w + 2.0);
        else if (kind < 3.5) h = vec2(R * 3.2 + 1.0);
        else if (kind < 4.5)
            h = vec2(R, R * max(s.b.w, 0.05)) * min(glowReach(s.a, s.b, s.c), min(glowEnd(s.a, s.b) + 0.02, 1.25));
        else if (kind < 5.5) h = vec2(R * 1.8 + 2.0, R * 2.4 + 2.0);
        else if (kind < 6.5) h = vec2(R * 1.3 + 1.0);
        else if (kind < 8.5) h = vec2(R * smokeReach(s.a, s.c));
        else h = vec2(R * 1.25);
        vLocal = corner * h;
        world = s.a.xy + vLocal;
    }
    gl_Position = toNDC(world);
}
void main() { spriteV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;

// ---- [KINDS] ----------------------------------------------------------------
// A glow exp(-k x2) lowered to reach nothing at x2 = X * X, its peak kept: it
// ends inside its quad instead of at the quad's edge.
float glowTo(float x2, float k, float X) {
    float edge = exp(-k * X * X);
    return max(exp(-k * x2) - edge, 0.0) / (1.0 - edge);
}

// Outlines made of noise along the angle a = atan(p.y, p.x) would break with a
// step where a jumps from pi to -pi (at the left). Over the last stretch before
// that cut the noise fades into the value found just past it, so the outline
// closes; everywhere else it is the plain noise of the angle.
float seamBlend(float a) { return smoothstep(PI - 0.6, PI, a); }

vec4 skyRect(vec2 w, vec4 a, vec4 b, vec4 c) {
    float t = saturate((w.y - a.y) / max(c.y, 1.0));
    float op = a.w * mix(1.0, 0.8, t * t);
    vec3 z = b.yzw;
    vec3 horizon = 2.0 * z + vec3(0.11, 0.05, 0.015) * c.z;
    vec3 col = mix(z, horizon, smoothstep(0.4, 1.0, t)) + (hash21(floor(w)) - 0.5) / 255.0;
    return vec4(max(col, 0.0) * op, op);
}

vec4 snowball(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 1e-3);
    float d = length(p);
    float a0 = atan(p.y, p.x);
    float th = a0 + b.y;
    float lump = mix(vnoise(vec2(th * 1.6 + b.z, b.z)), vnoise(vec2((th - TAU) * 1.6 + b.z, b.z)), seamBlend(a0));
    float rr = max(R * (1.0 + b.w * (lump - 0.5) * 1.3), 1e-3);
    float cov = cover(d - rr, aa);
    if (cov <= 0.0) discard;
    vec2 texP = rot2(p, b.y) * (2.4 / max(0.35 * R, 1.0)) + b.z;
    vec3 col = snowLit(vec2(p.x, -p.y) / rr * 0.98, texP, b.z, u.time);
    col *= 1.0 - 0.12 * saturate(p.y / rr);
    float halo = 0.14 * (1.0 - smoothstep(0.0, 1.6, d - rr)) * (1.0 - cov);
    return vec4(col * cov, cov + halo) * a.w;
}

vec4 powder(vec2 p, vec4 a) {
    float op = exp(-dot(p, p) / max(0.45 * a.z * a.z, 1e-4)) * a.w;
    return vec4(vec3(0.97, 0.98, 1.0) * op, op);
}

vec4 shadowBlob(vec2 p, vec4 a, vec4 b, vec4 c) {
    float R = max(a.z, 1e-3);
    vec2 q = p / vec2(R, R * max(b.w, 1e-3));
    float op = (1.0 - smoothstep(0.15, 1.0, length(q))) * a.w;
    return vec4(c.rgb * op, op);
}

vec4 bulb(vec2 p, vec4 a, vec4 b, vec4 c, float aa) {
    float R = max(a.z, 1e-3);
    vec2 q = rot2(p, -b.y);
    float heat = b.z;
    float round_ = length(q - vec2(0.0, -0.35 * R)) - R;
    vec2 sg = sdSeg(q, vec2(0.0, -0.4 * R), vec2(0.0, -2.25 * R));
    float glassD = min(round_, sg.x - mix(R, 0.18 * R, sg.y));
    float sockD = sdBox(q - vec2(0.0, 0.95 * R), vec2(0.62 * R, 0.55 * R), 0.35);
    vec3 sock = vec3(0.11, 0.2, 0.13) * (1.0 + 0.4 * saturate(-q.x / (0.62 * R)));
    float core = 1.0 - saturate(length(q - vec2(0.0, -0.9 * R)) / (1.6 * R));
    vec3 glass = mix(c.rgb * 0.75, mix(c.rgb, vec3(1.0, 0.98, 0.92), 0.65), core * (0.4 + 0.6 * heat));
    float hl = saturate(1.0 - length(q - vec2(-0.4 * R, -1.2 * R)) / (0.5 * R));
    glass += 0.25 * hl * hl;
    vec4 acc = over(vec4(0.0), glass, cover(glassD, aa));
    acc = over(acc, sock, cover(sockD, aa));
    return acc * a.w;
}

vec4 glow(vec2 p, vec4 a, vec4 b, vec4 c) {
    float squash = max(b.w, 0.05);
    vec2 q = p / vec2(1.0, squash);
    float R = max(a.z, 1e-2);
    float s = dot(q, q) / (R * R);
    float X = glowEnd(a, b);
    float op = (0.75 * glowTo(s, 9.0, X) + 0.3 * glowTo(s, 3.0, X)) * a.w;
    return vec4(c.rgb * op, 0.0);
}

// Radius of a splat's body with its splash rays at the angle th.
float splatEdge(float th, float R, float seed) {
    float body = R * (0.62 + 0.2 * vnoise(vec2(2.3 * th + seed, seed))
                      + 0.16 * pow(vnoise(vec2(6.5 * th + 3.0 * seed, 1.7)), 3.0));
    float rays = 0.26 * R * pow(vnoise(vec2(8.0 * th + 5.0 * seed, 0.7 * seed)), 2.5);
    return body + rays;
}

vec4 splat(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 1e-3);
    float seed = b.z, age = b.w;
    float d = length(p);
    float th = atan(p.y, p.x);
    float dist = d - mix(splatEdge(th, R, seed), splatEdge(th - TAU, R, seed), seamBlend(th));
    for (int i = 0; i < 7; ++i) {
        float fi = float(i);
        float h1 = fract(sin(12.9 * seed + 78.2 * fi) * 43758.5);
        float h2 = fract(sin(4.1 * seed + 31.7 * fi) * 24634.6);
        vec2 at = vec2(cos(TAU * h1), sin(TAU * h1)) * R * (1.0 + 0.45 * h2);
        dist = min(dist, length(p - at) - R * (0.04 + 0.07 * h2));
    }
    dist += (vnoise(0.42 * p + 7.0 * seed) - 0.5) * 0.07 * R + (vnoise(1.1 * p + seed) - 0.5) * 1.1;
    for (int i = 0; i < 3; ++i) {
        float h = fract(sin(7.3 * seed + 51.1 * float(i)) * 13758.5);
        float x = (h - 0.5) * R;
        float end = R * (0.5 + 0.9 * max(age, 0.0) * (0.4 + h));
        vec2 sg = sdSeg(p, vec2(x, 0.3 * R), vec2(x, max(end, 0.3 * R)));
        dist = min(dist, sg.x - 0.06 * R * mix(1.0, 0.55, sg.y));
    }
    if (dist > 3.0) discard;
    float cov = cover(dist, 2.2 * aa);
    float thick = saturate(-dist / (0.45 * R));
    vec3 col = mix(vec3(0.82, 0.88, 0.97), vec3(0.99, 0.995, 1.0), thick);
    vec2 dir = p / max(d, 1e-4);
    col += vec3(0.10, 0.09, 0.07) * saturate(dot(dir, vec2(-0.55, -0.83))) * (1.0 - thick);
    col += (vnoise(0.9 * p + seed) - 0.5) * 0.09 + (vnoise(2.6 * p) - 0.5) * 0.05;
    float g = hash21(floor(p * 1.3));
    if (g > 0.988) col += (0.5 + 0.5 * sin(5.0 * u.time + 60.0 * g)) * 0.35;
    float op = cov * mix(0.5, 0.97, smoothstep(0.0, 0.55, thick));
    float rim = 0.18 * (1.0 - smoothstep(0.0, 2.4, dist)) * (1.0 - cov);
    return vec4(col * op, op + rim) * a.w;
}

vec4 sparkle(vec2 p, vec4 a, vec4 b, vec4 c) {
    vec2 q = rot2(p, b.y) / max(a.z, 1e-3);
    vec2 aq = abs(q);
    float s = exp(-9.0 * aq.x) * exp(-1.6 * aq.y) + exp(-9.0 * aq.y) * exp(-1.6 * aq.x)
            + 0.8 * exp(-6.0 * dot(q, q));
    // The arms fade out a point inside the quad (1.3 R + 1) instead of being cut by it.
    float E = 1.3 * max(a.z, 1e-3);
    s *= 1.0 - smoothstep(0.5 * E, E, length(p));
    return vec4(c.rgb * s * a.w, 0.25 * s * a.w);
}

// b.y, when above 0, is the clock its curl was taken at (a puff held between
// looks); otherwise the curl follows the world's clock.
vec4 smoke(vec2 p, vec4 a, vec4 b, vec4 c) {
    vec2 q = p / max(a.z, 1e-3);
    float curl = b.y > 0.0 ? b.y : u.time;
    float n = 0.6 * vnoise(1.7 * q + 3.1 * b.z + 0.03 * curl) + 0.4 * vnoise(4.1 * q - b.z);
    float e = saturate(1.0 - length(q) * (0.85 + 0.5 * n));
    float op = e * e * a.w;
    return vec4(c.rgb * op, op);
}

vec4 beam(vec2 w, vec4 a, vec4 b, vec4 c) {
    vec2 sg = sdSeg(w, a.xy, c.xy);
    float width = max(a.z, 1e-3);
    float core = exp(-1.5 * sg.x * sg.x / (width * width));
    // The halo ends a point inside the quad (the segment plus 7 widths and 2).
    float edge = exp(-(7.0 * width + 1.0) / (2.5 * width));
    float halo = 0.35 * max(exp(-sg.x / (2.5 * width)) - edge, 0.0) / (1.0 - edge);
    float taper = mix(1.0, pow(sg.y, 1.8), c.z);
    vec3 rgb = b.yzw * (core + halo) * a.w * taper;
    // Light more than cover: the alpha stays at most 0.4 even for the brightest core.
    float alpha = min(0.4 * max(rgb.r, max(rgb.g, rgb.b)), 0.4);
    return vec4(rgb, max(alpha, 0.0));
}

vec4 wire(vec2 w, vec4 a, vec4 b, vec4 c, float aa) {
    float dist = sdSeg(w, a.xy, c.xy).x - a.z;
    float cov = cover(dist, aa) * a.w;
    vec3 col = (b.y + b.z + b.w) > 0.0 ? b.yzw : vec3(0.06, 0.09, 0.07);
    return vec4(col * cov, cov);
}


// ---- [FESTIVE] drawings ------------------------------------------------------
// Local points with y down; colours linear; each returns premultiplied colour
// before the record's alpha.

// A round-cornered box about c of half-size h.
float fBox(vec2 p, vec2 c, vec2 h, float r) { return sdBox(p - c, h, min(r, min(h.x, h.y))); }

// A hanging lantern: a.xy the hook, a.z its radius, b.y the swing, b.z its seed,
// b.w the string's length, c.x its style (1 tall), c.y its brightness, c.w the
// tassel's sway (-1..1). Its whole look is in its record: one held still needs
// no redraw.
vec4 lanternF(vec2 p, vec4 a, vec4 b, vec4 c, float aa) {
    float R = max(a.z, 0.5);
    float len = max(b.w, 0.0);
    bool tall = c.x > 0.5;
    float bright = clamp(c.y, 0.0, 2.0);
    vec2 rr = tall ? vec2(0.72 * R, 1.3 * R) : vec2(R, 0.84 * R);
    float capH = 0.2 * R;
    vec2 bc = vec2(0.0, len + capH + rr.y);
    vec4 acc = vec4(0.0);

    // A warm glow under everything; it covers what lies beneath only slightly.
    vec2 gq = (p - bc) / (1.5 * rr);
    float g = glowTo(dot(gq, gq), 1.6, LANTERN_GLOW / 1.5) * 0.34 * bright;
    acc = vec4(vec3(1.0, 0.36, 0.12) * g, 0.55 * g);

    // The string from the hook to the cap.
    float dStr = sdSeg(p, vec2(0.0, 0.0), vec2(0.0, len + 0.5 * capH)).x - 0.38;
    acc = over(acc, vec3(0.4, 0.06, 0.05), cover(dStr, aa));

    // The body, lit from within, with ribs along its longitudes.
    vec2 q = (p - bc) / rr;
    float dBody = sdEllipse(p - bc, rr);
    if (dBody < aa) {
        float inner = (1.0 - min(dot(q, q), 1.0)) * bright;
        vec3 col = mix(vec3(0.5, 0.02, 0.03), vec3(1.0, 0.36, 0.14), ss(0.0, 0.9, inner));
        col = mix(col, vec3(1.0, 0.78, 0.46), 0.55 * ss(0.55, 1.0, inner));
        float across = q.x / sqrt(max(1.0 - q.y * q.y, 1e-3));
        float lon = asin(clamp(across, -1.0, 1.0)) / (0.5 * PI);
        float n = tall ? 3.5 : 3.0;
        float ribD = abs(fract(lon * n + 0.5) - 0.5);
        float rib = 1.0 - ss(0.03, 0.09, ribD);
        col *= 1.0 - 0.32 * rib;
        acc = over(acc, col, cover(dBody, aa));
    }

    // Gold caps, top and bottom, brighter on the left.
    vec3 gold = vec3(0.96, 0.74, 0.3);
    float topY = len + 0.5 * capH, botY = bc.y + rr.y - 0.1 * capH;
    float wTop = 0.46 * rr.x, wBot = 0.38 * rr.x;
    float dTop = fBox(p, vec2(0.0, topY), vec2(wTop, 0.5 * capH + 0.4), 0.8);
    float dBot = fBox(p, vec2(0.0, botY + 0.5 * capH), vec2(wBot, 0.5 * capH + 0.4), 0.8);
    acc = over(acc, gold * (1.15 - 0.35 * saturate(0.5 + 0.5 * p.x / wTop)), cover(dTop, aa));
    acc = over(acc, gold * (1.15 - 0.35 * saturate(0.5 + 0.5 * p.x / wBot)), cover(dBot, aa));

    // The thread tassel below the bottom cap, swaying, with a gold knot.
    float ty = botY + capH + 0.4;
    float depth = p.y - ty;
    if (depth > -2.0 && depth < 1.15 * R + 1.0) {
        float dd = max(depth, 0.0);
        float sway = clamp(c.w, -1.0, 1.0) * 0.04 * dd;
        float half_ = 0.5 + 0.14 * dd;
        float dT = max(abs(p.x - sway) - half_, max(-depth, depth - 1.15 * R));
        float threads = 0.85 + 0.15 * sin(6.0 * (p.x - sway));
        float fadeOut = 1.0 - ss(0.9 * R, 1.15 * R, dd);
        acc = over(acc, vec3(0.82, 0.09, 0.07) * threads, cover(dT, aa) * fadeOut);
        acc = over(acc, gold, cover(length(p - vec2(0.0, ty + 0.6)) - 1.3, aa));
    }
    return acc;
}

vec4 skyLanternF(vec2 p, vec4 a, vec4 c, float aa) {
    float R = max(a.z, 0.5);
    float bright = clamp(c.x, 0.0, 2.0);
    vec2 gq = p / vec2(1.2 * R, 1.3 * R);
    float g = glowTo(dot(gq, gq), 1.3, 1.8) * 0.42 * bright;
    vec4 acc = vec4(vec3(1.0, 0.55, 0.2) * g, 0.35 * g);

    // The shade: wide at the top, narrower at the open bottom, its top rounded.
    float y0 = -0.6 * R, y1 = 0.9 * R;
    float t = saturate((p.y - y0) / (y1 - y0));
    float w = mix(0.78 * R, 0.56 * R, t);
    float dSide = max(abs(p.x) - w, max(y0 - p.y, p.y - y1));
    float dTop = sdEllipse(p - vec2(0.0, y0), vec2(0.78 * R, 0.4 * R));
    float dShade = min(dSide, dTop);
    if (dShade < aa) {
        float down = saturate((p.y + R) / (1.9 * R));
        vec3 paper = mix(vec3(0.98, 0.6, 0.26), vec3(1.0, 0.9, 0.62), down * down) * bright;
        paper *= 0.94 + 0.06 * cos(p.x / max(w, 1e-3) * 9.0);
        acc = over(acc, paper, cover(dShade, aa));
    }
    float dFlame = sdEllipse(p - vec2(0.0, 0.78 * R), vec2(0.2 * R, 0.3 * R));
    acc = over(acc, vec3(1.0, 0.95, 0.75) * bright, cover(dFlame, aa));
    return acc;
}

// One firecracker of a string: a capsule leaning out to side s at height y.
vec4 oneCracker(vec4 acc, vec2 p, float y, float s, float aa) {
    vec2 A = vec2(0.6 * s, y), B = vec2(5.2 * s, y + 2.6);
    vec2 sg = sdSeg(p, A, B);
    float d = sg.x - 1.25;
    if (d > aa) return acc;
    vec3 red = vec3(0.82, 0.08, 0.06);
    // A gold band round its middle quarter.
    vec3 col = mix(red, vec3(0.95, 0.75, 0.32), 1.0 - ss(-0.04, 0.0, abs(sg.y - 0.5) - 0.125));
    // Lit from the top: the side facing up is brighter.
    vec2 dir = normalize(B - A);
    float side = dot(p - A, vec2(-dir.y, dir.x) * -s);
    col *= 0.78 + 0.3 * saturate(0.5 + 0.5 * side / 1.25);
    return over(acc, col, cover(d, aa));
}

vec4 crackerF(vec2 p, vec4 b, float aa) {
    float n = floor(clamp(b.z, 0.0, 200.0) + 0.5);
    float left = floor(clamp(b.w, 0.0, n) + 0.5);
    float end = 8.0 + 3.4 * (n - 1.0) + 3.0;
    vec4 acc = vec4(0.0);
    acc = over(acc, vec3(0.35, 0.22, 0.12), cover(sdSeg(p, vec2(0.0, -2.0), vec2(0.0, max(end, -2.0))).x - 0.4, aa));
    // The crackers near this height: k counts from the bottom; the lowest n - left are gone.
    float kMid = floor(n - 1.0 - (p.y - 8.0) / 3.4);
    for (int j = -1; j <= 1; ++j) {
        float k = kMid - float(j);
        if (k < n - left || k > n - 1.0) continue;
        float s = mod(k, 2.0) < 0.5 ? -1.0 : 1.0;
        acc = oneCracker(acc, p, 8.0 + 3.4 * (n - 1.0 - k), s, aa);
    }
    return acc;
}

vec4 qingF(vec2 p, vec4 a, float aa) {
    float R = max(a.z, 0.5);
    vec4 acc = vec4(0.0);
    // The red packet above the lettuce, with its gold border and ring.
    vec2 pc = vec2(0.0, -R - 5.0);
    float dP = fBox(p, pc, vec2(3.6, 4.8), 0.8);
    vec3 gold = vec3(0.98, 0.78, 0.32);
    vec3 red = vec3(0.86, 0.1, 0.09);
    float border = cover(abs(dP + 0.7) - 0.3, aa);
    float ring = cover(abs(length(p - pc - vec2(0.0, 0.6)) - 1.7) - 0.35, aa);
    acc = over(acc, mix(red, gold, max(border, ring)), cover(dP, aa));

    // The lettuce: a ruffled ball, lit from the upper left, with leaf layers.
    float th = atan(p.y, p.x);
    float rr = R * (1.0 + 0.07 * sin(9.0 * th) + 0.04 * sin(17.0 * th + 1.3));
    float r = length(p);
    float dL = r - rr;
    if (dL < aa) {
        vec2 d = p / rr;
        vec3 n = vec3(d.x, -d.y, sqrt(max(1.0 - dot(d, d), 0.0)));
        float lit = saturate(dot(n, normalize(vec3(-0.5, 0.6, 0.62))) * 0.8 + 0.25);
        vec3 col = mix(vec3(0.3, 0.58, 0.18), vec3(0.72, 0.9, 0.42), lit);
        float layer = r / (0.32 * R) + 0.25 * sin(7.0 * th);
        col *= 0.86 + 0.14 * ss(0.0, 0.35, abs(fract(layer) - 0.5));
        float rib = cover(abs(p.x + 0.15 * p.y) - 0.35, aa) * ss(-0.2 * R, 0.6 * R, p.y);
        col = mix(col, vec3(0.85, 0.95, 0.7), 0.5 * rib);
        acc = over(acc, col, cover(dL, aa));
    }
    // A red tie band at its top.
    float dTie = fBox(p, vec2(0.0, -rr * 0.96 - 0.2), vec2(2.6, 1.1), 0.6);
    acc = over(acc, red, cover(dTie, aa));
    return acc;
}

vec4 scrollF(vec2 p, vec4 a, vec4 b, float aa) {
    float W = max(a.z, 1.0);
    float L = clamp(b.w * b.z, 0.0, 4000.0);
    vec4 acc = vec4(0.0);
    float dPaper = max(abs(p.x) - 0.5 * W, max(-p.y, p.y - L));
    if (L > 0.0 && dPaper < aa) {
        vec3 col = vec3(0.78, 0.07, 0.07) * (0.94 + 0.06 * sin(0.5 * p.y));
        float line = cover(abs(dPaper + 0.8) - 0.25, aa);
        col = mix(col, vec3(0.95, 0.74, 0.3), line);
        acc = over(acc, col, cover(dPaper, aa));
    }
    float hw = 0.5 * W + 2.6;
    for (int i = 0; i < 2; ++i) {
        float y = i == 0 ? 0.0 : L;
        float dRod = fBox(p, vec2(0.0, y), vec2(hw, 1.3), 1.0);
        acc = over(acc, vec3(0.42, 0.2, 0.1) * (1.1 - 0.25 * saturate((p.y - y + 1.3) / 2.6)), cover(dRod, aa));
        float dKnob = min(length(p - vec2(-hw, y)), length(p - vec2(hw, y))) - 1.5;
        acc = over(acc, vec3(0.95, 0.74, 0.3), cover(dKnob, aa));
    }
    return acc;
}

// ---- [SAKURA] cherry sprig ---------------------------------------------------
// A five-petalled cherry blossom of radius R at c, turned by turn (sprig units).
vec4 blossomF(vec4 acc, vec2 p, vec2 c, float R, float turn, float aa) {
    vec2 q = p - c;
    if (length(q) > 1.15 * R + aa) return acc;
    vec3 inner = vec3(0.96, 0.64, 0.74), outer = vec3(1.0, 0.95, 0.96);
    for (int i = 0; i < 5; ++i) {
        float th = turn + float(i) * 1.2566371;
        vec2 pq = rot2(q, -th);  // petal frame: x out from the centre
        float dP = sdEllipse(pq - vec2(0.55 * R, 0.0), vec2(0.5 * R, 0.4 * R));
        // The small notch at the petal's tip.
        dP = max(dP, -(length(pq - vec2(1.08 * R, 0.0)) - 0.13 * R));
        if (dP < aa) {
            float r = saturate(pq.x / (1.05 * R));
            vec3 col = mix(inner, outer, ss(0.1, 0.75, r));
            // Fine veins fanning out from the base.
            col *= 1.0 - 0.05 * ss(0.6, 1.0, cos(pq.y / max(pq.x, 0.05 * R) * 14.0)) * ss(0.15, 0.4, r);
            // A faint shadow where the petal slides under its neighbour.
            col *= 0.94 + 0.06 * ss(-0.4 * R, 0.1 * R, pq.y);
            acc = over(acc, col, cover(dP, aa));
            acc = over(acc, inner * 0.86, 0.5 * cover(abs(dP) - 0.04 * R, aa) * ss(0.3, 0.8, r));
        }
    }
    acc = over(acc, vec3(0.86, 0.36, 0.5), cover(length(q) - 0.24 * R, aa));
    for (int i = 0; i < 7; ++i) {
        float th = turn + 0.45 + float(i) * 0.8975979;
        vec2 tip = rot2(vec2(0.42 * R, 0.0), th);
        float dS = sdStroke(q, vec2(0.0), tip, 0.035 * R, 0.025 * R);
        acc = over(acc, vec3(0.95, 0.62, 0.7), cover(dS, aa));
        acc = over(acc, vec3(1.0, 0.86, 0.42), cover(length(q - tip) - 0.075 * R, aa));
    }
    return acc;
}

// The cherry twig held at (0, 0), drawn in units of a.z points; a white-eye stands on
// its level stretch around (18, 4.6).
vec4 sprigF(vec2 p, vec4 a, float aa) {
    float R = max(a.z, 1e-3);
    p /= R;
    aa /= R;
    vec3 bark = vec3(0.36, 0.24, 0.19);
    vec4 acc = vec4(0.0);
    // The twig: from the grip through (9, 5), level from 12 to 26, bending down to (40, 9.5).
    float dT = sdStroke(p, vec2(0.0, 0.0), vec2(9.0, 5.0), 1.05, 0.85);
    dT = min(dT, sdStroke(p, vec2(9.0, 5.0), vec2(12.0, 5.3), 0.85, 0.8));
    dT = min(dT, sdStroke(p, vec2(12.0, 5.3), vec2(26.0, 5.3), 0.8, 0.7));
    dT = min(dT, sdStroke(p, vec2(26.0, 5.3), vec2(34.0, 7.0), 0.7, 0.55));
    dT = min(dT, sdStroke(p, vec2(34.0, 7.0), vec2(40.0, 9.5), 0.55, 0.4));
    // The side twig down to the lower blossom, and the knot.
    dT = min(dT, sdStroke(p, vec2(7.5, 4.2), vec2(12.0, 14.0), 0.6, 0.4));
    dT = min(dT, length(p - vec2(19.0, 5.4)) - 1.15);
    if (dT < aa + 1.5) {
        // Bark: darker below, lighter on top, with fine rings.
        float lit = 1.0 + 0.25 * saturate(-dT / 0.9) * step(0.0, 5.3 - p.y);
        vec3 c = bark * lit * (0.92 + 0.08 * sin(p.x * 3.1 + p.y * 1.3));
        acc = over(acc, c, cover(dT, aa));
    }
    // One opening leaf on a short stalk, and a pink bud at the twig's end.
    {
        vec2 lq = rot2(p - vec2(29.0, 5.6), 0.9);
        float dStalk = sdStroke(lq, vec2(0.0), vec2(1.2, 0.0), 0.22, 0.18);
        float dLeaf = sdEllipse(lq - vec2(3.6, 0.0), vec2(2.6, 1.0));
        vec3 leaf = vec3(0.52, 0.66, 0.3) * (0.85 + 0.25 * ss(-1.0, 1.0, lq.y));
        leaf *= 1.0 - 0.18 * cover(abs(lq.y) - 0.08, aa) * step(1.2, lq.x);
        acc = over(acc, vec3(0.52, 0.66, 0.3) * 0.8, cover(dStalk, aa));
        acc = over(acc, leaf, cover(dLeaf, aa));
        vec2 bq = rot2(p - vec2(41.2, 10.4), -0.5);
        float dBud = sdEllipse(bq - vec2(0.9, 0.0), vec2(1.3, 0.85));
        acc = over(acc, vec3(0.92, 0.46, 0.6) * (0.85 + 0.2 * ss(-0.8, 0.8, -bq.y)), cover(dBud, aa));
        float dSepal = sdEllipse(bq, vec2(0.6, 0.7));
        acc = over(acc, vec3(0.45, 0.3, 0.2), cover(dSepal, aa));
    }
    acc = blossomF(acc, p, vec2(36.0, 12.0), 5.2, 0.3, aa);
    acc = blossomF(acc, p, vec2(41.0, 6.5), 4.4, 1.1, aa);
    acc = blossomF(acc, p, vec2(12.5, 15.5), 5.0, 0.7, aa);
    acc = blossomF(acc, p, vec2(2.5, 6.5), 3.6, 2.0, aa);
    return acc;
}
// The autumn scene's drawings (autumn.glsl).
vec4 acornF(vec2 p, vec4 a, float aa);
vec4 rakeF(vec2 p, float aa);
vec4 pumpkinF(vec2 p, vec4 a, vec4 b, float aa);
vec4 batF(vec2 p, vec4 a, vec4 b, float aa);
// Mid-Autumn (midautumn.glsl).
vec4 moonF(vec2 p, vec4 a, vec4 b, float aa);
vec4 rabbitLanternF(vec2 p, vec4 a, vec4 c, float aa);
vec4 mortarF(vec2 p, vec4 a, vec4 b, float aa);
vec4 mooncakeF(vec2 p, vec4 a, vec4 b, vec4 c, float aa);

// The festive dispatch; codes past the list draw the qing.
vec4 festiveF(int k, vec2 p, vec4 a, vec4 b, vec4 c, float aa) {
    vec4 col = vec4(0.0);
    if (k == 11) { if ((FESTIVE & (1 << 0)) != 0) col = lanternF(p, a, b, c, aa); }
    else if (k == 12) { if ((FESTIVE & (1 << 1)) != 0) col = skyLanternF(p, a, c, aa); }
    else if (k == 13) { if ((FESTIVE & (1 << 2)) != 0) col = crackerF(p, b, aa); }
    else if (k == 15) { if ((FESTIVE & (1 << 4)) != 0) col = scrollF(p, a, b, aa); }
    else if (k >= 21 && k <= 23) col = rainF(k, p, a, b, aa);
    else if (k == 20) { if ((FESTIVE & (1 << 9)) != 0) col = sprigF(p, a, aa); }
    else if (k == 24) { if ((FESTIVE & (1 << 13)) != 0) col = acornF(p, a, aa); }
    else if (k == 25) { if ((FESTIVE & (1 << 14)) != 0) col = rakeF(p, aa); }
    else if (k == 26) { if ((FESTIVE & (1 << 15)) != 0) col = pumpkinF(p, a, b, aa); }
    else if (k == 27) { if ((FESTIVE & (1 << 16)) != 0) col = batF(p, a, b, aa); }
    else if (k >= 28 && k <= 30) { if ((FESTIVE & (7 << 17)) != 0 && (FESTIVE & (1 << (k - 11))) != 0) col = qixiF(k, p, a, b, c, aa); }
    else if (k == 16) { if ((FESTIVE & (1 << 5)) != 0) col = moonF(p, a, b, aa); }
    else if (k == 17) { if ((FESTIVE & (1 << 6)) != 0) col = rabbitLanternF(p, a, c, aa); }
    else if (k == 18) { if ((FESTIVE & (1 << 7)) != 0) col = mortarF(p, a, b, aa); }
    else if (k == 19) { if ((FESTIVE & (1 << 8)) != 0) col = mooncakeF(p, a, b, c, aa); }
    else if (k >= 16 && k <= 30) col = vec4(0.0);
    else { if ((FESTIVE & (1 << 3)) != 0) col = qingF(p, a, aa); }
    return col * clamp(a.w, 0.0, 1.0);
}

// ---- [FRAGMENT] -------------------------------------------------------------
void spriteF() {
#ifdef SPRITE_BOXES
    fragColor = vec4(1.0);
    return;
#endif
    if (u.pad == 1 && occluded(u.occN)) discard;
    float aa = 0.8 / u.scale;
    int k = code(vB.x);
    vec2 p = vLocal;
    // A glow's pixels past its reach (its quad's corners) are left at once, before
    // any drawing of the program runs for them.
    if ((KINDS & (1 << 4)) != 0 && k == 4) {
        vec2 q = p / vec2(1.0, max(vB.w, 0.05));
        float X = glowEnd(vA, vB) * max(vA.z, 1e-2);
        if (dot(q, q) > X * X) discard;
    }
    // KINDS leaves out the drawings no sprite of the pass uses (bit k for kind
    // k): a software renderer runs every branch of a fragment for all its pixels.
    vec4 c = vec4(0.0);
    if (k >= 11) c = festiveF(k, p, vA, vB, vC, aa);
    else if (k == 10) { if ((KINDS & (1 << 10)) != 0) c = skyRect(p, vA, vB, vC); }
    else if (k == 9) { if ((KINDS & (1 << 9)) != 0) c = beam(p, vA, vB, vC); }
    else if (k == 8) { if ((KINDS & (1 << 8)) != 0) c = smoke(p, vA, vB, vC); }
    else if (k == 7) { if ((KINDS & (1 << 7)) != 0) c = wire(p, vA, vB, vC, aa); }
    else if (k == 6) { if ((KINDS & (1 << 6)) != 0) c = sparkle(p, vA, vB, vC); }
    else if (k == 5) { if ((KINDS & (1 << 5)) != 0) c = splat(p, vA, vB, aa); }
    else if (k == 4) { if ((KINDS & (1 << 4)) != 0) c = glow(p, vA, vB, vC); }
    else if (k == 3) { if ((KINDS & (1 << 3)) != 0) c = bulb(p, vA, vB, vC, aa); }
    else if (k == 2) { if ((KINDS & (1 << 2)) != 0) c = shadowBlob(p, vA, vB, vC); }
    else if (k == 1) { if ((KINDS & (1 << 1)) != 0) c = powder(p, vA); }
    else { if ((KINDS & 1) != 0) c = snowball(p, vA, vB, aa); }
    fragColor = c;
}
void main() { spriteF(); }
#endif
