// The scene graph chosen at start on a machine without a GPU: under a virtual X server,
// whose OpenGL is Mesa's software rasterizer, the app's windows draw with Qt Quick's
// software scene graph unless a backend was named. An integration test: Mesa's driver,
// loaded by the probe and unloaded at exit, keeps a one-time allocation that the leak
// checker cannot name, so the sanitizer run of the UI tests leaves it out.

#include "platform/ui/SceneGraphBackend.h"
#include "support/Xvfb.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

#include <cstdio>

using platform::SceneGraphBackend;

class tst_SceneGraphBackend : public QObject
{
    Q_OBJECT

private slots:
    void softwareRenderers_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << true;
        QTest::newRow("swrast") << QByteArray("Software Rasterizer (SWRAST)") << true;
        QTest::newRow("a GPU") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        QTest::newRow("another GPU") << QByteArray("NVIDIA GeForce GTX 1060/PCIe/SSE2") << false;
        QTest::newRow("no OpenGL") << QByteArray() << false;
    }
    void softwareRenderers()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, software);
        QCOMPARE(SceneGraphBackend::isSoftwareRenderer(renderer), software);
    }

    // The order matters: the choice is the process's, and the last one made holds.
    void aNamedBackendWins()
    {
        QVERIFY2(SceneGraphBackend::isSoftwareRenderer(SceneGraphBackend::openGLRenderer()),
                 SceneGraphBackend::openGLRenderer().constData());
        qputenv("QT_QUICK_BACKEND", "rhi");
        QCOMPARE(SceneGraphBackend::choose({}), SceneGraphBackend::Choice::Environment);
        QVERIFY(QQuickWindow::graphicsApi() != QSGRendererInterface::Software);
        qunsetenv("QT_QUICK_BACKEND");
        QCOMPARE(SceneGraphBackend::choose("rhi"), SceneGraphBackend::Choice::Option);
        QVERIFY(QQuickWindow::graphicsApi() != QSGRendererInterface::Software);
    }

    void aSoftwareRasterizerTakesTheSoftwareSceneGraph()
    {
        QCOMPARE(SceneGraphBackend::choose({}), SceneGraphBackend::Choice::Software);
        QQuickWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.rendererInterface());
        QCOMPARE(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    }
};

int main(int argc, char** argv)
{
    Xvfb x;
    if (!x.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(x.errorString()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QT_QUICK_BACKEND");
    qunsetenv("QSG_RHI_BACKEND");
    QGuiApplication app(argc, argv);
    tst_SceneGraphBackend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_SceneGraphBackend.moc"
