#version 440

// Three 8-bit planes (luma and the two chroma planes, at any subsampling) to RGB
// through the picture's colour matrix.

layout(location = 0) in vec2 texCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    mat4 colorMatrix;
    float qt_Opacity;
};

layout(binding = 1) uniform sampler2D yPlane;
layout(binding = 2) uniform sampler2D uPlane;
layout(binding = 3) uniform sampler2D vPlane;

void main()
{
    vec4 yuv = vec4(texture(yPlane, texCoord).r, texture(uPlane, texCoord).r, texture(vPlane, texCoord).r, 1.0);
    vec3 rgb = clamp((colorMatrix * yuv).rgb, 0.0, 1.0);
    fragColor = vec4(rgb, 1.0) * qt_Opacity;
}
