// Figure program: residents and loose hats. The drawings arrive with the
// residents; until then the pass keeps its place in the frame and draws nothing.

layout(std430, binding = BIND_RECORDS) readonly buffer Figures { Figure figures[]; };

flat VARY int vIndex;

#ifdef VERTEX_STAGE
void figV() {
    vIndex = uBase + gl_InstanceID;
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);  // outside the clip volume: no fragments
}
void main() { figV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;
void figF() {
    fragColor = vec4(0.0) * figures[vIndex].f[0].w;
}
void main() { figF(); }
#endif
