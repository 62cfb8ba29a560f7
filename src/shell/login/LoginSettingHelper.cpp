/*
 * Keeps one process-wide copy of the saved login and moves it to and from a scrambled record and
 * an encrypted store. getSetting fills the copy and the getters read it; changeSetting replaces it
 * and setSetting then saves it, so a caller changes first and sets second. The encrypted store
 * answers through callbacks, so getPassword may still give an empty string after getSetting has
 * returned. Whether a login is saved is judged by the record alone.
 */
#include "shell/login/LoginSettingHelper.h"

#include "platform/store/EncryptedStore.h"
#include "shell/device/LocalSharedObjectHelper.h"
#include "shell/text/ScrambleHelper.h"

#include <QDebug>
#include <QPointer>

#include <memory>

const QString LoginSettingHelper::LOGIN_ID_LABEL = QStringLiteral("LoginID");
const QString LoginSettingHelper::PASSWORD_LABEL = QStringLiteral("Password");
const QString LoginSettingHelper::AUTO_LOGIN_LABEL = QStringLiteral("AutoLogin");
const QString LoginSettingHelper::ON = QStringLiteral("ON");
const QString LoginSettingHelper::OFF = QStringLiteral("OFF");
const QString LoginSettingHelper::ITEM_SEPARATOR = QStringLiteral(" ");
const QString LoginSettingHelper::LOGIN_SETTING = QStringLiteral("LoginSetting");
const QString LoginSettingHelper::PROPERTY_NAME = QStringLiteral("loginSetting");
const QString LoginSettingHelper::CR = QStringLiteral("\r");
const QString LoginSettingHelper::SECRET_KEY = QStringLiteral("LoginSetting.password");

namespace {

// labels and values are parallel lists: values[i] belongs to labels[i], so both must be cleared
// and extended together.
struct State {
    QStringList labels;
    QStringList values;
    QString service = QStringLiteral("sorvanti");
    std::unique_ptr<platform::EncryptedStore> store;
    // Bumped by every refresh or change, so that a late answer of the encrypted store
    // does not overwrite a newer copy.
    quint64 generation = 0;
};

State& state()
{
    // Built on first use, so it does not depend on the order in which static objects of other
    // files are initialised.
    static State s;
    return s;
}

platform::EncryptedStore& secrets()
{
    State& s = state();
    // Opened on first need, so a service name set before then is the one used.
    if (!s.store)
        s.store = std::make_unique<platform::EncryptedStore>(s.service);
    return *s.store;
}

QString storedText()
{
    return LocalSharedObjectHelper(LoginSettingHelper::LOGIN_SETTING)
        .getData(LoginSettingHelper::PROPERTY_NAME)
        .toString();
}

QString field(const QString& label)
{
    const State& s = state();
    const qsizetype i = s.labels.indexOf(label);
    // An unknown label reads as an empty string; before the first getSetting the id and password
    // are therefore empty and the flag is off.
    return i >= 0 && i < s.values.size() ? s.values.at(i) : QStringLiteral("");
}

void setField(const QString& label, const QString& value)
{
    State& s = state();
    const qsizetype i = s.labels.indexOf(label);
    if (i >= 0)
        s.values[i] = value;
    else {
        s.labels << label;
        s.values << value;
    }
}

} // namespace

QVariantMap LoginSettingHelper::DEFAULT_FLAG_SETTING_LIST()
{
    return {{AUTO_LOGIN_LABEL, OFF}};
}

bool LoginSettingHelper::existSettings()
{
    return !storedText().isEmpty();
}

void LoginSettingHelper::getSetting(std::function<void()> done)
{
    State& s = state();
    s.labels.clear();
    s.values.clear();
    // Example: this refresh takes generation 1 and a changeSetting follows with 2. The store's
    // answer then finds 1 against 2 and leaves the newer password alone, but still runs done.
    const quint64 generation = ++s.generation;
    const QString stored = storedText();
    if (stored.isEmpty()) {
        if (done)
            done();
        return;
    }
    // split keeps empty parts, so "anna", two blanks and "ON" give "anna", "" and "ON", and the
    // flag stays at index 2.
    const QStringList fields = ScrambleHelper::decode(stored).split(ITEM_SEPARATOR);
    const QStringList labels{LOGIN_ID_LABEL, PASSWORD_LABEL, AUTO_LOGIN_LABEL};
    for (int i = 0; i < labels.size(); ++i) {
        s.labels << labels.at(i);
        s.values << (i < fields.size() ? fields.at(i) : QStringLiteral(""));
    }
    const QString loginId = field(LOGIN_ID_LABEL);
    const QString flag = field(AUTO_LOGIN_LABEL);
    const QString oldPassword = field(PASSWORD_LABEL);
    if (!oldPassword.isEmpty()) {
        // The earlier form: move the password out of the record, and blank the record's
        // field only once the encrypted store holds it.
        secrets().write(SECRET_KEY, oldPassword, [loginId, flag](const platform::EncryptedStore::Result& r) {
            // If the store refuses, the record keeps its password field, so the next getSetting
            // finds it there and tries the move again.
            if (r.ok)
                writeRecord(loginId, flag);
            else
                qWarning() << "saved login: the password stays in the old record:" << r.error;
        });
        // There is no need to wait for the move: the in-memory copy already holds the password
        // taken from the record.
        if (done)
            done();
        return;
    }
    secrets().read(SECRET_KEY, [generation, done](const platform::EncryptedStore::Result& r) {
        if (generation == state().generation) {
            if (r.ok && r.found)
                setField(PASSWORD_LABEL, r.value);
            else if (!r.ok)
                qWarning() << "saved login: the password cannot be read:" << r.error;
        }
        // Runs after a failed read or a missing entry too; the id and flag are then filled while
        // the password is empty.
        if (done)
            done();
    });
}

QString LoginSettingHelper::getLoginID() { return field(LOGIN_ID_LABEL); }
QString LoginSettingHelper::getPassword() { return field(PASSWORD_LABEL); }
// Only the exact text "ON" counts; an empty or missing flag means off.
bool LoginSettingHelper::getAutoLoginFlag() { return field(AUTO_LOGIN_LABEL) == ON; }

void LoginSettingHelper::changeSetting(const QVariantMap& record)
{
    if (record.isEmpty())
        return;
    State& s = state();
    ++s.generation;
    s.labels.clear();
    s.values.clear();
    // The map is walked in key order, which does not matter because values are looked up by label.
    // A label absent from the map is gone from the copy and reads as empty.
    for (auto it = record.begin(); it != record.end(); ++it) {
        s.labels << it.key();
        s.values << it.value().toString();
    }
}

void LoginSettingHelper::writeRecord(const QString& loginId, const QString& flag)
{
    // The empty middle part must stay, since reading goes by position: without its separator the
    // flag would be taken for a password.
    const QString record = loginId + ITEM_SEPARATOR + QString() + ITEM_SEPARATOR + flag;
    LocalSharedObjectHelper(LOGIN_SETTING).saveData(PROPERTY_NAME, ScrambleHelper::encode(record));
}

void LoginSettingHelper::setSetting(std::function<void(bool)> done)
{
    // Copied before the write starts, so a change made while the store is working cannot mix into
    // the record.
    const QString loginId = getLoginID();
    const QString password = getPassword();
    const QString flag = getAutoLoginFlag() ? ON : OFF;
    secrets().write(SECRET_KEY, password, [loginId, flag, done](const platform::EncryptedStore::Result& r) {
        if (r.ok)
            writeRecord(loginId, flag);
        else
            qWarning() << "saved login: the encrypted store refused the password:" << r.error;
        if (done)
            done(r.ok);
    });
}

void LoginSettingHelper::deleteSetting(std::function<void()> done)
{
    // An empty text is what existSettings takes for "nothing saved", so that holds before the
    // encrypted store has answered. The in-memory copy stays until the next getSetting clears it.
    LocalSharedObjectHelper(LOGIN_SETTING).saveData(PROPERTY_NAME, QStringLiteral(""));
    secrets().remove(SECRET_KEY, [done](const platform::EncryptedStore::Result&) {
        if (done)
            done();
    });
}

void LoginSettingHelper::setSecretService(const QString& service)
{
    State& s = state();
    s.service = service;
    // Dropping the open store makes the next secrets() call create one under the new name.
    s.store.reset();
}

QString LoginSettingHelper::secretService()
{
    return state().service;
}
