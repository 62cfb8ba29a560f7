/*
 * Loads the installation settings into one cached record and defines the app's fixed texts.
 * loadSettings() lays values over each other: the compiled-in sample, then at most one settings
 * file, then command-line options. The result is validated before it replaces the cache, so a
 * throw leaves the earlier settings in force. Readers go through setting(), which loads on first
 * use and can therefore throw as well. The Setting numbers tie the key table to the value array.
 */
#include "shell/core/Const.h"

#include "shell/core/LaunchOptions.h"
#include "shell/core/SystemError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <array>

namespace {

// Read first at each load, so it supplies the value of each key that neither the chosen file nor
// an option gives.
const QString kSampleFile = QStringLiteral(":/shell/sorvanti.ini");

// The numbers index both kKeys and the value arrays. A new setting goes before SettingCount and
// needs its row at the same place in kKeys.
enum Setting { ServiceRoot, Identification, UsageLog, NoLoginUser, NoLoginPassword, VisitorUser,
               VisitorPassword, StartUrlKey, SettingCount };

struct SettingKey {
    // Group and name in the QSettings form: "service/root" is the entry root under [service].
    const char* iniKey;
    const char* option; // without the leading "--"
};

// Rows follow the order of Setting. Too few rows would still compile and leave null pointers at
// the end; swapped rows would put a value under the wrong setting. The option names must also be
// declared in LaunchOptions, or they are never found.
constexpr std::array<SettingKey, SettingCount> kKeys{{
    {"service/root", "service-root"},
    {"service/identification", "identification-url"},
    {"service/usage_log", "usage-log-url"},
    {"accounts/no_login_user", "no-login-user"},
    {"accounts/no_login_password", "no-login-password"},
    {"accounts/visitor_user", "visitor-user"},
    {"accounts/visitor_password", "visitor-password"},
    {"start_url/key", "start-url-key"},
}};

struct Settings {
    bool loaded = false;
    // The file read over the sample, or the sample itself. Options leave it unchanged, so values
    // need not all come from this file.
    QString file;
    std::array<QString, SettingCount> values;
};

Settings& settings()
{
    static Settings s;
    return s;
}

// If the load throws, loaded stays false and the next read tries again. The reference points into
// the cache, whose text a later loadSettings() replaces.
const QString& setting(Setting which)
{
    if (!settings().loaded)
        Const::loadSettings({});
    return settings().values[which];
}

// Reads every key present in the INI file over values. A value holding a comma comes back
// from QSettings as a list; it is one text here.
void readFile(const QString& path, std::array<QString, SettingCount>& values)
{
    QSettings ini(path, QSettings::IniFormat);
    // QSettings treats a missing file as an empty one, without an error. This catches a file that
    // is there but can't be accessed or parsed.
    if (ini.status() != QSettings::NoError)
        throw SystemError(QStringLiteral("The settings file %1 cannot be read.").arg(path));
    for (int i = 0; i < SettingCount; ++i) {
        const QString key = QString::fromLatin1(kKeys[i].iniKey);
        // An absent key keeps the value of the layer below. A key that is present but empty does
        // overwrite it, and validate() then refuses the result.
        if (!ini.contains(key))
            continue;
        const QVariant v = ini.value(key);
        // A line such as visitor_password=ab,cd arrives as the list "ab", "cd" and is joined to
        // "ab,cd" again.
        values[i] = v.userType() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(','))
                                                           : v.toString();
    }
}

QString userSettingsFile()
{
    // GenericConfigLocation holds no application name, so the folder is added here and the path
    // doesn't depend on the names set in QCoreApplication.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/sorvanti/sorvanti.ini");
}

// Works on the caller's array: checks it and completes the root's final "/". The errors thrown
// here name the setting, not its value, which may be a password or the key.
void validate(std::array<QString, SettingCount>& values)
{
    for (int i = 0; i < SettingCount; ++i) {
        // No setting is optional, the accounts included. The message gives the INI key even when
        // the empty value came from an option.
        if (values[i].isEmpty())
            throw SystemError(QStringLiteral("The installation setting %1 is empty.")
                                  .arg(QString::fromLatin1(kKeys[i].iniKey)));
    }
    // Every server path is appended to the root.
    if (!values[ServiceRoot].endsWith(QLatin1Char('/')))
        values[ServiceRoot] += QLatin1Char('/');
    // Compiled once and reused. A key of 38 characters fails, and so does one with an upper-case
    // letter or a dash.
    static const QRegularExpression keyForm(QStringLiteral("^[a-z0-9]{39}$"));
    if (!keyForm.match(values[StartUrlKey]).hasMatch())
        throw SystemError(QStringLiteral("The start-URL key must be 39 lower-case letters and digits."));
}

} // namespace

// Collects the layers in a local array, the later ones winning: with service/root in the sample
// and in the file plus --service-root, the option counts. A repeated call starts from the sample
// again, so options of an earlier call are not carried over.
void Const::loadSettings(const QStringList& args)
{
    std::array<QString, SettingCount> values;
    readFile(kSampleFile, values);

    // args must come without the program name, since LaunchOptions puts one in front itself.
    const LaunchOptions options(args);
    QString file;
    // A named file takes the place of the user's own file, which is then not read at all.
    if (options.isSet(QStringLiteral("settings"))) {
        file = options.value(QStringLiteral("settings"));
        const QFileInfo info(file);
        // Checked here because readFile() would take a missing file for an empty one and quietly
        // keep the sample's values. A missing user file, by contrast, is no error.
        if (!info.isFile() || !info.isReadable())
            throw SystemError(QStringLiteral("The settings file %1 cannot be read.").arg(file));
        readFile(file, values);
    } else if (QFileInfo(userSettingsFile()).isFile()) {
        file = userSettingsFile();
        readFile(file, values);
    } else {
        // Nothing to read: the sample's values are already in place.
        file = kSampleFile;
    }

    for (int i = 0; i < SettingCount; ++i) {
        const QString option = QString::fromLatin1(kKeys[i].option);
        // Asks whether the option was given, not whether it has text: "--visitor-user=" puts an
        // empty value here, which validate() refuses instead of falling back to the file.
        if (options.isSet(option))
            values[i] = options.value(option);
    }
    // Has to come before the cache is touched, so that a refused load changes nothing.
    validate(values);

    Settings& s = settings();
    s.values = values;
    s.file = file;
    s.loaded = true;
}

// These readers return copies, so a text that a caller holds doesn't change with a later
// loadSettings().
QString Const::PATH_SERVICE_URL() { return setting(ServiceRoot); }
QString Const::PATH_IDENTIFICATION_URL() { return setting(Identification); }
QString Const::PATH_LOG_URL() { return setting(UsageLog); }
QString Const::NO_LOGIN_USER_ID() { return setting(NoLoginUser); }
QString Const::NO_LOGIN_PASSWORD() { return setting(NoLoginPassword); }
QString Const::VISITOR_USER_ID() { return setting(VisitorUser); }
QString Const::VISITOR_USER_PASSWORD() { return setting(VisitorPassword); }
QString Const::DECRYPTKEY() { return setting(StartUrlKey); }

QString Const::settingsFile()
{
    // Called only for its side effect: without it, file would still be empty before the first
    // load.
    setting(ServiceRoot);
    return settings().file;
}

// None of these paths starts with "/"; one put after PATH_SERVICE_URL() relies on the "/" that
// validate() leaves there.
const QString Const::PATH_SERVICE_LIST = QStringLiteral("MPLQmodules/serviceList.kvf");
const QString Const::DEFAULT_DISTRIBUTION_ID = QStringLiteral("default");
const QString Const::PATH_MAIN_MENU = QStringLiteral("services/{0}/menuConfigs/recentMenu.kvf");
const QString Const::PATH_SUB_MENU = QStringLiteral("services/{0}/menuConfigs/{1}.kvf");
const QString Const::PATH_BUY_MENU_URL = QStringLiteral("plugin/RecentMenu/");
// CommonHelper::makeSetupServerPath() passes the encoded lesson id for {0}, here and in
// PATH_CONFIG_OD, when the service has no setup URL of its own.
const QString Const::PATH_CONFIG_LIVE = QStringLiteral("MPLQmodules/setupConfigurations/{0}.kvf");
const QString Const::PATH_CONFIG_OD = QStringLiteral("MPLQmodules/setupConfigurationsOD/{0}.kvf");
const QString Const::PATH_FILES_SETTING = QStringLiteral("WBLib/files.kvf");
const QString Const::PATH_FILES = QStringLiteral("WBLib/");
const QString Const::PATH_LEC_LOG = QStringLiteral("LecLog/LecLog.kvf");
const QString Const::PATH_LEC_QTSMT = QStringLiteral("LecLog/QTSMT.kvf");
const QString Const::PATH_LEC_HLSSMT = QStringLiteral("LecLog/HLSSMT.kvf");
const QString Const::PATH_LEC_RTMPSMT = QStringLiteral("LecLog/RTMPSMT.kvf");
const QString Const::PATH_MOVIES_SETTING = QStringLiteral("movies.kvf");
const QString Const::PATH_MOVIES = QStringLiteral("DLMovie/");
const QString Const::PATH_DOCUMENT_DIRECTORY = QStringLiteral("sorvanti/");

const QString Const::PATH_LOGIN_AUTH = QStringLiteral("login");
const QString Const::PATH_ID_AUTH = QStringLiteral("log");
const QString Const::PATH_SESSION_CHECK = QStringLiteral("status");
const QString Const::PATH_ID_CHECK = QStringLiteral("sessioncheck");
const QString Const::PATH_CAST_URL = QStringLiteral("uploadCast");
const QString Const::UPLOAD_FILE_NAME = QStringLiteral("mplqfiles");
const QString Const::LOG_TYPE_KEYWORD = QStringLiteral("keyword");
const QString Const::LOG_TYPE_AUTO = QStringLiteral("auto");
const QString Const::LOG_TYPE_DOWNLOAD = QStringLiteral("contentDownload");

// CommonHelper::encodeGetData() calls the Shift-JIS decoder directly and doesn't pass this name,
// so a change here alone doesn't alter that decoding.
const QString Const::SERV_FILE_ENCODING = QStringLiteral("shift-jis");
// A lone carriage return, neither "\n" nor "\r\n".
const QString Const::SERV_NEW_LINE_STR = QStringLiteral("\r");
const QString Const::DEFAULT_TIME_ZONE_DESIGNATION = QStringLiteral("GMT+0900");

const QString Const::OS_TYPE_IOS = QStringLiteral("iOS");
const QString Const::OS_TYPE_ANDROID = QStringLiteral("Android");
// Lower case here but upper case in DEVICE_TYPE_PC, so the two don't match in a case-sensitive
// comparison.
const QString Const::OS_TYPE_PC = QStringLiteral("pc");
const QString Const::DEVICE_TYPE_IPAD = QStringLiteral("iPad");
const QString Const::DEVICE_TYPE_ANDROID = QStringLiteral("Android");
const QString Const::DEVICE_TYPE_IPHONE = QStringLiteral("iPhone");
const QString Const::DEVICE_TYPE_PC = QStringLiteral("PC");
// Platform values carry a "#" that OS and device values lack: "#iPad" is not equal to "iPad".
const QString Const::PLATFORM_TYPE_IPHONE = QStringLiteral("#iPhone");
const QString Const::PLATFORM_TYPE_IPAD = QStringLiteral("#iPad");
const QString Const::PLATFORM_TYPE_ANDROID = QStringLiteral("#Android");
const QString Const::PLATFORM_TYPE_WINDOWS = QStringLiteral("#Windows");
const QString Const::PLATFORM_TYPE_MAC = QStringLiteral("#Mac");
const QString Const::PLATFORM_TYPE_AIR = QStringLiteral("#AIR");
const QString Const::TARGET_TYPE_ALL = QStringLiteral("#all");
const QString Const::APPLICATION_TYPE_STUDIO = QStringLiteral("#studio");
const QString Const::APPLICATION_TYPE_PLAYER = QStringLiteral("#player");
const QString Const::ROLE_TYPE_STUDIO = QStringLiteral("Studio");
const QString Const::ROLE_TYPE_STUDENT = QStringLiteral("Student");
const QString Const::STREAMING_TYPE_RTMP = QStringLiteral("#RTMP");
const QString Const::STREAMING_TYPE_HLS = QStringLiteral("#HLS");

const QString Const::WB_BACKCOLOR_WHITE_KEY = QStringLiteral("#white");
const QString Const::WB_BACKCOLOR_WHITE = QStringLiteral("#ffffff");
const QString Const::WB_BACKCOLOR_BLACK_KEY = QStringLiteral("#black");
// The value that goes with "#black" is a very dark green, not #000000.
const QString Const::WB_BACKCOLOR_BLACK = QStringLiteral("#003300");
const QString Const::CANVAS_THICKNESS_FAT_KEY = QStringLiteral("(member 12 of castLib 2)");
const QString Const::CANVAS_THICKNESS_THIN_KEY = QStringLiteral("(member 11 of castLib 2)");
const QString Const::CANVAS_THICKNESS_ERASER_KEY = QStringLiteral("(member 2 of castLib 2)");

const QString Const::SEND_RECIPIENTS = QStringLiteral("@Canvas");
const QString Const::SEND_RECIPIENTS_KOUSHI = QStringLiteral("@Koushi");
const QString Const::SEND_RECIPIENTS_STUDENT_JOIN = QStringLiteral("@Join");
const QString Const::SEND_RECIPIENTS_STPOS = QStringLiteral("LOGSTPOS");
const QString Const::SEND_RECIPIENTS_STWBNO = QStringLiteral("STARTWBNO");
const QString Const::SEND_RECIPIENTS_STUDENTS = QStringLiteral("STUDENTS");
const QString Const::COMMAND_PLAYONDEMAND = QStringLiteral("#playondemand");
const QString Const::COMMAND_STOPONDEMAND = QStringLiteral("#stopondemand");
// Pause, seek and resume; play and stop are separate constants and not in this list.
const QStringList Const::COMMAND_LIVEONDEMAND{QStringLiteral("#pauseondemand"),
                                              QStringLiteral("#seekondemand"),
                                              QStringLiteral("#resumeondemand")};
const QString Const::COMMAND_DATA_TRUE = QStringLiteral("true");

const QString Const::CHAT_KOUSHI_STRING = QStringLiteral("koushi");
const QString Const::CHAT_ALL_STRING = QStringLiteral("- 全員に送信 -");
const QString Const::CHAT_SYSTEM_MESSAGE = QStringLiteral("----:localSystem > ");
const QString Const::CHAT_SPECIAL_START_LESSON = QStringLiteral("[授業開始]");
// The brackets are full-width, while those of the start text are ASCII, so compare with the
// constant and not with a retyped text.
const QString Const::CHAT_SPECIAL_END_LESSON = QStringLiteral("［授業終了］");
const QString Const::CHAT_SPECIAL_ALIVE = QStringLiteral("-alive-");
const QString Const::CHAT_SPECIAL_ZZZ = QStringLiteral("zzz");
const QString Const::CHAT_SPECIAL_STATUS = QStringLiteral("showgStatus");
const QString Const::CHAT_SPECIAL_SETUP = QStringLiteral("showgMPLQsetup");
const QString Const::CHAT_SPECIAL_BYTES = QStringLiteral("showFreeBytes");
// One text holding two lists, #good and #bad, with 14 entries each. The last entry of both is the
// text of RESPONSE_NO_SEND, so a change to one must be made in the other.
const QString Const::RESPONSE_BTN_MSG = QStringLiteral(
    "#good:[\"うん\",\"うんうん\",\"なるほど\",\"なるほど\",\"なるほど\",\"なるほど\",\"なるほど\","
    "\"なるほど\",\"なるほど\",\"なるほど\",\"なるほど\",\"なるほど\",\"感動的!!\",\"[送信不可]\"],"
    "#bad:[\"え?\",\"??\",\"???\",\"???\",\"???\",\"???\",\"???\",\"???\",\"???\",\"???\",\"???\","
    "\"???\",\"!!\",\"[送信不可]\"]");
const QString Const::RESPONSE_NO_SEND = QStringLiteral("[送信不可]");

const QString Const::SELECT_LABEL_SUFFIX = QStringLiteral("%");
