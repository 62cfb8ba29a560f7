/*
 * Holds a person's five texts as a copyable value and exposes them to Qt's meta-object system. The
 * properties are read-only and have no change signal, so a reader of properties is not told when a
 * C++ setter changes a value.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// A person: the student's own record, a roster entry or a chat target.
class User
{
    // A gadget offers properties without deriving from QObject, which cannot be copied; User is
    // passed and stored by value.
    Q_GADGET
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString LoginId READ LoginId)
    Q_PROPERTY(QString Name READ Name)
    Q_PROPERTY(QString RealName READ RealName)
    Q_PROPERTY(QString Password READ Password)

public:
    QString Id() const { return m_id; }
    void setId(const QString& value) { m_id = value; }
    QString LoginId() const { return m_loginId; }
    void setLoginId(const QString& value) { m_loginId = value; }
    QString Name() const { return m_name; }
    void setName(const QString& value) { m_name = value; }
    QString RealName() const { return m_realName; }
    void setRealName(const QString& value) { m_realName = value; }
    QString Password() const { return m_password; }
    void setPassword(const QString& value) { m_password = value; }

    // A new field must be added to this comparison too, or users differing only in it would count
    // as equal.
    bool operator==(const User& other) const;

private:
    QString m_id = QStringLiteral("");
    QString m_loginId = QStringLiteral("");
    QString m_name = QStringLiteral("");
    QString m_realName = QStringLiteral("");
    QString m_password = QStringLiteral("");
};

// Lets a User travel inside a QVariant. It needs the complete type, so it stands after the class.
Q_DECLARE_METATYPE(User)
