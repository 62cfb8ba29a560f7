#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickWindow window;
    window.setTitle(QStringLiteral("Sorvanti"));
    window.resize(1280, 700);
    window.show();
    return app.exec();
}
