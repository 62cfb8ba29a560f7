#pragma once

#include "engine/ZipHelper.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ComuServerHelper;
class CustomURLLoader;
class LessonViewInfo;
class QQuickItem;

// The lesson logic of one lesson screen: reads the setup configuration (with its roster)
// and the board image list into the lesson model, parses an on-demand lecture log, builds
// the diagnostic texts, sends usage logs, opens the questionnaire page, keeps the layout
// state, and makes snapshots, the response graph and the upload archive. Runs on the UI
// thread; every read and timer it starts ends with it.
//
// The base class reads one configuration text and follows no appended files; the screens
// make StudentLectureLogic or StudentMovieLogic.
class LectureLogic : public QObject
{
    Q_OBJECT
public:
    // Map from user id to {name, realName}; the controller's own objects, filled in place.
    LectureLogic(LessonViewInfo* lessonInfo, ComuServerHelper* comuHelper, QVariantMap* studentNameList,
                 QStringList* studentOrderList, QObject* parent = nullptr);
    ~LectureLogic() override;

    LessonViewInfo* lessonInfo() const { return m_lessonInfo; }
    void setLessonInfo(LessonViewInfo* info) { m_lessonInfo = info; }
    ComuServerHelper* comuHelper() const { return m_comuHelper; }
    QVariantMap* studentNameList() const { return m_studentNameList; }
    void setStudentNameList(QVariantMap* list) { m_studentNameList = list; }
    QStringList* studentOrderList() const { return m_studentOrderList; }
    void setStudentOrderList(QStringList* list) { m_studentOrderList = list; }

    // --- Setup configuration and board library ---

    // Callback of the setup configuration's read: chooses the validity clock (none under
    // the local time mode, else the server clock now) and reads the text.
    void getServerTime(const QString& text);
    // Reads a board image list and starts its picture loads; a reading that is still
    // loading is cancelled and replaced.
    void cbReadFiles(const QString& text);
    // Every picture of the list is done.
    virtual void completeLoadFiles() {}

    // The validity clock chosen for this lesson's configuration files, if any.
    std::optional<qint64> validityClock() const { return m_validityClock; }
    int picturesDone() const { return m_picturesDone; }
    // Image names of the loads started and not yet finished.
    QStringList pendingLoads() const;
    // Appended-file URLs requested so far, in order.
    QStringList chainRead() const { return m_chainRead; }

    // Key-line reading of a configuration text, by form; null when no line counts.
    enum class ValueForm { Quoted, Bare, Digits, Bracketed };
    static QString keyValue(const QString& text, const QString& key, ValueForm form);

    // --- Lecture log, diagnostic texts, usage logs, questionnaire, layout state ---

    // Fills the model's lecture log by tick from the (already rewritten) lecture log text.
    void readOndemandLog(const QString& text);
    QString makeFreeMemoryMessage() const;
    QString makeStatusMessage() const;
    QString makeSystemMessage() const;
    void sendLessonStartLog();
    // now on the server clock; position in seconds of video.
    void sendLessonLog(const QDateTime& now, double position);
    qint64 lessonLogReferenceMs() const { return m_logReferenceMs; }
    void showAnHTML();
    void showAnHTMLForFreespace();
    void saveLocalSharedObjectData(const QString& key, const QVariant& value);
    // The stored value; without one, a new value of type when given, else an invalid one.
    QVariant loadLocalSharedObjectData(const QString& key, std::optional<QMetaType> type = std::nullopt) const;
    // Sets item["chatItem"] to the chat line text of {name, msg} and returns it.
    QString makeChatMsg(QVariantMap& item, const QString& to = {}) const;
    static int conversionMinute(const QString& text);

    // Mirroring of a video surface (an item with x and mirrored, a VideoSurface): 0
    // unmirrored, 1 mirrored, either at x 0; other modes and a null surface: nothing.
    static void reverseVideo(QObject* surface, int mode);
    static void reverseStudentMovie(QObject* surface, int mode);
    static QList<QRectF> createRectList(const QRectF& full, double x, double y, double width, double height);
    // Sizes the video to rect and moves its container (without one, the video) to rect's
    // corner, offset up but not above 0; a mirrored video in a container goes back to the
    // container's left edge (the surface mirrors itself in place).
    static void resizeLiveVideo(QObject* video, const QRectF& rect, double offset, QObject* container);

    // --- Snapshots, response graph and upload archive ---

    // Layers bottom first: a QImage, or an object with an `image` (QImage) or `source`
    // (QImage) property, or one with a `color` that fills the picture. Each fills the whole
    // 800 x 600 picture. Empty list: nothing. The listener hears a failure to save, onSaved
    // the save's success (for the camera roll when it has taken the picture).
    using ErrorListener = std::function<void(const QString& reason)>;
    std::optional<QImage> makeBitmapFromObject(const QVariantList& layers, ErrorListener listener = {},
                                               std::function<void()> onSaved = {});
    // Bars are objects with a `height`.
    void setResponseGraph(const QString& message, QObject* all, QObject* yes, QObject* no);
    // Writes the upload archive into the app folder and returns its path.
    QString createCastZip(const QString& label, const QImage& picture);
    void castUpload(const QString& address, const QString& key, const QString& archiveName,
                    std::function<void()> onDone = {}, std::function<void()> onFailed = {});
    void postLog(const QString& address, const QString& key, const QString& fieldName, const QString& archiveName,
                 std::function<void()> onDone = {}, std::function<void()> onFailed = {});
    // Fits the picture into 800 x 800, writes it as JPEG into the app folder, returns the path.
    QString resizeSaveBitmapImage(const QImage& picture, const QString& name);
    static QSize fittedSize(const QSize& size);
    void createFileKvf(const QString& file, const QString& label, const QString& pictureFile);
    // The label or name as it may stand in a board list or a command: no CR, LF or ".
    static QString cleanName(const QString& name);
    // base + suffix when free in folder, else base + "_2" + suffix, "_3", ...
    static QString uniqueFileName(const QString& folder, const QString& base, const QString& suffix);

protected:
    // One configuration text: validity windows, keys, own record and roster.
    virtual void cbReadClass(const QString& text);
    // A picture load finished: bytes of a picture, or failure with its error id.
    void cbFileLoadInit(const QString& imageName, const QByteArray& bytes, const CustomURLLoader* loader);
    virtual void cbFileLoadError(int errorId);
    // Whether snapshots go to the camera roll (else into the documents folder).
    virtual bool canAddToCameraRoll() const;

    // Validity clock of this lesson: judged at each read when none.
    void judgeValidity(const QString& text, QString* out) const;
    bool hasOwnRecord() const;
    static bool isFreeSpace();

    // The chain step of the screens' logics, after the base reading of the same text: the
    // next appended file, else the command dispatcher and the board image list, else the
    // controller's next step. A URL already read and a 33rd file end the chain.
    static constexpr int MaxChainFiles = 32;
    void followChain(const QString& received, class ILectureLogicHost* host);
    // Makes the screen's command dispatcher for the user id (the base makes none).
    virtual void createDispatcher(const QString& userId) { Q_UNUSED(userId); }
    // The load-error alert of the screens' logics, at most once per logic.
    void reportLoadError(int errorId, class ILectureLogicHost* host);
    bool loadErrorShown() const { return m_loadErrorShown; }
    // Opens the alert; its OK leaves the screen.
    virtual void showLoadErrorAlert(int errorId, class ILectureLogicHost* host);

private:
    void readRoster(const QString& roster);
    void loadPicture(const QString& imageName, const QString& fileName, quint64 reading);
    void cancelPendingLoads();
    void armGraphFall(QObject* bar);

    LessonViewInfo* m_lessonInfo = nullptr;
    ComuServerHelper* m_comuHelper = nullptr;
    QVariantMap* m_studentNameList = nullptr;
    QStringList* m_studentOrderList = nullptr;

    std::optional<qint64> m_validityClock;
    int m_picturesDone = 0;
    quint64 m_reading = 0;
    QList<std::pair<QString, std::shared_ptr<CustomURLLoader>>> m_pendingLoads;
    qint64 m_logReferenceMs = 0;
    std::unique_ptr<ZipHelper> m_upload;
    QStringList m_chainRead; // appended-file URLs requested, in order
    QSet<QString> m_chainSeen; // every URL of the chain read so far, as requested
    int m_chainFiles = 0;    // configuration texts read, the main one included
    bool m_loadErrorShown = false;
};
