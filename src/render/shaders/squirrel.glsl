// The squirrel (species 6) of the figure program, after resident.glsl: drawSquirrel.
// Drawn facing +x in the figure's local frame (origin at the feet, y up) and mirrored
// by the side lane. The pose blends from on all fours (sit-up 0) to sitting up (1);
// a bound stretches the torso and streams the tail behind.
//
// Lanes: f1 (facing, squash, tilt, headDx), f2 (headDy, tail flick, sit-up, blink),
// f3 (look, stretch, side), f4 (fur, species, witch's hat), f5 (seed, cheek, squint),
// f6 (bodyR, headR, paws, nibble phase).

#ifdef FRAGMENT_STAGE
vec3 squirrelFur(int i) { return i == 1 ? vec3(0.52, 0.42, 0.34) : vec3(0.62, 0.36, 0.19); }
const vec3 SQ_CREAM = vec3(0.97, 0.93, 0.85);

// A point of the tail's two joined quadratic curves at t in 0..1.
vec2 sqTailAt(vec2 P0, vec2 P1, vec2 P2, vec2 P3, vec2 P4, float t) {
    float u = t < 0.5 ? 2.0 * t : 2.0 * t - 1.0;
    vec2 a = t < 0.5 ? P0 : P2, b = t < 0.5 ? P1 : P3, c = t < 0.5 ? P2 : P4;
    return mix(mix(a, b, u), mix(b, c, u), u);
}

vec4 drawSquirrel(vec4 f[8], vec2 p, float aa) {
    float R = clamp(f[6].x, 0.1, 200.0), hr = clamp(f[6].y, 0.1, 200.0);
    float s = f[3].w < 0.0 ? -1.0 : 1.0;
    vec2 q = vec2(p.x * s, p.y);
    float sy = clamp(f[1].y, 0.4, 1.6);
    float up = clamp(f[2].z, 0.0, 1.0);
    float st = clamp(f[3].z, -0.5, 1.2);
    float bound = saturate(st);
    float flick = clamp(f[2].y, -3.0, 3.0);
    float blink = f[2].w, cheek = saturate(f[5].y), squint = f[5].z;
    float paws = f[6].z, nib = fract(f[6].w);
    bool witch = f[4].z > 0.5;
    vec3 fur = squirrelFur(codeIn(f[4].x, 0, 1));
    vec2 look = clamp(f[3].xy, vec2(-1.0), vec2(1.0));

    // The pose: head as the resident's own sqHeadLocal places it.
    vec2 hc = vec2(R * (1.08 - 0.8 * up) + s * f[1].w, R * (1.3 + (2.3 * sy - 1.3) * up) + f[2].x);
    vec2 hip = mix(vec2(-0.55 * R, 0.62 * R), vec2(-0.28 * R, 0.66 * R), up);
    vec2 tc = mix(vec2(0.2 * R, 0.86 * R), vec2(0.02 * R, 1.45 * R * sy), up);
    vec2 tr = mix(vec2(0.8 * R * (1.0 + 0.22 * bound), 0.5 * R), vec2(0.5 * R, 0.84 * R * sy), up);
    vec4 acc = vec4(0.0);

    // The tail, behind everything: 17 discs along two curves from the hip.
    {
        vec2 P0 = hip + vec2(-0.35 * R, 0.1 * R);
        vec2 P1 = mix(mix(vec2(-1.9, 1.3), vec2(-1.55, 0.95), up), vec2(-2.2, 1.0), bound) * R;
        vec2 P2 = mix(mix(vec2(-2.0, 2.6), vec2(-1.55, 2.5), up), vec2(-2.7, 1.45), bound) * R;
        vec2 P3 = mix(mix(vec2(-1.85, 3.5), vec2(-1.3, 3.75), up), vec2(-3.0, 1.9), bound) * R;
        vec2 P4 = mix(mix(vec2(-1.2, 3.75), vec2(-0.55, 3.9), up), vec2(-2.95, 2.45), bound) * R;
        // The tip flicks about the middle of the plume.
        float fa = 0.35 * flick;
        P3 = P2 + rot2(P3 - P2, -fa);
        P4 = P2 + rot2(P4 - P2, -1.4 * fa);
        // Only pixels near the plume pay for its discs.
        vec2 lo = min(min(min(P0, P1), min(P2, P3)), P4) - 0.75 * R;
        vec2 hi = max(max(max(P0, P1), max(P2, P3)), P4) + 0.75 * R;
        bool nearTail = all(greaterThan(q, lo)) && all(lessThan(q, hi));
        float d = 1e9;
        for (int i = 0; i < (nearTail ? 17 : 0); ++i) {
            float t = float(i) / 16.0;
            float r = R * (0.2 + 0.46 * sin(min(1.5 * t, 1.0) * PI * 0.5) - 0.1 * t);
            d = sminK(d, length(q - sqTailAt(P0, P1, P2, P3, P4, t)) - r, 0.18 * R);
        }
        d += (vnoise(q * 1.6 / max(R * 0.2, 0.1)) - 0.5) * 0.16 * R;
        if (d < 0.2 * R + aa) {
            float core = saturate(-d / (0.35 * R));
            vec3 c = mix(fur * 1.12 + 0.04, fur * 0.78, core);
            acc = over(acc, c, cover(d, aa + 0.12 * R) * mix(0.8, 1.0, core));
        }
    }

    // The far ear.
    vec2 earC = hc + vec2(-0.15 * hr, 0.9 * hr);
    if (!witch) {
        float dE = sdEllipse(rot2(q - earC - vec2(0.22 * hr, 0.0), 0.25), vec2(0.24 * hr, 0.42 * hr));
        acc = over(acc, fur * 0.62, cover(dE, aa));
    }
    // Paws: digging, at the mouth, or standing.
    vec2 shoulder = mix(tc + vec2(0.5 * R, -0.1 * R), tc + vec2(0.3 * R, 0.35 * R), up);
    vec2 pawNear, pawFar;
    if (paws > 1.5) {
        float w = TAU * nib;
        pawNear = vec2(1.0 * R + 0.3 * R * sin(w), 0.12 * R + 0.25 * R * max(sin(w), 0.0));
        pawFar = vec2(1.0 * R - 0.3 * R * sin(w), 0.12 * R + 0.25 * R * max(-sin(w), 0.0));
    } else if (paws > 0.5) {
        pawNear = hc + vec2(0.55 * hr, -0.8 * hr);
        pawFar = pawNear + vec2(0.15 * hr, 0.1 * hr);
    } else {
        pawNear = mix(vec2(0.82 * R, 0.08 * R), tc + vec2(0.5 * R, 0.05 * R), up);
        pawFar = pawNear + vec2(-0.18 * R, 0.02 * R);
    }
    float dFar = sdStroke(q, shoulder, pawFar, 0.2 * R, 0.13 * R);
    acc = over(acc, fur * 0.6, cover(dFar, aa));
    // The hind foot.
    float dFoot = sdEllipse(q - vec2(hip.x + 0.3 * R, 0.13 * R), vec2(0.55 * R, 0.15 * R));
    acc = over(acc, fur * 0.8, cover(dFoot, aa));

    // The body: haunch, torso and neck blended into one.
    float dHaunch = sdEllipse(q - hip, vec2(0.62 * R, 0.58 * R));
    float dTorso = sdEllipse(q - tc, tr);
    float dNeck = sdStroke(q, tc, hc, 0.45 * R, 0.5 * hr);
    float dBody = sminK(sminK(dHaunch, dTorso, 0.35 * R), dNeck, 0.25 * R);
    if (dBody < aa) {
        vec2 bd = clamp((q - tc) / (tr + vec2(0.4 * R)), -1.0, 1.0);
        vec3 c = clayLit(fur, bd);
        // Cream belly below on all fours, a cream front when sitting up.
        float belly = mix(ss(0.1 * R, -0.25 * R, q.y - (tc.y - 0.2 * R)) * ss(-0.6 * R, 0.1 * R, q.x - tc.x),
                          ss(-0.1 * R, 0.25 * R, q.x - tc.x - 0.15 * R) * ss(2.3 * R, 1.6 * R, q.y), up);
        c = mix(c, clayLit(SQ_CREAM, bd), 0.9 * belly);
        acc = over(acc, c, cover(dBody, aa));
    }

    // The head with its snout and cheek.
    {
        vec2 hq = q - hc;
        float dHead = sdEllipse(hq, vec2(hr * 1.02, hr * 0.9));
        float dSnout = sdEllipse(hq - vec2(0.62 * hr, -0.22 * hr), vec2(0.56 * hr, 0.42 * hr));
        float dCheek = length(hq - vec2(0.3 * hr, -0.42 * hr)) - (0.3 + 0.22 * cheek) * hr;
        float dH = sminK(sminK(dHead, dSnout, 0.25 * hr), dCheek, 0.2 * hr);
        if (dH < aa) {
            vec3 c = clayLit(fur, clamp(hq / (1.3 * hr), -1.0, 1.0));
            float chin = ss(-0.1 * hr, -0.45 * hr, hq.y) * ss(-0.2 * hr, 0.3 * hr, hq.x);
            c = mix(c, clayLit(SQ_CREAM, clamp(hq / (1.3 * hr), -1.0, 1.0)), 0.85 * chin);
            acc = over(acc, c, cover(dH, aa));
        }
        // Nose and mouth.
        float dNose = sdEllipse(hq - vec2(1.15 * hr, -0.12 * hr), vec2(0.14 * hr, 0.11 * hr));
        acc = over(acc, vec3(0.12, 0.07, 0.06), cover(dNose, aa));
        float open = paws > 0.5 && paws < 1.5 ? max(sin(4.0 * PI * nib), 0.0) : 0.0;
        float dMouth = sdEllipse(hq - vec2(0.95 * hr, -0.42 * hr), vec2(0.16 * hr, 0.04 * hr + 0.12 * hr * open));
        acc = over(acc, vec3(0.25, 0.08, 0.07), cover(dMouth, aa));
        // The eye with its pale ring; shut, a curved line.
        vec2 ec = vec2(0.38 * hr, 0.18 * hr);
        vec2 eq = hq - ec;
        float shut = max(blink, squint);
        acc = over(acc, SQ_CREAM, cover(length(eq) - 0.3 * hr, aa));
        if (shut > 0.5) {
            float dL = abs(length(eq - vec2(0.0, 0.22 * hr)) - 0.24 * hr) - 0.045 * hr;
            dL = max(dL, eq.y - 0.05 * hr);
            acc = over(acc, vec3(0.1, 0.06, 0.05), cover(dL, aa));
        } else {
            float dEye = length(eq) - 0.2 * hr;
            acc = over(acc, vec3(0.06, 0.04, 0.04), cover(dEye, aa));
            acc = over(acc, vec3(1.0), cover(length(eq - vec2(0.06, 0.07) * hr - 0.04 * hr * look) - 0.07 * hr, aa));
        }
        // The near ear with its tuft, or the witch's hat.
        if (witch) {
            vec2 b = hc + vec2(-0.05 * hr, 0.72 * hr);
            vec2 wq = q - b;
            float dBrim = sdEllipse(wq, vec2(1.2 * hr, 0.2 * hr));
            float tip = 1.9 * hr;
            float w = 0.62 * hr * (1.0 - saturate(wq.y / tip));
            vec2 cq = vec2(wq.x + 0.35 * hr * pow(saturate(wq.y / tip), 2.0), wq.y);
            float dCone = max(abs(cq.x) - w, max(-wq.y, wq.y - tip));
            float dHat = min(dBrim, dCone);
            vec3 hat = vec3(0.2, 0.12, 0.27) * mix(1.25, 0.8, saturate(0.5 + cq.x / (1.2 * hr)));
            acc = over(acc, hat, cover(dHat, aa));
            float dBand = max(dCone, abs(wq.y - 0.28 * hr) - 0.13 * hr);
            acc = over(acc, vec3(0.98, 0.55, 0.12), cover(dBand, aa));
        } else {
            vec2 eq2 = rot2(q - earC, -0.12);
            float dEar = sdEllipse(eq2, vec2(0.27 * hr, 0.46 * hr));
            acc = over(acc, clayLit(fur, clamp(eq2 / (0.5 * hr), -1.0, 1.0)), cover(dEar, aa));
            float dIn = sdEllipse(eq2 - vec2(0.04 * hr, -0.04 * hr), vec2(0.12 * hr, 0.28 * hr));
            acc = over(acc, fur * 0.55, cover(dIn, aa));
            float dTuft = sdStroke(q, earC + vec2(0.0, 0.35 * hr), earC + vec2(-0.12 * hr, 0.68 * hr), 0.12 * hr, 0.02 * hr);
            acc = over(acc, fur * 0.7, cover(dTuft, aa));
        }
    }

    // The near front leg and paw.
    float dNear = sdStroke(q, shoulder + vec2(0.08 * R, 0.0), pawNear, 0.22 * R, 0.14 * R);
    acc = over(acc, clayLit(fur * 0.95, vec2(0.2, 0.3)), cover(dNear, aa));
    acc = over(acc, fur * 0.7, cover(length(q - pawNear) - 0.15 * R, aa));
    return acc;
}
#endif
