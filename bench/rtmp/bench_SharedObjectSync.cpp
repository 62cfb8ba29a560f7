// Decoding the first synchronisation of a busy lesson: one shared-object message that
// lists 20,000 slots with texts of about 100 bytes.

#include "platform/rtmp/SharedObjectMessage.h"

#include <benchmark/benchmark.h>

using namespace platform::rtmp;

namespace {

QByteArray syncBody(ObjectEncoding encoding)
{
    SharedObjectMessage m;
    m.name = QStringLiteral("lesson-sync");
    m.events = {SoEvent::of(SoEventType::UseSuccess), SoEvent::of(SoEventType::Clear)};
    // All 20,000 slots go into this one event. It is appended last, and decodeSync relies on that
    // when it counts the slots.
    SoEvent change = SoEvent::of(SoEventType::Change);
    for (int i = 0; i < 20000; ++i) {
        const QString text = QStringLiteral("#command:\"#showstudentsrespons\" #name:\"student%1\" #msg:\"%2\"")
                                 .arg(i)
                                 .arg(QString(QStringLiteral("授業")).repeated(6));
        change.properties.append({QStringLiteral("@Canvas_student%1").arg(i), text});
    }
    m.events.append(change);
    return m.encode(encoding);
}

void decodeSync(benchmark::State& state, ObjectEncoding encoding)
{
    // Encoded once before the loop, so only decoding is timed.
    const QByteArray body = syncBody(encoding);
    qsizetype slotCount = 0;
    for (auto _ : state) {
        const SharedObjectMessage m = SharedObjectMessage::decode(body, encoding);
        // Counted from the decoded message, so the slots counter shows 20000 when every slot came
        // through.
        slotCount = m.events.last().properties.size();
        benchmark::DoNotOptimize(slotCount);
    }
    state.counters["slots"] = double(slotCount);
    state.counters["bytes"] = double(body.size());
    // Bytes are those of the encoded body, whose size depends on the encoding; the bytes counter
    // shows it beside the rate.
    state.SetBytesProcessed(state.iterations() * body.size());
}

} // namespace

// The second argument only names the case, giving decodeSync/amf0; the encoding after it is what
// is passed on.
BENCHMARK_CAPTURE(decodeSync, amf0, ObjectEncoding::Amf0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeSync, amf3, ObjectEncoding::Amf3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
