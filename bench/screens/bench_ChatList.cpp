// Adding a chat line to a lesson's chat list that already holds 10,000 lines, at the lesson
// screen's chat pane size (440 x 320). Goal: at most 1 ms per line.
//
// BM_AddChatLine: through the chat rules into the list model alone (no view).
// BM_AddChatLineToChatPane: the same with the app's own chat pane (ChatPane.qml of the lesson
// screen, with its list, row renderer and fonts) over the model, in an offscreen window on
// the software renderer: each line is laid out by the pane's list and the window renders the
// frame the student then sees.
#include "screens/chat/ChatListModel.h"
#include "screens/chat/LessonChat.h"

#include "engine/LectureLogic.h"
#include "engine/LessonViewInfo.h"
#include "shell/net/ComuServerHelper.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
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
    state.SetLabel("a line into the chat model of 10,000 lines, no view");
    Lesson lesson;
    int n = 0;
    for (auto _ : state)
        lesson.chat.addChatMsg(QStringLiteral("s1"), QStringLiteral("<b>new</b> &amp; ") + QString::number(n++));
    state.counters["rows"] = lesson.list.count();
}
BENCHMARK(BM_AddChatLine)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_AddChatLineToChatPane(benchmark::State& state)
{
    state.SetLabel("a line into the app's chat pane of 10,000 lines, laid out and rendered");
    Lesson lesson;
    QQmlEngine engine;
    // Where the app's views lie, and its font, as the app window sets them.
    engine.addImportPath(QStringLiteral(":/qt/qml"));
    QFont font = QGuiApplication::font();
    font.setFamily(QStringLiteral("Noto Sans CJK JP"));
    QGuiApplication::setFont(font);
    QQmlComponent component(&engine);
    component.setData("import Sorvanti.Screens\nChatPane { width: 440; height: 320 }\n",
                      QUrl(QStringLiteral("qrc:/bench/ChatPaneBench.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* pane = qobject_cast<QQuickItem*>(object.get());
    if (!pane) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    pane->setProperty("chatModel", QVariant::fromValue(&lesson.list));
    QQuickWindow window;
    window.resize(440, 320);
    pane->setParentItem(window.contentItem());
    window.show();
    auto* list = pane->findChild<QQuickItem*>(QStringLiteral("areaShowChat"));
    if (!list) {
        state.SkipWithError("the chat pane has no chat list");
        return;
    }
    QMetaObject::invokeMethod(list, "forceLayout");
    window.grabWindow();

    int n = 0;
    for (auto _ : state) {
        lesson.chat.addChatMsg(QStringLiteral("s1"), QStringLiteral("line ") + QString::number(n++));
        QMetaObject::invokeMethod(list, "forceLayout");
        window.grabWindow();
    }
    auto* content = list->property("contentItem").value<QQuickItem*>();
    state.counters["rows"] = list->property("count").toInt();
    state.counters["delegates"] = content ? content->childItems().size() : 0;
}
BENCHMARK(BM_AddChatLineToChatPane)->Iterations(2000)->Unit(benchmark::kMicrosecond);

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
