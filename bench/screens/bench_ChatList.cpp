// Adding a chat line to a lesson's chat list that already holds 10,000 lines: through the
// chat rules into the list model, and the same with a list view over the model laying itself
// out after every line. Goal: at most 1 ms per line.
#include "screens/chat/ChatListModel.h"
#include "screens/chat/LessonChat.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/net/ComuServerHelper.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kLines = 10000;

struct Lesson {
    LessonViewInfo info{QStringLiteral("L100"), QStringLiteral("#live"), QStringLiteral("Android")};
    ComuServerHelper comu;
    QVariantMap names{{QStringLiteral("s1"), QVariantMap{{QStringLiteral("name"), QStringLiteral("はなこ")}}}};
    QStringList order;
    LectureLogic logic{&info, &comu, &names, &order};
    ChatListModel list;
    LessonChat chat{&info, &logic, &list, LessonChat::Hooks{}};

    Lesson()
    {
        for (int i = 0; i < kLines; ++i)
            chat.addChatMsg(QStringLiteral("s1"), QStringLiteral("line ") + QString::number(i));
    }
};

void BM_AddChatLine(benchmark::State& state)
{
    Lesson lesson;
    int n = 0;
    for (auto _ : state)
        lesson.chat.addChatMsg(QStringLiteral("s1"), QStringLiteral("<b>new</b> &amp; ") + QString::number(n++));
    state.counters["rows"] = lesson.list.count();
}
BENCHMARK(BM_AddChatLine)->Iterations(5000)->Unit(benchmark::kMicrosecond);

const char* kListQml = R"(
import QtQuick
ListView {
    width: 388; height: 300
    clip: true
    delegate: Text {
        width: ListView.view.width - 20
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: chatItem
    }
}
)";

void BM_AddChatLineToListView(benchmark::State& state)
{
    Lesson lesson;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kListQml, QUrl(QStringLiteral("qrc:/bench/ChatList.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* view = qobject_cast<QQuickItem*>(object.get());
    if (!view) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    QQuickWindow window;
    view->setParentItem(window.contentItem());
    view->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&lesson.list)));
    QMetaObject::invokeMethod(view, "forceLayout");

    int n = 0;
    for (auto _ : state) {
        lesson.chat.addChatMsg(QStringLiteral("s1"), QStringLiteral("line ") + QString::number(n++));
        QMetaObject::invokeMethod(view, "forceLayout");
    }
    auto* content = view->property("contentItem").value<QQuickItem*>();
    state.counters["rows"] = view->property("count").toInt();
    state.counters["delegates"] = content ? content->childItems().size() : 0;
}
BENCHMARK(BM_AddChatLineToListView)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
