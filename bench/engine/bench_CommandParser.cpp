#include "engine/CommandBodies.h"
#include "engine/CommandControlHelper.h"
#include "engine/CommandParser.h"

#include <benchmark/benchmark.h>

#include <QStringList>

// Parse rate of the texts a lesson's channel carries: items/s is commands per second.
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

void BM_ChatBatchOfThree(benchmark::State& state)
{
    run(state, chatBatch(3));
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
BENCHMARK(BM_ChatBatchOfThree);
BENCHMARK(BM_SingleChat);
BENCHMARK(BM_StatusRequest);
BENCHMARK_MAIN();
