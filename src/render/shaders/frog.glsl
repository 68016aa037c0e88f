// The frog (species 5) of the figure program; this file follows resident.glsl,
// whose shared functions (clayLit) it uses and whose dispatch declares drawFrog.
// Local frame: origin at the feet, y up, local units.

#ifdef FRAGMENT_STAGE
vec3 frogSkin(int pal) { return pal == 1 ? vec3(0.56, 0.78, 0.22) : vec3(0.4, 0.74, 0.26); }

// One eye on top of the head: a bulge of skin, a golden iris with a level black
// pupil following the look, a catchlight and a skin lid coming down with close.
vec4 frogEye(vec4 acc, vec2 p, vec2 c, float R, vec3 skin, vec2 look, float close, float k, float aa) {
    float rb = 0.42 * R;
    vec2 q = p - c;
    float dB = length(q) - rb;
    acc = over(acc, clayLit(skin, clamp(q / rb, -1.0, 1.0)), k * cover(dB, aa));
    vec2 ic = c + look * 0.07 * R;
    float dI = length(p - ic) - 0.3 * R;
    float lid = c.y + rb - 2.0 * rb * saturate(close);  // everything above is lid
    float open = 1.0 - ss(lid - aa, lid + aa, p.y);
    acc = over(acc, mix(vec3(0.82, 0.66, 0.24), vec3(0.98, 0.86, 0.4), saturate(0.5 - (p.y - ic.y) / (0.6 * R))),
               k * open * cover(dI, aa));
    float dP = sdEllipse(p - ic - look * 0.05 * R, vec2(0.18 * R, 0.075 * R + 0.2));
    acc = over(acc, vec3(0.03, 0.03, 0.03), k * open * cover(dP, aa));
    float dC = length(p - ic - vec2(-0.1 * R, 0.11 * R)) - (0.06 * R + 0.2);
    acc = over(acc, vec3(1.0), 0.9 * k * open * cover(dC, aa));
    // The lid's edge, a darker line where it meets the eye.
    float edge = (1.0 - ss(0.0, 0.5 + aa, abs(p.y - lid))) * step(0.02, close) * cover(dI, aa);
    acc = over(acc, skin * 0.55, k * edge);
    return acc;
}

vec4 drawFrog(vec4 f[8], vec2 p, float aa) {
    float facing = clamp(f[1].x, -0.8, 0.8);
    float sy = clamp(f[1].y, 0.3, 2.0);
    float eyeRise = clamp(f[2].x, -20.0, 20.0);
    float call = clamp(f[2].y, 0.0, 1.0);
    float tongue = clamp(f[2].z, 0.0, 1.0);
    float blink = f[2].w;
    vec2 look = clamp(f[3].xy, vec2(-1.5), vec2(1.5));
    float dir = f[3].w >= 0.0 ? 1.0 : -1.0;
    int pal = codeIn(f[4].x, 0, 1);
    bool air = f[5].y > 0.5;
    float squint = f[5].z, wake = f[5].w;
    float R = clamp(f[6].x, 0.1, 50.0);
    vec2 target = f[6].zw;
    float close = max(max(blink, squint), 1.0 - ss(0.2, 0.7, wake));
    vec3 skin = frogSkin(pal);
    vec3 deep = skin * vec3(0.62, 0.7, 0.6);
    vec3 belly = vec3(0.96, 0.94, 0.8);
    float lift = air ? 0.1 * R : 0.0;
    float fx = facing * R;  // the face's shift toward where it looks
    vec4 acc = vec4(0.0);

    // Hind legs: folded at the sides, or kicked out behind the leap in the air.
    for (int i = 0; i < 2; ++i) {
        float sd = i == 0 ? -1.0 : 1.0;
        if (air) {
            vec2 hip = vec2(-0.55 * R * dir + 0.3 * sd * R, 0.55 * R);
            vec2 knee = vec2(-1.15 * R * dir + 0.15 * sd * R, 0.05 * R);
            vec2 foot = vec2(-1.4 * R * dir + 0.08 * sd * R, -0.55 * R);
            float dL = min(sdStroke(p, hip, knee, 0.28 * R, 0.18 * R), sdStroke(p, knee, foot, 0.16 * R, 0.1 * R));
            acc = over(acc, deep, cover(dL, aa));
            float dF = sdEllipse(rot2(p - foot - vec2(-0.06 * R * dir, -0.14 * R), 0.5 * dir), vec2(0.32 * R, 0.15 * R));
            acc = over(acc, deep * 0.9, cover(dF, aa));
        } else {
            vec2 c = vec2(sd * 0.92 * R, 0.38 * R);
            float dL = sdEllipse(p - c, vec2(0.5 * R, 0.36 * R));
            acc = over(acc, clayLit(deep, clamp((p - c) / vec2(0.5 * R, 0.36 * R), -1.0, 1.0)), cover(dL, aa));
            vec2 fc = vec2(sd * 1.22 * R, 0.1 * R);
            float dF = sdEllipse(p - fc, vec2(0.46 * R, 0.12 * R + 0.3));
            acc = over(acc, deep * 0.85, cover(dF, aa));
        }
    }

    // The body with its pale belly in front.
    vec2 bc = vec2(0.0, 0.8 * R * sy + lift);
    vec2 br = vec2(1.12 * R, 0.8 * R * sy);
    float dBody = sdEllipse(p - bc, br);
    acc = over(acc, clayLit(skin, clamp((p - bc) / br, -1.0, 1.0)), cover(dBody, aa));
    vec2 pc = bc + vec2(0.3 * fx, -0.22 * R * sy);
    vec2 pr = vec2(0.7 * R, 0.48 * R * sy);
    float dBelly = max(sdEllipse(p - pc, pr), dBody);
    acc = over(acc, clayLit(belly, clamp((p - pc) / pr, -1.0, 1.0)), cover(dBelly, aa));
    // A few darker spots on the back.
    for (int i = 0; i < 3; ++i) {
        vec2 sc = bc + vec2((float(i) - 1.0) * 0.55 * R - 0.3 * fx, 0.42 * R * sy - abs(float(i) - 1.0) * 0.12 * R);
        float dS = max(length(p - sc) - 0.13 * R, dBody);
        acc = over(acc, deep * 0.8, 0.6 * cover(dS, aa));
    }

    // The throat sac while calling, pale cream with a highlight.
    if (call > 0.02) {
        float rs = R * (0.18 + 0.5 * call);
        vec2 sc = vec2(0.35 * fx, 0.86 * R * sy + lift - 0.85 * rs);
        float dS = length(p - sc) - rs;
        acc = over(acc, clayLit(vec3(0.98, 0.95, 0.82), clamp((p - sc) / rs, -1.0, 1.0)), cover(dS, aa));
        float dH = length(p - sc - vec2(-0.35 * rs, 0.4 * rs)) - 0.2 * rs;
        acc = over(acc, vec3(1.0), 0.5 * cover(dH, aa));
    }

    // Front legs with three round toe pads each.
    for (int i = 0; i < 2; ++i) {
        float sd = i == 0 ? -1.0 : 1.0;
        vec2 sh = vec2(sd * 0.5 * R + 0.25 * fx, 0.55 * R * sy + lift);
        vec2 ft = vec2(sd * 0.58 * R + 0.3 * fx, 0.12 * R + lift);
        float dA = sdStroke(p, sh, ft, 0.17 * R, 0.13 * R);
        acc = over(acc, clayLit(skin, clamp((p - ft) / (0.4 * R), -1.0, 1.0)), cover(dA, aa));
        float dT = 1e3;
        for (int j = 0; j < 3; ++j) {
            vec2 tc = ft + vec2((float(j) - 1.0) * 0.16 * R + sd * 0.05 * R, -0.06 * R);
            dT = min(dT, length(p - tc) - (0.085 * R + 0.15));
        }
        acc = over(acc, skin * 1.08, cover(dT, aa));
    }

    // Eyes on top, the far one fading as the frog turns.
    float ey = 1.22 * R * sy + eyeRise + lift;
    float ex = 0.5 * R * (1.0 - 0.25 * abs(facing));
    for (int i = 0; i < 2; ++i) {
        float sd = i == 0 ? -1.0 : 1.0;
        bool far = sd * facing < 0.0;
        float k = far ? 1.0 - 0.5 * ss(0.3, 0.8, abs(facing)) : 1.0;
        acc = frogEye(acc, p, vec2(sd * ex + 0.3 * fx, ey), R, skin, look, close, k, aa);
    }

    // The wide smile, two nostrils and the blush.
    vec2 mc = vec2(0.35 * fx, 1.02 * R * sy + lift);
    float mx = (p.x - mc.x) / (0.58 * R);
    float my = mc.y - 0.14 * R * (1.0 - mx * mx);
    float dM = max(abs(p.y - my) - (0.035 * R + 0.2), abs(mx) - 1.0);
    acc = over(acc, deep * 0.55, cover(dM * 0.9, aa));
    float dN = min(length(p - mc - vec2(-0.13 * R, 0.2 * R)), length(p - mc - vec2(0.13 * R, 0.2 * R))) - (0.045 * R + 0.2);
    acc = over(acc, deep * 0.45, cover(dN, aa));
    float dBl = min(sdEllipse(p - mc - vec2(-0.66 * R, -0.1 * R), vec2(0.17 * R, 0.1 * R)),
                    sdEllipse(p - mc - vec2(0.66 * R, -0.1 * R), vec2(0.17 * R, 0.1 * R)));
    acc = over(acc, vec3(0.98, 0.62, 0.6), 0.45 * cover(dBl, aa));

    // The tongue, from the mouth toward its target by the reach, with a round tip.
    if (tongue > 0.01) {
        vec2 m0 = mc + vec2(0.0, -0.06 * R);
        vec2 tip = m0 + (target - m0) * tongue;
        float dT = sdSeg(p, m0, tip).x - 0.55;
        acc = over(acc, vec3(0.94, 0.44, 0.5), cover(dT, aa));
        acc = over(acc, vec3(0.96, 0.5, 0.56), cover(length(p - tip) - 1.5, aa));
    }
    return acc;
}
#endif
