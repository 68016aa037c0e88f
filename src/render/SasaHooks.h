// The bamboo's twelve hooks (`SK::sasa`), from the foot of its stalk, y down: the
// drawing grows a branch to each (the renderer writes them into the shaders), and
// the Qixi scene hangs its wishes on them.
#pragma once

#include "render/GpuRecords.h"

inline constexpr float2 kSasaHooks[12] = {{-34, -98}, {30, -112}, {-14, -150}, {52, -86}, {-58, -82}, {14, -158},
                                          {-44, -142}, {40, -148}, {8, -122}, {-24, -120}, {62, -124}, {-64, -118}};
