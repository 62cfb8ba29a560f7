#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure meant for the user: it travels up to the uncaught-error handler, which shows
// its message in the error alert. Thrown, never caught locally.
class SystemError : public std::exception
{
public:
    explicit SystemError(QString message = {}, int id = 0);

    QString message() const;
    int id() const;
    const char* what() const noexcept override;

private:
    QString m_message;
    int m_id = 0;
    QByteArray m_what; // UTF-8 copy of the message that what() hands out
};
