/*
 * Carries a message and an id, plus a UTF-8 copy of the message made at construction, so what()
 * can return a pointer that stays valid while the object lives.
 */
#include "shell/core/SystemError.h"

// m_what is built from m_message because the parameter has been moved from; this needs m_message
// to stay declared before m_what.
SystemError::SystemError(QString message, int id)
    : m_message(std::move(message))
    , m_id(id)
    , m_what(m_message.toUtf8())
{
}

QString SystemError::message() const
{
    return m_message;
}

int SystemError::id() const
{
    return m_id;
}

const char* SystemError::what() const noexcept
{
    return m_what.constData();
}
