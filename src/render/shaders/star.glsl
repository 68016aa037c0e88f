// Star program: firework stars as eight tail segments each. The drawing arrives
// with the fireworks; until then the pass keeps its place and draws nothing.

layout(std430, binding = BIND_RECORDS) readonly buffer Stars { Star stars[]; };

layout(std140, binding = BIND_STARS) uniform FWBlock {
    float now;   // fireworks clock, seconds
    float wind;  // sideways pull, points/s^2
    vec2 pad;
} fw;

flat VARY float vLife;

#ifdef VERTEX_STAGE
void starV() {
    Star s = stars[uBase + gl_InstanceID / 8];
    vLife = s.b.y + fw.now * 0.0;
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);  // outside the clip volume: no fragments
}
void main() { starV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;
void starF() { fragColor = vec4(0.0) * vLife; }
void main() { starF(); }
#endif
