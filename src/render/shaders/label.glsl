// Label program: text from the glyph atlas as tinted, rotated quads.

layout(std430, binding = BIND_RECORDS) readonly buffer Labels { Label labels[]; };

VARY vec2 vUV;
flat VARY vec4 vTint;
flat VARY float vSky;

#ifdef VERTEX_STAGE
void labelV() {
    Label l = labels[uBase + gl_InstanceID];
    vec2 t = quadV[gl_VertexID] * 0.5 + 0.5;  // (0, 0) is the text's top-left
    vec2 off = (t - 0.5) * l.a.zw;
    float c = cos(l.d.x), s = sin(l.d.x);
    // Positive angles turn clockwise on screen (y grows downward).
    vec2 world = l.a.xy + vec2(off.x * c - off.y * s, off.x * s + off.y * c);
    vUV = mix(l.b.xy, l.b.zw, t);
    vTint = l.c;
    vSky = l.d.y;
    gl_Position = toNDC(world);
}
void main() { labelV(); }
#endif

#ifdef FRAGMENT_STAGE
layout(binding = BIND_ATLAS_TEX) uniform sampler2D atlas;
layout(location = 0) out vec4 fragColor;

void labelF() {
    if (vSky > 0.5 && occluded(u.occN)) discard;
    float coverage = texture(atlas, vUV).a;
    fragColor = vec4(vTint.rgb * coverage, coverage) * vTint.a;
}
void main() { labelF(); }
#endif
