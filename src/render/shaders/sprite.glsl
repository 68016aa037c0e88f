// Sprite program: everything that is not a flake, pile, figure, star or label.
//
// Index
//   [VERTEX]    spriteV: quads by kind
//   [KINDS]     skyRect, snowball, powder, shadow, bulb, glow, splat, sparkle,
//               smoke, beam, wire
//   [FRAGMENT]  spriteF: sky-pass occlusion and the kind dispatch
//
// Kinds 11 and above (the festive drawings) produce no pixels in this program
// yet: their quads collapse off screen.

layout(std430, binding = BIND_RECORDS) readonly buffer Sprites { Sprite sprites[]; };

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
        vLocal = vec2(0.0);
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);  // outside the clip volume: no fragments
        return;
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
        else if (kind < 4.5) h = vec2(R, R * max(s.b.w, 0.05)) * 1.25;
        else if (kind < 5.5) h = vec2(R * 1.8 + 2.0, R * 2.4 + 2.0);
        else if (kind < 6.5) h = vec2(R * 1.3 + 1.0);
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
    vec2 q = p / vec2(1.0, max(b.w, 0.05));
    float s = dot(q, q) / max(a.z * a.z, 1e-4);
    float op = (0.75 * exp(-9.0 * s) + 0.3 * exp(-3.0 * s)) * a.w;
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
    return vec4(c.rgb * s * a.w, 0.25 * s * a.w);
}

vec4 smoke(vec2 p, vec4 a, vec4 b, vec4 c) {
    vec2 q = p / max(a.z, 1e-3);
    float n = 0.6 * vnoise(1.7 * q + 3.1 * b.z + 0.03 * u.time) + 0.4 * vnoise(4.1 * q - b.z);
    float e = saturate(1.0 - length(q) * (0.85 + 0.5 * n));
    float op = e * e * a.w;
    return vec4(c.rgb * op, op);
}

vec4 beam(vec2 w, vec4 a, vec4 b, vec4 c) {
    vec2 sg = sdSeg(w, a.xy, c.xy);
    float width = max(a.z, 1e-3);
    float core = exp(-1.5 * sg.x * sg.x / (width * width));
    float halo = 0.35 * exp(-sg.x / (2.5 * width));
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

// ---- [FRAGMENT] -------------------------------------------------------------
void spriteF() {
    if (u.pad == 1 && occluded(u.occN)) discard;
    float aa = 0.8 / u.scale;
    int k = code(vB.x);
    vec2 p = vLocal;
    // KINDS leaves out the drawings no sprite of the pass uses (bit k for kind
    // k): a software renderer runs every branch of a fragment for all its pixels.
    vec4 c = vec4(0.0);
    if (k >= 11) discard;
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
