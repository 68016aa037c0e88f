// Festive drawings of the autumn scene, part of the sprite program after sprite.glsl:
// acornF, rakeF, pumpkinF, batF. Local points with y down; colours linear; each
// returns premultiplied colour before the record's alpha.

#ifdef FRAGMENT_STAGE
// An acorn of radius R about its centre: the nut below, the scaly cap above.
vec4 acornF(vec2 p, vec4 a, float aa) {
    float R = max(a.z, 0.5);
    vec2 q = p / R;
    vec4 acc = vec4(0.0);
    // The stem.
    float dStem = sdStroke(p, vec2(0.0, -0.95 * R), vec2(0.18 * R, -1.45 * R), 0.16 * R, 0.12 * R);
    acc = over(acc, vec3(0.45, 0.34, 0.2), cover(dStem, aa));
    // The nut: an egg narrowing toward its tip at the bottom.
    vec2 nq = q - vec2(0.0, 0.2);
    float w = 0.78 * (1.0 - 0.28 * saturate(nq.y));
    float dNut = sdEllipse(vec2(nq.x / w * 0.78, nq.y), vec2(0.78, 0.95)) * R;
    if (dNut < aa) {
        vec2 d = clamp(nq / vec2(w, 0.95), -1.0, 1.0);
        float shade = mix(1.12, 0.62, saturate(0.5 + 0.5 * (0.7 * d.x + 0.3 * d.y)));
        vec3 c = vec3(0.56, 0.31, 0.13) * shade;
        c = mix(c, vec3(0.22, 0.11, 0.05), ss(0.55, 0.95, nq.y));                 // the dark tip
        c += vec3(0.35, 0.25, 0.16) * exp(-24.0 * dot(d - vec2(-0.38, -0.1), d - vec2(-0.38, -0.1)));  // highlight
        acc = over(acc, c, cover(dNut, aa));
    }
    // The cap: a dome over the nut's top with staggered rows of scales.
    vec2 cq = q - vec2(0.0, -0.42);
    float dCap = max(sdEllipse(cq, vec2(0.92, 0.6)), cq.y - 0.12) * R;
    if (dCap < aa) {
        float row = floor((cq.y + 0.6) / 0.24);
        float sx = cq.x / 0.3 + 0.5 * mod(row, 2.0);
        vec2 cell = vec2(fract(sx) - 0.5, fract((cq.y + 0.6) / 0.24) - 0.5);
        float scale = 1.0 - 0.5 * ss(0.15, 0.5, length(cell * vec2(1.0, 1.3)));
        float lit = mix(1.1, 0.7, saturate(0.5 + 0.6 * cq.x));
        vec3 c = vec3(0.66, 0.52, 0.32) * lit * mix(0.72, 1.0, scale);
        acc = over(acc, c, cover(dCap, aa));
    }
    return acc;
}

// The bamboo rake, fixed size, its tines touching at the origin; the handle leans right.
vec4 rakeF(vec2 p, float aa) {
    vec4 acc = vec4(0.0);
    const vec3 bamboo = vec3(0.8, 0.66, 0.4);
    vec2 bind = vec2(0.0, -15.0);
    vec2 dir = normalize(vec2(0.55, -1.0));
    vec2 end = bind + 66.0 * dir;
    // Handle with four nodes, shaded across.
    vec2 hs = sdSeg(p, bind, end);
    float dH = hs.x - 1.5;
    if (dH < aa) {
        float across = dot(p - bind, vec2(-dir.y, dir.x)) / 1.5;
        vec3 c = bamboo * mix(1.15, 0.72, saturate(0.5 + 0.5 * across));
        float node = abs(fract(hs.y * 4.0 + 0.12) - 0.5) * 66.0 / 4.0;
        c *= 1.0 - 0.3 * (1.0 - ss(0.4, 1.1, node));
        acc = over(acc, c, cover(dH, aa));
    }
    // Eleven tines fanning from the binding to a knee, curling at their tips.
    float dT = 1e9;
    for (int i = 0; i < 11; ++i) {
        float f = float(i) / 10.0 * 2.0 - 1.0;
        vec2 knee = vec2(f * 11.0, -4.0);
        vec2 tip = vec2(f * 15.0, -0.6);
        float d1 = sdSeg(p, bind + vec2(f * 2.0, 0.0), knee).x;
        float d2 = sdSeg(p, knee, tip).x;
        float d3 = sdSeg(p, tip, tip + vec2(0.8 * sign(f + 0.01), 0.9)).x;
        dT = min(dT, min(min(d1, d2), d3));
    }
    acc = over(acc, bamboo * 0.86, cover(dT - 0.55, aa));
    // The curved cross strip.
    vec2 sq = p - vec2(0.0, -8.0 + 0.012 * p.x * p.x);
    float dS = max(abs(sq.y) - 0.8, abs(p.x) - 9.5);
    acc = over(acc, bamboo * 0.95, cover(dS, aa));
    // The red-brown binding.
    float dB = sdEllipse(p - bind - vec2(0.5, 0.0), vec2(3.0, 2.2));
    acc = over(acc, vec3(0.45, 0.14, 0.08) * mix(1.2, 0.8, saturate((p.y - bind.y + 2.0) / 4.0)), cover(dB, aa));
    return acc;
}

// A carved pumpkin standing on the anchor; b.z the face, b.w the candle light.
vec4 pumpkinF(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 0.5);
    float L = clamp(b.w, 0.0, 2.0);
    int face = int(clamp(floor(b.z + 0.5), 0.0, 2.0));
    vec2 c = p - vec2(0.0, -R);  // from the centre, y down
    vec2 q = c / R;
    vec4 acc = vec4(0.0);
    // The stem.
    float dStem = sdStroke(p, vec2(0.0, -1.75 * R), vec2(0.22 * R, -2.2 * R), 0.16 * R, 0.1 * R);
    acc = over(acc, vec3(0.2, 0.36, 0.12) * mix(1.2, 0.7, saturate(0.5 + 2.0 * (p.x / R - 0.1))), cover(dStem, aa));
    // Five lobes: the body wider than tall, each lobe a shaded ellipse with a crease between.
    float dBody = sdEllipse(c, vec2(1.25 * R, R));
    if (dBody < aa) {
        float lobe = q.x / 1.25 * 2.5;
        float crease = abs(fract(lobe + 0.5) - 0.5);  // 0 at a crease
        float across = sqrt(max(1.0 - q.x * q.x / 1.5625, 0.0));
        vec3 col = vec3(0.96, 0.5, 0.08) * mix(0.55, 1.1, ss(0.0, 0.45, crease)) * mix(0.75, 1.05, across);
        col *= mix(1.08, 0.7, saturate(0.5 + 0.5 * q.y));
        col += vec3(0.3, 0.12, 0.0) * L * (1.0 - dot(q, q) * 0.6);  // candlelight through the skin
        acc = over(acc, col, cover(dBody, aa));
        // The carving, lit from within.
        vec3 hole = mix(vec3(1.0, 0.55, 0.1), vec3(1.0, 0.92, 0.55), saturate(L - 0.4)) * (0.75 + 0.35 * L);
        float dF;
        vec2 e = vec2(abs(q.x) - 0.45, q.y + 0.22);
        if (face == 1) {
            float eyes = length(e) - 0.17;
            vec2 m = q - vec2(0.0, 0.05);
            float smile = max(abs(length(m) - 0.55) - 0.09, -m.y + 0.18);
            dF = min(eyes, smile);
        } else {
            // Triangular eyes turned opposite ways for the two faces, a nose, a toothed grin.
            float tilt = face == 0 ? 1.0 : -1.0;
            vec2 te = rot2(vec2(e.x * sign(q.x), e.y), 0.4 * tilt);
            float tri = max(max(-te.y - 0.16, te.y * 0.5 + te.x * 0.9 - 0.08), te.y * 0.5 - te.x * 0.9 - 0.08);
            vec2 n = q - vec2(0.0, 0.05);
            float nose = max(max(-n.y - 0.09, n.y * 0.6 + n.x - 0.05), n.y * 0.6 - n.x - 0.05);
            vec2 g = q - vec2(0.0, 0.38);
            float grin = max(sdEllipse(g, vec2(0.62, 0.2)), -g.y - 0.02 - 0.05 * abs(sin(g.x * 10.0)));
            float teeth = max(abs(fract(g.x * 3.2) - 0.5) - 0.18, abs(g.y + 0.02) - 0.08);
            grin = max(grin, -teeth);
            dF = min(min(tri, nose), grin);
        }
        dF *= R;
        acc = over(acc, vec3(0.35, 0.12, 0.02), cover(dF - 0.6, aa) * cover(dBody, aa));  // dark inner edge
        acc = over(acc, hole, cover(dF + 0.3, aa) * cover(dBody, aa));
    }
    return acc;
}

// A bat facing the sign of b.w, wings beating with b.z.
vec4 batF(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 0.5);
    float flap = clamp(b.z, -1.0, 1.0);
    vec2 q = vec2(p.x * (b.w < 0.0 ? -1.0 : 1.0), p.y) / R;  // the mirror
    const vec3 ink = vec3(0.08, 0.05, 0.1);
    float ax = abs(q.x);
    // Each wing from the shoulder to the tip at 2.5 R, its leading edge raised by the
    // beat, the trailing edge cut into three scallops.
    float t = saturate((ax - 0.3) / 2.2);
    float lead = -0.15 - 1.3 * flap * t * t - 0.2 * t;
    float trail = lead + mix(0.9, 0.15, t);
    float sc = fract(t * 3.0);
    trail -= 0.32 * (1.0 - 4.0 * (sc - 0.5) * (sc - 0.5)) * ss(0.02, 0.12, t);
    float dW = max(max(lead - q.y, q.y - trail), ax - 2.5);
    dW = max(dW, 0.3 - ax - 0.2);
    // Body, head and ears.
    float dB = sdEllipse(q - vec2(0.0, 0.15), vec2(0.42, 0.62));
    float dHd = length(q - vec2(0.22, -0.55)) - 0.34;
    vec2 e = q - vec2(0.22, -0.55);
    float ear1 = max(max(-e.y - 0.78, e.y * 0.35 + (e.x - 0.2) - 0.02), -(e.x - 0.05));
    float ear2 = max(max(-e.y - 0.72, e.y * 0.35 - (e.x + 0.2) - 0.02), (e.x + 0.02));
    float d = min(min(dW, dB), min(dHd, min(ear1, ear2))) * R;
    vec4 acc = vec4(0.0);
    acc = over(acc, ink * mix(1.3, 0.9, saturate(q.y + 0.5)), cover(d, aa));
    return acc;
}
#endif
