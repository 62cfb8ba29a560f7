#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

// Which notifications concern this installation. Both tests take the form of list
// filters (record, index, list) and ignore the last two.
class NotificationTargetLogic
{
public:
    NotificationTargetLogic() = delete;

    // Service and platform.
    static bool isTargetAnnouncement(const QVariant& record, int index = 0, const QVariantList& list = {});
    // Service, platform, application and version against the app's version.
    static bool isTargetInformation(const QVariant& record, int index = 0, const QVariantList& list = {});

    static bool isTargetService(const QVariantMap& record);
    static bool isTargetPlatform(const QVariantMap& record);
    static bool isTargetApplication(const QVariantMap& record);
    // The app's version is the left operand: "#greaterThan" 1.2.0 aims at apps above 1.2.0.
    static bool isTargetVersion(const QVariantMap& record, const QString& appVersion);
};
