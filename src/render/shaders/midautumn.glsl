// The festive drawings of Mid-Autumn, in the sprite program after sprite.glsl
// (festiveF calls them): the moon, the paper rabbit lantern, the mortar of mochi
// and the mooncake with its bites. Local points with y down; colours linear; each
// returns premultiplied colour before the record's alpha.

#ifdef FRAGMENT_STAGE
layout(binding = BIND_MOON_TEX) uniform sampler2D moonTex;

// A halo around the disc fading to nothing before the quad's edge (3 radii),
// and the disc: a sphere seen face-on with the picture of the near side on it.
vec4 moonF(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 0.5);
    float r = length(p) / R;
    vec4 acc = vec4(0.0);
    if (r > 1.0) {
        float h = (0.2 * exp(-1.8 * (r - 1.0)) + 0.28 * exp(-8.0 * (r - 1.0))) * (1.0 - ss(2.2, 2.9, r));
        acc = vec4(vec3(1.0, 0.86, 0.62) * h, 0.55 * h);
    }
    float cov = cover(length(p) - R, aa);
    if (cov <= 0.0) return acc;
    vec2 q = p / R;  // y down
    float depth = sqrt(max(1.0 - min(dot(q, q), 1.0), 0.0));
    vec3 n = normalize(vec3(q.x + 0.1 * depth, -q.y - 0.09 * depth, depth));  // y up
    float lon = atan(n.x, n.z);               // -pi/2 .. pi/2 on the near side
    float lat = asin(clamp(n.y, -1.0, 1.0));
    vec2 uv = vec2(lon / PI + 0.5, 0.5 - lat / PI);
    vec3 tex = texture(moonTex, clamp(uv, vec2(0.0), vec2(1.0))).rgb;
    float lum = pow(saturate(dot(tex, vec3(0.3, 0.59, 0.11))), 1.2) * 1.55;
    float shade = lum * mix(0.8, 1.0, pow(depth, 0.3));
    float v = 0.22 + 0.86 * shade;
    vec3 col = v * mix(vec3(0.9, 0.88, 0.86), vec3(1.03, 0.95, 0.8), ss(0.4, 1.0, lum));
    col *= mix(vec3(1.0), vec3(1.12, 0.78, 0.5), 0.85 * saturate(b.w));  // a low moon turns amber
    return over(acc, col, cov);
}

// The rabbit lantern, lit from within, facing the sign of c.x.
vec4 rabbitLanternF(vec2 p, vec4 a, vec4 c, float aa) {
    float R = max(a.z, 0.5);
    p.x *= c.x < 0.0 ? -1.0 : 1.0;
    float flicker = 0.93 + 0.07 * sin(9.0 * u.time + 0.1 * a.x) * sin(5.3 * u.time);
    vec3 hot = vec3(1.0, 0.93, 0.74) * flicker;
    vec3 warm = vec3(1.0, 0.66, 0.36);
    vec3 pink = vec3(0.95, 0.38, 0.4);
    vec4 acc = vec4(0.0);

    // Ears behind the head, leaning back.
    vec2 hc = vec2(0.98 * R, -0.5 * R);
    for (int i = 0; i < 2; ++i) {
        float lean = i == 0 ? -0.5 : -0.25;
        vec2 base = hc + vec2(i == 0 ? -0.12 * R : 0.12 * R, -0.3 * R);
        vec2 e = rot2(p - base, lean) - vec2(0.0, -0.62 * R);
        float dEar = sdEllipse(e, vec2(0.17 * R, 0.66 * R));
        float dIn = sdEllipse(e - vec2(0.0, 0.06 * R), vec2(0.07 * R, 0.5 * R));
        acc = over(acc, mix(warm, hot, 0.4) * (i == 0 ? 0.85 : 1.0), cover(dEar, aa));
        acc = over(acc, pink, cover(dIn, aa) * 0.85);
    }
    // The tail ball at the back.
    acc = over(acc, mix(warm, hot, 0.5), cover(length(p - vec2(-1.15 * R, -0.15 * R)) - 0.24 * R, aa));

    // The body: hot in the middle, warm at the edge, paper ribs, a darker frame at the rim.
    vec2 br = vec2(1.15 * R, 0.78 * R);
    float dBody = sdEllipse(p, br);
    float k = length(p / br);
    vec3 body = mix(hot, warm, ss(0.15, 1.0, k));
    body *= 1.0 - 0.07 * (0.5 + 0.5 * cos(10.0 * p.x / R));
    body = mix(body, warm * 0.62, ss(-1.6, -0.2, dBody));
    acc = over(acc, body, cover(dBody, aa));

    // The head with its face.
    float dHead = length(p - hc) - 0.5 * R;
    vec3 head = mix(hot, warm, ss(0.1 * R, 0.5 * R, length(p - hc)));
    head = mix(head, warm * 0.66, ss(-1.2, -0.1, dHead));
    acc = over(acc, head, cover(dHead, aa));
    acc = over(acc, vec3(0.85, 0.08, 0.1), cover(sdEllipse(p - hc - vec2(0.2 * R, -0.06 * R), vec2(0.07 * R, 0.1 * R)), aa));
    acc = over(acc, vec3(0.95, 0.45, 0.5), cover(length(p - hc - vec2(0.47 * R, 0.08 * R)) - 0.06 * R, aa));

    // A red paper flower on its back with a gold centre.
    vec2 fc = p - vec2(-0.25 * R, -0.62 * R);
    float fa = atan(fc.y, fc.x);
    float dFlower = length(fc) - 0.3 * R * (0.6 + 0.4 * abs(cos(2.5 * (fa + 0.3))));
    acc = over(acc, vec3(0.88, 0.1, 0.12), cover(dFlower, aa));
    acc = over(acc, vec3(0.98, 0.78, 0.3), cover(length(fc) - 0.08 * R, aa));
    return acc;
}

// The mortar standing on the ground at y = 0, seen a little from above, with the
// mochi flattening by b.z and the pestle resting in it while b.w is set.
vec4 mortarF(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 0.5);
    float H = 1.15 * R;
    float squash = saturate(b.z);
    vec3 wood = vec3(0.6, 0.38, 0.22);
    vec4 acc = vec4(0.0);

    // The body: narrower at mid-height, a little wider at the top, shaded as a cylinder.
    float t = saturate(-p.y / H);
    float w = R * (1.0 - 0.4 * t + 0.44 * t * t);
    float dBody = max(abs(p.x) - w, max(p.y, -p.y - H));
    float xs = clamp(p.x / w, -1.0, 1.0);
    float cyl = 0.62 + 0.5 * sqrt(max(1.0 - xs * xs, 0.0)) - 0.12 * xs;
    float grain = 1.0 + 0.06 * sin(2.4 * p.y + 2.5 * sin(0.5 * p.x + 1.3));
    float ground = 1.0 - 0.075 * (1.0 - ss(0.0, 2.5, -p.y));
    acc = over(acc, wood * cyl * grain * ground, cover(dBody, aa));

    // The top: a lit lip, the dark bowl, the mochi in it.
    vec2 tc = vec2(0.0, -H);
    vec2 lipR = vec2(1.04 * R, 0.3 * R);
    float dLip = sdEllipse(p - tc, lipR);
    acc = over(acc, wood * 1.25, cover(dLip, aa));
    float dBowl = sdEllipse(p - tc, vec2(0.84 * R, 0.22 * R));
    acc = over(acc, wood * 0.42, cover(dBowl, aa));
    vec2 mr = vec2(0.62 * R * (1.0 + 0.3 * squash), 0.24 * R * (1.0 - 0.45 * squash));
    vec2 mq = p - tc - vec2(0.0, 0.04 * R);
    float dMochi = max(sdEllipse(mq, mr), dBowl - 0.02 * R);
    float mShade = 0.86 + 0.14 * saturate(-mq.y / mr.y + 0.4);
    acc = over(acc, vec3(1.0, 0.99, 0.96) * mShade, cover(dMochi, aa));

    // The pestle resting in the bowl, leaning out to the right, behind the front rim.
    if (b.w > 0.5) {
        vec3 pw = vec3(0.8, 0.62, 0.42);
        vec2 foot = tc + vec2(0.12 * R, 0.05 * R), tip = tc + vec2(0.95 * R, -1.75 * R);
        vec2 sg = sdSeg(p, foot, tip);
        float dShaft = sg.x - mix(0.2 * R, 0.14 * R, sg.y);
        acc = over(acc, pw * (0.9 + 0.15 * sg.y), cover(dShaft, aa));
        float dFrontRim = max(max(dLip, tc.y - p.y), -dBowl);
        acc = over(acc, wood * 1.25, cover(dFrontRim, aa));
    }
    return acc;
}

// A mooncake with b.z bites taken from its top edge (transparent there), held
// face-on (c.x set) or lying seen from the side.
vec4 mooncakeF(vec2 p, vec4 a, vec4 b, vec4 c, float aa) {
    float R = max(a.z, 0.5);
    int bites = clamp(int(floor(clamp(b.z, 0.0, 4.0) + 0.5)), 0, 4);
    bool held = c.x > 0.5;
    vec3 gold = vec3(0.95, 0.64, 0.28), deep = vec3(0.66, 0.36, 0.13);
    vec2 q = held ? p : vec2(p.x, p.y / 0.6);
    float qa = aa / (held ? 1.0 : 0.6);

    float th = atan(q.y, q.x);
    float dCake = length(q) - (R + 0.45 * cos(12.0 * th));
    float dBite = 1e5;
    float dYolk = 1e5;
    for (int i = 0; i < 4; ++i) {
        if (i >= bites) break;
        float ang = -0.5 * PI + (float(i) - 1.5) * 0.55;
        vec2 dir = vec2(cos(ang), sin(ang));
        dBite = min(dBite, length(q - 1.02 * R * dir) - 0.36 * R);
        dYolk = min(dYolk, length(q - 0.62 * R * dir) - 0.28 * R);
    }
    float cov = cover(dCake, qa) * cover(-dBite, qa);
    if (cov <= 0.0) return vec4(0.0);

    vec3 col;
    float r = length(q) / R;
    if (held) {
        col = mix(gold, deep, ss(0.55, 1.05, r));
        float ring = abs(r - 0.62) * R;
        col = mix(col, gold * 1.2, 0.7 * (1.0 - ss(0.25, 0.8, ring)));
        col = mix(col, deep * 0.9, 0.5 * (1.0 - ss(0.4, 1.0, abs(r - 0.7) * R)));
        float pa = atan(q.y, q.x);
        float dPetal = length(q) - 0.34 * R * (0.45 + 0.55 * abs(cos(2.0 * pa)));
        col = mix(col, gold * 1.18, cover(dPetal, aa));
        col = mix(col, gold * 0.85, 0.6 * (1.0 - ss(0.0, 0.9, abs(dPetal))));
        col *= 1.0 + 0.12 * saturate(-q.y / R);  // lit from the top
    } else {
        // The side below, the gold top face above with a faint ring.
        vec2 top = q - vec2(0.0, -0.28 * R);
        float dTop = sdEllipse(top, vec2(0.96 * R, 0.74 * R));
        col = mix(deep, deep * 1.15, saturate(-q.y / R));
        vec3 face = gold * (1.0 + 0.08 * saturate(-top.y / R));
        face = mix(face, gold * 0.86, 0.5 * (1.0 - ss(0.3, 1.0, abs(length(top / vec2(0.96, 0.74)) - 0.6 * R))));
        col = mix(col, face, cover(dTop, qa));
    }
    // Bite edges show the lotus paste, and the salted yolk where a bite reached it.
    if (bites > 0) {
        float edge = 1.0 - ss(0.08 * R, 0.2 * R, dBite);
        col = mix(col, vec3(0.72, 0.5, 0.3), edge);
        col = mix(col, vec3(0.98, 0.62, 0.15), edge * cover(dYolk, qa));
    }
    return vec4(col * cov, cov);
}
#endif
