#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// The saved login: one scrambled record "login id, empty password field, automatic-login
// flag" separated by blanks, property `loginSetting` of the local store "LoginSetting";
// the password itself in the encrypted local store. All static; the record last read or
// changed is kept in memory.
//
// The encrypted store answers later, so the operations that touch it take a callback.
// A record of the earlier form (password in its second field) is still read, and its
// password is moved into the encrypted store on that first read.
class LoginSettingHelper
{
public:
    LoginSettingHelper() = delete;

    static const QString LOGIN_ID_LABEL;
    static const QString PASSWORD_LABEL;
    static const QString AUTO_LOGIN_LABEL;
    static const QString ON;
    static const QString OFF;
    static const QString ITEM_SEPARATOR;
    static const QString LOGIN_SETTING;
    static const QString PROPERTY_NAME;
    static const QString CR;
    // Labels and defaults of a new record.
    static QVariantMap DEFAULT_FLAG_SETTING_LIST();

    static bool existSettings();
    // Refreshes the in-memory copy from the store; done runs once the password is known
    // (at once when the record carries it or when nothing is saved).
    static void getSetting(std::function<void()> done = {});
    static QString getLoginID();
    static QString getPassword();
    static bool getAutoLoginFlag();
    // Replaces the in-memory copy by the record's labels and values (when it has any).
    static void changeSetting(const QVariantMap& record);
    // Writes the in-memory copy: the password into the encrypted store first, then the
    // record. done(false) when the encrypted store refused; nothing was changed then.
    static void setSetting(std::function<void(bool)> done = {});
    // Writes the empty record and removes the password entry.
    static void deleteSetting(std::function<void()> done = {});

    // Entries of the encrypted store group under this service name (tests use their own).
    static void setSecretService(const QString& service);
    static QString secretService();
    static const QString SECRET_KEY;

private:
    static void writeRecord(const QString& loginId, const QString& flag);
};
