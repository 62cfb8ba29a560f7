#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class UrlStartInfo;

// Platform and role values for the whole run, and small shared operations: URL builders,
// deep copy, reply decoding, time stamps, the questionnaire check text, the app version.
class CommonHelper
{
public:
    CommonHelper() = delete;

    // Read before a setter ran, each gives its fallback ("iOS", "iPad", "#iPad", "Studio")
    // and keeps it until a setter runs.
    static QString osType();
    static void setOsType(const QString& value);
    static QString deviceType();
    static void setDeviceType(const QString& value);
    static QString platformType();
    static void setPlatformType(const QString& value);
    static QString roleType();
    static void setRoleType(const QString& value);

    // The service's root URL from the service list, else the service root setting.
    static QString makeRootUrl(const QString& serviceId);
    // The service's shop URL, else "".
    static QString makeEcUrl(const QString& serviceId);
    // URL of a lesson's setup configuration; the lesson id is one percent-encoded path
    // segment.
    static QString makeSetupServerPath(const QString& serviceId, const QString& lessonId, bool live);

    // A copy that shares nothing with the value: nested lists and records are copied.
    static QVariant clone(const QVariant& value);
    // The union of the list arguments, each element once in order of first appearance;
    // arguments that are not lists are skipped. Elements compare strictly: numbers by
    // value whatever their type, other values only with the same type ("1" is not 1).
    static QVariantList mergeArray(const QVariantList& arguments);
    // The record's value under key, or "" where there is none.
    static QVariant getListValue(const QVariantMap& record, const QString& key);
    // The whole reply body decoded from Shift-JIS.
    static QString encodeGetData(const QByteArray& body);
    // Local device time as "yyyyMMddHHmmss".
    static QString getNowStr();
    // The questionnaire page's `status`: "" for an absent id or one shorter than four
    // characters, else its first two and its last two characters.
    static QString createAnStatus(const QString& loginId);

    // `versionNumber` of the application descriptor.
    static QString getAppVersion();
    // True when the descriptor's `isair` holds exactly "true".
    static bool isAirApp();
    // Text of the first element `element` in the namespace that the descriptor's root
    // declares first; null when there is none or the descriptor cannot be read.
    static QString descriptorText(const QByteArray& descriptor, const QString& element);

    // The validity-window filter and the launch's start URL live in their own files;
    // these forward to them so that callers find them where they expect.
    // nowMs: the moment that decides the windows (epoch ms); none means the device clock.
    static QString editValidTimeData(const QString& text, std::optional<qint64> nowMs = std::nullopt);
    static std::shared_ptr<UrlStartInfo> urlStartInfo();
    static void setUrlStartInfo(std::shared_ptr<UrlStartInfo> info);
    static bool hasUrlStartInfo();

    // Back to the values at start (tests; the app never resets).
    static void reset();
};
