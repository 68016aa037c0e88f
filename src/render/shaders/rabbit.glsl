// The jade rabbit (species 3 of the figure program, after resident.glsl, which
// dispatches to it): sitting, facing s = f3.w, built back to front in the
// figure's local frame (origin at the feet, y up, local units).
//
// Lanes: f1 (facing, sy, tilt, headDx), f2 (headDy, right ear, left ear, blink),
// f3 (look, prop, side), f4.x fur, f5 (seed, pestle lift, squint, wake),
// f6 (bodyR, headR, -, nose).

#ifdef FRAGMENT_STAGE
vec3 rabbitFur(int i) {
    return i == 1 ? vec3(0.98, 0.92, 0.82) : (i == 2 ? vec3(0.86, 0.86, 0.88) : vec3(0.97, 0.96, 0.95));
}

// A paw: a small lit oval.
vec4 rabbitPaw(vec4 acc, vec2 p, vec2 c, float r, vec3 fur, float aa) {
    vec2 d = (p - c) / vec2(1.15 * r, r);
    float dP = sdEllipse(p - c, vec2(1.15 * r, r));
    acc = over(acc, fur * 0.72, cover(dP - 0.35, aa));
    return over(acc, clayLit(fur, clamp(d, -1.0, 1.0) * 0.9), cover(dP, aa));
}

// One ear from its base on the head, leaning by angle a (positive toward +x).
vec4 rabbitEar(vec4 acc, vec2 p, vec2 base, float a, float len, float hr, vec3 fur, float pinkK, float shade, float aa) {
    vec2 q = rot2(p - base, a);  // the ear's own frame, pointing up
    vec2 c = vec2(0.0, 0.5 * len);
    float dEar = sdEllipse(q - c, vec2(0.27 * hr, 0.5 * len));
    float dIn = sdEllipse(q - c - vec2(0.0, 0.04 * len), vec2(0.12 * hr, 0.38 * len));
    acc = over(acc, fur * 0.7 * shade, cover(dEar - 0.3, aa));
    acc = over(acc, clayLit(fur * shade, vec2(q.x / (0.3 * hr), (q.y - c.y) / len) * 0.8), cover(dEar, aa));
    return over(acc, vec3(0.98, 0.7, 0.74) * shade, cover(dIn, aa) * pinkK);
}

vec4 drawRabbit(vec4 f[8], vec2 p, float aa) {
    float s = f[3].w >= 0.0 ? 1.0 : -1.0;
    float facing = clamp(f[1].x, -1.0, 1.0);
    float sy = clamp(f[1].y, 0.3, 2.0);
    float headDx = clamp(f[1].w, -20.0, 20.0);
    float headDy = clamp(f[2].x, -20.0, 20.0);
    float earR = lane(f[2].y, -3.0, 3.0, 0.2);
    float earL = lane(f[2].z, -3.0, 3.0, -0.2);
    float blink = lane(f[2].w, 0.0, 1.0, 0.0);
    vec2 look = vec2(lane(f[3].x, -1.5, 1.5, 0.0), lane(f[3].y, -1.5, 1.5, 0.0));
    float prop = lane(f[3].z, 0.0, 3.0, 0.0);
    vec3 fur = rabbitFur(codeIn(lane(f[4].x, -10.0, 10.0, 0.0), 0, 2));
    float lift = lane(f[5].y, 0.0, 1.0, 0.0);
    float squint = lane(f[5].z, 0.0, 1.0, 0.0), wake = lane(f[5].w, 0.0, 1.0, 1.0);
    float bodyR = clamp(f[6].x, 0.1, 50.0), hr = clamp(f[6].y, 0.1, 50.0);
    float nose = lane(f[6].w, -2.0, 2.0, 0.0);
    vec3 pink = vec3(0.98, 0.7, 0.74);
    vec4 acc = vec4(0.0);

    vec2 ch = vec2(headDx + 1.5 * facing, 2.0 * bodyR * sy + 0.72 * hr + headDy);
    vec2 bc = vec2(-1.2 * s, 0.92 * bodyR * sy);
    vec2 br = vec2(1.12 * bodyR, 0.98 * bodyR * sy);

    // A cotton tail behind.
    vec2 tc = bc + vec2(-s * 1.0 * bodyR, -0.45 * bodyR * sy);
    float dTail = furEdge(p - tc, 0.3 * bodyR, 0.35, 9.0);
    acc = over(acc, clayLit(fur * 1.02, (p - tc) / (0.4 * bodyR)), cover(dTail, aa));

    // The far ear, behind the head and body.
    float len = 1.55 * hr;
    float profile = abs(facing);
    vec2 baseR = ch + vec2(0.32 * hr + 0.25 * hr * facing, 0.62 * hr);
    vec2 baseL = ch + vec2(-0.32 * hr + 0.25 * hr * facing, 0.62 * hr);
    // The far ear is the one on the side away from the facing.
    bool rightFar = facing < 0.0;
    if (rightFar) acc = rabbitEar(acc, p, baseR, earR, len, hr, fur, 1.0 - ss(0.4, 0.9, profile), 0.86, aa);
    else acc = rabbitEar(acc, p, baseL, earL, len, hr, fur, 1.0 - ss(0.4, 0.9, profile), 0.86, aa);

    // A pear-shaped body and its brighter chest, the hind foot.
    float dBody = sdEllipse(p - bc, br);
    vec2 chestC = vec2(s * 0.35 * bodyR, 1.15 * bodyR * sy);
    float dChest = sdEllipse(p - chestC, vec2(0.62 * bodyR, 0.72 * bodyR * sy));
    float dTorso = sminK(dBody, dChest, 0.25 * bodyR);
    acc = over(acc, fur * 0.68, cover(dTorso - 0.35, aa));
    vec3 bodyCol = clayLit(fur, clamp((p - bc) / br, -1.0, 1.0) * 0.95);
    bodyCol = mix(bodyCol, clayLit(fur * 1.04, clamp((p - chestC) / vec2(0.8 * bodyR, 0.9 * bodyR * sy), -1.0, 1.0)),
                  cover(dChest + 0.6, 1.8));
    acc = over(acc, bodyCol, cover(dTorso, aa));
    vec2 fc = vec2(s * 0.15 * bodyR, 0.2 * bodyR);
    float dFoot = sdEllipse(p - fc, vec2(0.62 * bodyR, 0.22 * bodyR));
    acc = over(acc, fur * 0.7, cover(dFoot - 0.3, aa));
    acc = over(acc, clayLit(fur, clamp((p - fc) / vec2(0.62 * bodyR, 0.5 * bodyR), -1.0, 1.0)), cover(dFoot, aa));

    // The pestle, upright in front of the chest, lifted with the stroke.
    float px = s * (0.45 * bodyR + 4.2);
    float py = 8.0 * lift;
    bool pestle = prop > 1.5;
    if (pestle) {
        vec3 wood = vec3(0.84, 0.66, 0.46);
        float dHandle = sdBox(p - vec2(px, py + 16.0), vec2(1.05, 12.0), 1.0);
        float dHead = sdBox(p - vec2(px, py + 4.0), vec2(2.3, 4.0), 1.2);
        float dP = min(dHandle, dHead);
        float grainP = 1.0 + 0.05 * sin(3.0 * p.y + 2.0 * p.x);
        float side = saturate(0.5 + 0.5 * (p.x - px) / 2.3);
        acc = over(acc, wood * 0.6, cover(dP - 0.35, aa));
        acc = over(acc, wood * mix(1.08, 0.82, side) * grainP, cover(dP, aa));
    }

    // The near ear.
    float pinkNear = 1.0;
    if (rightFar) acc = rabbitEar(acc, p, baseL, earL, len, hr, fur, pinkNear, 1.0, aa);
    else acc = rabbitEar(acc, p, baseR, earR, len, hr, fur, pinkNear, 1.0, aa);

    // The head.
    vec2 hR = vec2(1.08 * hr, hr);
    float dH = sdEllipse(p - ch, hR);
    acc = over(acc, fur * 0.68, cover(dH - 0.35, aa));
    acc = over(acc, clayLit(fur, clamp((p - ch) / hR, -1.0, 1.0) * 0.95), cover(dH, aa));

    // The face.
    float close = max(max(blink, squint), 1.0 - ss(0.2, 0.7, wake));
    vec2 face = ch + vec2(0.4 * hr * facing, -0.05 * hr) + 0.4 * look;
    float ex = 0.38 * hr * (1.0 - 0.35 * profile);
    for (int i = 0; i < 2; ++i) {
        float e = i == 0 ? 1.0 : -1.0;
        bool far = e * facing < 0.0;
        float narrow = far ? 1.0 - 0.55 * profile : 1.0;
        float fade = far ? 1.0 - ss(0.55, 0.95, profile) : 1.0;
        vec2 ec = face + vec2(e * ex, 0.14 * hr);
        vec2 er = vec2(0.15 * hr * narrow, 0.19 * hr * max(1.0 - close, 0.12));
        acc = over(acc, vec3(0.16, 0.07, 0.09), cover(sdEllipse(p - ec, er), aa) * fade);
        float cl = cover(length(p - ec - vec2(0.05 * hr, 0.07 * hr)) - 0.055 * hr, aa) * (1.0 - close);
        acc = over(acc, vec3(1.0), cl * fade);
        // Pink blush under the eye.
        acc = over(acc, pink, 0.45 * fade * cover(sdEllipse(p - ec - vec2(e * 0.12 * hr, -0.3 * hr), vec2(0.2 * hr, 0.11 * hr)), 1.2 * aa + 0.3));
    }
    vec2 nc = face + vec2(0.0, -0.12 * hr + 0.55 * nose * 0.25);
    acc = over(acc, vec3(0.95, 0.5, 0.56), cover(sdEllipse(p - nc, vec2(0.13 * hr, 0.085 * hr)), aa));
    // A small ω mouth: two arcs under the nose.
    for (int i = 0; i < 2; ++i) {
        vec2 mc = nc + vec2((i == 0 ? -1.0 : 1.0) * 0.1 * hr, -0.1 * hr);
        float dArc = abs(length(p - mc) - 0.1 * hr) - 0.12;
        float lower = step(p.y, mc.y);
        acc = over(acc, vec3(0.5, 0.32, 0.34), cover(dArc, aa) * lower);
    }

    // Front paws: on the pestle, round a mooncake, raised, or resting.
    float pr = 0.2 * bodyR;
    if (pestle) {
        acc = rabbitPaw(acc, p, vec2(px - s * 0.8, py + 10.5), pr, fur, aa);
        acc = rabbitPaw(acc, p, vec2(px - s * 0.4, py + 14.5), pr, fur, aa);
    } else if (prop > 1.1) {
        float cy = 0.75 * bodyR * sy + 3.6;
        acc = rabbitPaw(acc, p, vec2(s * 0.45 * bodyR - 4.6, cy), pr, fur, aa);
        acc = rabbitPaw(acc, p, vec2(s * 0.45 * bodyR + 4.6, cy), pr, fur, aa);
    } else if (prop > 0.5) {
        float cy = 1.25 * bodyR * sy + 3.2;
        acc = rabbitPaw(acc, p, vec2(s * 0.62 * bodyR, cy), pr, fur, aa);
        acc = rabbitPaw(acc, p, vec2(s * 0.22 * bodyR, cy - 0.5), pr, fur, aa);
    } else {
        acc = rabbitPaw(acc, p, vec2(s * 0.62 * bodyR, 0.2 * bodyR), pr, fur, aa);
        acc = rabbitPaw(acc, p, vec2(s * 0.28 * bodyR, 0.16 * bodyR), pr, fur, aa);
    }
    return acc;
}
#endif
