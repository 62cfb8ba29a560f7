/*
 * Keeps the run's configuration and session values in one State object that the static accessors
 * read and write. Getters return copies, so a change to a returned table, list or record has no
 * effect until it goes back through the setter. Setters replace the whole value and touch no other
 * field, so callers keep related values, such as the selected service and its URLs, in step
 * themselves. No lock is taken, so a setter must not run at the same time as another accessor of
 * the same value.
 */
#include "shell/core/SystemParams.h"

namespace {

// The default values here are the state at start, and reset() relies on them: a new field needs
// its default in this struct and no extra line in reset().
struct State {
    QString serviceId = QStringLiteral("");
    // Left null, unlike the strings around it. Only isNull() can tell that nothing has been set,
    // since == treats a null and an empty QString as equal.
    QString identificationId;
    QString loadMenu = QStringLiteral("");
    SystemParams::Table rootUrlList;
    SystemParams::Table ecUrlList;
    SystemParams::Table setupUrlList;
    SystemParams::Table timeZoneDesignationList;
    QString timeZoneDesignation = QStringLiteral("");
    QString webAppUrl = QStringLiteral("");
    QString authUrl = QStringLiteral("");
    QString idAuthUrl = QStringLiteral("");
    QString sessionUrl = QStringLiteral("");
    QString idCheckUrl = QStringLiteral("");
    // No value means that there is no record yet, which is different from a User whose fields are
    // all empty.
    std::optional<User> userInfo;
    std::optional<LoginInfo> loginInfo;
    QVariantList announcementList;
    QVariantList informationList;
};

// The object is built on the first call, so the accessors already work during the static
// initialisation of other files.
State& state()
{
    static State s;
    return s;
}

} // namespace

QString SystemParams::ServiceId() { return state().serviceId; }
void SystemParams::setServiceId(const QString& value) { state().serviceId = value; }
QString SystemParams::IdentificationId() { return state().identificationId; }
void SystemParams::setIdentificationId(const QString& value) { state().identificationId = value; }
QString SystemParams::LoadMenu() { return state().loadMenu; }
void SystemParams::setLoadMenu(const QString& value) { state().loadMenu = value; }

SystemParams::Table SystemParams::RootUrlList() { return state().rootUrlList; }
void SystemParams::setRootUrlList(const Table& value) { state().rootUrlList = value; }
SystemParams::Table SystemParams::EcUrlList() { return state().ecUrlList; }
void SystemParams::setEcUrlList(const Table& value) { state().ecUrlList = value; }
SystemParams::Table SystemParams::SetupUrlList() { return state().setupUrlList; }
void SystemParams::setSetupUrlList(const Table& value) { state().setupUrlList = value; }

SystemParams::Table SystemParams::timeZoneDesignationList() { return state().timeZoneDesignationList; }
// Replaces the table as a whole. To add entries, a caller takes the current copy, inserts into it
// and sets it again.
void SystemParams::setTimeZoneDesignationList(const Table& value) { state().timeZoneDesignationList = value; }
QString SystemParams::timeZoneDesignation() { return state().timeZoneDesignation; }
void SystemParams::setTimeZoneDesignation(const QString& value) { state().timeZoneDesignation = value; }

QString SystemParams::WebAppUrl() { return state().webAppUrl; }
void SystemParams::setWebAppUrl(const QString& value) { state().webAppUrl = value; }
QString SystemParams::AuthUrl() { return state().authUrl; }
void SystemParams::setAuthUrl(const QString& value) { state().authUrl = value; }
QString SystemParams::IdAuthUrl() { return state().idAuthUrl; }
void SystemParams::setIdAuthUrl(const QString& value) { state().idAuthUrl = value; }
QString SystemParams::SessionUrl() { return state().sessionUrl; }
void SystemParams::setSessionUrl(const QString& value) { state().sessionUrl = value; }
QString SystemParams::IdCheckUrl() { return state().idCheckUrl; }
void SystemParams::setIdCheckUrl(const QString& value) { state().idCheckUrl = value; }

std::optional<User> SystemParams::UserInfo() { return state().userInfo; }
void SystemParams::setUserInfo(const std::optional<User>& value) { state().userInfo = value; }
std::optional<LoginInfo> SystemParams::loginInfo() { return state().loginInfo; }
void SystemParams::setLoginInfo(const std::optional<LoginInfo>& value) { state().loginInfo = value; }

QVariantList SystemParams::announcementList() { return state().announcementList; }
void SystemParams::setAnnouncementList(const QVariantList& value) { state().announcementList = value; }
QVariantList SystemParams::informationList() { return state().informationList; }
void SystemParams::setInformationList(const QVariantList& value) { state().informationList = value; }

void SystemParams::reset()
{
    // Assigning a fresh State puts every field back at once, the session in loginInfo included.
    state() = State();
}
