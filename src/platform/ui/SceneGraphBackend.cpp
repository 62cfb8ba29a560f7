#include "platform/ui/SceneGraphBackend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace platform {

bool SceneGraphBackend::isSoftwareRenderer(const QByteArray& renderer)
{
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
}

QByteArray SceneGraphBackend::openGLRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

SceneGraphBackend::Choice SceneGraphBackend::choose(const QString& option)
{
    if (!option.isEmpty()) {
        QQuickWindow::setSceneGraphBackend(option);
        return Choice::Option;
    }
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return Choice::Environment;
    // Only a windowing platform draws with OpenGL by default; offscreen and the like are
    // left to Qt.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland"))
        && platform != QLatin1String("eglfs"))
        return Choice::Default;
    if (!isSoftwareRenderer(openGLRenderer()))
        return Choice::Default;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return Choice::Software;
}

} // namespace platform
