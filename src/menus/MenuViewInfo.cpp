#include "menus/MenuViewInfo.h"

MenuViewInfo::MenuViewInfo(const QString& osType)
    : m_osType(osType)
{
}

QString MenuViewInfo::StreamingType() const
{
    if (m_osType == Const::OS_TYPE_IOS)
        return m_streamingTypeiOs;
    if (m_osType == Const::OS_TYPE_ANDROID)
        return m_streamingTypeAndroid;
    return m_streamingTypePC;
}
