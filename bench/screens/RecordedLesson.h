#pragma once

// The 120-minute recorded lesson of the sample service (devserver/LongLesson.h: 5,000
// strokes of 40 points on eight boards, the boards' pictures, a four-choice question every
// 20 minutes and 1,000 chat lines, a tenth of them the student's own), built in memory.

#include "devserver/LongLesson.h"
#include "engine/LessonViewInfo.h"

#include <QImage>
#include <QVariantMap>

#include <memory>

namespace recordedlesson {

using namespace longlesson;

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
        QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(pictureColour(b)));
        pictures.insert(pictureName(b), image);
    }
    info->setImageFiles(pictures);

    bool started = false;
    generate([&](const Entry& e) {
        if (e.own) {
            const QVariantMap datalist{{"#command", e.command}, {"#data", e.data}};
            info->AddOdLog({QVariantMap{{"#datalist", datalist}, {"odChat", true}}}, e.tick);
        } else {
            info->addOndemandLog(QString::number(e.tick), record(e.tick, e.command, e.data));
        }
        if (!started) {
            info->setOndemandStartTimeFromTicks(e.tick);
            info->setStartTicksTime(0);
            started = true;
        }
    });
    return info;
}

} // namespace recordedlesson
