// Leaf shapes shared by falling leaves (flakes) and fallen ones (piles).
//
// Index
//   momijiSD, ginkgoSD, leafReach, leafQuadCorner, leafColor

// ---- [LEAVES] ---------------------------------------------------------------
// Maple leaf, tip toward +x, stalk toward -x. x: distance, y: distance to a vein.
vec2 momijiSD(vec2 p, float R, float seed) {
    R = max(R, 1e-3);
    float d = length(p) - 0.2 * R;
    float vein = 1e5;
    const float lengths[4] = float[4](1.0, 0.92, 0.72, 0.44);
    // Lobe k points 0.76 k to either side, turned by a jitter under 0.07: the
    // jitter's cosine and sine to float precision from three terms each (a
    // software renderer pays dearly for 14 trigonometric calls per pixel).
    const vec2 axes[4] = vec2[4](vec2(1.0, 0.0), vec2(cos(0.76), sin(0.76)), vec2(cos(1.52), sin(1.52)),
                                 vec2(cos(2.28), sin(2.28)));
    for (int i = 0; i < 7; ++i) {
        int k = (i + 1) / 2;
        float side = (i % 2 == 1) ? 1.0 : -1.0;
        float jitter = (fract(seed * (17.0 + 3.3 * float(i))) - 0.5) * 0.14;
        float j2 = jitter * jitter;
        float cj = 1.0 - j2 * (0.5 - j2 / 24.0);
        float sj = jitter * (1.0 - j2 * (1.0 / 6.0 - j2 / 120.0));
        vec2 a = vec2(axes[k].x, side * axes[k].y);
        vec2 dir = vec2(a.x * cj - a.y * sj, a.y * cj + a.x * sj);
        float len = R * lengths[k];
        float s = dot(p, dir);
        float perp = abs(dot(p, vec2(-dir.y, dir.x)));
        // The lobe narrows as (1 - h)^1.25: two square roots where a power costs a
        // logarithm and an exponential.
        float h = clamp(s / len, 0.0, 1.0);
        float halfW = 0.2 * R * (len / R + 0.3) * (1.0 - h) * sqrt(sqrt(1.0 - h)) * (0.55 + 1.7 * h)
                    + 0.02 * R * (1.0 - h) * fract(max(s, 0.0) / (0.1 * R));
        float dl;
        if (s < 0.0) dl = length(p);
        else if (s > len) dl = length(p - dir * len);
        else dl = perp - halfW;
        d = min(d, dl);
        if (s >= 0.0 && s <= 0.85 * len) vein = min(vein, perp);
    }
    float stalk = sdSeg(p, vec2(-0.1 * R, 0.0), vec2(-0.74 * R, 0.05 * R)).x - (0.03 * R + 0.15);
    return vec2(min(d, stalk), vein);
}

// Ginkgo fan opening toward +x from its apex.
vec2 ginkgoSD(vec2 p, float R, float seed) {
    R = max(R, 1e-3);
    vec2 apex = vec2(-0.55 * R, 0.0);
    vec2 v = p - apex;
    float r = length(v);
    float th = atan(v.y, v.x);
    float edge = 1.3 * R * (1.0 - 0.035 * (0.5 + 0.5 * cos(26.0 * th + 9.0 * seed)))
               - 0.34 * R * exp(-th * th / 0.006);
    edge *= 1.0 - 0.1 * smoothstep(0.75, 1.0, abs(th));
    float fan = max(r - edge, (abs(th) - 1.0) * r);
    float stalk = sdSeg(p, apex, apex + vec2(-0.62 * R, 0.06 * R)).x - (0.035 * R + 0.15);
    float vein = r * abs(th - floor(th * 9.0 + 0.5) / 9.0);
    return vec2(min(fan, stalk), vein);
}

// How far from its middle a leaf of radius R (the falling leaf's; a ginkgo is drawn
// at 0.85 R) covers any part of a pixel, its edge softened by up to 1.6 points. A
// maple leaf's lobes end at R, its stalk at 0.8 R; a ginkgo's fan spreads 1.3 of its
// radius from an apex half a radius behind the middle.
float leafReach(float R, float seed) {
    R = max(R, 0.0);
    return fract(seed * 11.3) < 0.3 ? 1.6 * R + 2.5 : 1.1 * R + 2.5;
}

// A falling leaf's quad corner (corner in [-1, 1]^2) as an offset from its middle:
// a rectangle turned with the leaf (by -rotation), from its stalk's end to its tip
// along it, as far as its widest lobes across it, narrowed by the flip that
// squashes it (sq). A maple leaf's outline lies within R ahead of its middle and
// 0.78 R + 0.15 behind (its stalk), within 0.72 R of its axis (the tips of the side
// lobes square to it); a ginkgo's within 0.64 R ahead (its fan's rim, 1.3 of its
// 0.85 R from an apex half a radius behind the middle), 1.1 R + 0.1 behind, and
// 0.84 R across. Coverage reaches 0.5 aa / m past it (m: the squashed leaf's
// distance scale). No farther than `limit`, where the leaf is cut off anyway.
vec2 leafQuadCorner(vec2 corner, float R, float rotation, float seed, float sq, float aa, float limit) {
    float m = min(1.0, sq + 0.3);
    bool ginkgo = fract(seed * 11.3) < 0.3;
    float edge = 0.5 * aa / m + 0.25;
    float ahead = (ginkgo ? 0.66 * R : R) + edge;
    float behind = (ginkgo ? 1.1 * R + 0.2 : 0.8 * R + 0.15) + edge;
    float across = (ginkgo ? 0.85 * R : 0.74 * R) + 0.15 + edge;
    vec2 local = vec2(corner.x > 0.0 ? min(ahead, limit) : -min(behind, limit), corner.y * min(across * sq, limit));
    return rot2(local, -rotation);
}

vec3 leafColor(float seed, vec2 p, float R, bool ginkgo) {
    float t = fract(seed * 5.3);
    R = max(R, 1e-3);
    if (ginkgo) {
        vec3 c = mix(vec3(0.99, 0.84, 0.26), vec3(0.95, 0.68, 0.12), t);
        return c * (1.0 + 0.08 * saturate((p.x + 0.55 * R) / (1.3 * R)));
    }
    vec3 tip = t < 0.4 ? vec3(0.76, 0.07, 0.06) : (t < 0.75 ? vec3(0.88, 0.17, 0.07) : vec3(0.94, 0.4, 0.08));
    vec3 mid = mix(tip, vec3(0.96, 0.6, 0.12), t > 0.86 ? 0.85 : 0.3);
    return mix(mid, tip, ss(0.1 * R, 0.8 * R, length(p)));
}

