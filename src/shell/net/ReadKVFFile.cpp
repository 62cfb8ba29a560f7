/*
 * Builds the addresses of the KVF files, reads them and keeps the server clock. Remote reads pass
 * through readKvf() to readKvfAt(), which checks the status, takes the Date header and decodes the
 * body; the identification post and the existence probes go through NetworkHelper instead and
 * leave the clock alone. All calls share one State. readClassInfo() stores the lesson id and play
 * mode there, so it must run before the other reads of a lesson, which choose between local copy
 * and network by them.
 */
#include "shell/net/ReadKVFFile.h"

#include "platform/device/Device.h"
#include "platform/text/PercentEncoding.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/Scheduler.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/MenuType.h"
#include "shell/net/NetworkHelper.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"

#include <QFile>
#include <QUrl>

#include <optional>

#include <stdexcept>

namespace {

struct State {
    qint64 offsetMs = 0; // device time less server time
    QString lessonId;
    QString playMode;
    QString classInfoUrl;
    // Number of the next local "append" file; readClassInfo() sets it back to 1.
    int appendNumber = 1;
};

State& state()
{
    static State s;
    return s;
}

QString segment(const QString& value)
{
    return QString::fromLatin1(platform::PercentEncoding::encodePathSegment(value));
}

QString query(const QString& value)
{
    return QString::fromLatin1(platform::PercentEncoding::encodeQueryValue(value));
}

// An id that fills a whole path segment, encoded; none for "", "." and "..": they cannot
// go out as one segment (a server and Qt alike read "%2E%2E" as a step up), so a read
// that needs one is not sent.
std::optional<QString> wholeSegment(const QString& value)
{
    if (!platform::PercentEncoding::isPathSegment(value))
        return std::nullopt;
    return segment(value);
}

// Gives callers a loader whose started() stays false, and their callback does not run. It is not
// null, unlike the result of a local read.
ReadKVFFile::Loader neverStarted(QObject* owner)
{
    return CustomURLLoader::create(owner);
}

// A lesson id names one folder: nothing that could step out of the storage folder.
bool isSafeSegment(const QString& s)
{
    // An empty id would name the storage folder itself. The backslash is refused too, since some
    // platforms take it as a folder separator.
    return !s.isEmpty() && s != u"." && s != u".." && !s.contains(u'/') && !s.contains(u'\\');
}

} // namespace

bool ReadKVFFile::isDownloadMode()
{
    return state().playMode == MenuType::MENU_KIND_DL;
}

QString ReadKVFFile::addCacheBuster(const QString& url, qint64 nowMs)
{
    // At time 1000, "a.kvf" becomes "a.kvf?1000" and "a.kvf?x=1" becomes "a.kvf?x=1&1000".
    return url + (url.contains(u'?') ? u'&' : u'?') + QString::number(nowMs);
}

QDateTime ReadKVFFile::ServerDate()
{
    return QDateTime::fromMSecsSinceEpoch(serverNowMs(), Qt::UTC);
}

qint64 ReadKVFFile::serverNowMs()
{
    // If the device showed 5000 when the server said 3000, the offset is 2000, and at device time
    // 6000 the server time is 4000. Until a date is set the offset is 0 and both clocks agree.
    return platform::Time::nowMs() - state().offsetMs;
}

void ReadKVFFile::setServerDate(const QDateTime& date)
{
    // An invalid date leaves the last good offset in place.
    if (!date.isValid())
        return;
    state().offsetMs = platform::Time::nowMs() - date.toMSecsSinceEpoch();
}

void ReadKVFFile::reset()
{
    // Also clears the play mode, so reads go to the network again.
    state() = State();
}

ReadKVFFile::Loader ReadKVFFile::readKvf(const QString& url, TextFunc callback, QObject* owner)
{
    return readKvfAt(QUrl(addCacheBuster(url, platform::Time::nowMs())), std::move(callback), owner);
}

// A read whose URL could not be built: it goes nowhere and ends as a transport failure
// (an empty URL names no protocol), on the same path as any other read that fails.
ReadKVFFile::Loader ReadKVFFile::refusedRead(QObject* owner)
{
    return readKvfAt(QUrl(), {}, owner);
}

ReadKVFFile::Loader ReadKVFFile::readKvfAt(const QUrl& url, TextFunc callback, QObject* owner)
{
    Loader loader = CustomURLLoader::create(owner);
    // A plain pointer, because the head listener is stored in the loader: a shared one would form
    // a cycle and the loader would never be freed. It stays valid, since the loader's callback
    // holds a shared pointer while the listener runs.
    CustomURLLoader* raw = loader.get();
    loader->setHeadListener([raw, callback](const platform::HttpHead& head) {
        // The raise comes before the completion listener is attached, so the body of an error
        // reply cannot reach the callback.
        if (head.status != 200)
            NetworkHelper::raiseStatusError(head.status);
        // Runs at the head, so the clock is already moved when the callback gets the text. With
        // several Date headers the last valid one counts.
        for (const QByteArray& value : head.headerValues("Date"))
            setServerDate(StringHelper::convertToDate2(QString::fromLatin1(value)));
        raw->addCompleteListener([callback](const QByteArray& body) {
            const QString text = CommonHelper::encodeGetData(body);
            if (callback)
                callback(text);
        });
    });
    // Runs after the listeners added with addFailListener(), so a caller can still hook a failure
    // on the returned loader before this one raises.
    loader->setFailListener([](const platform::HttpFailure& failure) { NetworkHelper::raiseConnectError(failure.code); });
    loader->load(url);
    return loader;
}

void ReadKVFFile::readLocal(const QString& localPath, const TextFunc& callback)
{
    if (!isSafeSegment(state().lessonId))
        throw std::runtime_error("download mode: the lesson id names no folder");
    QFile file(platform::Device::appStorageFolder() + u'/' + state().lessonId + u'/' + localPath);
    // A missing lesson file is an error here, unlike the stream files in readRemoteOnly(), which
    // read as empty.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("download mode: cannot read " + file.fileName().toStdString());
    const QString text = platform::ShiftJis::decode(file.readAll());
    if (callback)
        callback(text);
}

ReadKVFFile::Loader ReadKVFFile::readLocalOrRemote(const QString& localPath, const QString& url, TextFunc callback,
                                                   QObject* owner)
{
    if (isDownloadMode()) {
        readLocal(localPath, callback);
        // Null because the callback has already run; a caller must test the pointer before using
        // it.
        return nullptr;
    }
    return readKvf(url, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readServiceList(TextFunc callback, QObject* owner)
{
    // The service list and the menus do not ask for the download mode; they are read from the
    // network even while it is on.
    return readKvf(Const::PATH_SERVICE_URL() + Const::PATH_SERVICE_LIST, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readMainMenu(const QString& id, TextFunc callback, QObject* owner)
{
    const QString service = SystemParams::ServiceId();
    // Tested before the id: without a service even an unusable id stays silent, and with one it
    // ends in the connect error.
    if (service.isEmpty())
        return neverStarted(owner);
    const std::optional<QString> idSegment = wholeSegment(id);
    if (!idSegment)
        return refusedRead(owner);
    return readKvf(CommonHelper::makeRootUrl(service) + StringHelper::replaceParamMsg(Const::PATH_MAIN_MENU, {*idSegment}),
                   std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readSubMenu(const QString& id, const QString& menuId, TextFunc callback,
                                             QObject* owner)
{
    const QString service = SystemParams::ServiceId();
    if (service.isEmpty())
        return neverStarted(owner);
    // The menu id is followed by ".kvf" in its segment, so any menu id stays one segment.
    const std::optional<QString> idSegment = wholeSegment(id);
    // Only the first id is tested here. As "..", the menu id becomes "...kvf", which is an
    // ordinary name.
    if (!idSegment)
        return refusedRead(owner);
    return readKvf(CommonHelper::makeRootUrl(service)
                       + StringHelper::replaceParamMsg(Const::PATH_SUB_MENU, {*idSegment, segment(menuId)}),
                   std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readBuyLessonMenu(const QString& serviceId, const QString& userId,
                                                   const QString& identificationId, TextFunc callback,
                                                   QObject* owner)
{
    // The service comes from the argument here, not from the one selected in SystemParams.
    if (serviceId.isEmpty())
        return neverStarted(owner);
    const QString url = SystemParams::EcUrlList().value(serviceId) + Const::PATH_BUY_MENU_URL + u"?serviceid="_qs
        + query(serviceId) + u"&userid="_qs + query(userId) + u"&discernmentid="_qs + query(identificationId);
    return readKvf(url, std::move(callback), owner);
}

void ReadKVFFile::readIdentificationID(const QString& loginId, const QString& password, TextFunc callback,
                                       StatusFunc errorFunc, std::function<void(int)> failFunc, QObject* owner)
{
    // An empty errorFunc would make post() raise the status error, so a handler that does nothing
    // takes its place. A request that gets no reply still raises the connect error unless failFunc
    // comes from ownFailure().
    NetworkHelper::post(Const::PATH_IDENTIFICATION_URL(),
                        {{QStringLiteral("loginid"), loginId}, {QStringLiteral("password"), password}},
                        std::move(callback), errorFunc ? std::move(errorFunc) : StatusFunc([](int) {}), std::move(failFunc),
                        owner);
}

ReadKVFFile::Loader ReadKVFFile::readClassInfo(const QString& lessonId, const QString& playMode, TextFunc callback,
                                               QObject* owner)
{
    // The state is stored first because isDownloadMode() and readLocal() below already depend on
    // it. It stays changed even if the read then fails.
    State& s = state();
    s.lessonId = lessonId;
    s.playMode = playMode;
    s.appendNumber = 1;
    const QString url = CommonHelper::makeSetupServerPath(SystemParams::ServiceId(), lessonId,
                                                          playMode != MenuType::MENU_KIND_OD);
    // Empty in the download mode, where the computed URL is not read.
    s.classInfoUrl = isDownloadMode() ? QString() : url;
    return readLocalOrRemote(QStringLiteral("setting.kvf"), url, std::move(callback), owner);
}

QString ReadKVFFile::classInfoUrl()
{
    return state().classInfoUrl;
}

ReadKVFFile::Loader ReadKVFFile::readCommonInfo(const QString& url, TextFunc callback, QObject* owner)
{
    if (isDownloadMode()) {
        // The files are told apart by call order alone, and url is ignored: the first call after
        // readClassInfo() reads append1.kvf, the second append2.kvf. The number moves on before
        // the read, so a file that fails still uses up its number.
        const int n = state().appendNumber++;
        readLocal(u"append"_qs + QString::number(n) + u".kvf"_qs, callback);
        return nullptr;
    }
    return readKvf(url, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readFiles(const QString& contentBase, TextFunc callback, QObject* owner)
{
    // One constant serves as the path below the lesson folder and as the end of the URL. Nothing
    // is put between it and contentBase, so the base must bring any slash the constant lacks.
    return readLocalOrRemote(Const::PATH_FILES_SETTING, contentBase + Const::PATH_FILES_SETTING, std::move(callback),
                             owner);
}

ReadKVFFile::Loader ReadKVFFile::readQTSMTInfo(const QString& contentBase, TextFunc callback, QObject* owner)
{
    return readLocalOrRemote(Const::PATH_LEC_QTSMT, contentBase + Const::PATH_LEC_QTSMT, std::move(callback), owner);
}

void ReadKVFFile::checkExistsHLSSMTInfo(const QString& contentBase, FoundFunc callback, QObject* owner)
{
    probeRemoteOnly(contentBase + Const::PATH_LEC_HLSSMT, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readHLSSMTInfo(const QString& contentBase, TextFunc callback, QObject* owner)
{
    return readRemoteOnly(contentBase + Const::PATH_LEC_HLSSMT, std::move(callback), owner);
}

void ReadKVFFile::checkExistsRTMPSMTInfo(const QString& contentBase, FoundFunc callback, QObject* owner)
{
    probeRemoteOnly(contentBase + Const::PATH_LEC_RTMPSMT, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readRTMPSMTInfo(const QString& contentBase, TextFunc callback, QObject* owner)
{
    return readRemoteOnly(contentBase + Const::PATH_LEC_RTMPSMT, std::move(callback), owner);
}

// The start-time files of the streams have no local copy: the download mode finds none
// and reads them as empty, at once.
void ReadKVFFile::probeRemoteOnly(const QString& url, FoundFunc callback, QObject* owner)
{
    if (isDownloadMode()) {
        if (callback)
            callback(false);
        return;
    }
    // The probe asks for the bare URL, without the cache-buster that the later read adds, and
    // reports a failure as false instead of raising it.
    NetworkHelper::chkUrl(url, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readRemoteOnly(const QString& url, TextFunc callback, QObject* owner)
{
    if (isDownloadMode()) {
        if (callback)
            callback(QStringLiteral(""));
        return nullptr;
    }
    return readKvf(url, std::move(callback), owner);
}

ReadKVFFile::Loader ReadKVFFile::readLogInfo(const QString& contentBase, TextFunc callback, QObject* owner)
{
    // The log has a local copy, so in the download mode a missing file throws instead of reading
    // as empty.
    return readLocalOrRemote(Const::PATH_LEC_LOG, contentBase + Const::PATH_LEC_LOG, std::move(callback), owner);
}
