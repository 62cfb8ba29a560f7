#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Chooses Qt Quick's scene graph before the first window exists. On a machine whose OpenGL
// is a software rasterizer, the default (OpenGL) scene graph repaints the whole window on
// the CPU every frame; the software scene graph repaints only what changed, at a fraction
// of the cost. So when nothing is chosen, the OpenGL renderer is asked for its name and a
// software one selects the software scene graph. A backend named by the launch option or
// by QT_QUICK_BACKEND (or QSG_RHI_BACKEND) is kept as it is.
class SceneGraphBackend
{
public:
    enum class Choice {
        Option,      // the launch option named one
        Environment, // the environment named one
        Software,    // OpenGL here is a software rasterizer
        Default,     // a real GPU, or no OpenGL at all: Qt's own default
    };

    // option: the launch option's value ("software", "rhi", ...), empty when not given.
    static Choice choose(const QString& option);
    // Whether an OpenGL renderer string names a software rasterizer (Mesa's llvmpipe,
    // softpipe or swrast).
    static bool isSoftwareRenderer(const QByteArray& renderer);
    // The renderer string of an OpenGL context made here; empty without OpenGL.
    static QByteArray openGLRenderer();
};

} // namespace platform
