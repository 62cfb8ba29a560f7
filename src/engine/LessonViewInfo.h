#pragma once

#include "shell/core/User.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// What the app knows about the one lesson a lesson screen shows: identity and play mode,
// the setup configuration's values, stream addresses, boards and pictures, the lecture log
// and its tick arithmetic, the four-choice question, chat permissions, response words and
// the writing delay. It reads nothing and calls nobody; it lives as long as its screen.
//
// Times in ticks (1/60 s) and milliseconds are 64-bit.
class LessonViewInfo
{
public:
    explicit LessonViewInfo(const QString& classID, const QString& playMode,
                            const QString& osType = QStringLiteral("iOS"));

    // Identity.
    QString ClassID() const { return m_classID; }
    QString PlayMode() const { return m_playMode; }

    // Setup configuration.
    QString WbLib() const { return m_wbLib; }
    void setWbLib(const QString& v) { m_wbLib = v; }
    QString FlashUrl() const { return m_flashUrl; }
    void setFlashUrl(const QString& v) { m_flashUrl = v; }
    QString Title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    QString AnHTML() const { return m_anHTML; }
    void setAnHTML(const QString& v) { m_anHTML = v; }
    QString LoginAccess() const { return m_loginAccess; }
    void setLoginAccess(const QString& v) { m_loginAccess = v; }
    QString WbbgColor() const { return m_wbbgColor; }
    void setWbbgColor(const QString& v) { m_wbbgColor = v; }
    int LectureDuration() const { return m_lectureDuration; }
    void setLectureDuration(int v) { m_lectureDuration = v; }

    // The writing delay in milliseconds and its configured value, the ceiling of the delay.
    int WritingSpeed() const { return m_writingSpeed; }
    void setWritingSpeed(int ms) { m_writingSpeed = ms; }
    int WritingSpeedDefault() const { return m_writingSpeedDefault; }
    void setWritingSpeedDefault(int ms) { m_writingSpeedDefault = ms; }
    // `#drawDelay` of the setup configuration, in seconds: sets both values to seconds x 1000.
    // A text that is no number keeps the default; a negative one counts as 0; one too long
    // for the millisecond count is cut to the largest.
    void setDrawDelay(const QString& seconds);
    // One step of 300 ms faster: a result of 0 or less becomes 1 ms.
    void writingSpeedFaster();
    // One step of 300 ms slower: 1 ms counts as 0; never above WritingSpeedDefault.
    void writingSpeedSlower();

    // Response word lists in their text form; writing it rebuilds the four lists below.
    QString ResponseMessage() const { return m_responseMessage; }
    void setResponseMessage(const QString& text);

    // Stream addresses.
    QString HlsSurl() const { return m_hlsSurl; }
    void setHlsSurl(const QString& v) { m_hlsSurl = v; }
    QString Hlsurl() const { return m_hlsurl; }
    void setHlsurl(const QString& v) { m_hlsurl = v; }
    QString HlsSODurl() const { return m_hlsSODurl; }
    void setHlsSODurl(const QString& v) { m_hlsSODurl = v; }
    QString HlsODurl() const { return m_hlsODurl; }
    void setHlsODurl(const QString& v) { m_hlsODurl = v; }
    QString FmSSUrl() const { return m_fmSSUrl; }
    void setFmSSUrl(const QString& v) { m_fmSSUrl = v; }
    QString FmUrl() const { return m_fmUrl; }
    void setFmUrl(const QString& v) { m_fmUrl = v; }
    QString FmSSODUrl() const { return m_fmSSODUrl; }
    void setFmSSODUrl(const QString& v) { m_fmSSODUrl = v; }
    QString FmODUrl() const { return m_fmODUrl; }
    void setFmODUrl(const QString& v) { m_fmODUrl = v; }
    QString StreamingTypeiOs() const { return m_streamingTypeiOs; }
    void setStreamingTypeiOs(const QString& v) { m_streamingTypeiOs = v; }
    QString StreamingTypeAndroid() const { return m_streamingTypeAndroid; }
    void setStreamingTypeAndroid(const QString& v) { m_streamingTypeAndroid = v; }
    QString ChgMovieUrl() const { return m_chgMovieUrl; }
    void setChgMovieUrl(const QString& v) { m_chgMovieUrl = v; }
    QString ChgMovieSlv() const { return m_chgMovieSlv; }
    void setChgMovieSlv(const QString& v) { m_chgMovieSlv = v; }
    QString ChgMovieLv() const { return m_chgMovieLv; }
    void setChgMovieLv(const QString& v) { m_chgMovieLv = v; }

    // StreamingTypeiOs when the os type is "iOS", else StreamingTypeAndroid.
    QString StreamingType() const;
    // The HLS URL, RTMP server URL and RTMP stream name to play: a lecturer override that
    // is not empty, else the on-demand addresses in "#od" and the live ones otherwise.
    QString MovieUrl() const;
    QString MovieRtmpSlv() const;
    QString MovieRtmpLv() const;

    // Boards and pictures. Map keys of board numbers are their decimal text.
    int ActiveWbNo() const { return m_activeWbNo; }
    void setActiveWbNo(int v) { m_activeWbNo = v; }
    QStringList ImageOrder() const { return m_imageOrder; }
    void setImageOrder(const QStringList& v) { m_imageOrder = v; }
    QStringList ImageFileNames() const { return m_imageFileNames; }
    void setImageFileNames(const QStringList& v) { m_imageFileNames = v; }
    // Image name to its file name until the picture has loaded, then to the QImage.
    QVariantMap ImageFiles() const { return m_imageFiles; }
    void setImageFiles(const QVariantMap& v) { m_imageFiles = v; }
    QVariantMap ImageShowName() const { return m_imageShowName; }
    void setImageShowName(const QVariantMap& v) { m_imageShowName = v; }
    // An entry 1 while a board's picture is visible; no entry while it is hidden.
    QVariantMap ImageShowStatus() const { return m_imageShowStatus; }
    void setImageShowStatus(const QVariantMap& v) { m_imageShowStatus = v; }

    // "#003300" for a black board, "#ffffff" for every other key.
    QString WbbgColorCode() const;
    // The one board-colour rule: black exactly when the key, with one pair of surrounding
    // double quotes removed, is "#black".
    static bool isBlackBoard(const QString& colorKey);

    // Time and lecture log.
    // The start position in ticks by streaming type: the HLS or RTMP start time when given
    // (not -1) for that type, else the stored one.
    qint64 StartTime() const;
    void setStartTime(qint64 ticks) { m_startTime = ticks; }
    qint64 StartTimeHls() const { return m_startTimeHls; }
    void setStartTimeHls(qint64 ticks) { m_startTimeHls = ticks; }
    qint64 StartTimeRtmp() const { return m_startTimeRtmp; }
    void setStartTimeRtmp(qint64 ticks) { m_startTimeRtmp = ticks; }
    qint64 StartRealTime() const { return m_startRealTime; }
    void setStartRealTime(qint64 seconds) { m_startRealTime = seconds; }
    // The tick base in milliseconds: the device clock at construction; the lecture-log
    // reader sets 0.
    void setStartTicksTime(qint64 ms) { m_startTicksTime = ms; }
    // The lecture log's lesson-start tick; also sets OndemandStartTime.
    void setOndemandStartTimeFromTicks(qint64 ticks);
    qint64 OndemandStartTimeFromTicks() const { return m_ondemandStartTicks; }
    // floor(lesson-start tick / 60 x 1000) milliseconds.
    qint64 OndemandStartTime() const { return m_ondemandStartTime; }

    // Tick text to the list of command records of that tick, and the ticks in order of
    // first appearance.
    QVariantMap OndemandLogs() const { return m_ondemandLogs; }
    void setOndemandLogs(const QVariantMap& v) { m_ondemandLogs = v; }
    QStringList OndemandLogsOrder() const { return m_ondemandLogsOrder; }
    void setOndemandLogsOrder(const QStringList& v) { m_ondemandLogsOrder = v; }
    // Appends a record to its tick and enters the tick in the order once.
    void addOndemandLog(const QString& tick, const QVariant& record);

    // The student's own chats of an on-demand replay; they exist only outside "#live".
    bool hasOdChatLog() const { return m_hasOdChatLog; }
    QVariantMap OdChatLog() const { return m_odChatLog; }
    QStringList OdChatLogOrder() const { return m_odChatLogOrder; }
    // In "#od" and "#DL": files the chat records under tick (the replay tick of the video
    // position at which they were sent); in other play modes nothing.
    void AddOdLog(const QVariantList& chatRecords, qint64 tick);

    // floor((ms - tick base) / 16.6667).
    qint64 calcTicksCount(qint64 ms) const;
    // The replay tick of a video position: the seconds cut to a whole number, then
    // calcTicksCount(seconds x 1000) - StartTime() + the lesson-start tick.
    qint64 calcOndemandTicksCount(double seconds) const;

    // Four-choice question.
    bool SelectionShow() const { return m_selectionShow; }
    void setSelectionShow(bool v) { m_selectionShow = v; }
    bool SelectionAnswer() const { return m_selectionAnswer; }
    void setSelectionAnswer(bool v) { m_selectionAnswer = v; }
    int SelectionSum() const { return m_selectionSum; }
    // Choice "1" to "4" to the number of senders whose latest answer it is.
    QMap<QString, int> SelectionList() const { return m_selectionList; }
    // Sender name to its latest choice "1" to "4".
    QMap<QString, QString> SelectionRecord() const { return m_selectionRecord; }
    void refreshSelectionCounts();
    void refreshSelectionRecord();
    // Records the sender's answer (replacing an earlier one) and counts again from the
    // record. A choice other than "1" to "4" changes nothing; returns whether it counted.
    bool countSelectionAnswer(const QString& sender, const QString& choice);

    // Chat.
    int ChatMode() const { return m_chatMode; }
    void setChatMode(int v) { m_chatMode = v; }
    int ChatModePrv() const { return m_chatModePrv; }
    void setChatModePrv(int v) { m_chatModePrv = v; }
    bool IsShowChatList() const { return m_isShowChatList; }
    void setIsShowChatList(bool v) { m_isShowChatList = v; }
    QList<User> StudentList() const { return m_studentList; }
    void setStudentList(const QList<User>& v) { m_studentList = v; }
    QList<User> StudentAllList() const { return m_studentAllList; }
    void setStudentAllList(const QList<User>& v) { m_studentAllList = v; }

    // Response words; writing a word list rebuilds its value list of {val, text} records.
    QStringList ResponseYesMessage() const { return m_responseYesMessage; }
    void setResponseYesMessage(const QStringList& words);
    QStringList ResponseNoMessage() const { return m_responseNoMessage; }
    void setResponseNoMessage(const QStringList& words);
    QVariantList ResponseYesValues() const { return m_responseYesValues; }
    QVariantList ResponseNoValues() const { return m_responseNoValues; }
    void makeResponseList(const QString& text);
    void makeYesValueList();
    void makeNoValueList();

private:
    QString m_classID;
    QString m_playMode;
    QString m_osType;

    QString m_wbLib = QStringLiteral("");
    QString m_flashUrl = QStringLiteral("");
    QString m_title = QStringLiteral("");
    QString m_anHTML = QStringLiteral("");
    QString m_loginAccess;
    QString m_wbbgColor = QStringLiteral("#black");
    int m_lectureDuration = 0;
    int m_writingSpeed = 3000;
    int m_writingSpeedDefault = 3000;
    QString m_responseMessage = QStringLiteral("");

    QString m_hlsSurl = QStringLiteral("");
    QString m_hlsurl = QStringLiteral("");
    QString m_hlsSODurl = QStringLiteral("");
    QString m_hlsODurl = QStringLiteral("");
    QString m_fmSSUrl = QStringLiteral("");
    QString m_fmUrl = QStringLiteral("");
    QString m_fmSSODUrl = QStringLiteral("");
    QString m_fmODUrl = QStringLiteral("");
    QString m_streamingTypeiOs = QStringLiteral("#RTMP");
    QString m_streamingTypeAndroid = QStringLiteral("#RTMP");
    QString m_chgMovieUrl = QStringLiteral("");
    QString m_chgMovieSlv = QStringLiteral("");
    QString m_chgMovieLv = QStringLiteral("");

    int m_activeWbNo = 1;
    QStringList m_imageOrder;
    QStringList m_imageFileNames;
    QVariantMap m_imageFiles;
    QVariantMap m_imageShowName;
    QVariantMap m_imageShowStatus;

    qint64 m_startTime = 0;
    qint64 m_startTimeHls = -1;
    qint64 m_startTimeRtmp = -1;
    qint64 m_startRealTime = 0;
    qint64 m_startTicksTime = 0;
    qint64 m_ondemandStartTicks = 0;
    qint64 m_ondemandStartTime = 0;
    QVariantMap m_ondemandLogs;
    QStringList m_ondemandLogsOrder;
    bool m_hasOdChatLog = false;
    QVariantMap m_odChatLog;
    QStringList m_odChatLogOrder;

    bool m_selectionShow = false;
    bool m_selectionAnswer = false;
    int m_selectionSum = 0;
    QMap<QString, int> m_selectionList;
    QMap<QString, QString> m_selectionRecord;

    int m_chatMode = 1;
    int m_chatModePrv = 1;
    bool m_isShowChatList = true;
    QList<User> m_studentList;
    QList<User> m_studentAllList;

    QStringList m_responseYesMessage;
    QStringList m_responseNoMessage;
    QVariantList m_responseYesValues;
    QVariantList m_responseNoValues;
};
