// Occluder mask: each occluder's rounded rectangle is drawn once per frame with
// its index (over 255, as a byte mask holds it), blended by MIN, so every pixel
// ends up holding the lowest index that covers it. The other programs then test
// "hidden by entries 0..n-1" with one fetch (see occluded in common.glsl).

layout(std430, binding = BIND_OCCLUDERS) readonly buffer Occluders { vec4 occ[]; };

VARY vec2 vWorld;
flat VARY vec4 vRect;
flat VARY int vIndex;

#ifdef VERTEX_STAGE
void occV() {
    vec4 r = occ[gl_InstanceID];
    vec2 t = quadV[gl_VertexID] * 0.5 + 0.5;
    vWorld = mix(r.xy - 1.0, r.xy + r.zw + 1.0, t);
    vRect = r;
    vIndex = gl_InstanceID;
    gl_Position = toNDC(vWorld);
}
void main() { occV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(location = 0) out float lowest;
void occF() {
    if (!(occluderDist(vWorld, vRect) < 0.0)) discard;
    lowest = float(vIndex) / 255.0;  // exact in a byte mask: index 255 is none
}
void main() { occF(); }
#endif
