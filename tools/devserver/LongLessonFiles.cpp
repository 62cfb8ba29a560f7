#include "LongLessonFiles.h"

#include "LongLesson.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <algorithm>

namespace longlesson {

namespace {

// A value as the lecture log writes it: symbols bare, texts quoted, lists in brackets;
// strokes as "point(x, y)" newest first and colours as "rgb( r, g, b)".
QString kvf(const QString& key, const QVariant& value)
{
    if (key == u"#strokelist") {
        QStringList points;
        const QVariantList list = value.toList();
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            const QVariantMap p = it->toMap();
            points << QStringLiteral("point(%1, %2)").arg(p.value("x").toInt()).arg(p.value("y").toInt());
        }
        return u'[' + points.join(QStringLiteral(", ")) + u']';
    }
    if (key == u"#color") {
        const quint32 rgb = value.toUInt();
        return QStringLiteral("rgb( %1, %2, %3)").arg(rgb >> 16 & 0xFF).arg(rgb >> 8 & 0xFF).arg(rgb & 0xFF);
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        // In the lecturer's order: readers of the log look for a chat's "#name" before its
        // "#msg".
        static const QStringList order{"#wbno", "#no", "#name", "#msg", "#Option", "#to", "#contents",
                                       "#member", "#from", "#options", "#ink", "#color", "#strokelist"};
        QStringList keys = value.toMap().keys();
        std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
            return quint32(order.indexOf(a)) < quint32(order.indexOf(b));
        });
        const QVariantMap map = value.toMap();
        QStringList fields;
        for (const QString& key : keys)
            fields << key + QStringLiteral(": ") + kvf(key, map.value(key));
        return u'[' + fields.join(QStringLiteral(", ")) + u']';
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        return text.startsWith(u'#') ? text : u'"' + text + u'"';
    }
    return value.toString();
}

bool write(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QByteArray setupConfiguration(const QString& streaming, int minutes)
{
    return QStringLiteral(
               "-- The recorded lesson of %2 minutes (devserver --long-lesson), its video by %1.\n"
               "#LectureTitle: \"%2分の録画授業（%1）\"\n"
               "#WBLib: \"{{HTTP_BASE}}contents/long%2/\"\n"
               "#WBBgColor: #white\n"
               "#drawDelay: 0\n"
               "#LectureDuration: %2\n"
               "#loginAccess: \"{{HTTP_BASE}}usagelog/access.txt\"\n"
               "#FMSSODurl: \"{{MEDIA_BASE}}vod\"\n"
               "#FMODurl: \"mp4:od%2\"\n"
               "#HLSSODurl: \"{{MEDIA_HTTP_BASE}}hls/\"\n"
               "#HLSODurl: \"od%2.m3u8\"\n"
               "#iOSStreamingType: #%1\n"
               "#andoridStreamingType: #%1\n"
               "<start>\n"
               "s001,pw001,山田 花子,はなこ,student01\n"
               "<end>\n")
        .arg(streaming)
        .arg(minutes)
        .toUtf8();
}

} // namespace

bool writeFiles(const QString& root, QString* error, int minutes, int strokes)
{
    const QString content = root + QStringLiteral("/contents/long%1/").arg(minutes);
    // The student's own lines are logged under the roster's login id.
    QByteArray log = "-- Lecture log of the long recorded lesson, by tick (60 a second).\n";
    generate([&log](const Entry& e) {
        QVariantMap data = e.data;
        QString login;
        if (e.own) {
            data.insert(QStringLiteral("#name"), QStringLiteral("student01"));
            login = QStringLiteral(", #loginId: \"student01\"");
        }
        log += QStringLiteral("[#ticks:%1,#datalist:[#command: %2, #data: %3%4]]\n")
                   .arg(e.tick)
                   .arg(e.command, kvf({}, data), login)
                   .toUtf8();
    }, minutes, strokes);
    const QByteArray start = "-- start of the recording in ticks\n" + QByteArray::number(kStartTick) + '\n';
    if (!write(content + "LecLog/LecLog.kvf", log, error))
        return false;
    for (const char* file : {"RTMPSMT.kvf", "HLSSMT.kvf", "QTSMT.kvf"})
        if (!write(content + "LecLog/" + QLatin1StringView(file), start, error))
            return false;

    QByteArray library;
    for (int b = 1; b <= kBoards; ++b) {
        QImage picture(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
        picture.fill(QColor::fromRgb(pictureColour(b)));
        const QString file = pictureName(b) + QStringLiteral(".png");
        if (!QDir().mkpath(content + "WBLib") || !picture.save(content + "WBLib/" + file, "PNG")) {
            *error = QStringLiteral("cannot write %1").arg(content + "WBLib/" + file);
            return false;
        }
        library += QStringLiteral("<files>\n#fileName: \"%1\"\n#name: \"%2\"\n</files>\n").arg(file, pictureName(b)).toUtf8();
    }
    if (!write(content + "WBLib/files.kvf", library, error))
        return false;

    const QString configs = root + QStringLiteral("/MPLQmodules/setupConfigurationsOD/");
    return write(configs + QStringLiteral("od%1.kvf").arg(minutes), setupConfiguration(QStringLiteral("RTMP"), minutes), error)
        && write(configs + QStringLiteral("od%1.kvf").arg(minutes + 1), setupConfiguration(QStringLiteral("HLS"), minutes),
                 error);
}

} // namespace longlesson
