/*
 * Decides whether a notification record concerns this installation. The two public filters unpack
 * the record and join the single tests with "and", so one failed test excludes it. The tests
 * compare record fields with the held start URL, the platform, the role and the app version. Words
 * they do not know count as not aimed at this installation.
 */
#include "shell/start/NotificationTargetLogic.h"

#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/text/SemVer.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"

#include <QVariantMap>

namespace {
QString text(const QVariantMap& r, const char* key) { return r.value(QLatin1String(key)).toString(); }
} // namespace

bool NotificationTargetLogic::isTargetService(const QVariantMap& r)
{
    // Without a start URL there is no service to compare with, so records for any service pass. A
    // held one counts whether or not it is still enabled.
    const auto start = UrlStartHolder::urlStartInfo();
    if (!start)
        return true;
    if (r.value(QStringLiteral("allService")).toBool())
        return true;
    const QString service = text(r, "service");
    return !service.isEmpty() && service == start->serviceId();
}

bool NotificationTargetLogic::isTargetPlatform(const QVariantMap& r)
{
    const QString platform = text(r, "platform");
    if (platform.isEmpty())
        return false;
    if (platform == u"#all")
        return true;
    // "#AIR" names the kind of app rather than a platform, so it needs its own question.
    if (platform == u"#AIR")
        return CommonHelper::isAirApp();
    return platform == CommonHelper::platformType();
}

bool NotificationTargetLogic::isTargetApplication(const QVariantMap& r)
{
    const QString application = text(r, "application");
    if (application == u"#all")
        return true;
    if (application == u"#studio")
        return CommonHelper::roleType() == Const::ROLE_TYPE_STUDIO;
    if (application == u"#player")
        return CommonHelper::roleType() == Const::ROLE_TYPE_STUDENT;
    return false;
}

bool NotificationTargetLogic::isTargetVersion(const QVariantMap& r, const QString& a)
{
    const QString b = text(r, "version");
    const QString range = text(r, "range");
    // Comes before the "#all" test: a record without a version is refused even if its range takes
    // in every version.
    if (b.isEmpty() || range.isEmpty())
        return false;
    if (range == u"#all")
        return true;
    if (range == u"#equalTo")
        return SemVer::eq(a, b);
    if (range == u"#greaterThan")
        return SemVer::gt(a, b);
    if (range == u"#greaterThanOrEqualTo")
        return SemVer::gte(a, b);
    if (range == u"#lessThan")
        return SemVer::lt(a, b);
    if (range == u"#lessThanOrEqualTo")
        return SemVer::lte(a, b);
    return false;
}

bool NotificationTargetLogic::isTargetAnnouncement(const QVariant& record, int, const QVariantList&)
{
    const QVariantMap r = record.toMap();
    return isTargetService(r) && isTargetPlatform(r);
}

bool NotificationTargetLogic::isTargetInformation(const QVariant& record, int, const QVariantList&)
{
    const QVariantMap r = record.toMap();
    // The version is compared last, and only for records that passed the other three tests.
    return isTargetService(r) && isTargetPlatform(r) && isTargetApplication(r)
           && isTargetVersion(r, CommonHelper::getAppVersion());
}
