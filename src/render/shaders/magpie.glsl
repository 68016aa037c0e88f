// The magpie, species 7 of the figure program: black and white with a long
// iridescent tail, perched (legs, wings folded or held half open) or in flight
// (both wings beating). Drawn facing +x in the local frame (feet at the origin, y
// up) and mirrored for -x, so the two facings are exact mirror images. Follows
// resident.glsl, which declares drawMagpie.

#ifdef FRAGMENT_STAGE
const vec3 MAGPIE_INK = vec3(0.07, 0.07, 0.09);
const vec3 MAGPIE_BLUE = vec3(0.16, 0.34, 0.56);
const vec3 MAGPIE_GREEN = vec3(0.16, 0.4, 0.34);
const vec3 MAGPIE_VIOLET = vec3(0.32, 0.2, 0.46);
const vec3 MAGPIE_WHITE = vec3(0.97, 0.97, 0.96);

// A wing from the shoulder s along angle a (0 back along the body, up positive),
// `len` long: the distance (x) and how far along (y).
vec2 magpieWing(vec2 q, vec2 s, float a, float len, float R) {
    vec2 dir = vec2(-cos(a), sin(a));
    vec2 sg = sdSeg(q, s, s + dir * len);
    // Broad, with a rounded hand at the end.
    float hw = R * mix(0.62, 0.34, sg.y) * (1.0 - 0.55 * ss(0.8, 1.0, sg.y));
    // The trailing edge bulges a little behind the leading edge.
    vec2 nrm = vec2(-dir.y, dir.x);
    float trail = dot(q - s, nrm) < 0.0 ? 1.0 + 0.25 * sin(PI * sg.y) : 1.0;
    return vec2(sg.x - hw * trail, sg.y);
}

// Black wing with white primaries over 52 % to 93 % of its length.
vec3 magpieWingColour(float t, float far) {
    vec3 black = MAGPIE_INK + 0.22 * MAGPIE_BLUE;
    float white = ss(0.5, 0.55, t) * (1.0 - ss(0.9, 0.95, t));
    return mix(black, MAGPIE_WHITE * 0.92, white) * far;
}

vec4 drawMagpie(vec4 f[8], vec2 p0, float aa) {
    float s = f[3].w < 0.0 ? -1.0 : 1.0;
    vec2 p = vec2(p0.x * s, p0.y);
    float R = clamp(f[6].x, 0.5, 60.0);
    float hr = clamp(f[6].y, 0.3, 60.0);
    float flight = saturate(f[2].z);
    float phase = clamp(f[2].y, -1e4, 1e4);
    float peck = saturate(f[3].z);
    float wag = clamp(f[5].y, -2.0, 2.0);
    float blink = saturate(f[2].w);
    float beak = saturate(f[6].w);
    float tilt = mix(0.34, 0.04, flight) - 0.45 * peck;
    vec2 C = vec2(0.0, mix(4.4, 0.4, flight) + 0.82 * R);
    vec2 q = rot2(p - C, -tilt);  // body frame: x forward, y up
    vec4 acc = vec4(0.0);

    // Legs and toes while perched.
    float legs = 1.0 - ss(0.3, 0.5, flight);
    if (legs > 0.0) {
        vec3 leg = vec3(0.1, 0.1, 0.12);
        for (int i = 0; i < 2; ++i) {
            float x = i == 0 ? -0.12 * R : 0.18 * R;
            vec2 hip = C + rot2(vec2(x, -0.6 * R), tilt);
            float d = sdSeg(p, hip, vec2(x + 0.1 * R, 0.4)).x - 0.42;
            d = min(d, sdSeg(p, vec2(x - 0.3 * R, 0.3), vec2(x + 0.55 * R, 0.3)).x - 0.35);
            acc = over(acc, leg, cover(d, aa) * legs);
        }
    }

    // The wing beat: both wings raised and lowered about the shoulder.
    float beat = 1.1 * sin(phase) + 0.1;
    vec2 shoulder = vec2(0.2 * R, 0.42 * R);
    if (flight > 0.5) {
        vec2 w = magpieWing(q, shoulder + vec2(0.15 * R, 0.05 * R), 1.1 * sin(phase - 0.35) + 0.1, 2.6 * R, R);
        acc = over(acc, magpieWingColour(w.y, 0.72), cover(w.x, aa));
    }

    // The long graduated tail, widest two-thirds out, clear of the perch when standing.
    {
        float ta = mix(-0.42, -0.12, flight) + 0.06 * wag;
        vec2 t0 = vec2(-0.85 * R, -0.05 * R);
        vec2 t1 = t0 + vec2(-cos(ta), sin(ta)) * (3.4 * R - 0.85 * R) + vec2(0.0, 0.5 * wag);
        vec2 sg = sdSeg(q, t0, t1);
        float hw = R * (0.11 + 0.2 * sin(0.75 * PI * sg.y));
        float d = sg.x - hw;
        if (d < aa) {
            float across = saturate(sg.x / max(hw, 1e-3));
            vec3 sheen = mix(MAGPIE_GREEN, mix(MAGPIE_BLUE, MAGPIE_VIOLET, ss(0.5, 1.0, sg.y)), ss(0.1, 0.6, sg.y));
            vec3 col = MAGPIE_INK + sheen * 0.45 * (1.0 - across * across);
            acc = over(acc, col, cover(d, aa));
        }
    }

    // The body: black, its belly and flanks white.
    float dBody = sdEllipse(q, vec2(1.2 * R, 0.82 * R));
    if (dBody < aa) {
        vec2 dn = clamp(q / vec2(1.2 * R, 0.82 * R), -1.0, 1.0);
        vec3 col = clayLit(MAGPIE_INK + 0.12 * MAGPIE_BLUE, dn);
        float belly = cover(sdEllipse(q - vec2(-0.12 * R, -0.34 * R), vec2(0.82 * R, 0.54 * R)), 0.6 + aa)
                    * (1.0 - ss(0.4 * R, 0.65 * R, q.x));
        col = mix(col, clayLit(MAGPIE_WHITE, dn), belly);
        acc = over(acc, col, cover(dBody, aa));
    }

    // The near wing: folded along the back with a white shoulder patch, or beating.
    if (flight > 0.5) {
        vec2 w = magpieWing(q, shoulder, beat, 2.9 * R, R);
        vec3 col = magpieWingColour(w.y, 1.0);
        col += 0.08 * MAGPIE_BLUE * (1.0 - w.y);
        acc = over(acc, col, cover(w.x, aa));
    } else {
        vec2 wq = rot2(q - vec2(-0.38 * R, 0.16 * R), 0.14);
        float dW = sdEllipse(wq, vec2(1.08 * R, 0.4 * R));
        if (dW < aa) {
            vec3 col = clayLit(MAGPIE_INK + 0.3 * MAGPIE_BLUE, clamp(wq / vec2(1.08 * R, 0.4 * R), -1.0, 1.0));
            float patch_ = cover(sdEllipse(wq - vec2(0.42 * R, -0.06 * R), vec2(0.6 * R, 0.2 * R)), aa);
            col = mix(col, MAGPIE_WHITE * 0.95, patch_);
            acc = over(acc, col, cover(dW, aa));
        }
    }

    // Head and neck joined smoothly, black with a blue sheen.
    vec2 H = vec2(1.05 * R + f[1].w, 0.55 * R + f[2].x) + vec2(1.6, -2.3) * peck;
    H = vec2(clamp(H.x, -4.0 * R, 4.0 * R), clamp(H.y, -3.0 * R, 4.0 * R));
    float dHead = sminK(length(q - H) - hr, sdSeg(q, vec2(0.55 * R, 0.2 * R), H).x - 0.62 * hr, 0.35 * hr);
    if (dHead < aa) {
        vec2 dn = clamp((q - H) / hr, -1.0, 1.0);
        vec3 col = clayLit(MAGPIE_INK + 0.25 * MAGPIE_BLUE * saturate(0.5 + dn.y), dn);
        acc = over(acc, col, cover(dHead, aa));
    }

    // The stout black bill, its lower half opening.
    {
        vec2 base = H + vec2(0.72 * hr, -0.08 * hr);
        vec2 tip = H + vec2(1.75 * hr, -0.22 * hr);
        float open = 0.45 * beak;
        vec2 low = base + rot2(tip - base, -open) * 0.9;
        float dUp = sdStroke(q, base + vec2(0.0, 0.1 * hr), tip, 0.24 * hr, 0.05 * hr);
        float dLo = sdStroke(q, base - vec2(0.0, 0.1 * hr), low, 0.17 * hr, 0.04 * hr);
        acc = over(acc, vec3(0.04, 0.04, 0.05), cover(dLo, aa));
        acc = over(acc, vec3(0.06, 0.06, 0.07) + 0.1 * ss(0.1 * hr, 0.0, q.y - base.y - 0.12 * hr), cover(dUp, aa));
    }

    // The eye with a catchlight, or a grey line when closed.
    {
        vec2 e = H + vec2(0.36 * hr, 0.2 * hr);
        if (blink < 0.5) {
            acc = over(acc, vec3(0.02), cover(length(q - e) - 0.22 * hr, aa));
            acc = over(acc, vec3(0.95), cover(length(q - e - vec2(0.07, 0.07) * hr) - 0.07 * hr - 0.12, aa));
        } else {
            acc = over(acc, vec3(0.42), cover(sdSeg(q, e - vec2(0.22 * hr, 0.0), e + vec2(0.22 * hr, 0.0)).x - 0.3, aa));
        }
    }
    return acc;
}
#endif
