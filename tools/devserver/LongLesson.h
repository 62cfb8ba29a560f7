#pragma once

// A 120-minute recorded lesson: 5,000 strokes of 40 points on eight boards (fifteen
// minutes on each, never erased), the boards' pictures, a four-choice question every 20
// minutes and 1,000 chat lines, a tenth of them the student's own. A longer lesson of the
// same kind keeps the same chats a minute and, unless told another number, the same
// strokes a minute (75 minutes a board for ten hours). The one generator of those lessons: the benchmarks
// build them in memory, the sample service writes them as a recorded lesson's files
// (LongLessonFiles.h).

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace longlesson {

constexpr int kMinutes = 120;
constexpr qint64 kTicks = qint64(kMinutes) * 3600;
constexpr int kStrokes = 5000;
constexpr int kPoints = 40;
constexpr int kChats = 1000;
constexpr int kBoards = 8;
// The lecturer's start marker, the first entry; the recording starts there too.
constexpr qint64 kStartTick = 1;
// Board pictures, kPictureWidth x kPictureHeight of one colour each.
constexpr int kPictureWidth = 640;
constexpr int kPictureHeight = 480;

// Strokes and chat lines of a lesson of minutes.
constexpr int strokesFor(int minutes)
{
    return int(qint64(kStrokes) * minutes / kMinutes);
}
constexpr int chatsFor(int minutes)
{
    return int(qint64(kChats) * minutes / kMinutes);
}

inline QString pictureName(int board)
{
    return QStringLiteral("p%1").arg(board);
}

// 0xRRGGBB of board's picture.
inline quint32 pictureColour(int board)
{
    return quint32(30 * board) << 16 | 200u << 8 | quint32(255 - 30 * board);
}

struct Entry {
    qint64 tick = 0;
    QString command;
    QVariantMap data;
    bool own = false; // a chat line of the student's own (name "me")
};

// Calls sink(const Entry&) for every entry of the lesson of minutes (with strokes, or
// strokesFor(minutes) when negative) in tick order. Strokes are {x, y} records, oldest
// first; colours 0xRRGGBB.
template <typename Sink>
void generate(Sink&& sink, int minutes = kMinutes, int strokeCount = -1)
{
    const qint64 ticks = qint64(minutes) * 3600;
    const int strokes = strokeCount < 0 ? strokesFor(minutes) : strokeCount;
    const int chats = chatsFor(minutes);
    quint32 seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    const auto add = [&](qint64 tick, const QString& command, const QVariantMap& data, bool own = false) {
        sink(Entry{tick, command, data, own});
    };
    add(kStartTick, QStringLiteral("#showstudentsrespons"), {{"#name", "koushi"}, {"#msg", "[授業開始]"}});

    // Events in tick order: the board of each quarter hour, strokes and chats spread evenly.
    const qint64 quarter = ticks / kBoards;
    int stroke = 0;
    int chat = 0;
    for (qint64 t = 2; t <= ticks; ++t) {
        if ((t - 2) % quarter == 0) {
            const int b = int((t - 2) / quarter) + 1;
            add(t, QStringLiteral("#execcommand"), {{"#msg", "#setwbno"}, {"#Option", b}});
            add(t, QStringLiteral("#sendsetspritemember"), {{"#wbno", b}, {"#name", pictureName(b)}});
            add(t, QStringLiteral("#sendshowsprite"), {{"#wbno", b}});
        }
        if ((t - 2) % (20 * 3600) == 100) {
            add(t, QStringLiteral("#hideselection"), {});
            for (int n = 1; n <= 4; ++n)
                add(t, QStringLiteral("#showselectionlist"), {{"#no", n}, {"#contents", QStringLiteral("%1. choice").arg(n)}});
        }
        if (stroke < strokes && t >= 2 + qint64(stroke) * ticks / strokes) {
            qreal x = 40 + next(560);
            qreal y = 40 + next(400);
            QVariantList points;
            for (int k = 0; k < kPoints; ++k) {
                x = qBound<qreal>(0, x + next(21) - 10, 640);
                y = qBound<qreal>(0, y + next(21) - 10, 480);
                points.append(QVariantMap{{"x", x}, {"y", y}});
            }
            add(t, QStringLiteral("#canvas_displayStroke"),
                {{"#member", stroke % 2 ? "(member 12 of castLib 2)" : "(member 11 of castLib 2)"},
                 {"#options", QVariantMap{{"#ink", 8}, {"#color", 0xFF0000 >> (8 * (stroke % 3))}}},
                 {"#strokelist", points}});
            ++stroke;
        }
        if (chat < chats && t >= 5 + qint64(chat) * ticks / chats) {
            const QString msg = chat % 3 ? QStringLiteral("はい") : QStringLiteral("質問です %1").arg(chat);
            if (chat % 10 == 0)
                add(t, QStringLiteral("#showstudentsrespons"), {{"#name", "me"}, {"#msg", msg}}, true);
            else
                add(t, QStringLiteral("#showstudentsrespons"), {{"#name", QStringLiteral("s%1").arg(chat % 40)}, {"#msg", msg}});
            ++chat;
        }
    }
}

} // namespace longlesson
