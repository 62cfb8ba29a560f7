#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The service list's notifications: announcements (aimed at services and platforms) and
// information (aimed further at an application kind and a range of app versions). At
// most one is shown in a run.
class NotificationLogic
{
public:
    NotificationLogic() = delete;

    // Parses and validates the notifications of a service-list text; replaces both lists
    // of SystemParams with the valid records in file order.
    static void readMessages(const QString& text);
    // The notification to show: the last targeted announcement, else the last targeted
    // information; none once one was shown in this run.
    static std::optional<QVariantMap> getNotification();
    static void setShown(bool shown);
    static bool shown();

    // The records of one kind of block in a text, unvalidated (exposed for tests).
    static QVariantList readBlocks(const QString& text, const QString& tag, bool information);
    static bool isValidAnnouncement(const QVariantMap& record);
    static bool isValidInformation(const QVariantMap& record);
};
