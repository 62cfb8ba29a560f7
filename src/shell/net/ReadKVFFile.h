#pragma once

#include "shell/net/CustomURLLoader.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class QObject;

// The one reader of served KVF files, and the server clock. Every remote read is a GET
// with a cache-buster; status 200 only (another status raises the status error and the
// callback never runs; a transport failure raises the connect error). The callback gets
// the body decoded from Shift-JIS. A Date header of a 200 reply moves the server clock
// before the callback runs. Reads return their loader at once; with an owner, the read
// ends silently when the owner is destroyed.
//
// In the download mode (the play mode given to the last readClassInfo is "#DL"), the
// lesson reads take the local copy below the lesson's folder instead: the callback runs
// before the read returns, and no loader is returned.
class ReadKVFFile
{
public:
    ReadKVFFile() = delete;

    using TextFunc = std::function<void(const QString&)>;
    using FoundFunc = std::function<void(bool)>;
    using StatusFunc = std::function<void(int)>;
    using Loader = std::shared_ptr<CustomURLLoader>;

    static Loader readServiceList(TextFunc callback = {}, QObject* owner = nullptr);
    // No request while no service is selected: the loader is never started. An id that
    // cannot be one path segment ("", "." or "..") sends nothing: the read fails as a
    // transport failure does.
    static Loader readMainMenu(const QString& id, TextFunc callback = {}, QObject* owner = nullptr);
    static Loader readSubMenu(const QString& id, const QString& menuId, TextFunc callback = {},
                              QObject* owner = nullptr);
    // No request when serviceId is "". The values are percent-encoded into the query.
    static Loader readBuyLessonMenu(const QString& serviceId, const QString& userId,
                                    const QString& identificationId, TextFunc callback = {},
                                    QObject* owner = nullptr);
    // A form post to the identification endpoint; another status than 200 goes to
    // errorFunc (left out: nothing). No cache-buster, no server clock.
    // failFunc runs first when the request gets no reply (NetworkHelper::post).
    static void readIdentificationID(const QString& loginId, const QString& password, TextFunc callback = {},
                                     StatusFunc errorFunc = {}, std::function<void(int)> failFunc = {},
                                     QObject* owner = nullptr);
    static Loader readClassInfo(const QString& lessonId, const QString& playMode, TextFunc callback = {},
                                QObject* owner = nullptr);
    // The URL the last readClassInfo read, without its cache-buster; "" in the download
    // mode and before any.
    static QString classInfoUrl();
    static Loader readCommonInfo(const QString& url, TextFunc callback = {}, QObject* owner = nullptr);
    static Loader readFiles(const QString& contentBase, TextFunc callback = {}, QObject* owner = nullptr);
    static Loader readQTSMTInfo(const QString& contentBase, TextFunc callback = {}, QObject* owner = nullptr);
    static void checkExistsHLSSMTInfo(const QString& contentBase, FoundFunc callback, QObject* owner = nullptr);
    static Loader readHLSSMTInfo(const QString& contentBase, TextFunc callback = {}, QObject* owner = nullptr);
    static void checkExistsRTMPSMTInfo(const QString& contentBase, FoundFunc callback, QObject* owner = nullptr);
    static Loader readRTMPSMTInfo(const QString& contentBase, TextFunc callback = {}, QObject* owner = nullptr);
    static Loader readLogInfo(const QString& contentBase, TextFunc callback = {}, QObject* owner = nullptr);

    // The remote read behind all of the above.
    static Loader readKvf(const QString& url, TextFunc callback = {}, QObject* owner = nullptr);

    // The device clock moved by the offset of the last Date header read.
    static QDateTime ServerDate();
    static qint64 serverNowMs();
    static void setServerDate(const QDateTime& date);

    // "?" + time, or "&" + time when the URL already holds a query.
    static QString addCacheBuster(const QString& url, qint64 nowMs);

    // Back to the state at start (tests; the app never resets).
    static void reset();

private:
    static Loader readKvfAt(const QUrl& url, TextFunc callback, QObject* owner);
    static Loader refusedRead(QObject* owner);
    static Loader readLocalOrRemote(const QString& localPath, const QString& url, TextFunc callback,
                                    QObject* owner);
    static void readLocal(const QString& localPath, const TextFunc& callback);
    static void probeRemoteOnly(const QString& url, FoundFunc callback, QObject* owner);
    static Loader readRemoteOnly(const QString& url, TextFunc callback, QObject* owner);
    static bool isDownloadMode();
};
