#pragma once

#include "shell/core/Const.h"

#include <QString>
#include <QVariantList>

// The menu model of one menu screen: the header of the last full read and the items of
// the last read. The stream types change only when a header gives them.
class MenuViewInfo
{
public:
    explicit MenuViewInfo(const QString& osType = Const::OS_TYPE_IOS);

    QString BackGroundURL() const { return m_backGroundURL; }
    void setBackGroundURL(const QString& value) { m_backGroundURL = value; }
    QString LogoLinkedURL() const { return m_logoLinkedURL; }
    void setLogoLinkedURL(const QString& value) { m_logoLinkedURL = value; }
    int RefreshSec() const { return m_refreshSec; }
    void setRefreshSec(int value) { m_refreshSec = value; }
    QString StreamingPass() const { return m_streamingPass; }
    void setStreamingPass(const QString& value) { m_streamingPass = value; }
    QString StreamingRTMPServerPass() const { return m_streamingRTMPServerPass; }
    void setStreamingRTMPServerPass(const QString& value) { m_streamingRTMPServerPass = value; }
    QString StreamingRTMPPass() const { return m_streamingRTMPPass; }
    void setStreamingRTMPPass(const QString& value) { m_streamingRTMPPass = value; }
    QString StreamingTypeiOs() const { return m_streamingTypeiOs; }
    void setStreamingTypeiOs(const QString& value) { m_streamingTypeiOs = value; }
    QString StreamingTypeAndroid() const { return m_streamingTypeAndroid; }
    void setStreamingTypeAndroid(const QString& value) { m_streamingTypeAndroid = value; }
    QString StreamingTypePC() const { return m_streamingTypePC; }
    void setStreamingTypePC(const QString& value) { m_streamingTypePC = value; }
    QVariantList MenuItem() const { return m_menuItem; }
    void setMenuItem(const QVariantList& value) { m_menuItem = value; }

    QString osType() const { return m_osType; }
    // The stream type for this model's operating system.
    QString StreamingType() const;

private:
    QString m_backGroundURL = QStringLiteral("");
    QString m_logoLinkedURL = QStringLiteral("");
    int m_refreshSec = Const::DEFAULT_MENU_REFRESH_SEC;
    QString m_streamingPass = QStringLiteral("");
    QString m_streamingRTMPServerPass = QStringLiteral("");
    QString m_streamingRTMPPass = QStringLiteral("");
    QString m_streamingTypeiOs = Const::STREAMING_TYPE_RTMP;
    QString m_streamingTypeAndroid = Const::STREAMING_TYPE_RTMP;
    QString m_streamingTypePC = Const::STREAMING_TYPE_RTMP;
    QString m_osType;
    QVariantList m_menuItem;
};
