// Seasonal residents: species 1 to 7 of the figure program, drawn like the snowman
// from signed distances composited back to front in the figure's local frame
// (origin at the feet, y up, local units), then lit by the burst light.
//
// Index
//   [SHARED]    clayLit, sdTaper, flowerSD, furEdge, sminK
//   [KID]       yukata palettes and cloth, sleeves and fan, drawKid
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

// ---- [DISPATCH] -------------------------------------------------------------
vec4 drawResident(vec4 f[8], vec2 p, float aa) {
    int species = codeIn(f[4].y, -1, 8);
    vec4 c = vec4(0.0);
#if (SPECIES & 2) != 0
    if (species == 1) c = drawKid(f, p, aa);
#endif
    // Surfaces take the colour of nearby bursts and lanterns.
    c.rgb = c.rgb * (1.0 + 0.9 * f[7].rgb) + 0.06 * f[7].rgb * c.a;
    return c;
}
#endif
