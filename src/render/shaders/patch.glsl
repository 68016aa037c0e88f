// Patch program: the rectangles of a retained frame that are redrawn this frame.
// Instances are pixel rectangles (x, y, w, h) of the drawn viewport, top row 0.
// With CLEAR they reset their pixels to transparent (drawn without blending);
// otherwise they lay a retained layer's pixels over what is there.

layout(std430, binding = BIND_RECORDS) readonly buffer Patches { vec4 patches[]; };

#ifdef VERTEX_STAGE
void patchV() {
    vec4 r = patches[uBase + gl_InstanceID];
    vec2 t = quadV[gl_VertexID] * 0.5 + 0.5;
    vec2 px = r.xy + t * r.zw;
    vec2 q = px / (u.size * u.scale);
    gl_Position = vec4(2.0 * q.x - 1.0, 1.0 - 2.0 * q.y, 0.0, 1.0);
}
void main() { patchV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(location = 0) out vec4 fragColor;
#ifdef CLEAR
void patchF() { fragColor = vec4(0.0); }
#else
layout(binding = BIND_LAYER_TEX) uniform sampler2D layer;
void patchF() { fragColor = texelFetch(layer, ivec2(gl_FragCoord.xy), 0); }
#endif
void main() { patchF(); }
#endif
