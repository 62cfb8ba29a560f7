#pragma once

#include "shell/core/ILogic.h"

#include <QObject>
#include <QString>

#include <functional>

// Reads the service list and fills the endpoints and URL tables of SystemParams; the
// same text carries the notifications, which go to NotificationLogic first. Every read
// keeps its own callback, so two reads under way each answer their own caller.
class ServiceListLogic : public QObject, public ILogic
{
    Q_OBJECT

public:
    explicit ServiceListLogic(QObject* parent = nullptr);

    // appKey names the web application's key in the default distribution ("webAppURL").
    // after runs once the list has arrived and been processed; never when the read fails.
    void readServiceList(const QString& appKey, std::function<void()> afterCbServiceList);

    // What a read does with the text (exposed for tests).
    static void cbReadServiceList(const QString& text, const QString& appKey);
    // The quoted value of "#timeZoneDesignation:" with no blank between ":" and the quote
    // (blanks before the ":" allowed); the last such line counts; "" when none.
    static QString timeZoneValue(const QString& block);
};
