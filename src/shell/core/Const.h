#pragma once

#include <QString>
#include <QStringList>

// The app's fixed vocabulary. Numbers are constexpr; texts are constants defined in
// Const.cpp (don't read them from other static initialisers). The installation settings
// are functions, read from the settings file (see loadSettings).
//
// Installation settings: an INI file read with QSettings; command-line options override it.
//
//   key                       option                  member
//   service/root              --service-root=URL      PATH_SERVICE_URL()  (gets a final "/")
//   service/identification    --identification-url=URL PATH_IDENTIFICATION_URL()
//   service/usage_log         --usage-log-url=URL     PATH_LOG_URL()
//   accounts/no_login_user    --no-login-user=ID      NO_LOGIN_USER_ID()
//   accounts/no_login_password --no-login-password=PW NO_LOGIN_PASSWORD()
//   accounts/visitor_user     --visitor-user=ID       VISITOR_USER_ID()
//   accounts/visitor_password --visitor-password=PW   VISITOR_USER_PASSWORD()
//   start_url/key             --start-url-key=KEY     DECRYPTKEY()  (39 of a-z, 0-9)
//
// The file is the one named by --settings FILE, else sorvanti/sorvanti.ini in the user's
// configuration folder (QStandardPaths: $XDG_CONFIG_HOME, ~/.config when unset) when it
// exists, else the shipped sample assets/sorvanti.ini, which is compiled into the shell
// library. A key missing from the chosen file keeps the sample's value. The options are
// LaunchOptions'; others are ignored.
class Const
{
public:
    Const() = delete;

    // Reads the settings; throws SystemError when a named file cannot be read or a value
    // is unusable. Without a call, the first read of a setting loads with no arguments.
    static void loadSettings(const QStringList& args);

    // Installation settings.
    static QString PATH_SERVICE_URL();
    static QString PATH_IDENTIFICATION_URL();
    static QString PATH_LOG_URL();
    static QString NO_LOGIN_USER_ID();
    static QString NO_LOGIN_PASSWORD();
    static QString VISITOR_USER_ID();
    static QString VISITOR_USER_PASSWORD();
    static QString DECRYPTKEY();
    // The file the settings came from (":/shell/sorvanti.ini" for the compiled-in sample).
    static QString settingsFile();

    // Server paths and data files.
    static const QString PATH_SERVICE_LIST;
    static const QString DEFAULT_DISTRIBUTION_ID;
    static const QString PATH_MAIN_MENU;
    static const QString PATH_SUB_MENU;
    static const QString PATH_BUY_MENU_URL;
    static const QString PATH_CONFIG_LIVE;
    static const QString PATH_CONFIG_OD;
    static const QString PATH_FILES_SETTING;
    static const QString PATH_FILES;
    static const QString PATH_LEC_LOG;
    static const QString PATH_LEC_QTSMT;
    static const QString PATH_LEC_HLSSMT;
    static const QString PATH_LEC_RTMPSMT;
    static const QString PATH_MOVIES_SETTING;
    static const QString PATH_MOVIES;
    static const QString PATH_DOCUMENT_DIRECTORY;

    // Web application, upload and access log.
    static const QString PATH_LOGIN_AUTH;
    static const QString PATH_ID_AUTH;
    static const QString PATH_SESSION_CHECK;
    static const QString PATH_ID_CHECK;
    static const QString PATH_CAST_URL;
    static const QString UPLOAD_FILE_NAME;
    static const QString LOG_TYPE_KEYWORD;
    static const QString LOG_TYPE_AUTO;
    static const QString LOG_TYPE_DOWNLOAD;

    // Text encoding, time units and delays.
    static const QString SERV_FILE_ENCODING;
    static const QString SERV_NEW_LINE_STR;
    static const QString DEFAULT_TIME_ZONE_DESIGNATION;
    static constexpr int MILLISECONDS_PER_MINUTE = 60000;
    static constexpr int MILLISECONDS_PER_DAY = 86400000;
    static constexpr int TICKS_UNIT = 60;
    static constexpr double REPEAT_ONCE = 1;
    static constexpr int SHOW_ANCURL_DELAY = 12000;
    static constexpr int LEAVE_WAIT = 1500;
    static constexpr int RESPONSE_BTN_RESET_TIME = 3000;
    static constexpr int CHAT_NO_SEND_SAME_MESSAGE = 150;
    static constexpr int DRAWING_LINE_TIME = 500;
    static constexpr int WRITING_SPEED_DEFAULT = 3000;
    static constexpr int WRITING_SPEED_CALC = 300;

    // Platform, device and role values.
    static const QString OS_TYPE_IOS;
    static const QString OS_TYPE_ANDROID;
    static const QString OS_TYPE_PC;
    static const QString DEVICE_TYPE_IPAD;
    static const QString DEVICE_TYPE_ANDROID;
    static const QString DEVICE_TYPE_IPHONE;
    static const QString DEVICE_TYPE_PC;
    static const QString PLATFORM_TYPE_IPHONE;
    static const QString PLATFORM_TYPE_IPAD;
    static const QString PLATFORM_TYPE_ANDROID;
    static const QString PLATFORM_TYPE_WINDOWS;
    static const QString PLATFORM_TYPE_MAC;
    static const QString PLATFORM_TYPE_AIR;
    static const QString TARGET_TYPE_ALL;
    static const QString APPLICATION_TYPE_STUDIO;
    static const QString APPLICATION_TYPE_PLAYER;
    static const QString ROLE_TYPE_STUDIO;
    static const QString ROLE_TYPE_STUDENT;
    static const QString STREAMING_TYPE_RTMP;
    static const QString STREAMING_TYPE_HLS;

    // Whiteboard and pen.
    static constexpr int CNT_WB = 8;
    static const QString WB_BACKCOLOR_WHITE_KEY;
    static const QString WB_BACKCOLOR_WHITE;
    static const QString WB_BACKCOLOR_BLACK_KEY;
    static const QString WB_BACKCOLOR_BLACK;
    static const QString CANVAS_THICKNESS_FAT_KEY;
    static const QString CANVAS_THICKNESS_THIN_KEY;
    static const QString CANVAS_THICKNESS_ERASER_KEY;
    static constexpr int CANVAS_THICKNESS_FAT_VAL = 4;
    static constexpr int CANVAS_THICKNESS_THIN_VAL = 2;
    static constexpr int CANVAS_THICKNESS_ERASER_VAL = 32;
    static constexpr int CANVAS_INK_BASIC = 8;
    static constexpr int CANVAS_INK_POINT = 37;
    static constexpr double IMGFINGER_OFFSETX = 5;

    // Command channel slots and command words.
    static const QString SEND_RECIPIENTS;
    static const QString SEND_RECIPIENTS_KOUSHI;
    static const QString SEND_RECIPIENTS_STUDENT_JOIN;
    static const QString SEND_RECIPIENTS_STPOS;
    static const QString SEND_RECIPIENTS_STWBNO;
    static const QString SEND_RECIPIENTS_STUDENTS;
    static const QString COMMAND_PLAYONDEMAND;
    static const QString COMMAND_STOPONDEMAND;
    static const QStringList COMMAND_LIVEONDEMAND;
    static const QString COMMAND_DATA_TRUE;

    // Chat and response buttons.
    static const QString CHAT_KOUSHI_STRING;
    static const QString CHAT_ALL_STRING;
    static const QString CHAT_SYSTEM_MESSAGE;
    static const QString CHAT_SPECIAL_START_LESSON;
    static const QString CHAT_SPECIAL_END_LESSON;
    static const QString CHAT_SPECIAL_ALIVE;
    static const QString CHAT_SPECIAL_ZZZ;
    static const QString CHAT_SPECIAL_STATUS;
    static const QString CHAT_SPECIAL_SETUP;
    static const QString CHAT_SPECIAL_BYTES;
    static constexpr int CHAT_PERMIT_NG = 0;
    static constexpr int CHAT_PERMIT_OK = 1;
    static constexpr int CHAT_PERMIT_PART = 2;
    static const QString RESPONSE_BTN_MSG;
    static const QString RESPONSE_NO_SEND;
    static constexpr int RESPONSE_PTN_MAX = 4;
    static constexpr int RESPONSE_GRAPH_HEIGHT = 10;

    // Four-choice questions and participation.
    static constexpr int SELECT_ITEM_COUNT = 4;
    static constexpr int SELECT_GRAPH_WIDTH = 10;
    static const QString SELECT_LABEL_SUFFIX;
    static constexpr int SELECT_BUTTON_WIDTH_NORMAL = 320;
    static constexpr int SELECT_BUTTON_WIDTH_FULL = 640;
    static constexpr int JOIN_MODE_NO = 0;
    static constexpr int JOIN_MODE_PEN = 1;
    static constexpr int JOIN_MODE_MOVIE = 2;
    static constexpr int JOIN_MODE_IMAGE = 3;
    static constexpr int JOIN_CANCEL = 0;
    static constexpr int JOIN_END = 1;
    static constexpr int JOIN_IMPOSSIBLE = 2;
    static constexpr int JOIN_MOVIE = 0;
    static constexpr int JOIN_VOICE = 1;

    // Pictures, screens and pop-ups (pixels).
    static constexpr double OUTPUT_IMAGE_WIDTH = 800;
    static constexpr double OUTPUT_IMAGE_HEIGHT = 600;
    static constexpr double UPLOAD_IMAGE_MAX_SIZE = 800;
    static constexpr int DEFAULT_MENU_REFRESH_SEC = 300;
    static constexpr int ALERT_WIDTH = 360;
    static constexpr int ALERT_HEIGHT = 200;
    static constexpr int ALERT_WIDTH_MULTIPLIER = 25;
    static constexpr int ABOUT_WIDTH = 320;
    static constexpr int ABOUT_HEIGHT = 270;
    static constexpr int LOGIN_SETTING_WIDTH = 480;
    static constexpr int LOGIN_SETTING_HEIGHT = 360;
};
