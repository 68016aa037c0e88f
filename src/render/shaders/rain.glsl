// The rain scene's festive sprites, read by the sprite program (this file comes
// before sprite.glsl): a bead of water on the glass (21), the teru-teru doll (22)
// and the red paper umbrella held at its grip (23). Local points have y down;
// colours are linear; each drawing returns premultiplied colour before the
// record's alpha.
//
// Index
//   [BOX]       rainBox (both stages)
//   [DROP]      dropF
//   [TERU]      teruF
//   [UMBRELLA]  umbrellaF, rainF (the dispatch of the three)

#ifndef FESTIVE
#define FESTIVE 1048575
#endif

// ---- [BOX] ------------------------------------------------------------------
// The local box of kinds 21 to 23.
void rainBox(int k, vec4 a, vec4 b, out vec2 lo, out vec2 hi) {
    float R = clamp(a.z, 0.0, 2000.0);
    if (k == 21) {
        lo = vec2(-1.4 * R - 1.0, -2.0 * R - 1.0);
        hi = vec2(1.4 * R + 1.0, 1.7 * R + 1.0);
    } else if (k == 22) {
        lo = vec2(-1.6 * R, -2.0);
        hi = vec2(1.6 * R, clamp(b.w, 0.0, 2000.0) + 4.2 * R);
    } else {
        lo = vec2(-46.0, -72.0);
        hi = vec2(46.0, 6.0);
    }
}

#ifdef FRAGMENT_STAGE
// ---- [DROP] -----------------------------------------------------------------
// A bead of water: mostly clear, dark toward its rim, light gathered at its
// bottom, a highlight at the upper left; stretched upward while it runs.
vec4 dropF(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 0.3);
    float st = 1.0 + 2.0 * clamp(b.z, 0.0, 0.35);
    vec2 q = vec2(p.x, p.y < 0.0 ? p.y / st : p.y);
    float rr = length(q) / R;
    float d = (length(q) - R) * (p.y < 0.0 ? 0.5 * (1.0 + st) / st : 1.0);
    vec4 acc = vec4(0.0);

    // A faint shadow just below the bead, where the glass is darker.
    float dSh = sdEllipse(p - vec2(0.12 * R, 0.55 * R), vec2(0.95 * R, 0.75 * R));
    acc = over(acc, vec3(0.0), 0.08 * cover(dSh, 2.0 * aa + 0.3 * R));

    float cov = cover(d, aa);
    if (cov > 0.0) {
        float bottom = saturate(q.y / R);
        float dark = mix(0.1, 0.42, ss(0.45, 1.0, rr)) * (1.0 - 0.6 * bottom);
        acc = over(acc, vec3(0.85, 0.9, 1.0), 0.1 * cov);
        acc = over(acc, vec3(0.02, 0.03, 0.05), dark * cov);
        // The crescent of light gathered at the bottom.
        float cres = ss(0.55, 0.9, rr) * ss(0.15, 0.7, q.y / R) * (1.0 - ss(0.95, 1.05, rr));
        acc = over(acc, vec3(1.0), 0.55 * cres * cov);
        float dHi = length(p - vec2(-0.36 * R, -0.38 * R * st)) - (0.26 * R + 0.35);
        acc = over(acc, vec3(1.0), 0.85 * cover(dHi, aa));
    }
    return acc;
}

// ---- [TERU] -----------------------------------------------------------------
// A sharp-cornered box of half-size h about the origin.
float fBoxRain(vec2 p, vec2 h) {
    vec2 q = abs(p) - h;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
}

// A teru-teru doll: a cloth head on a string, a skirt with a wavy hem, a red tie
// with a bow at the neck, an ink face and pink cheeks.
vec4 teruF(vec2 p, vec4 a, vec4 b, float aa) {
    float R = max(a.z, 0.5);
    float len = clamp(b.w, 0.0, 2000.0);
    float seed = b.z;
    vec3 cloth = vec3(0.97, 0.97, 0.95);
    vec4 acc = vec4(0.0);

    float dStr = sdSeg(p, vec2(0.0), vec2(0.0, len + 0.3 * R)).x - 0.45;
    acc = over(acc, vec3(0.85, 0.82, 0.78), cover(dStr, aa));

    // The skirt, from under the head to a wavy hem, widening as it falls.
    float y0 = len + 1.75 * R, y1 = len + 3.6 * R;
    float t = saturate((p.y - y0) / (y1 - y0));
    float w = mix(0.35 * R, 1.2 * R, sqrt(t));
    float hem = y1 + 0.16 * R * sin(7.0 * p.x / R + 6.0 * seed);
    float dSk = max(abs(p.x) - w, max(y0 - p.y, p.y - hem));
    float fold = 0.95 + 0.05 * cos(9.0 * p.x / R + 2.0 * seed);
    float side = 1.0 - 0.16 * pow(saturate(abs(p.x) / max(w, 1e-3)), 2.0) - 0.06 * saturate(p.x / max(w, 1e-3));
    acc = over(acc, cloth * fold * side * mix(1.0, 0.93, t), cover(dSk, aa));

    // The head, lit from the upper left.
    vec2 hc = vec2(0.0, len + R);
    vec2 n = (p - hc) / R;
    float dHead = length(p - hc) - R;
    float lit = 0.86 + 0.14 * saturate(0.6 - 0.55 * n.x - 0.6 * n.y);
    acc = over(acc, cloth * lit, cover(dHead, aa));

    // Pink cheeks, then the ink face: two eyes and a smile.
    float dCheek = min(length(p - hc - vec2(-0.52 * R, 0.3 * R)), length(p - hc - vec2(0.52 * R, 0.3 * R))) - 0.16 * R;
    acc = over(acc, vec3(0.98, 0.6, 0.64), 0.55 * cover(dCheek, aa));
    vec3 ink = vec3(0.08, 0.08, 0.1);
    float dEye = min(length(p - hc - vec2(-0.34 * R, -0.02 * R)), length(p - hc - vec2(0.34 * R, -0.02 * R))) - (0.09 * R + 0.3);
    acc = over(acc, ink, cover(dEye, aa));
    vec2 mq = p - hc - vec2(0.0, 0.05 * R);
    float dSmile = max(abs(length(mq) - 0.3 * R) - (0.035 * R + 0.25), -mq.y + 0.12 * R);
    acc = over(acc, ink, cover(dSmile, aa));

    // The red string tied round the neck, with its bow.
    vec2 nc = vec2(0.0, len + 1.9 * R);
    float dTie = fBoxRain(p - nc, vec2(0.62 * R, 0.1 * R + 0.25));
    float dBow = min(sdEllipse(p - nc - vec2(-0.28 * R, 0.08 * R), vec2(0.24 * R, 0.15 * R)),
                     sdEllipse(p - nc - vec2(0.28 * R, 0.08 * R), vec2(0.24 * R, 0.15 * R)));
    acc = over(acc, vec3(0.82, 0.12, 0.12), cover(min(dTie, dBow), aa));
    acc = over(acc, vec3(0.6, 0.06, 0.06), cover(length(p - nc - vec2(0.0, 0.06 * R)) - 0.1 * R - 0.2, aa));
    return acc;
}

// ---- [UMBRELLA] -------------------------------------------------------------
// A red paper umbrella seen a little from below, hand at the origin: a domed
// canopy (half-width 40, height 15, rim 44 above the hand) scalloped between nine
// bamboo ribs, a white ring at 62 % of the radius, a darker lip, a shaft, a ringed
// grip and a tip knob.
vec4 umbrellaF(vec2 p, float aa) {
    const float W = 40.0, H = 15.0, RIM = -44.0, VIEW = 3.0;
    vec4 acc = vec4(0.0);

    // Shaft and grip, under the canopy.
    float dShaft = sdSeg(p, vec2(0.0, -11.0), vec2(0.0, RIM - H)).x - 0.9;
    acc = over(acc, vec3(0.78, 0.62, 0.4) * (0.85 + 0.15 * saturate(0.5 - p.x)), cover(dShaft, aa));
    float dGrip = sdSeg(p, vec2(0.0, 0.5), vec2(0.0, -9.5)).x - 1.9;
    float ring = 0.8 + 0.2 * step(0.5, fract((p.y + 11.0) / 2.6));
    acc = over(acc, vec3(0.25, 0.14, 0.1) * ring * (0.8 + 0.35 * saturate(0.5 - 0.4 * p.x)), cover(dGrip, aa));

    // The canopy: the dome above, the rim's front arc below, scalloped between rib tips.
    float sx = clamp(p.x / W, -1.0, 1.0);
    float cphi = sqrt(max(1.0 - sx * sx, 0.0));
    float phi = asin(sx);
    float top = RIM - H * (1.0 - sx * sx);
    float seg = (phi + 0.5 * PI) / (PI / 8.0);
    float scallop = 2.2 * sin(PI * fract(seg)) * cphi;
    float rim = RIM + VIEW * cphi - scallop;
    float dCan = max(abs(p.x) - W, max(top - p.y, p.y - rim));
    float cov = cover(dCan, aa);
    if (cov > 0.0) {
        float rel = saturate((p.y - top) / max(rim - top, 1e-3));
        vec3 red = vec3(0.72, 0.1, 0.12);
        // The white ring at 62 % of the radius: its front arc, seen from below.
        float rx = 0.62 * W;
        float ringY = RIM - H * (1.0 - 0.62 * 0.62) + VIEW * 0.62 * sqrt(max(1.0 - (p.x / rx) * (p.x / rx), 0.0));
        float ringOn = (1.0 - ss(rx - 1.0, rx + 0.5, abs(p.x))) * (1.0 - ss(1.2, 1.2 + aa, abs(p.y - ringY)));
        vec3 col = mix(red, vec3(0.96, 0.94, 0.9), ringOn);
        // Shaded toward the right and the rim; a darker lip just above the rim.
        col *= 1.08 - 0.28 * saturate(0.5 + 0.5 * sx) - 0.16 * rel;
        col *= 1.0 - 0.35 * (1.0 - ss(0.0, 1.6, rim - p.y));
        // Nine bamboo ribs from the tip down to the rim.
        float dRib = 1e3;
        for (int i = 0; i < 9; ++i) {
            float ph = -0.5 * PI + PI * float(i) / 8.0;
            float X = W * sin(ph), C = cos(ph);
            float s = abs(X) > 0.5 ? clamp(p.x / X, 0.0, 1.0) : saturate((p.y - (RIM - H)) / H);
            float ry = RIM - H + H * s * s + VIEW * C * s;
            float slope = abs(X) > 0.5 ? (2.0 * H * s + VIEW * C) / X : 1e3;
            float dr = abs(X) > 0.5 ? abs(p.y - ry) / sqrt(1.0 + slope * slope) : abs(p.x);
            if (abs(X) > 0.5 && (p.x / X < 0.0 || p.x / X > 1.0)) dr = 1e3;
            dRib = min(dRib, dr);
        }
        col = mix(col, vec3(0.86, 0.72, 0.5) * (1.0 - 0.2 * rel), 0.55 * (1.0 - ss(0.25, 0.25 + aa, dRib)));
        acc = over(acc, col, cov);
    }
    // The knob at the tip.
    float dTip = length(p - vec2(0.0, RIM - H - 1.2)) - 1.9;
    acc = over(acc, vec3(0.3, 0.17, 0.1), cover(dTip, aa));
    return acc;
}

// The rain kinds' dispatch; FESTIVE leaves out the ones a pass does not hold.
vec4 rainF(int k, vec2 p, vec4 a, vec4 b, float aa) {
    vec4 col = vec4(0.0);
    if (k == 21) { if ((FESTIVE & (1 << 10)) != 0) col = dropF(p, a, b, aa); }
    else if (k == 22) { if ((FESTIVE & (1 << 11)) != 0) col = teruF(p, a, b, aa); }
    else { if ((FESTIVE & (1 << 12)) != 0) col = umbrellaF(p, aa); }
    return col;
}
#endif
