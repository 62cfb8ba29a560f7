// A served menu text as the menu reader takes it: 1 MB of Shift-JIS KVF bytes with menu
// rows, some of them inside validity windows, decoded and filtered against one instant. The
// anchor is one memchr pass over the same bytes that stops at every line end.

#include "platform/text/ShiftJis.h"
#include "shell/net/ValidTimeData.h"

#include "../BenchRatio.h"

#include <benchmark/benchmark.h>

#include <QDateTime>

#include <cstring>

namespace {

// Repeats a cycle of four rows: rows 0 and 2 stand bare, row 1 sits in one validity window and row
// 3 in another, so the filter meets both wrapped and unwrapped items.
QByteArray menuText()
{
    QString text;
    int row = 0;
    // The limit counts UTF-16 units, not encoded bytes. It is tested before a row is built, so the
    // last row goes in whole and the text ends at or just above 573,440 units.
    while (text.size() < 560 * 1024) {
        // The first arg() fills all four %1 places with the row number, the second the price.
        // Prices repeat after 300 rows: row 299 gives 2990, row 300 gives 0.
        QString item = QStringLiteral("<menuItem>\r#id:\"L%1\"\r#title:\"第%1回　数学Ⅱ・確率の基本（演習付き）～①\"\r"
                                      "#teacher:\"髙橋　先生\"\r#url:\"http://example.test/lesson/%1/index.kvf\"\r"
                                      "#thumb:\"img/%1.png\"\r#price:\"%2\"\r</menuItem>\r")
                           .arg(row)
                           .arg(row * 10 % 3000);
        switch (row % 4) {
        case 1:
            // kNow lies inside this window.
            item = QStringLiteral("<validTime>\r#from:\"2026/01/10 10:00:00\"\r#to:\"2026/03/31 23:59:59\"\r")
                   + item + QStringLiteral("</validTime>\r");
            break;
        case 3:
            // This window ended half a day before kNow. Its tags differ in case and its first
            // field has spaces round the colon, so the filter also meets looser spelling.
            item = QStringLiteral("<VALIDTIME>\r#from : \"2025/12/01 0:00:00\"\r#nagativeFlg:#TRUE\r"
                                  "#to:\"2026/01/31 23:59:59\"\r")
                   + item + QStringLiteral("</validtime>\r");
            break;
        default:
            break;
        }
        text += item;
        ++row;
    }
    QByteArray bytes = platform::ShiftJis::encode(text);
    bytes.truncate(1024 * 1024);
    return bytes;
}

const QByteArray& bytes()
{
    // Built on the first call. Each benchmark calls bytes() before its timed loop, so building the
    // text is not measured.
    static const QByteArray b = menuText();
    return b;
}

// A fixed instant, 03:00 UTC, keeps the filter's work the same whatever day the benchmark runs.
// Its offset matches the "GMT+0900" passed with it.
const qint64 kNow = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::OffsetFromUTC, 9 * 3600).toMSecsSinceEpoch();

void BM_MenuDecodeAndFilter1MB(benchmark::State& state)
{
    const QByteArray& b = bytes();
    for (auto _ : state) {
        const QString text = platform::ShiftJis::decode(b);
        QString filtered = ValidTimeData::editValidTimeData(text, kNow, QStringLiteral("GMT+0900"));
        benchmark::DoNotOptimize(filtered);
    }
    state.SetBytesProcessed(state.iterations() * b.size());
}

void BM_MenuDecodeAndFilter1MB_Anchor(benchmark::State& state)
{
    const QByteArray& b = bytes();
    for (auto _ : state) {
        // One pass that stops at every line end, as a reader of lines must.
        const char* p = b.constData();
        const char* const end = p + b.size();
        qsizetype lines = 0;
        // After a line end in the last byte, p equals end; memchr then searches zero bytes and
        // gives null, which ends the loop.
        while (const void* hit = std::memchr(p, '\r', size_t(end - p))) {
            ++lines;
            p = static_cast<const char*>(hit) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * b.size());
}

void BM_MenuDecode1MB(benchmark::State& state)
{
    const QByteArray& b = bytes();
    for (auto _ : state) {
        QString text = platform::ShiftJis::decode(b);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * b.size());
}

void BM_MenuFilter1MB(benchmark::State& state)
{
    // Decoded once outside the loop, so only the filter is timed.
    const QString text = platform::ShiftJis::decode(bytes());
    for (auto _ : state) {
        QString filtered = ValidTimeData::editValidTimeData(text, kNow, QStringLiteral("GMT+0900"));
        benchmark::DoNotOptimize(filtered);
    }
    // Counts the Shift-JIS bytes, not the decoded text, so the rate compares directly with the
    // other benchmarks.
    state.SetBytesProcessed(state.iterations() * bytes().size());
}

} // namespace

BENCHMARK(BM_MenuDecodeAndFilter1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDecodeAndFilter1MB_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuDecode1MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuFilter1MB)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return bench::runWithRatios(argc, argv);
}
