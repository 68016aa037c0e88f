// Seasonal residents: species 1 to 7 of the figure program, drawn like the snowman
// from signed distances composited back to front in the figure's local frame
// (origin at the feet, y up, local units), then lit by the burst light.
//
// Index
//   [SHARED]    clayLit, sdTaper, flowerSD, furEdge, sminK
//   [KID]       yukata palettes and cloth, sleeves and fan, drawKid
//   [LION]      lion palettes, legs, tail, cloth body, head, drawLion
//   [MEJIRO]    mejiroWing, drawMejiro (white-eye)
//   [DISPATCH]  drawResident: species dispatch and the light rule
//
// Species whose drawing has not come with its scene yet cover nothing.

#ifdef FRAGMENT_STAGE
// ---- [SHARED] ---------------------------------------------------------------
// Matte light on the point d of a unit disc (y up): wrap light, warm bounce from
// below, a rim and a small highlight.
vec3 clayLit(vec3 base, vec2 d) {
    float l2 = min(dot(d, d), 1.0);
    vec3 n = vec3(d, sqrt(max(1.0 - l2, 0.0)));
    vec3 L = LIGHT_DIR;
    float wrap = saturate((dot(n, L) + 0.5) / 1.5);
    vec3 c = base * mix(0.6, 1.07, pow(max(wrap, 1e-4), 0.85));
    c += base * vec3(0.09, 0.05, 0.02) * saturate(-n.y);
    float rim = 1.0 - n.z;
    c = mix(c, c * 1.18 + 0.03, 0.22 * saturate(rim * rim * rim));
    c += 0.1 * pow(saturate(reflect(-L, n).z), 20.0);
    return c;
}

// A vertical box from y0 to y1 whose half-width runs from w0 to w1, corners rounded by r.
float sdTaper(vec2 p, float y0, float y1, float w0, float w1, float r) {
    float h = max(y1 - y0, 1e-3);
    float t = saturate((p.y - y0) / h);
    float w = mix(w0, w1, t) - r;
    float dx = abs(p.x) - w;
    float dy = abs(p.y - (y0 + y1) * 0.5) - (h * 0.5 - r);
    return length(max(vec2(dx, dy), 0.0)) + min(max(dx, dy), 0.0) - r;
}

// Five-petalled outline of radius r.
float flowerSD(vec2 p, float r, float turn) {
    float a = atan(p.y, p.x);
    return length(p) - r * (0.58 + 0.42 * abs(cos(2.5 * (a + turn))));
}

// Bumpy fur outline.
float furEdge(vec2 p, float r, float amp, float bumps) {
    float a = atan(p.y, p.x);
    return length(p) - (r + amp * (0.5 + 0.5 * cos(bumps * a)));
}

// Polynomial smooth minimum of blend width k.
float sminK(float a, float b, float k) {
    float h = saturate(0.5 + 0.5 * (b - a) / max(k, 1e-4));
    return mix(b, a, h) - k * h * (1.0 - h);
}

// ---- [KID] ------------------------------------------------------------------
const vec3 KID_SKIN = vec3(0.97, 0.8, 0.69);
const vec3 KID_FACE = vec3(0.99, 0.85, 0.74);
const vec3 KID_HAIR = vec3(0.085, 0.07, 0.075);

vec3 yuBase(int i) {
    return i == 0 ? vec3(0.13, 0.18, 0.38) : i == 1 ? vec3(0.95, 0.94, 0.9) : i == 2 ? vec3(0.96, 0.66, 0.7)
         : i == 3 ? vec3(0.12, 0.14, 0.26) : i == 4 ? vec3(0.58, 0.8, 0.7) : vec3(0.78, 0.16, 0.2);
}
vec3 yuMotif(int i) {
    return i == 0 ? vec3(0.96, 0.95, 0.92) : i == 1 ? vec3(0.22, 0.33, 0.66) : i == 2 ? vec3(0.86, 0.24, 0.36)
         : i == 3 ? vec3(0.36, 0.43, 0.6) : i == 4 ? vec3(0.97, 0.97, 0.94) : vec3(0.98, 0.9, 0.86);
}
vec3 yuObi(int i) {
    return i == 0 ? vec3(0.98, 0.76, 0.22) : i == 1 ? vec3(0.84, 0.18, 0.24) : i == 2 ? vec3(0.46, 0.32, 0.62)
         : i == 3 ? vec3(0.74, 0.7, 0.62) : i == 4 ? vec3(0.96, 0.5, 0.2) : vec3(0.98, 0.84, 0.42);
}
// 0 morning-glory flowers, 1 vertical stripes, 2 dots.
int yuKind(int i) { return i == 3 ? 1 : i == 4 ? 2 : 0; }

// The yukata's cloth at local point p, lit as a disc point d.
vec3 yukataCloth(vec2 p, int pal, float seed, vec2 d) {
    vec3 base = yuBase(pal), motif = yuMotif(pal);
    vec3 c = base;
    int kind = yuKind(pal);
    if (kind == 0) {
        vec2 g = p / 6.2;
        float row = floor(g.y);
        g.x += 0.5 * mod(row, 2.0);
        vec2 cell = floor(g);
        float h = hash21(cell + vec2(float(pal) * 7.0, seed));
        vec2 q = (fract(g) - 0.5) * 6.2 + (vec2(h, fract(h * 7.3)) - 0.5) * 1.6;
        float fl = flowerSD(q, 1.75 + 0.5 * h, h * 6.0);
        c = mix(c, motif, cover(fl, 0.35));
        c = mix(c, vec3(1.0, 0.93, 0.6), cover(length(q) - 0.45, 0.3));
    } else if (kind == 1) {
        float s = abs(fract(p.x / 2.3) - 0.5) * 2.3;
        c = mix(c, motif, 0.85 * cover(s - 0.32, 0.25));
    } else {
        vec2 g = p / 3.6;
        g.x += 0.5 * mod(floor(g.y), 2.0);
        vec2 q = (fract(g) - 0.5) * 3.6;
        c = mix(c, motif, cover(length(q) - 0.62, 0.3));
    }
    c *= 0.95 + 0.05 * sin(1.4 * p.x + seed);
    return clayLit(c, d);
}

struct Kid {
    float facing, sy, headDx, headDy, armR, armL, blink, side, seed, fanAng, squint, wake, bodyR, hr, mouth;
    vec2 look;
    int hair, pal;
    float shoulder;
    vec2 ch;
};

Kid kid(vec4 f[8]) {
    Kid k;
    k.facing = clamp(f[1].x, -1.0, 1.0);
    k.sy = f[1].y;
    k.headDx = f[1].w;
    k.headDy = f[2].x;
    k.armR = f[2].y;
    k.armL = f[2].z;
    k.blink = f[2].w;
    k.look = clamp(f[3].xy, vec2(-1.5), vec2(1.5));
    k.side = f[3].w >= 0.0 ? 1.0 : -1.0;
    k.hair = codeIn(f[4].x, 0, 4);
    k.pal = codeIn(f[4].z, 0, 5);
    k.seed = f[5].x;
    k.fanAng = clamp(f[5].y, -10.0, 10.0);
    k.squint = f[5].z;
    k.wake = f[5].w;
    k.bodyR = max(f[6].x, 0.1);
    k.hr = max(f[6].y, 0.1);
    k.mouth = f[6].w;
    k.shoulder = 2.0 * k.bodyR * k.sy;
    k.ch = vec2(k.headDx, k.shoulder + 0.8 * k.hr + k.headDy);
    return k;
}

// The sleeve on side s (+1 right, -1 left), its hand and, when it holds it, the fan.
vec4 kidSleeve(vec4 acc, vec2 p, Kid k, float s, float aa) {
    float A = (s > 0.0 ? k.armR : k.armL) - 0.6;
    vec2 pivot = vec2(s * 0.57 * k.bodyR, k.shoulder - 2.0);
    vec2 dir = vec2(s * cos(A), sin(A));
    vec2 hand = pivot + dir * 0.95 * k.bodyR;
    vec2 sleeveEnd = pivot + dir * 0.8 * 0.95 * k.bodyR;
    // The sleeve with its hanging pouch, in the cloth.
    float dSleeve = length(sdSeg(p, pivot, sleeveEnd)) - 2.2;
    vec2 pouchC = (pivot + sleeveEnd) * 0.5 - vec2(0.0, 2.6);
    float dPouch = sdBox(p - pouchC, vec2(2.3, 2.5), 1.6);
    float dS = min(dSleeve, dPouch);
    if (dS < aa) {
        vec2 d = clamp((p - (pivot + sleeveEnd) * 0.5) / 4.5, vec2(-1.0), vec2(1.0));
        acc = over(acc, yukataCloth(p, k.pal, k.seed, d), cover(dS, aa));
    }
    float dH = length(p - hand) - 1.45;
    acc = over(acc, clayLit(KID_SKIN, (p - hand) / 1.45), cover(dH, aa));
    if (s == k.side) {
        // The uchiwa fan: a handle and a round paper face with a goldfish.
        vec2 fd = vec2(sin(k.fanAng), cos(k.fanAng));
        float dHandle = length(sdSeg(p, hand - fd * 0.6, hand + fd * 3.4)) - 0.45;
        acc = over(acc, vec3(0.72, 0.56, 0.36), cover(dHandle, aa));
        vec2 fc = hand + fd * 7.0;
        vec2 q = rot2(p - fc, k.fanAng);
        float dFace = sdEllipse(q, vec2(4.1, 3.7));
        if (dFace < aa) {
            vec3 paper = vec3(0.97, 0.95, 0.9) * (0.96 + 0.04 * cos(atan(q.y, q.x) * 14.0));
            vec3 fish = (k.pal % 2 == 0) ? vec3(0.88, 0.22, 0.16) : vec3(0.18, 0.32, 0.66);
            float dFish = min(sdEllipse(q - vec2(0.3, 0.4), vec2(1.5, 0.9)), length(q - vec2(-1.6, 0.4)) - 0.7);
            paper = mix(paper, fish, cover(dFish, aa));
            paper = mix(paper, paper * 0.6, 0.6 * cover(abs(dFace) - 0.25, aa));
            acc = over(acc, paper, cover(dFace, aa));
        }
    }
    return acc;
}

vec4 drawKid(vec4 f[8], vec2 p, float aa) {
    Kid k = kid(f);
    vec4 acc = vec4(0.0);
    float bR = k.bodyR;
    vec3 obi = yuObi(k.pal);
    float obiY = 1.18 * bR * k.sy;

    // 1. Wooden geta.
    for (int i = 0; i < 2; ++i) {
        float x = (i == 0 ? -2.4 : 2.4) + 1.4 * k.facing;
        acc = over(acc, vec3(0.58, 0.4, 0.25), cover(sdBox(p - vec2(x, 0.3), vec2(1.8, 0.6), 0.3), aa));
    }
    // 2. The obi's bow behind the back, away from the facing.
    float away = k.facing >= 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 2; ++i) {
        float t = i == 0 ? 0.45 : -0.45;
        vec2 c = vec2(away * (0.55 * bR + 2.2), obiY + (i == 0 ? 1.3 : -1.3));
        float d = sdEllipse(rot2(p - c, t), vec2(3.0, 2.2));
        acc = over(acc, clayLit(mix(obi, vec3(1.0), 0.15), (p - c) / 3.0), cover(d, aa));
    }
    // 3. A ponytail for hair style 3.
    if (k.hair == 3) {
        vec2 c = k.ch + vec2(-k.facing * 0.9 * k.hr, -0.3 * k.hr);
        acc = over(acc, KID_HAIR, cover(sdEllipse(p - c, vec2(0.45, 0.8) * k.hr), aa));
    }
    // 4. The far sleeve behind the robe when the child is turned.
    bool farRight = k.facing < -0.35, farLeft = k.facing > 0.35;
    if (farRight) acc = kidSleeve(acc, p, k, 1.0, aa);
    if (farLeft) acc = kidSleeve(acc, p, k, -1.0, aa);

    // 5. The robe, its collar, the obi and its cord.
    float dRobe = sdTaper(p, 1.1, k.shoulder, 0.8 * bR, 0.6 * bR, 2.2);
    if (dRobe < aa) {
        vec2 d = vec2(p.x / (0.9 * bR), (p.y - k.shoulder * 0.5) / (k.shoulder * 0.6));
        vec3 c = yukataCloth(p, k.pal, k.seed, clamp(d, vec2(-1.0), vec2(1.0)));
        float collar = 1.0 - ss(0.5, 0.9, abs(k.facing));
        if (collar > 0.0) {
            vec2 top = vec2(0.0, obiY + 0.2 * bR);
            vec2 sl = vec2(-0.42 * bR, k.shoulder), sr = vec2(0.42 * bR, k.shoulder);
            vec3 band = mix(yuBase(k.pal), yuMotif(k.pal), 0.15) * 0.8;
            float dl = length(sdSeg(p, sl, top)), dr = length(sdSeg(p, sr, top));
            c = mix(c, vec3(0.96, 0.95, 0.92), collar * cover(dl - 1.25, aa));
            c = mix(c, band, collar * cover(dl - 0.65, aa));
            c = mix(c, vec3(0.96, 0.95, 0.92), collar * cover(dr - 1.25, aa));
            c = mix(c, band, collar * cover(dr - 0.65, aa));
        }
        float dObi = abs(p.y - obiY) - 0.2 * bR;
        float cyl = saturate(1.0 - abs(p.x) / (0.8 * bR));
        vec3 obiC = obi * (0.7 + 0.35 * sqrt(cyl)) * (0.96 + 0.04 * sin(p.y * 9.0));
        c = mix(c, obiC, cover(dObi, aa));
        vec3 cord = mix(yuObi((k.pal + 2) % 6), vec3(0.9, 0.2, 0.3), 0.5);
        c = mix(c, cord, cover(abs(p.y - (obiY - 0.4)) - 0.25, aa) * cover(abs(p.x) - 0.7 * bR, aa));
        c *= 1.0 - 0.18 * ss(k.shoulder - 2.0, k.shoulder, p.y) * (1.0 - saturate(abs(p.x) / (0.4 * bR)));
        acc = over(acc, c, cover(dRobe, aa));
    }
    // 6. Neck and head.
    acc = over(acc, KID_SKIN, cover(sdBox(p - vec2(k.headDx, k.shoulder + 0.5), vec2(1.2, 1.2), 0.5), aa));
    float dHead = length(p - k.ch) - k.hr;
    acc = over(acc, clayLit(KID_FACE, (p - k.ch) / k.hr), cover(dHead, aa));

    // 7. The face.
    if (k.wake > 0.05) {
        vec2 fc = k.ch + vec2(0.42 * k.hr * k.facing, -0.12 * k.hr) + 0.5 * k.look;
        float close = max(eyeClosure(k.blink, k.squint, k.wake), 0.0);
        float open = max(1.0 - close, 0.25);
        float ex = 0.33 * k.hr * (1.0 - 0.35 * abs(k.facing));
        for (int i = 0; i < 2; ++i) {
            float s = i == 0 ? -1.0 : 1.0;
            float far = (s * k.facing < 0.0) ? ss(0.5, 0.9, abs(k.facing)) : 0.0;
            vec2 e = fc + vec2(s * ex, 0.0);
            float dE = sdEllipse(p - e, vec2(0.95 * 0.9, 0.95 * 1.15 * open));
            acc = over(acc, vec3(0.13, 0.08, 0.07), cover(dE, aa) * (1.0 - far));
            acc = over(acc, vec3(1.0), cover(length(p - e - vec2(0.3, 0.35 * open)) - 0.3, aa) * (1.0 - far) * open);
            acc = over(acc, vec3(0.98, 0.56, 0.56), 0.4 * cover(sdEllipse(p - e - vec2(0.4 * s, -1.5), vec2(1.1, 0.6)), aa) * (1.0 - far));
        }
        vec2 m = fc - vec2(0.0, 0.36 * k.hr);
        if (k.mouth < -0.5) {
            acc = over(acc, vec3(0.55, 0.16, 0.18), cover(sdEllipse(p - m, vec2(0.75, 0.95)), aa));
        } else {
            vec2 q = p - m;
            q.y -= 0.25 * k.mouth * (1.0 - (q.x * q.x) / 0.81);
            acc = over(acc, vec3(0.42, 0.16, 0.14), cover(length(sdSeg(q, vec2(-0.9, 0.0), vec2(0.9, 0.0))) - 0.22, aa));
        }
    }
    // 8. Hair in front, by style, with a sheen.
    {
        vec2 q = p - k.ch;
        float cap = max(length(q) - 1.06 * k.hr, -(q.y - (k.hair == 3 ? -0.15 : -0.5) * k.hr));
        // The face stays clear below the fringe.
        float fringeY = 0.25 * k.hr;
        if (k.hair == 2 || k.hair == 4) fringeY += 0.12 * k.hr * abs(fract(q.x / (0.3 * k.hr)) - 0.5);
        float faceCut = max(abs(q.x - 0.42 * k.hr * k.facing) - 0.72 * k.hr, q.y - fringeY);
        float dHair = max(cap, -faceCut);
        if (k.hair == 1) {
            dHair = min(dHair, length(q - vec2(-0.62, 0.9) * k.hr) - 0.36 * k.hr);
            dHair = min(dHair, length(q - vec2(0.62, 0.9) * k.hr) - 0.36 * k.hr);
        }
        if (k.hair == 2 || k.hair == 4) {
            dHair = min(dHair, sdBox(q - vec2(-0.95 * k.hr, -0.35 * k.hr), vec2(0.18, 0.45) * k.hr, 0.1 * k.hr));
            dHair = min(dHair, sdBox(q - vec2(0.95 * k.hr, -0.35 * k.hr), vec2(0.18, 0.45) * k.hr, 0.1 * k.hr));
        }
        float sheen = 0.12 * cover(abs(length(q - vec2(-0.2, 0.3) * k.hr) - 0.7 * k.hr) - 0.08 * k.hr, aa);
        acc = over(acc, KID_HAIR + sheen, cover(dHair, aa));
        if (k.hair == 3) {
            vec2 fq = q - vec2(0.7, 0.75) * k.hr;
            acc = over(acc, vec3(0.98, 0.56, 0.68), cover(flowerSD(fq, 0.4 * k.hr, 0.3), aa));
            acc = over(acc, vec3(1.0, 0.86, 0.3), cover(length(fq) - 0.1 * k.hr, aa));
        }
        if (k.hair == 4) {
            // The fox mask pushed to the back of the head.
            vec2 mc = q - vec2(-k.facing * 0.75 * k.hr - 0.55 * k.hr * (k.facing >= 0.0 ? 1.0 : -1.0) * 0.3, 0.55 * k.hr);
            float dM = sdEllipse(mc, vec2(0.5, 0.42) * k.hr);
            acc = over(acc, clayLit(vec3(0.97, 0.96, 0.93), mc / (0.5 * k.hr)), cover(dM, aa));
            acc = over(acc, vec3(0.86, 0.14, 0.14), cover(sdEllipse(mc - vec2(-0.2, 0.08) * k.hr, vec2(0.12, 0.05) * k.hr), aa));
            acc = over(acc, vec3(0.86, 0.14, 0.14), cover(sdEllipse(mc - vec2(0.2, 0.08) * k.hr, vec2(0.12, 0.05) * k.hr), aa));
            acc = over(acc, vec3(0.05), cover(length(mc + vec2(0.0, 0.2) * k.hr) - 0.06 * k.hr, aa));
        }
    }
    // 9. The near sleeve(s).
    if (!farRight) acc = kidSleeve(acc, p, k, 1.0, aa);
    if (!farLeft) acc = kidSleeve(acc, p, k, -1.0, aa);
    return acc;
}


// ---- [LION] -----------------------------------------------------------------
// Two dancers under one costume: the front one holds the head, the back one
// carries the scaled cloth body and the tail.
vec3 lionMain(int pal) { return pal == 1 ? vec3(0.97, 0.72, 0.16) : vec3(0.84, 0.12, 0.1); }
vec3 lionAcc(int pal) { return pal == 1 ? vec3(0.16, 0.5, 0.36) : vec3(0.98, 0.78, 0.28); }
const vec3 LION_FUR = vec3(0.98, 0.97, 0.94);

// The lion's drawing is paid on every pixel of its quad for every part, and a
// software renderer pays dearly for each arctangent and cosine: the fur edges
// with a whole number of bumps take cos(n a) from the cosine of the angle by
// Chebyshev's recurrence, the cloth's turn its cosine and sine from the rearing
// itself, and the legs' swing the sine and cosine of the gait once for all four.
// LION_TRIG (tests only) draws them with the angle functions, as the reference.
float lionFur(vec2 p, float r, float amp, int n) {
#ifdef LION_TRIG
    return furEdge(p, r, amp, float(n));
#else
    float len = length(p);
    float c = len > 0.0 ? p.x / len : 1.0;
    float t0 = 1.0, t1 = c;
    for (int k = 1; k < n; ++k) {
        float t2 = 2.0 * c * t1 - t0;
        t0 = t1;
        t1 = t2;
    }
    return len - (r + amp * (0.5 + 0.5 * t1));
#endif
}

// One trouser leg from the hip to the foot, with its fur cuff and black shoe.
vec4 lionLeg(vec4 acc, vec2 p, vec2 hip, vec2 foot, float s, vec3 main_, float shade, float aa) {
    vec2 ankle = foot + vec2(0.0, 1.6);
    float dLeg = sdStroke(p, hip, ankle, 2.3, 1.9);
    if (dLeg < aa) {
        float across = saturate(0.5 + 0.5 * (p.x - ankle.x) / 2.3);
        acc = over(acc, main_ * shade * (0.85 + 0.2 * (1.0 - across)), cover(dLeg, aa));
    }
    float dCuff = sdEllipse(p - ankle - vec2(0.0, 0.5), vec2(2.6, 1.2)) + 0.3 * sin(6.0 * p.x);
    acc = over(acc, LION_FUR * shade * 0.95, cover(dCuff, aa));
    float dShoe = sdEllipse(p - foot - vec2(0.9 * s, 0.6), vec2(2.5, 1.2));
    acc = over(acc, vec3(0.09, 0.08, 0.09) * (shade + 0.2 * saturate(p.y - foot.y - 0.8)), cover(dShoe, aa));
    return acc;
}

vec4 drawLion(vec4 f[8], vec2 p, float aa) {
    float s = f[3].w >= 0.0 ? 1.0 : -1.0;
    float facing = clamp(f[1].x, -1.0, 1.0);
    float sy = clamp(f[1].y, 0.3, 2.0);
    float headDx = clamp(f[1].w, -20.0, 20.0);
    float headDy = clamp(f[2].x, -20.0, 20.0);
    float gait = clamp(f[2].y, -MAX_LANE, MAX_LANE);
    float rearing = clamp(f[2].z, 0.0, 2.0);
    float blink = f[2].w;
    vec2 look = clamp(f[3].xy, vec2(-1.5), vec2(1.5));
    int pal = codeIn(f[4].x, 0, 1);
    float seed = f[5].x;
    float tail = clamp(f[5].y, -2.0, 2.0);
    float squint = f[5].z, wake = f[5].w;
    float bodyR = clamp(f[6].x, 0.1, 50.0), hr = clamp(f[6].y, 0.1, 50.0);
    float jaw = clamp(f[6].w, 0.0, 1.5);
    vec3 main_ = lionMain(pal), acc_ = lionAcc(pal);
    vec4 acc = vec4(0.0);

    // Rearing lifts the front dancer and pivots the cloth about the back dancer's hips.
    float L = 15.0 * rearing;
    vec2 pivot = vec2(-20.0 * s, 9.0 * sy);
#ifdef LION_TRIG
    float tilt = atan(L, 22.0) * s;
    vec2 pc = pivot + rot2(p - pivot, -tilt);  // p in the unturned cloth's frame
#else
    // Turned back by atan(L / 22) toward the face.
    vec2 cs = vec2(22.0, -s * L) / sqrt(L * L + 484.0);
    vec2 dp = p - pivot;
    vec2 pc = pivot + vec2(cs.x * dp.x - cs.y * dp.y, cs.y * dp.x + cs.x * dp.y);  // p in the unturned cloth's frame
#endif

    // Legs: each dancer's two legs swing in opposite phase; the far ones first, darker.
    float frontX = 2.0 * s - 0.15 * L * s;
    vec2 swing = vec2(sin(gait), cos(gait));
    for (int pass = 0; pass < 2; ++pass) {
        float off = pass == 0 ? 1.5 : -1.5;
        float shade = pass == 0 ? 0.78 : 1.0;
        float ph = pass == 0 ? 0.0 : PI;
        for (int d = 0; d < 2; ++d) {
#ifdef LION_TRIG
            float sw = sin(gait + ph + (d == 0 ? 0.0 : PI * 0.5));
#else
            float sw = (pass == 0 ? 1.0 : -1.0) * (d == 0 ? swing.x : swing.y);
#endif
            vec2 hip = d == 0 ? vec2(frontX + off * s, 9.0 * sy + L) : vec2(-20.0 * s + off * s, 9.0 * sy);
            vec2 foot = vec2(hip.x + 2.6 * sw * s, 1.6 * max(sw, 0.0));
            if (d == 0) {
                // Reared, the front dancer's legs dangle up toward the hips.
                foot.y += 0.75 * L;
                foot.x -= 0.12 * L * s;
            }
            acc = lionLeg(acc, p, hip, foot, s, main_, shade, aa);
        }
    }

    // The tail: a fur tuft on the cloth's end, wagging.
    {
        vec2 tc = vec2(-31.0 * s, 15.0 * sy + 2.5 * tail);
        vec2 q = rot2(pc - tc, 0.6 * tail * s);
        float dT = lionFur(q / vec2(1.25, 1.0), 3.2, 1.1, 8);
        float mixK = saturate(0.5 + 0.5 * q.x * s / 4.0);
        acc = over(acc, clayLit(mix(main_, LION_FUR, 0.35 + 0.5 * mixK), clamp(q / 4.4, -1.0, 1.0)), cover(dT, aa));
    }

    // The cloth body over the back dancer: fish scales, a fur hem, pompoms on the spine.
    {
        vec2 bc = vec2(-15.5 * s, 12.5 * sy);
        vec2 br = vec2(15.5, 8.6 * sy);
        float dB = max(sdEllipse(pc - bc, br), 2.2 - pc.y);
        if (dB < aa + 2.0) {
            vec2 q = pc - bc;
            vec2 g = vec2(q.x * s, q.y) / vec2(3.3, 2.7);
            float row = floor(g.y);
            g.x += 0.5 * mod(row, 2.0);
            vec2 cellP = (fract(g) - vec2(0.5, 0.0)) * vec2(3.3, 2.7);
            float arc = abs(length(cellP) - 2.0) - 0.28;
            float scaleLine = cover(arc, aa) * step(0.0, cellP.y);
            vec3 cloth = mix(main_, acc_, 0.85 * scaleLine);
            cloth = clayLit(cloth, clamp(q / br, -1.0, 1.0));
            // The fur fringe along the hem.
            float hem = -sdEllipse(q, br) - (0.9 + 0.5 * sin(2.6 * q.x));
            float fringe = q.y < -0.45 * br.y ? 1.0 - cover(hem, aa) : 0.0;
            cloth = mix(cloth, LION_FUR * (0.9 + 0.1 * saturate(q.y / br.y + 1.0)), fringe);
            acc = over(acc, cloth, cover(dB, aa));
        }
        for (int i = 0; i < 6; ++i) {
            float a = mix(0.25, 0.86, float(i) / 5.0) * PI;
            vec2 c = bc + vec2(-cos(a) * 13.8 * s, sin(a) * br.y * 0.98);
            float dP = lionFur(pc - c, 1.6, 0.35, 7);
            vec3 col = (i % 2 == 0) ? LION_FUR : acc_;
            acc = over(acc, clayLit(col, clamp((pc - c) / 2.0, -1.0, 1.0)), cover(dP, aa));
        }
    }

    // The head, held up by the front dancer: rises with the rearing and moves back a little.
    vec2 hc = vec2(headDx - 0.15 * L * s, 2.0 * bodyR * sy + 0.72 * hr + headDy + L);
    vec2 hq = p - hc;
    float dMane = furEdge(hq, 1.02 * hr, 0.3 * hr, 15.0);
    if (dMane < aa + 6.0) {
        // Ears, then the mane halo behind the face disc.
        for (int i = 0; i < 2; ++i) {
            float e = i == 0 ? -1.0 : 1.0;
            vec2 ec = vec2(e * 0.72 * hr + 0.2 * hr * facing, 0.88 * hr);
            float dE = sdEllipse(rot2(hq - ec, -0.5 * e), vec2(0.26, 0.36) * hr);
            acc = over(acc, mix(main_, acc_, cover(sdEllipse(rot2(hq - ec, -0.5 * e), vec2(0.13, 0.22) * hr), aa)), cover(dE, aa));
        }
        float tufts = 0.9 + 0.1 * sin(atan(hq.y, hq.x) * 45.0 + seed);
        acc = over(acc, LION_FUR * tufts * (0.92 + 0.08 * saturate(hq.y / hr)), cover(dMane, aa));
        vec2 fc = vec2(0.3 * hr * facing, 0.0);
        float dFace = length(hq) - hr;
        acc = over(acc, clayLit(main_, clamp(hq / hr, -1.0, 1.0)), cover(dFace, aa));
        if (dFace < aa) {
            vec2 q = hq - fc;
            // The brow band, the cheek swirls, the horn and the mirror.
            float band = abs(q.y - 0.42 * hr) - 0.1 * hr;
            acc = over(acc, acc_, cover(max(band, dFace), aa));
            for (int i = 0; i < 2; ++i) {
                float e = i == 0 ? -1.0 : 1.0;
                vec2 cq = q - vec2(e * 0.6 * hr, -0.2 * hr);
                float ang = atan(cq.y, cq.x * e);
                float rr = 0.08 * hr + 0.045 * hr * (ang + PI) / TAU * 4.0;
                float dS = abs(length(cq) - min(rr, 0.24 * hr)) - 0.045 * hr;
                acc = over(acc, acc_, cover(max(dS, dFace), aa) * (1.0 - ss(0.6, 1.0, abs(facing) * -e * sign(facing + 1e-4))));
            }
            float dHorn = sdStroke(q, vec2(0.0, 0.72 * hr), vec2(0.0, 1.05 * hr), 0.13 * hr, 0.04 * hr);
            acc = over(acc, acc_, cover(dHorn, aa));
            float dMirror = length(q - vec2(0.0, 0.62 * hr)) - 0.17 * hr;
            acc = over(acc, acc_, cover(dMirror, aa));
            acc = over(acc, vec3(0.82, 0.88, 0.95) + 0.15 * saturate(-q.x / (0.1 * hr)), cover(dMirror + 0.05 * hr, aa));
        }
        // Big bulging eyes with lids of the accent colour and fur lashes.
        {
            vec2 q = hq - fc;
            float close = max(max(blink, 0.6 * squint), 1.0 - ss(0.2, 0.7, wake));
            float ex = 0.4 * hr * (1.0 - 0.3 * abs(facing));
            float er = 3.3;
            for (int i = 0; i < 2; ++i) {
                float e = i == 0 ? -1.0 : 1.0;
                float far = (e * facing < 0.0) ? ss(0.5, 0.95, abs(facing)) : 0.0;
                vec2 ec = vec2(e * ex, 0.18 * hr);
                vec2 eq = q - ec;
                float dEye = length(eq) - er;
                float vis = 1.0 - far;
                acc = over(acc, vec3(0.2, 0.05, 0.04), cover(dEye - 0.6, aa) * vis);
                acc = over(acc, clayLit(vec3(0.98, 0.97, 0.95), clamp(eq / er, -1.0, 1.0)), cover(dEye, aa) * vis);
                vec2 ic = look * 1.1 + vec2(0.35 * facing, 0.0);
                acc = over(acc, vec3(0.04, 0.03, 0.03), cover(length(eq - ic) - 1.7, aa) * cover(dEye, aa) * vis);
                acc = over(acc, vec3(1.0), cover(length(eq - ic - vec2(-0.6, 0.7)) - 0.55, aa) * vis);
                // The lid comes down from above by 2.1 radii as the eye closes.
                float lidEdge = er - 2.1 * er * saturate(close) - 0.25;
                float dLid = max(dEye - 0.05, lidEdge - eq.y);
                acc = over(acc, clayLit(acc_, clamp(eq / er, -1.0, 1.0)), cover(dLid, aa) * vis);
                float dLash = max(abs(eq.y - lidEdge) - 0.35, dEye - 0.9);
                acc = over(acc, LION_FUR, cover(dLash, aa) * vis * step(0.02, saturate(close) + 0.3));
            }
        }
        // The mouth: the lower jaw drops over a dark red mouth with a row of teeth.
        {
            vec2 q = hq - fc;
            vec2 mc = vec2(0.0, -0.45 * hr);
            float drop = 4.2 * jaw;
            float dMouth = sdBox(q - mc - vec2(0.0, -0.5 * drop), vec2(0.46 * hr, 0.5 * drop + 0.5), 0.6 + 0.4 * drop);
            acc = over(acc, vec3(0.45, 0.03, 0.05), cover(dMouth, aa));
            float teethRow = sdBox(q - mc - vec2(0.0, -0.55), vec2(0.42 * hr, 0.55), 0.2);
            float gaps = abs(fract((q.x + 0.42 * hr) / 1.6) - 0.5) * 1.6 - 0.62;
            acc = over(acc, vec3(0.98, 0.97, 0.92), cover(max(teethRow, gaps), aa) * step(0.3, drop));
            vec2 jc = mc - vec2(0.0, drop + 1.5);
            float dJaw = sdEllipse(q - jc, vec2(0.48 * hr, 1.7));
            acc = over(acc, clayLit(main_, clamp((q - jc) / vec2(0.5 * hr, 2.5), -1.0, 1.0)), cover(dJaw, aa));
            float dBeard = lionFur((q - jc - vec2(0.0, -2.0)) / vec2(1.6, 1.0), 0.28 * hr, 0.7, 9);
            acc = over(acc, LION_FUR * 0.97, cover(dBeard, aa));
        }
        // The wide nose with its nostrils.
        {
            vec2 q = hq - fc - vec2(0.0, -0.12 * hr);
            float dN = sdEllipse(q, vec2(3.8, 2.3));
            acc = over(acc, clayLit(acc_, clamp(q / vec2(3.8, 2.3), -1.0, 1.0)), cover(dN, aa));
            float dNo = min(sdEllipse(q - vec2(-1.5, -0.6), vec2(0.8, 0.5)), sdEllipse(q - vec2(1.5, -0.6), vec2(0.8, 0.5)));
            acc = over(acc, vec3(0.12, 0.04, 0.04), cover(dNo, aa));
        }
    }
    return acc;
}

// ---- [MEJIRO] ---------------------------------------------------------------
// A wing from the shoulder sh along direction d, length len: olive darkening to the
// tip with a dark edge line along its lower side.
vec4 mejiroWing(vec4 acc, vec2 q, vec2 sh, vec2 d, float len, vec3 olive, vec3 dark, float shade, float aa) {
    vec2 n = vec2(-d.y, d.x);
    vec2 w = vec2(dot(q - sh, d), dot(q - sh, n));
    // A leaf-like wing: wide near the shoulder, pointed at the tip.
    float along = saturate(w.x / len);
    float half_ = 0.36 * len * (1.0 - along * along) * (0.55 + 0.45 * ss(0.0, 0.25, along)) + 0.3;
    float dW = max(abs(w.y - 0.08 * len * along) - half_, max(-w.x - 0.2 * len, w.x - len));
    if (dW < aa) {
        vec3 c = mix(olive, dark, 0.7 * ss(0.45, 1.0, along)) * shade;
        // Flight feathers: faint bars toward the tip.
        c *= 0.92 + 0.08 * cos(w.x * 3.2 / max(len, 1.0) * 6.283);
        acc = over(acc, c, cover(dW, aa));
        float edge = max(abs(w.y - 0.08 * len * along + half_ * 0.7) - 0.22, dW);
        acc = over(acc, dark * shade, 0.8 * cover(edge, aa));
    }
    return acc;
}

vec4 drawMejiro(vec4 f[8], vec2 p, float aa) {
    float s = f[3].w >= 0.0 ? 1.0 : -1.0;
    p.x *= s;  // drawn facing +x
    float sy = clamp(f[1].y, 0.3, 2.0);
    float headDx = clamp(f[1].w, -20.0, 20.0);
    float headDy = clamp(f[2].x, -20.0, 20.0);
    float flap = clamp(f[2].y, -MAX_LANE, MAX_LANE);
    float flight = saturate(f[2].z);
    float blink = f[2].w;
    float peck = saturate(f[3].z);
    int pal = codeIn(f[4].x, 0, 1);
    float tail = clamp(f[5].y, -2.0, 2.0);
    float squint = f[5].z, wake = f[5].w;
    float bodyR = clamp(f[6].x, 0.1, 50.0), hr = clamp(f[6].y, 0.1, 50.0);
    float beak = saturate(f[6].w);

    vec3 green = pal == 0 ? vec3(0.52, 0.64, 0.2) : vec3(0.6, 0.68, 0.22);
    vec3 olive = green * 0.74;
    vec3 dark = vec3(0.26, 0.3, 0.14);
    vec3 yellow = vec3(0.99, 0.86, 0.28);
    vec3 belly = vec3(0.95, 0.93, 0.86);
    vec3 flank = vec3(0.84, 0.78, 0.68);
    vec4 acc = vec4(0.0);

    // The body tilts head-up, less in flight and forward with a peck, and rises as it flies.
    float tilt = mix(0.45, 0.1, flight) - 0.4 * peck;
    vec2 bc = vec2(0.0, mix(2.4, 0.6, flight) + 0.86 * bodyR * sy);
    vec2 br = vec2(1.18 * bodyR, 0.86 * bodyR * sy);
    vec2 q = rot2(p - bc, -tilt);  // body frame: x along the body, y up
    // A point of the body frame in the local frame.
    #define MJ_L(v) (bc + rot2(v, tilt))

    // Legs with toes while perched or standing.
    if (flight < 0.5) {
        vec3 leg = vec3(0.5, 0.42, 0.42);
        for (int i = 0; i < 2; ++i) {
            float e = i == 0 ? -1.0 : 1.0;
            vec2 hip = MJ_L(vec2(0.12 * bodyR + 0.18 * e * bodyR, -0.55 * br.y));
            vec2 foot = vec2(hip.x + 0.3, 0.0);
            float shade = i == 0 ? 0.8 : 1.0;
            float dL = sdStroke(p, hip, foot, 0.42, 0.32);
            float dT = min(sdStroke(p, foot, foot + vec2(1.5, -0.1), 0.3, 0.22), sdStroke(p, foot, foot + vec2(-1.0, 0.0), 0.3, 0.22));
            acc = over(acc, leg * shade, cover(min(dL, dT), aa));
        }
    }

    // The shoulder and the beat; the far wing only while flying, behind the body.
    vec2 sh = vec2(0.12 * bodyR, 0.42 * br.y);
    float beat = 1.15 * sin(flap) + 0.15;
    vec2 wd = rot2(vec2(-1.0, 0.0), -beat);
    float wlen = 1.75 * bodyR;
    if (flight >= 0.5) {
        vec2 wdFar = rot2(vec2(-1.0, 0.0), -beat * 0.85 - 0.1);
        acc = mejiroWing(acc, q, sh + vec2(0.1 * bodyR, 0.05 * bodyR), wdFar, wlen * 0.92, olive, dark, 0.7, aa);
    }

    // The tail: dark, from behind the body, wagging.
    {
        float a = 1.6 * tail - 0.15;
        vec2 root = vec2(-0.8 * br.x, 0.05 * br.y);
        vec2 tip = root + rot2(vec2(-1.15 * bodyR, -0.15 * bodyR), a);
        float dTail = sdStroke(q, root, tip, 0.34 * bodyR, 0.22 * bodyR);
        vec2 tt = sdSeg(q, root, tip);
        acc = over(acc, mix(olive, dark, 0.4 + 0.5 * tt.y), cover(dTail, aa));
    }

    // The body: green above, flank to belly below, yellow at the throat.
    float dBody = sdEllipse(q, br);
    if (dBody < aa) {
        vec2 d = clamp(q / br, -1.0, 1.0);
        float under = 1.0 - ss(-0.45, 0.15, d.y + 0.18 * d.x);
        vec3 c = mix(green, mix(flank, belly, ss(-0.3, 0.5, d.x)), under);
        c = mix(c, yellow, ss(0.35, 0.85, d.x) * (1.0 - ss(-0.35, 0.45, d.y)) * ss(-0.9, -0.55, d.y));
        acc = over(acc, clayLit(c, d), cover(dBody, aa));
    }

    // The near wing, folded along the back or beating.
    if (flight >= 0.5) {
        acc = mejiroWing(acc, q, sh, wd, wlen, olive, dark, 1.0, aa);
    } else {
        vec2 wc = vec2(-0.28 * br.x, 0.18 * br.y);
        vec2 wq = rot2(q - wc, 0.12);
        float dF = sdEllipse(wq, vec2(0.78 * br.x, 0.48 * br.y));
        dF = max(dF, -wq.y - 0.42 * br.y + 0.25 * max(-wq.x, 0.0));
        if (dF < aa) {
            float tipK = 1.0 - ss(-0.8 * br.x, 0.0, wq.x);
            vec3 c = mix(olive, dark, 0.75 * tipK);
            c *= 0.93 + 0.07 * cos(wq.x * 2.4);
            acc = over(acc, clayLit(c, clamp(wq / br, -1.0, 1.0)), cover(dF, aa));
            float edge = max(abs(dF + 0.35) - 0.25, -wq.y - 0.1 * br.y);
            acc = over(acc, dark, 0.75 * cover(edge, aa));
        }
    }

    // The head, thrust forward and down by a peck, lifted by the song.
    vec2 hc = MJ_L(vec2(0.86 * br.x, 0.62 * br.y)) + vec2(0.35 * hr, 0.35 * hr) + vec2(1.6, -2.3) * peck
            + vec2(headDx * 0.3, headDy);
    vec2 hq = p - hc;
    float dHead = length(hq) - hr;
    // The beak first, poking out of the face; the lower half opens.
    {
        float ba = -0.25 - 0.6 * peck;
        vec2 bq = rot2(hq - vec2(0.82 * hr, -0.1 * hr), -ba);
        float bl = 1.05 * hr;
        float top = max(max(bq.y - 0.28 * hr * (1.0 - bq.x / bl), -bq.y), max(-bq.x, bq.x - bl));
        vec2 lq = rot2(bq, 0.55 * beak);
        float low = max(max(-lq.y - 0.2 * hr * (1.0 - lq.x / (0.9 * bl)), lq.y - 0.02), max(-lq.x, lq.x - 0.9 * bl));
        vec3 bill = vec3(0.22, 0.22, 0.26);
        acc = over(acc, bill * 0.8, cover(low, aa));
        acc = over(acc, bill * (1.0 + 0.4 * ss(0.0, 0.2 * hr, bq.y)), cover(top, aa));
    }
    if (dHead < aa) {
        vec2 d = clamp(hq / hr, -1.0, 1.0);
        vec3 c = mix(green, yellow, 1.0 - ss(-0.55, 0.0, d.y - 0.45 * d.x));
        acc = over(acc, clayLit(c, d), cover(dHead, aa));
    }
    // The white eye-ring round a dark eye with a catchlight; the eye closes to 18 %.
    {
        vec2 ec = vec2(0.28 * hr, 0.16 * hr);
        vec2 eq = hq - ec;
        float close = saturate(max(max(blink, squint), 1.0 - ss(0.2, 0.7, wake)));
        float dRing = abs(length(eq) - 1.05) - 0.42;
        acc = over(acc, vec3(0.98, 0.98, 0.96), cover(dRing, aa));
        float open = mix(1.0, 0.18, close);
        float dEye = sdEllipse(eq, vec2(0.72, 0.72 * open));
        acc = over(acc, vec3(0.06, 0.05, 0.05), cover(dEye, aa));
        acc = over(acc, vec3(1.0), cover(length(eq - vec2(0.22, 0.25)) - 0.2, aa) * (1.0 - close));
    }
    #undef MJ_L
    return acc;
}

// ---- [DISPATCH] -------------------------------------------------------------
vec4 drawFrog(vec4 f[8], vec2 p, float aa);  // frog.glsl, which follows this file
vec4 drawSquirrel(vec4 f[8], vec2 p, float aa);  // squirrel.glsl
vec4 drawMagpie(vec4 f[8], vec2 p, float aa);  // magpie.glsl, after this file
vec4 drawRabbit(vec4 f[8], vec2 p, float aa);  // rabbit.glsl

vec4 drawResident(vec4 f[8], vec2 p, float aa) {
    int species = codeIn(f[4].y, -1, 8);
    vec4 c = vec4(0.0);
#if (SPECIES & 2) != 0
    if (species == 1) c = drawKid(f, p, aa);
#endif
#if (SPECIES & 4) != 0
    if (species == 2) c = drawLion(f, p, aa);
#endif
#if (SPECIES & 32) != 0
    if (species == 5) c = drawFrog(f, p, aa);
#endif
#if (SPECIES & 16) != 0
    if (species == 4) c = drawMejiro(f, p, aa);
#endif
#if (SPECIES & 64) != 0
    if (species == 6) c = drawSquirrel(f, p, aa);
#endif
#if (SPECIES & 128) != 0
    if (species == 7) c = drawMagpie(f, p, aa);
#endif
#if (SPECIES & 8) != 0
    if (species == 3) c = drawRabbit(f, p, aa);
#endif
    // Surfaces take the colour of nearby bursts and lanterns.
    c.rgb = c.rgb * (1.0 + 0.9 * f[7].rgb) + 0.06 * f[7].rgb * c.a;
    return c;
}
#endif
