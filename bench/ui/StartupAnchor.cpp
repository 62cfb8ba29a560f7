// The two anchors of the start-up benchmark, as programs of their own: "bare" shows an
// empty Qt Quick window, "controls" a window with the kinds of controls the login screen
// has (labels, two text fields, a check box, a button, framed panels). Each reports as the app's
// --startup-report does: "first-frame" at its first frame, "peak-kb N" half a second later.

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

const char* kBare = R"(
import QtQuick
Window { width: 1280; height: 700; visible: true; color: "black" }
)";

const char* kControls = R"(
import QtQuick
import QtQuick.Controls
Window {
    width: 1280; height: 700; visible: true; color: "black"
    Rectangle {
        anchors.fill: parent
        gradient: Gradient { GradientStop { position: 0; color: "#203040" } GradientStop { position: 1; color: "#101820" } }
        Column {
            anchors.centerIn: parent
            spacing: 12
            Label { text: "ログインID"; color: "white"; font.pixelSize: 20 }
            TextField { width: 360; placeholderText: "ID" }
            Label { text: "パスワード"; color: "white"; font.pixelSize: 20 }
            TextField { width: 360; echoMode: TextInput.Password }
            CheckBox { text: "ログイン情報を保存する" }
            Button { width: 360; text: "ログイン" }
        }
        Rectangle { x: 20; y: 640; width: 1240; height: 40; radius: 6; color: "#30ffffff"
            Label { anchors.centerIn: parent; text: "Version 1.0"; color: "white" } }
    }
}
)";

long long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool controls = argc > 1 && qstrcmp(argv[1], "controls") == 0;
    QQmlApplicationEngine engine;
    engine.loadData(controls ? kControls : kBare);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            static bool reported = false;
            if (std::exchange(reported, true))
                return;
            std::printf("first-frame\n");
            std::fflush(stdout);
            QTimer::singleShot(500, [] {
                std::printf("peak-kb %lld\n", peakResidentKb());
                std::fflush(stdout);
                QGuiApplication::exit(0);
            });
        },
        Qt::QueuedConnection);
    return app.exec();
}
