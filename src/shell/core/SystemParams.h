#pragma once

#include "shell/login/LoginInfo.h"
#include "shell/core/User.h"

#include <QMap>
#include <QString>
#include <QVariantList>

#include <optional>

// Configuration from the service list, the selected service, the session and the student's
// own record, shared by the whole run. Plain static get and set accessors; nothing is saved.
class SystemParams
{
public:
    SystemParams() = delete;

    using Table = QMap<QString, QString>; // service id -> value

    // Id of the selected service; "" = none.
    static QString ServiceId();
    static void setServiceId(const QString& value);
    // `#ID` of the last identification reply; null before one.
    static QString IdentificationId();
    static void setIdentificationId(const QString& value);
    // "" for the top menu, a menu id for a sub-menu, "Buy" for the buy catalogue.
    static QString LoadMenu();
    static void setLoadMenu(const QString& value);

    // Per-service URL tables of the service list, replaced at each read.
    static Table RootUrlList();
    static void setRootUrlList(const Table& value);
    static Table EcUrlList();
    static void setEcUrlList(const Table& value);
    static Table SetupUrlList();
    static void setSetupUrlList(const Table& value);

    // Time-zone designation per service; each read adds or overwrites entries.
    static Table timeZoneDesignationList();
    static void setTimeZoneDesignationList(const Table& value);
    // Time-zone designation of the distribution "default".
    static QString timeZoneDesignation();
    static void setTimeZoneDesignation(const QString& value);

    // Web application: base URL (ends in "/") and the endpoints below it.
    static QString WebAppUrl();
    static void setWebAppUrl(const QString& value);
    static QString AuthUrl();
    static void setAuthUrl(const QString& value);
    static QString IdAuthUrl();
    static void setIdAuthUrl(const QString& value);
    static QString SessionUrl();
    static void setSessionUrl(const QString& value);
    static QString IdCheckUrl();
    static void setIdCheckUrl(const QString& value);

    // The student's own record; none until a sign-in or a lesson setup gives one.
    static std::optional<User> UserInfo();
    static void setUserInfo(const std::optional<User>& value);
    // The session of the last successful sign-in or session check; never cleared.
    static std::optional<LoginInfo> loginInfo();
    static void setLoginInfo(const std::optional<LoginInfo>& value);

    // The service list's notifications.
    static QVariantList announcementList();
    static void setAnnouncementList(const QVariantList& value);
    static QVariantList informationList();
    static void setInformationList(const QVariantList& value);

    // Back to the values at start (tests; the app never resets).
    static void reset();
};
