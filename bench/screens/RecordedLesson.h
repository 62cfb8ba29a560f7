#pragma once

// A 120-minute recorded lesson for the benchmarks: 5,000 strokes of 40 points on eight
// boards (fifteen minutes on each, never erased), the boards' pictures, a four-choice
// question every 20 minutes and 1,000 chat lines, a tenth of them the student's own.

#include "engine/LessonViewInfo.h"

#include <QImage>
#include <QVariantMap>

#include <memory>

namespace recordedlesson {

constexpr int kMinutes = 120;
constexpr qint64 kTicks = qint64(kMinutes) * 3600;
constexpr int kStrokes = 5000;
constexpr int kPoints = 40;
constexpr int kChats = 1000;
constexpr int kBoards = 8;

inline QVariantMap record(qint64 tick, const QString& command, const QVariantMap& data)
{
    return {{"#ticks", QString::number(tick)}, {"#datalist", QVariantMap{{"#command", command}, {"#data", data}}}};
}

inline std::unique_ptr<LessonViewInfo> makeLesson()
{
    auto info = std::make_unique<LessonViewInfo>("L120", "#od", "Android");
    info->setLectureDuration(kMinutes);
    QVariantMap pictures;
    for (int b = 1; b <= kBoards; ++b) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(qRgb(30 * b, 200, 255 - 30 * b));
        pictures.insert(QStringLiteral("p%1").arg(b), image);
    }
    info->setImageFiles(pictures);

    quint32 seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    const auto add = [&](qint64 tick, const QVariantMap& r) { info->addOndemandLog(QString::number(tick), r); };
    add(1, record(1, "#showstudentsrespons", {{"#name", "koushi"}, {"#msg", "[授業開始]"}}));
    info->setOndemandStartTimeFromTicks(1);
    info->setStartTicksTime(0);

    // Events in tick order: the board of each quarter hour, strokes and chats spread evenly.
    const qint64 quarter = kTicks / kBoards;
    int stroke = 0;
    int chat = 0;
    for (qint64 t = 2; t <= kTicks; ++t) {
        if ((t - 2) % quarter == 0) {
            const int b = int((t - 2) / quarter) + 1;
            add(t, record(t, "#execcommand", {{"#msg", "#setwbno"}, {"#Option", b}}));
            add(t, record(t, "#sendsetspritemember", {{"#wbno", b}, {"#name", QStringLiteral("p%1").arg(b)}}));
            add(t, record(t, "#sendshowsprite", {{"#wbno", b}}));
        }
        if ((t - 2) % (20 * 3600) == 100) {
            add(t, record(t, "#hideselection", {}));
            for (int n = 1; n <= 4; ++n)
                add(t, record(t, "#showselectionlist", {{"#no", n}, {"#contents", QStringLiteral("%1. choice").arg(n)}}));
        }
        if (stroke < kStrokes && t >= 2 + qint64(stroke) * kTicks / kStrokes) {
            qreal x = 40 + next(560);
            qreal y = 40 + next(400);
            QVariantList points;
            for (int k = 0; k < kPoints; ++k) {
                x = qBound<qreal>(0, x + next(21) - 10, 640);
                y = qBound<qreal>(0, y + next(21) - 10, 480);
                points.append(QVariantMap{{"x", x}, {"y", y}});
            }
            add(t, record(t, "#canvas_displayStroke",
                          {{"#member", stroke % 2 ? "(member 12 of castLib 2)" : "(member 11 of castLib 2)"},
                           {"#options", QVariantMap{{"#ink", 8}, {"#color", 0xFF0000 >> (8 * (stroke % 3))}}},
                           {"#strokelist", points}}));
            ++stroke;
        }
        if (chat < kChats && t >= 5 + qint64(chat) * kTicks / kChats) {
            const QString msg = chat % 3 ? QStringLiteral("はい") : QStringLiteral("質問です %1").arg(chat);
            if (chat % 10 == 0) {
                const QVariantMap datalist{{"#command", "#showstudentsrespons"},
                                           {"#data", QVariantMap{{"#name", "me"}, {"#msg", msg}}}};
                info->AddOdLog({QVariantMap{{"#datalist", datalist}, {"odChat", true}}}, t);
            } else {
                add(t, record(t, "#showstudentsrespons", {{"#name", QStringLiteral("s%1").arg(chat % 40)}, {"#msg", msg}}));
            }
            ++chat;
        }
    }
    return info;
}

} // namespace recordedlesson
