#include "engine/CommandBodies.h"
#include "engine/CommandControlHelper.h"
#include "engine/CommandParser.h"

#include "../BenchRatio.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>
#include <QPoint>
#include <QStringList>

// Parse rate of the texts a lesson's channel carries: items/s is commands per second. The
// anchors read the same content written as JSON with QJsonDocument::fromJson.
namespace {

QString envelope(const QString& sender, const QString& subject, const QString& body)
{
    return QStringLiteral("[#errorCode: 0, #recipients: [\"@Canvas_%1\"], #senderID: \"%1\", #subject: \"%2\", #content: [%3]]")
        .arg(sender, subject, body);
}

QString lecturerStroke(int points)
{
    QVariantList list;
    for (int i = 0; i < points; ++i)
        list << QVariantMap{{"x", 100 + i * 7}, {"y", 200 + (i * 13) % 300}};
    const QString body = QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member 12 of castLib 2)\", "
                                        "#options: [#ink: 8, #color: rgb( 255, 0, 16)], #strokelist: [")
                         + CommandParser::writeStrokelist(list) + QStringLiteral("], #wbno: 3]");
    return envelope(QStringLiteral("koushi"), QStringLiteral("Whiteboard data"), body);
}

QString chatBatch(int lines)
{
    QStringList bodies;
    for (int i = 0; i < lines; ++i)
        bodies << CommandBodies::chat(QStringLiteral("#showstudentsrespons"), QStringLiteral("u%1").arg(i),
                                      QStringLiteral("なるほど、そういうことですね [%1]").arg(i), QStringLiteral("L%1").arg(i));
    return envelope(QStringLiteral("u1"), QStringLiteral("Response data"), CommandControlHelper::createResponseMsgHeader(bodies));
}

// The JSON of the same envelope: its fields and the record its content gives, each point
// as [x, y].
QVariant plain(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QPoint:
        return QVariantList{value.toPoint().x(), value.toPoint().y()};
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& v : value.toList())
            list.append(plain(v));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        if (map.size() == 2 && map.contains("x") && map.contains("y"))
            return QVariantList{map.value("x"), map.value("y")};
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = plain(it.value());
        return map;
    }
    default:
        return value;
    }
}

QByteArray asJson(const QString& text, const QString& sender, const QString& subject)
{
    const QVariantList messages = CommandParser::createMsgList(text);
    const QVariantMap envelope{{"#errorCode", 0},
                               {"#recipients", QVariantList{QStringLiteral("@Canvas_") + sender}},
                               {"#senderID", sender},
                               {"#subject", subject},
                               {"#content", plain(messages.size() == 1 ? messages.first() : QVariant(messages))}};
    return QJsonDocument::fromVariant(envelope).toJson(QJsonDocument::Compact);
}

void runAnchor(benchmark::State& state, const QByteArray& json)
{
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(json);
        benchmark::DoNotOptimize(doc);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * json.size());
}

void run(benchmark::State& state, const QString& text)
{
    for (auto _ : state) {
        QVariantList messages = CommandParser::createMsgList(text);
        benchmark::DoNotOptimize(messages);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

void BM_LecturerStroke50Points(benchmark::State& state)
{
    run(state, lecturerStroke(50));
}

void BM_LecturerStroke50Points_Anchor(benchmark::State& state)
{
    runAnchor(state, asJson(lecturerStroke(50), QStringLiteral("koushi"), QStringLiteral("Whiteboard data")));
}

void BM_ChatBatchOfThree(benchmark::State& state)
{
    run(state, chatBatch(3));
}

void BM_ChatBatchOfThree_Anchor(benchmark::State& state)
{
    runAnchor(state, asJson(chatBatch(3), QStringLiteral("u1"), QStringLiteral("Response data")));
}

// A batch of N chat lines (the argument), as the chat batching of a busy lesson sends them.
void BM_ChatBatch(benchmark::State& state)
{
    run(state, chatBatch(int(state.range(0))));
}

void BM_ChatBatch_Anchor(benchmark::State& state)
{
    runAnchor(state, asJson(chatBatch(int(state.range(0))), QStringLiteral("u1"), QStringLiteral("Response data")));
}

void BM_SingleChat(benchmark::State& state)
{
    run(state, chatBatch(1));
}

void BM_StatusRequest(benchmark::State& state)
{
    run(state, envelope(QStringLiteral("u1"), QStringLiteral("Whiteboard data"), CommandBodies::statusRequest(QStringLiteral("u1"))));
}

} // namespace

BENCHMARK(BM_LecturerStroke50Points);
BENCHMARK(BM_LecturerStroke50Points_Anchor);
BENCHMARK(BM_ChatBatchOfThree);
BENCHMARK(BM_ChatBatchOfThree_Anchor);
BENCHMARK(BM_ChatBatch)->Arg(3)->Arg(30)->Arg(300);
BENCHMARK(BM_ChatBatch_Anchor)->Arg(3)->Arg(30)->Arg(300);
BENCHMARK(BM_SingleChat);
BENCHMARK(BM_StatusRequest);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
