#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The session of the last successful sign-in or session check.
//
// ServiceList maps a service id to its entry, a keyed record with the keys
// "id", "name" (texts), "classId", "groupId" (QStringList) and "contentDownload" (text).
class LoginInfo
{
    Q_GADGET
    Q_PROPERTY(QString LoginId READ LoginId)
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString SessionId READ SessionId)
    Q_PROPERTY(QString TimeMode READ TimeMode)
    Q_PROPERTY(QVariantMap ServiceList READ ServiceList)
    Q_PROPERTY(QStringList ServiceListOrder READ ServiceListOrder)

public:
    QString LoginId() const { return m_loginId; }
    void setLoginId(const QString& value) { m_loginId = value; }
    QString Name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    QString SessionId() const { return m_sessionId; }
    void setSessionId(const QString& value) { m_sessionId = value; }
    QString TimeMode() const { return m_timeMode; }
    void setTimeMode(const QString& value) { m_timeMode = value; }
    QVariantMap ServiceList() const { return m_serviceList; }
    void setServiceList(const QVariantMap& value) { m_serviceList = value; }
    QStringList ServiceListOrder() const { return m_serviceListOrder; }
    void setServiceListOrder(const QStringList& value) { m_serviceListOrder = value; }

    // Adds the service of one `<service>` block of a login reply (keys "#serviceID",
    // "#serviceName", "#classID", "#groupID", "#contentDownload"). A block without an id is
    // dropped; a known id keeps its place in ServiceListOrder and gets the new entry.
    void addServiceList(const QVariantMap& block);

    // Splits an id list value at every ","; each piece gives the text between its first
    // and its last double quote, or "" when there is none.
    static QStringList parseIdList(const QString& value);

private:
    QString m_loginId = QStringLiteral("");
    QString m_name = QStringLiteral("");
    QString m_sessionId = QStringLiteral("");
    QString m_timeMode = QStringLiteral("");
    QVariantMap m_serviceList;
    QStringList m_serviceListOrder;
};

Q_DECLARE_METATYPE(LoginInfo)
