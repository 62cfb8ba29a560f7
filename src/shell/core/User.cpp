/*
 * Compares two users field by field; they are equal only when all five texts match, case included.
 */
#include "shell/core/User.h"

bool User::operator==(const User& other) const
{
    return m_id == other.m_id && m_loginId == other.m_loginId && m_name == other.m_name
        && m_realName == other.m_realName && m_password == other.m_password;
}
