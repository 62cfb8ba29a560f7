#include "engine/LectureLogic.h"

#include "engine/CommandParser.h"
#include "engine/ILectureLogicHost.h"
#include "engine/LessonViewInfo.h"
#include "platform/device/CameraRoll.h"
#include "platform/device/Device.h"
#include "platform/net/HttpClient.h"
#include "platform/text/PercentEncoding.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/core/Const.h"
#include "shell/net/CustomURLLoader.h"
#include "shell/device/DirectoryHelper.h"
#include "shell/device/DownloadLogic.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/views/AlertHelper.h"
#include "shell/text/MessageResource.h"
#include "shell/views/ViewHelper.h"
#include "shell/core/MenuType.h"
#include "shell/net/NetworkHelper.h"
#include "shell/device/PrivateRightHelper.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemError.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/net/ValidTimeData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace {

const QString kStore = QStringLiteral("sorvanti");
const QString kSystemPrefix = QStringLiteral("----:localSystem > ");
const QChar kIdeographicSpace(0x3000);

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype skipBlanks(const QString& s, qsizetype i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

// Position just behind "key" + blanks + ":" + blanks at or after from, key in any case;
// -1 when there is none.
qsizetype findKeyColon(const QString& s, const QString& key, qsizetype from = 0)
{
    for (qsizetype at = s.indexOf(key, from, Qt::CaseInsensitive); at >= 0;
         at = s.indexOf(key, at + 1, Qt::CaseInsensitive)) {
        qsizetype i = skipBlanks(s, at + key.size());
        if (i < s.size() && s[i] == u':')
            return skipBlanks(s, i + 1);
    }
    return -1;
}

// The form number of a number text: JavaScript-like, shortest without exponent.
QString numberText(double v)
{
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

QString quotedField(const QString& key, const QString& value)
{
    return key + QStringLiteral(": \"") + value + u'"';
}

QString plainField(const QString& key, const QString& value)
{
    return key + QStringLiteral(": ") + value;
}

void setNumberProperty(QObject* o, const char* name, double v)
{
    platform::Controls::set(o, name, v);
}

double numberProperty(const QObject* o, const char* name, double def = 0)
{
    const QVariant v = platform::Controls::get(o, name);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : def;
}

QString ownLoginId()
{
    const auto user = SystemParams::UserInfo();
    return user ? user->LoginId() : QString();
}

// One key line: "#key" (any case) at the line's start, blanks, ":", blanks, then the value
// in the given form; null when the line gives none.
QString lineValue(const QString& line, const QString& key, LectureLogic::ValueForm form)
{
    using F = LectureLogic::ValueForm;
    if (!line.startsWith(key, Qt::CaseInsensitive))
        return {};
    qsizetype i = skipBlanks(line, key.size());
    if (i >= line.size() || line[i] != u':')
        return {};
    i = skipBlanks(line, i + 1);
    QString value;
    switch (form) {
    case F::Quoted: {
        if (i >= line.size() || line[i] != u'"')
            return {};
        const qsizetype last = line.lastIndexOf(u'"');
        if (last <= i + 1)
            return {};
        value = line.mid(i + 1, last - i - 1);
        break;
    }
    case F::Bare:
        value = line.mid(i);
        break;
    case F::Digits: {
        qsizetype j = i;
        while (j < line.size() && line[j] >= u'0' && line[j] <= u'9')
            ++j;
        value = line.mid(i, j - i);
        break;
    }
    case F::Bracketed:
        if (i >= line.size() || line[i] != u'[' || !line.endsWith(u']') || line.size() - 1 <= i)
            return {};
        value = line.mid(i + 1, line.size() - i - 2);
        break;
    }
    return value.isEmpty() ? QString() : value;
}

// The value of the first line that starts with the key, quoted form; "" when that line
// gives none or there is no such line.
QString firstQuoted(const QString& block, const QString& key)
{
    for (const QString& line : StringHelper::splitLines(block)) {
        if (!line.startsWith(key, Qt::CaseInsensitive))
            continue;
        const qsizetype i = skipBlanks(line, key.size());
        if (i >= line.size() || line[i] != u':')
            continue;
        return lineValue(line, key, LectureLogic::ValueForm::Quoted);
    }
    return {};
}

bool isLineEnd(const QString& s, qsizetype i)
{
    return i >= s.size() || s[i] == u'\r' || s[i] == u'\n';
}

// The "<files>" blocks of a board image list: from the tag at a line start to the next
// "</files>" that ends a line, tags in any case.
QStringList filesBlocks(const QString& text)
{
    static const QString open = QStringLiteral("<files>");
    static const QString close = QStringLiteral("</files>");
    QStringList out;
    qsizetype from = 0;
    while (true) {
        qsizetype s = text.indexOf(open, from, Qt::CaseInsensitive);
        while (s > 0 && text[s - 1] != u'\r' && text[s - 1] != u'\n')
            s = text.indexOf(open, s + 1, Qt::CaseInsensitive);
        if (s < 0)
            break;
        qsizetype e = text.indexOf(close, s + open.size(), Qt::CaseInsensitive);
        while (e >= 0 && !isLineEnd(text, e + close.size()))
            e = text.indexOf(close, e + 1, Qt::CaseInsensitive);
        if (e < 0)
            break;
        out.append(text.mid(s, e + close.size() - s));
        from = e + close.size();
    }
    return out;
}

} // namespace

LectureLogic::LectureLogic(LessonViewInfo* lessonInfo, ComuServerHelper* comuHelper, QVariantMap* studentNameList,
                           QStringList* studentOrderList, QObject* parent)
    : QObject(parent)
    , m_lessonInfo(lessonInfo)
    , m_comuHelper(comuHelper)
    , m_studentNameList(studentNameList)
    , m_studentOrderList(studentOrderList)
    , m_logReferenceMs(ReadKVFFile::serverNowMs())
{
}

LectureLogic::~LectureLogic()
{
    cancelPendingLoads();
}

// ---------------------------------------------------------------------------------------
// Setup configuration

QString LectureLogic::keyValue(const QString& text, const QString& key, ValueForm form)
{
    QString result;
    for (const QString& line : StringHelper::splitLines(text)) {
        const QString v = lineValue(line, key, form);
        if (!v.isNull())
            result = v;
    }
    return result;
}

bool LectureLogic::isFreeSpace()
{
    const auto info = CommonHelper::urlStartInfo();
    return info && info->isFreeSpace();
}

bool LectureLogic::hasOwnRecord() const
{
    return SystemParams::UserInfo().has_value();
}

void LectureLogic::getServerTime(const QString& text)
{
    m_validityClock.reset();
    const auto session = SystemParams::loginInfo();
    const bool local = session && session->TimeMode() == ComuServerHelper::USED_LOCAL_TIME;
    if (!local)
        m_validityClock = ReadKVFFile::serverNowMs();
    cbReadClass(text);
}

void LectureLogic::judgeValidity(const QString& text, QString* out) const
{
    *out = m_validityClock ? ValidTimeData::editValidTimeData(text, *m_validityClock)
                           : ValidTimeData::editValidTimeData(text, platform::Time::nowMs());
}

void LectureLogic::cbReadClass(const QString& received)
{
    QString text;
    judgeValidity(received, &text);
    LessonViewInfo& info = *m_lessonInfo;

    using F = ValueForm;
    const struct {
        const char* key;
        void (LessonViewInfo::*set)(const QString&);
    } quoted[] = {
        {"#WBLib", &LessonViewInfo::setWbLib},
        {"#flashURL", &LessonViewInfo::setFlashUrl},
        {"#LectureTitle", &LessonViewInfo::setTitle},
        {"#anHTML", &LessonViewInfo::setAnHTML},
        {"#loginAccess", &LessonViewInfo::setLoginAccess},
        {"#HLSSLVurl", &LessonViewInfo::setHlsSurl},
        {"#HLSLVurl", &LessonViewInfo::setHlsurl},
        {"#HLSSODurl", &LessonViewInfo::setHlsSODurl},
        {"#HLSODurl", &LessonViewInfo::setHlsODurl},
        {"#FMSSLVurl", &LessonViewInfo::setFmSSUrl},
        {"#FMLVurl", &LessonViewInfo::setFmUrl},
        {"#FMSSODurl", &LessonViewInfo::setFmSSODUrl},
        {"#FMODurl", &LessonViewInfo::setFmODUrl},
    };
    for (const auto& k : quoted) {
        const QString v = keyValue(text, QString::fromLatin1(k.key), F::Quoted);
        if (!v.isNull())
            (info.*k.set)(v);
    }
    const struct {
        const char* key;
        void (LessonViewInfo::*set)(const QString&);
    } bare[] = {
        {"#WBBgColor", &LessonViewInfo::setWbbgColor},
        {"#iOSStreamingType", &LessonViewInfo::setStreamingTypeiOs},
        {"#andoridStreamingType", &LessonViewInfo::setStreamingTypeAndroid},
    };
    for (const auto& k : bare) {
        const QString v = keyValue(text, QString::fromLatin1(k.key), F::Bare);
        if (!v.isNull())
            (info.*k.set)(v);
    }
    // Digit runs too long for the model's integers are cut to the largest.
    auto digits = [&](const char* key) -> std::optional<qint64> {
        const QString v = keyValue(text, QString::fromLatin1(key), F::Digits);
        if (v.isNull())
            return std::nullopt;
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        return ok ? n : std::numeric_limits<qint64>::max();
    };
    if (auto v = digits("#QTstartMovieTime"))
        info.setStartTime(*v);
    if (auto v = digits("#LectureDuration"))
        info.setLectureDuration(int(std::min<qint64>(*v, std::numeric_limits<int>::max())));
    const QString delay = keyValue(text, QStringLiteral("#drawDelay"), F::Digits);
    if (!delay.isNull())
        info.setDrawDelay(delay);
    const QString words = keyValue(text, QStringLiteral("#responseWordList"), F::Bracketed);
    if (!words.isNull())
        info.setResponseMessage(words);

    if (isFreeSpace()) {
        const auto start = CommonHelper::urlStartInfo();
        User own;
        own.setId(start->studentNickname());
        own.setName(start->studentNickname());
        SystemParams::setUserInfo(own);
        return;
    }

    // The last "<start>" ... "<end>" block is the roster.
    std::optional<QString> roster;
    for (qsizetype from = 0;;) {
        const qsizetype s = text.indexOf(QStringLiteral("<start>"), from, Qt::CaseInsensitive);
        if (s < 0)
            break;
        const qsizetype e = text.indexOf(QStringLiteral("<end>"), s + 7, Qt::CaseInsensitive);
        if (e < 0)
            break;
        roster = text.mid(s + 7, e - s - 7);
        from = e + 5;
    }
    if (roster)
        readRoster(*roster);
}

void LectureLogic::readRoster(const QString& roster)
{
    LessonViewInfo& info = *m_lessonInfo;
    QList<User> chatTargets;
    QList<User> all;
    if (m_studentNameList)
        m_studentNameList->clear();
    if (m_studentOrderList)
        m_studentOrderList->clear();
    std::optional<User> own;
    const auto session = SystemParams::loginInfo();
    const QString loginId = session ? session->LoginId() : QString();

    for (const QString& line : StringHelper::splitLines(roster)) {
        if (line.isEmpty() || line.startsWith(QStringLiteral("--")))
            continue;
        const QStringList f = line.split(u',');
        if (f.size() < 5)
            continue;
        User user;
        user.setId(f[0]);
        user.setPassword(f[1]);
        user.setRealName(f[2]);
        user.setName(f[3]);
        user.setLoginId(f[4]);
        const bool isOwn = session && user.LoginId() == loginId;
        // Only the student's own record keeps a password in memory.
        if (!isOwn)
            user.setPassword(QString());
        if (!user.RealName().startsWith(u'*')) {
            chatTargets.append(user);
            if (m_studentOrderList)
                m_studentOrderList->append(user.Id());
        }
        all.append(user);
        if (m_studentNameList)
            m_studentNameList->insert(user.Id(), QVariantMap{{QStringLiteral("name"), user.Name()},
                                                             {QStringLiteral("realName"), user.RealName()}});
        if (isOwn)
            own = user;
    }
    info.setStudentList(chatTargets);
    info.setStudentAllList(all);
    SystemParams::setUserInfo(own);
}

// ---------------------------------------------------------------------------------------
// Board image list

void LectureLogic::cancelPendingLoads()
{
    const auto loads = std::move(m_pendingLoads);
    m_pendingLoads.clear();
    for (const auto& load : loads)
        load.second->close();
}

void LectureLogic::cbReadFiles(const QString& text)
{
    LessonViewInfo& info = *m_lessonInfo;
    cancelPendingLoads(); // the reading this one replaces loads nothing more
    const quint64 reading = ++m_reading;

    QStringList order;
    QStringList fileNames;
    QVariantMap files;
    for (const QString& block : filesBlocks(text)) {
        const QString fileName = firstQuoted(block, QStringLiteral("#fileName"));
        const QString name = firstQuoted(block, QStringLiteral("#name"));
        if (fileName.isEmpty() || name.isEmpty())
            continue;
        order.append(name);
        fileNames.append(fileName);
        files.insert(name, fileName);
    }
    info.setImageOrder(order);
    info.setImageFileNames(fileNames);
    info.setImageFiles(files);
    m_picturesDone = 0;

    QList<QPair<QString, QString>> toLoad;
    for (const QString& name : order) {
        const QString fileName = files.value(name).toString();
        if (fileName.contains(QStringLiteral(".swf")))
            ++m_picturesDone;
        else
            toLoad.append({name, fileName});
    }
    if (toLoad.isEmpty()) {
        completeLoadFiles();
        return;
    }
    for (const auto& [name, fileName] : toLoad) {
        if (reading != m_reading)
            return; // a failure or a new reading ended this one
        loadPicture(name, fileName, reading);
    }
}

QStringList LectureLogic::pendingLoads() const
{
    QStringList names;
    for (const auto& load : m_pendingLoads)
        names.append(load.first);
    return names;
}

void LectureLogic::loadPicture(const QString& imageName, const QString& fileName, quint64 reading)
{
    LessonViewInfo& info = *m_lessonInfo;
    if (info.PlayMode() == MenuType::MENU_KIND_DL) {
        // The served names pick a file inside the lesson's own folder and nothing else.
        if (!DownloadLogic::isSafeSegment(info.ClassID()) || !DownloadLogic::isSafeSegment(fileName)) {
            cbFileLoadError(int(QFileDevice::OpenError));
            return;
        }
        QFile f(QDir(platform::Device::appStorageFolder())
                    .filePath(info.ClassID() + QStringLiteral("/WBLib/") + fileName));
        if (!f.open(QIODevice::ReadOnly)) {
            cbFileLoadError(int(f.error()));
            return;
        }
        const QByteArray bytes = f.readAll();
        if (reading == m_reading)
            cbFileLoadInit(imageName, bytes, nullptr);
        return;
    }
    auto loader = CustomURLLoader::create(this);
    const CustomURLLoader* key = loader.get();
    auto status = std::make_shared<int>(0);
    loader->setHeadListener([status](const platform::HttpHead& head) { *status = head.status; });
    loader->addCompleteListener([this, imageName, status, key](const QByteArray& bytes) {
        if (*status == 200)
            cbFileLoadInit(imageName, bytes, key);
        else
            cbFileLoadError(*status);
    });
    loader->setFailListener([this](const platform::HttpFailure& failure) { cbFileLoadError(failure.code); });
    m_pendingLoads.append({imageName, loader});
    loader->load(QUrl(info.WbLib() + QStringLiteral("WBLib/") + fileName), platform::HttpLimits::picture());
}

void LectureLogic::cbFileLoadInit(const QString& imageName, const QByteArray& bytes, const CustomURLLoader* loader)
{
    LessonViewInfo& info = *m_lessonInfo;
    const QImage picture = QImage::fromData(bytes);
    if (!picture.isNull()) {
        QVariantMap files = info.ImageFiles();
        files.insert(imageName, picture);
        info.setImageFiles(files);
    }
    for (qsizetype i = 0; i < m_pendingLoads.size(); ++i) {
        if (m_pendingLoads[i].second.get() == loader) {
            m_pendingLoads.removeAt(i);
            break;
        }
    }
    ++m_picturesDone;
    if (m_picturesDone == info.ImageOrder().size())
        completeLoadFiles();
}

void LectureLogic::cbFileLoadError(int errorId)
{
    Q_UNUSED(errorId);
    ++m_reading; // the reading never completes
    cancelPendingLoads();
}

// ---------------------------------------------------------------------------------------
// Lecture log

namespace {

// The text of the first `key` + ":" (blanks around the colon) that is followed by a double
// quote, from behind that quote; null when the first such key has none.
std::optional<qsizetype> quotedStart(const QString& line, const QString& key)
{
    const qsizetype at = findKeyColon(line, key);
    if (at < 0 || at >= line.size() || line[at] != u'"')
        return std::nullopt;
    return at + 1;
}

struct StartTest
{
    QString sender;
    QString message;
    QString command;
};

StartTest testLine(const QString& line)
{
    StartTest t;
    if (auto s = quotedStart(line, QStringLiteral("#name"))) {
        const qsizetype end = line.lastIndexOf(QStringLiteral("\","));
        if (end >= *s)
            t.sender = line.mid(*s, end - *s);
    }
    if (auto s = quotedStart(line, QStringLiteral("#msg"))) {
        // A chat body may close with its sender's login id; the message ends before it, or
        // the lecturer's start written with one would never be recognised.
        const qsizetype loginId = line.indexOf(QStringLiteral("#loginId"), *s, Qt::CaseInsensitive);
        const qsizetype end = loginId < 0 ? line.lastIndexOf(u'"') : line.lastIndexOf(u'"', loginId);
        if (end >= *s)
            t.message = platform::PercentEncoding::decode(line.mid(*s, end - *s).toUtf8());
    }
    const qsizetype c = findKeyColon(line, QStringLiteral("#msg"));
    if (c >= 0) {
        const qsizetype comma = line.lastIndexOf(u',');
        if (comma >= c)
            t.command = line.mid(c, comma - c);
    }
    return t;
}

QString tickText(const QString& entry)
{
    static const QRegularExpression re(QStringLiteral("#ticks[ \\t]*:[ \\t]*([0-9]+),"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(entry);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("");
}

// Whether the entry's own message is a "#msgstack" batch: "#datalist" ":" "[" "#command"
// ":" "#msgstack", blanks allowed between. A "#msgstack" anywhere else (a chat text)
// makes no batch. *dataAt: where its bodies begin after "#data:", -1 without one.
bool isBatchEntry(const QString& entry, qsizetype* dataAt)
{
    const auto startsAt = [&](qsizetype i, QStringView word) {
        return i + word.size() <= entry.size() && QStringView(entry).sliced(i, word.size()) == word;
    };
    qsizetype i = findKeyColon(entry, QStringLiteral("#datalist"));
    if (i < 0 || i >= entry.size() || entry[i] != u'[')
        return false;
    i = skipBlanks(entry, i + 1);
    if (!startsAt(i, u"#command"))
        return false;
    i = skipBlanks(entry, i + 8);
    if (i >= entry.size() || entry[i] != u':')
        return false;
    i = skipBlanks(entry, i + 1);
    if (!startsAt(i, u"#msgstack"))
        return false;
    i += 9;
    if (i < entry.size() && (entry[i].isLetterOrNumber() || entry[i] == u'_'))
        return false;
    *dataAt = findKeyColon(entry, QStringLiteral("#data"), i);
    return true;
}

// ", [#command:" (blanks allowed) right at a comma.
bool bodyStartsAfter(const QString& data, qsizetype comma)
{
    qsizetype j = skipBlanks(data, comma + 1);
    if (j >= data.size() || data[j] != u'[')
        return false;
    j = skipBlanks(data, j + 1);
    if (!QStringView(data).sliced(j).startsWith(u"#command"))
        return false;
    j = skipBlanks(data, j + 8);
    return j < data.size() && data[j] == u':';
}

// The bodies of a batch entry, cut before every ", [#command:" that stands outside double
// quotes, as the channel's reader cuts them, so that a chat text cannot start a body of
// its own. With unpaired quotes every such place cuts.
QStringList stackPieces(const QString& entry, qsizetype at)
{
    const QString data = entry.endsWith(u']') ? entry.mid(at, entry.size() - 1 - at) : QStringLiteral("");
    const bool quoteAware = data.count(u'"') % 2 == 0;
    QStringList pieces;
    bool inQuote = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data[i];
        if (c == u'"' && quoteAware) {
            inQuote = !inQuote;
        } else if (c == u',' && !inQuote && bodyStartsAfter(data, i)) {
            pieces.append(data.mid(from, i - from));
            from = i + 1; // drops the comma
        }
    }
    pieces.append(data.mid(from));
    for (QString& p : pieces)
        p = p.trimmed();
    return pieces;
}

} // namespace

void LectureLogic::readOndemandLog(const QString& text)
{
    LessonViewInfo& info = *m_lessonInfo;
    static const QString kNull = QStringLiteral("--null");
    const QStringList lines = StringHelper::splitLines(text);
    std::optional<qint64> startTick;
    bool started = false;

    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.isEmpty() || line.startsWith(QStringLiteral("--")))
            continue;
        if (!startTick) {
            const StartTest t = testLine(line);
            if (t.sender == Const::CHAT_KOUSHI_STRING && t.message == Const::CHAT_SPECIAL_START_LESSON)
                started = true;
            else if (t.command != QStringLiteral("#setwbno"))
                continue;
        }
        QString entry = line.remove(kNull);
        while (!entry.endsWith(u']') && i + 1 < lines.size()) {
            QString next = lines[++i];
            next.remove(kNull);
            entry += next;
            if (next.endsWith(u']') || next.isEmpty())
                break;
        }
        const QString tick = tickText(entry);
        if (qsizetype at = -1; isBatchEntry(entry, &at)) {
            const QStringList pieces = at < 0 ? QStringList() : stackPieces(entry, at);
            for (const QString& piece : pieces)
                info.addOndemandLog(tick, CommandParser::analysisData(
                                              QStringLiteral("[#ticks:%1,#datalist:%2]").arg(tick, piece)));
        } else {
            info.addOndemandLog(tick, CommandParser::analysisData(entry));
        }
        if (started && !startTick)
            startTick = tick.isEmpty() ? 0 : tick.toLongLong();
    }
    info.setStartTicksTime(0);
    info.setOndemandStartTimeFromTicks(startTick.value_or(0));
}

// ---------------------------------------------------------------------------------------
// Diagnostic texts

QString LectureLogic::makeFreeMemoryMessage() const
{
    const double kb = double(platform::Device::freeMemoryBytes()) / 1024.0;
    return kSystemPrefix + numberText(kb) + QStringLiteral("KB");
}

QString LectureLogic::makeStatusMessage() const
{
    const LessonViewInfo& info = *m_lessonInfo;
    const auto user = SystemParams::UserInfo();
    QStringList fields;
    fields << plainField(QStringLiteral("#wbno"), QString::number(info.ActiveWbNo()))
           << quotedField(QStringLiteral("#movieUrl"), info.MovieUrl())
           << plainField(QStringLiteral("#drawdelay"), numberText(info.WritingSpeed() / 1000.0))
           << quotedField(QStringLiteral("#userid"), user ? user->Id() : QString())
           << quotedField(QStringLiteral("#kouzaid"), info.ClassID())
           << quotedField(QStringLiteral("#loginid"), user ? user->LoginId() : QString());
    const QVariantMap names = info.ImageShowName();
    const QVariantMap shown = info.ImageShowStatus();
    for (int n = 1; n <= Const::CNT_WB; ++n) {
        const QString no = QString::number(n);
        fields << quotedField(QStringLiteral("#wbsprite") + no, names.value(no).toString())
               << plainField(QStringLiteral("#wbspritevisibled") + no, shown.contains(no) ? QStringLiteral("1")
                                                                                         : QStringLiteral("0"));
    }
    return kSystemPrefix + u'[' + fields.join(QString(u',') + kIdeographicSpace) + u']';
}

QString LectureLogic::makeSystemMessage() const
{
    const LessonViewInfo& info = *m_lessonInfo;
    const bool hls = info.StreamingType() == Const::STREAMING_TYPE_HLS;
    QStringList fields;
    fields << quotedField(QStringLiteral("#webappurl"), SystemParams::WebAppUrl())
           << quotedField(QStringLiteral("#authurl"), SystemParams::AuthUrl())
           << quotedField(QStringLiteral("#idauthurl"), SystemParams::IdAuthUrl())
           << plainField(QStringLiteral("#flashurl"), info.FlashUrl());
    if (info.PlayMode() == MenuType::MENU_KIND_OD) {
        fields << plainField(QStringLiteral("#hlssodurl"), hls ? info.HlsSODurl() : info.FmSSODUrl())
               << plainField(QStringLiteral("#hlsodurl"), hls ? info.HlsODurl() : info.FmODUrl());
    } else if (info.PlayMode() == MenuType::MENU_KIND_LIVE) {
        fields << plainField(QStringLiteral("#hlssurl"), hls ? info.HlsSurl() : info.FmSSUrl())
               << plainField(QStringLiteral("#hlsurl"), hls ? info.Hlsurl() : info.FmUrl());
    }
    fields << plainField(QStringLiteral("#wbLib"), info.WbLib())
           << plainField(QStringLiteral("#wbbgcolor"), info.WbbgColor())
           << plainField(QStringLiteral("#lectureduration"), QString::number(info.LectureDuration()))
           << quotedField(QStringLiteral("#lecturetitle"), info.Title())
           << quotedField(QStringLiteral("#anhtml"), info.AnHTML())
           << quotedField(QStringLiteral("#loginaccess"), info.LoginAccess())
           << quotedField(QStringLiteral("#responseWordList"), info.ResponseMessage());
    QString out = kSystemPrefix + u'[';
    for (const QString& f : fields)
        out += f + u',' + kIdeographicSpace;
    return out + u']';
}

// ---------------------------------------------------------------------------------------
// Usage logs and the questionnaire page

void LectureLogic::sendLessonStartLog()
{
    const LessonViewInfo& info = *m_lessonInfo;
    if (info.PlayMode() == MenuType::MENU_KIND_DL || info.LoginAccess().isEmpty())
        return;
    const auto session = SystemParams::loginInfo();
    const QVariantMap query{
        {QStringLiteral("sorvantiid"), info.ClassID()},
        {QStringLiteral("loginid"), session ? session->LoginId() : QString()},
        {QStringLiteral("status"),
         info.PlayMode() == MenuType::MENU_KIND_LIVE ? QStringLiteral("live") : QStringLiteral("ondemand")},
    };
    NetworkHelper::get(info.LoginAccess(), query, {}, {}, {}, this);
    m_logReferenceMs = ReadKVFFile::serverNowMs();
}

void LectureLogic::sendLessonLog(const QDateTime& now, double position)
{
    const LessonViewInfo& info = *m_lessonInfo;
    if (info.PlayMode() == MenuType::MENU_KIND_DL || info.LoginAccess().isEmpty())
        return;
    const qint64 nowMs = now.toMSecsSinceEpoch();
    if (!(m_logReferenceMs + Const::MILLISECONDS_PER_MINUTE < nowMs))
        return;
    m_logReferenceMs = nowMs;
    const auto session = SystemParams::loginInfo();
    const double minutes = std::trunc((position - double(info.StartRealTime())) / 60.0);
    const QVariantMap query{
        {QStringLiteral("serviceid"), SystemParams::ServiceId()},
        {QStringLiteral("sorvantiid"), info.ClassID()},
        {QStringLiteral("loginid"), session ? session->LoginId() : QString()},
        {QStringLiteral("min"), QString::number(qint64(minutes))},
    };
    NetworkHelper::get(info.LoginAccess(), query, {}, {}, {}, this);
}

void LectureLogic::showAnHTML()
{
    const LessonViewInfo& info = *m_lessonInfo;
    if (info.PlayMode() == MenuType::MENU_KIND_DL || info.AnHTML().isEmpty())
        return;
    QString url = info.AnHTML();
    const QString loginId = ownLoginId();
    if (loginId != Const::NO_LOGIN_USER_ID()) {
        auto enc = [](const QString& v) { return QString::fromLatin1(platform::PercentEncoding::encodeQueryValue(v)); };
        url += QStringLiteral("?srvID=") + enc(SystemParams::ServiceId()) + QStringLiteral("&lecID=")
            + enc(info.ClassID()) + QStringLiteral("&id=") + enc(loginId) + QStringLiteral("&status=")
            + enc(CommonHelper::createAnStatus(loginId));
    }
    NetworkHelper::showUrlToBrowser(url);
}

void LectureLogic::showAnHTMLForFreespace()
{
    const LessonViewInfo& info = *m_lessonInfo;
    if (info.PlayMode() == MenuType::MENU_KIND_DL || info.AnHTML().isEmpty())
        return;
    NetworkHelper::showUrlToBrowser(info.AnHTML());
}

void LectureLogic::saveLocalSharedObjectData(const QString& key, const QVariant& value)
{
    LocalSharedObjectHelper(kStore).saveData(key, value);
}

QVariant LectureLogic::loadLocalSharedObjectData(const QString& key, std::optional<QMetaType> type) const
{
    LocalSharedObjectHelper store(kStore);
    return type ? store.getData(key, *type) : store.getData(key);
}

// ---------------------------------------------------------------------------------------
// Chat line, time label and video placement

QString LectureLogic::makeChatMsg(QVariantMap& item, const QString& to) const
{
    const QString sender = item.value(QStringLiteral("name")).toString();
    QString text = sender + QStringLiteral(": ");
    if (m_studentNameList && m_studentNameList->contains(sender) && !isFreeSpace())
        text += m_studentNameList->value(sender).toMap().value(QStringLiteral("name")).toString();
    if (!to.isEmpty())
        text += u'(' + to + QStringLiteral(") ");
    text += QStringLiteral("> ") + item.value(QStringLiteral("msg")).toString();
    item.insert(QStringLiteral("chatItem"), text);
    return text;
}

int LectureLogic::conversionMinute(const QString& text)
{
    const QStringList parts = text.split(u':');
    if (parts.size() < 2)
        return 0;
    if (parts.size() == 2)
        return parts[0].trimmed().toInt();
    return parts[0].trimmed().toInt() * 60 + parts[1].trimmed().toInt();
}

void LectureLogic::reverseVideo(QObject* surface, int mode)
{
    if (!surface || (mode != 0 && mode != 1))
        return;
    // The surface mirrors its picture in place, so either way it sits at its box's left edge.
    platform::Controls::set(surface, "mirrored", mode == 1);
    setNumberProperty(surface, "x", 0);
}

void LectureLogic::reverseStudentMovie(QObject* surface, int mode)
{
    reverseVideo(surface, mode);
}

QList<QRectF> LectureLogic::createRectList(const QRectF& full, double x, double y, double width, double height)
{
    // The place k thirds of the way from a to b, cut to a whole pixel toward zero.
    const auto at = [](double a, double b, int k) { return std::trunc(a + k * (b - a) / 3); };
    QList<QRectF> out{QRectF(x, y, width, height)};
    for (int k = 1; k <= 2; ++k)
        out.append(QRectF(at(x, full.x(), k), at(y, full.y(), k), at(width, full.width(), k),
                          at(height, full.height(), k)));
    out.append(full);
    return out;
}

void LectureLogic::resizeLiveVideo(QObject* video, const QRectF& rect, double offset, QObject* container)
{
    if (!video)
        return;
    const bool mirrored = platform::Controls::get(video, "mirrored").toBool();
    const double y = std::max(0.0, rect.y() - offset);
    if (container) {
        setNumberProperty(container, "x", rect.x());
        setNumberProperty(container, "y", y);
    } else {
        // Without a holder the video itself takes the place.
        setNumberProperty(video, "x", rect.x());
        setNumberProperty(video, "y", y);
    }
    setNumberProperty(video, "width", rect.width());
    setNumberProperty(video, "height", rect.height());
    if (mirrored && container)
        setNumberProperty(video, "x", 0);
}

// ---------------------------------------------------------------------------------------
// Snapshots

bool LectureLogic::canAddToCameraRoll() const
{
    return platform::CameraRoll::supportsAddImage();
}

QString LectureLogic::uniqueFileName(const QString& folder, const QString& base, const QString& suffix)
{
    const QDir dir(folder);
    QString name = base + suffix;
    for (int n = 2; QFileInfo::exists(dir.filePath(name)); ++n)
        name = base + u'_' + QString::number(n) + suffix;
    return name;
}

std::optional<QImage> LectureLogic::makeBitmapFromObject(const QVariantList& layers, ErrorListener listener,
                                                        std::function<void()> onSaved)
{
    if (layers.isEmpty())
        return std::nullopt;
    QImage picture(int(Const::OUTPUT_IMAGE_WIDTH), int(Const::OUTPUT_IMAGE_HEIGHT), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect whole = picture.rect();
        for (const QVariant& layer : layers) {
            if (layer.metaType() == QMetaType::fromType<QImage>()) {
                const QImage img = layer.value<QImage>();
                if (!img.isNull())
                    p.drawImage(whole, img);
                continue;
            }
            QObject* o = layer.value<QObject*>();
            if (!o)
                continue;
            QVariant img = o->property("image");
            if (!img.canConvert<QImage>())
                img = o->property("source");
            if (img.metaType() == QMetaType::fromType<QImage>()) {
                const QImage i = img.value<QImage>();
                if (!i.isNull())
                    p.drawImage(whole, i);
            } else if (const QVariant c = o->property("color"); c.isValid()) {
                p.fillRect(whole, c.value<QColor>());
            }
        }
    }
    const QImage out = picture.convertToFormat(QImage::Format_RGB32);
    if (canAddToCameraRoll()) {
        auto* roll = new platform::CameraRoll(this);
        connect(roll, &platform::CameraRoll::added, roll, [roll, onSaved] {
            if (onSaved)
                onSaved();
            roll->deleteLater();
        });
        connect(roll, &platform::CameraRoll::addFailed, roll, [roll, listener](const QString& reason) {
            if (listener)
                listener(reason);
            roll->deleteLater();
        });
        PrivateRightHelper::addBitmapData(roll, out);
    } else {
        const QString folder = platform::Device::documentsFolder();
        const QString name = uniqueFileName(folder, QStringLiteral("IMG") + CommonHelper::getNowStr(), QStringLiteral(".jpg"));
        const QString path = QDir(folder).filePath(name);
        if (!out.save(path, "JPG", 100))
            throw SystemError(QStringLiteral("%1: %2").arg(path, QStringLiteral("cannot be written")));
        if (onSaved)
            onSaved();
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// Response graph

void LectureLogic::armGraphFall(QObject* bar)
{
    QPointer<QObject> target(bar);
    platform::Time::scheduler().startOnce(2000, [target] {
        if (!target)
            return;
        const double h = numberProperty(target, "height");
        if (h <= 0)
            return;
        setNumberProperty(target, "height", h - Const::RESPONSE_GRAPH_HEIGHT);
    }, this);
}

void LectureLogic::setResponseGraph(const QString& message, QObject* all, QObject* yes, QObject* no)
{
    auto rise = [this](QObject* bar) {
        if (!bar)
            return;
        setNumberProperty(bar, "height", numberProperty(bar, "height") + Const::RESPONSE_GRAPH_HEIGHT);
        armGraphFall(bar);
    };
    rise(all);
    if (m_lessonInfo->ResponseYesMessage().contains(message))
        rise(yes);
    if (m_lessonInfo->ResponseNoMessage().contains(message))
        rise(no);
}

// ---------------------------------------------------------------------------------------
// Upload archive

QString LectureLogic::cleanName(const QString& name)
{
    QString out = name;
    out.remove(u'\r');
    out.remove(u'\n');
    out.remove(u'"');
    return out;
}

QSize LectureLogic::fittedSize(const QSize& size)
{
    const int max = int(Const::UPLOAD_IMAGE_MAX_SIZE);
    const int w = size.width();
    const int h = size.height();
    if (w <= max && h <= max)
        return size;
    if (w > h) {
        const double scale = double(max) / w;
        return QSize(max, int(h * scale));
    }
    const double scale = double(max) / h;
    return QSize(int(w * scale), max);
}

QString LectureLogic::resizeSaveBitmapImage(const QImage& picture, const QString& name)
{
    const QSize size = fittedSize(picture.size());
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size), picture);
    }
    const QString path = QDir(DirectoryHelper::documentsDirectory()).filePath(name);
    QFile::remove(path);
    if (!out.save(path, "JPG", 100))
        throw SystemError(QStringLiteral("%1: %2").arg(path, QStringLiteral("cannot be written")));
    return path;
}

void LectureLogic::createFileKvf(const QString& file, const QString& label, const QString& pictureFile)
{
    const LessonViewInfo& info = *m_lessonInfo;
    QString text;
    auto block = [&text](const QString& name, const QString& fileName) {
        text += QStringLiteral("<files>\r");
        text += QStringLiteral("#id: \"") + name + QStringLiteral("\"\r");
        text += QStringLiteral("#fileName: \"") + fileName + QStringLiteral("\"\r");
        text += QStringLiteral("#name: \"") + name + QStringLiteral("\"\r");
        text += QStringLiteral("</files>\r");
    };
    const QStringList order = info.ImageOrder();
    const QStringList fileNames = info.ImageFileNames();
    const QVariantMap files = info.ImageFiles();
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (files.contains(order[i]))
            block(order[i], i < fileNames.size() ? fileNames[i] : QString());
    }
    if (!pictureFile.isEmpty())
        block(cleanName(label), pictureFile);
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(platform::ShiftJis::encode(text)) < 0)
        throw SystemError(QStringLiteral("%1: %2").arg(file, f.errorString()));
}

QString LectureLogic::createCastZip(const QString& label, const QImage& picture)
{
    const QString folder = DirectoryHelper::documentsDirectory();
    const QDir dir(folder);
    const QString stamp = CommonHelper::getNowStr();
    // One suffix for the archive and its picture, free for both.
    QString tag = stamp;
    for (int n = 2; QFileInfo::exists(dir.filePath(tag + QStringLiteral(".zip")))
                    || QFileInfo::exists(dir.filePath(QStringLiteral("IMG") + tag + QStringLiteral(".jpg")));
         ++n)
        tag = stamp + u'_' + QString::number(n);
    const QString pictureName = QStringLiteral("IMG") + tag + QStringLiteral(".jpg");
    const QString picturePath = resizeSaveBitmapImage(picture, pictureName);
    const QString listPath = dir.filePath(QStringLiteral("files.kvf"));
    createFileKvf(listPath, label, pictureName);
    const QString archive = dir.filePath(tag + QStringLiteral(".zip"));
    ZipHelper zip(archive);
    try {
        zip.writeZip({{listPath, QStringLiteral("files.kvf")}, {picturePath, pictureName}});
    } catch (...) {
        QFile::remove(listPath);
        QFile::remove(picturePath);
        throw;
    }
    QFile::remove(listPath);
    QFile::remove(picturePath);
    return archive;
}

void LectureLogic::castUpload(const QString& address, const QString& key, const QString& archiveName,
                              std::function<void()> onDone, std::function<void()> onFailed)
{
    postLog(address, key, Const::UPLOAD_FILE_NAME, archiveName, std::move(onDone), std::move(onFailed));
}

void LectureLogic::postLog(const QString& address, const QString& key, const QString& fieldName,
                           const QString& archiveName, std::function<void()> onDone, std::function<void()> onFailed)
{
    const QString path = QDir(DirectoryHelper::documentsDirectory()).filePath(QFileInfo(archiveName).fileName());
    // Not deleted at once: this may run from inside the earlier upload's own handler.
    if (m_upload)
        m_upload.release()->deleteLater();
    m_upload = std::make_unique<ZipHelper>(path);
    m_upload->upload(address, fieldName, {{QStringLiteral("connectkey"), key}}, std::move(onDone),
                     std::move(onFailed));
}

// ---------------------------------------------------------------------------------------
// The screens' chain step and load-error alert

namespace {
// A URL as the request goes out (host case, escapes of plain characters and dot steps
// normalised), so that two spellings of one file count as one.
QString asRequested(const QString& url)
{
    return QUrl(url).adjusted(QUrl::NormalizePathSegments | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
}
} // namespace

void LectureLogic::followChain(const QString& received, ILectureLogicHost* host)
{
    // The main configuration is the chain's first file: an appended file that names it
    // again ends the chain like any other URL already read.
    if (m_chainFiles == 0 && !ReadKVFFile::classInfoUrl().isEmpty())
        m_chainSeen.insert(asRequested(ReadKVFFile::classInfoUrl()));
    ++m_chainFiles;
    // Looked for in the text as received: an appended file is followed whatever the
    // validity windows say.
    const QString next = keyValue(received, QStringLiteral("#appendConfig"), ValueForm::Quoted);
    if (!next.isNull() && !m_chainSeen.contains(asRequested(next)) && m_chainFiles < MaxChainFiles) {
        m_chainRead.append(next);
        m_chainSeen.insert(asRequested(next));
        QPointer<LectureLogic> self(this);
        ReadKVFFile::readCommonInfo(next, [self](const QString& text) {
            if (self)
                self->cbReadClass(text);
        }, this);
        return;
    }
    if (!host)
        return;
    LessonViewInfo& info = *m_lessonInfo;
    if (!hasOwnRecord() || info.WbLib().isEmpty()) {
        host->readQTSMTData();
        return;
    }
    const auto start = CommonHelper::urlStartInfo();
    const QString userId = isFreeSpace() ? start->studentID() : SystemParams::UserInfo()->Id();
    createDispatcher(userId);
    QPointer<LectureLogic> self(this);
    ReadKVFFile::readFiles(info.WbLib(), [self](const QString& text) {
        if (self)
            self->cbReadFiles(text);
    }, this);
}

void LectureLogic::reportLoadError(int errorId, ILectureLogicHost* host)
{
    if (m_loadErrorShown)
        return;
    m_loadErrorShown = true;
    showLoadErrorAlert(errorId, host);
}

void LectureLogic::showLoadErrorAlert(int errorId, ILectureLogicHost* host)
{
    ViewHelper::hideWaitView([host](bool flag) {
        if (host)
            host->afterWaitFunc(flag);
    });
    auto* alert = new AlertHelper();
    alert->setOkCloseFunction([] { ViewHelper::gotoPrevView(); });
    alert->show(host ? host->targetView() : nullptr,
                StringHelper::replaceParamMsg(MessageResource::ERROR_READ_CONTENT_FILE(), {errorId}),
                MessageResource::ERROR(), false);
}
