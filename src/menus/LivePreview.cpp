#include "menus/LivePreview.h"

#include "menus/ClassListLogic.h"
#include "menus/MenuViewInfo.h"
#include "shell/core/Const.h"

LivePreview::LivePreview(ILivePreviewHost& host)
    : m_host(host)
{
}

QList<QRect> LivePreview::maskRects()
{
    return ClassListLogic::makeHLSMask(QRectF(MOVIE_X, 0, MOVIE_WIDTH, MOVIE_HEIGHT), QRectF(0, 0, 1280, 700));
}

void LivePreview::closePlayer()
{
    if (!m_playerRunning)
        return;
    m_host.closePlayer();
    m_playerRunning = false;
}

void LivePreview::releasePlane()
{
    if (!m_planeTaken)
        return;
    closePlayer();
    m_host.emptyViewPort();
    m_planeTaken = false;
}

void LivePreview::configure(const MenuViewInfo& model, bool onStageAndActive)
{
    m_type = model.StreamingType();
    m_hlsUrl = model.StreamingPass();
    m_server = model.StreamingRTMPServerPass();
    m_stream = model.StreamingRTMPPass();
    const bool hls = m_type == Const::STREAMING_TYPE_HLS;
    const bool rtmpValues = !m_server.isEmpty() && !m_stream.isEmpty();

    if (hls && !m_hlsUrl.isEmpty()) {
        if (!m_maskApplied) {
            m_host.setMask(maskRects());
            m_maskApplied = true;
        }
    } else {
        // No HLS preview any more: the plane is emptied and the background whole again.
        releasePlane();
        if (m_maskApplied) {
            m_host.removeMask();
            m_maskApplied = false;
        }
    }
    if (!hls && !rtmpValues && m_surface) {
        closePlayer();
        m_host.clearSurface();
        m_surface = false;
    }
    if (onStageAndActive && ((hls && !m_hlsUrl.isEmpty()) || (m_type == Const::STREAMING_TYPE_RTMP && rtmpValues))) {
        m_subscribed = true;
        m_host.subscribeVideoPlane();
    }
}

void LivePreview::videoPlaneState(bool available)
{
    closePlayer();
    if (m_type == Const::STREAMING_TYPE_HLS) {
        if (!available)
            return;
        m_planeTaken = true;
        if (!m_hlsUrl.isEmpty()) {
            m_host.startHls(m_hlsUrl, viewPort());
            m_playerRunning = true;
        }
    } else if (!m_server.isEmpty() && !m_stream.isEmpty()) {
        if (m_surface)
            m_host.clearSurface();
        m_surface = true;
        m_host.startRtmp(m_server, m_stream);
        m_playerRunning = true;
    }
}

void LivePreview::deactivate()
{
    // The plane answers a subscription later: an answer still on its way would start the
    // player behind a deactivated screen. The next activation's read subscribes again.
    if (m_subscribed) {
        m_host.unsubscribeVideoPlane();
        m_subscribed = false;
    }
    closePlayer();
}

void LivePreview::remove()
{
    if (m_subscribed) {
        m_host.unsubscribeVideoPlane();
        m_subscribed = false;
    }
    if (m_planeTaken) {
        m_host.emptyViewPort();
        m_planeTaken = false;
    }
    closePlayer();
}
