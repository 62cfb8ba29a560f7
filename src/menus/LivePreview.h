#pragma once

#include <QList>
#include <QRect>
#include <QString>

class MenuViewInfo;

// What the live preview does to the menu screen: the background's mask, the players, the
// hardware video plane's view port and the software surface.
class ILivePreviewHost
{
public:
    virtual ~ILivePreviewHost() = default;
    // The background is drawn only outside the preview: the mask's rectangles, in the
    // coordinates of the main area below the header.
    virtual void setMask(const QList<QRect>& rects) = 0;
    virtual void removeMask() = 0;
    virtual void closePlayer() = 0;
    virtual void emptyViewPort() = 0;
    virtual void clearSurface() = 0;
    // Unsubscribes from and subscribes again to the video plane's availability, which
    // answers at once with videoPlaneState().
    virtual void subscribeVideoPlane() = 0;
    virtual void unsubscribeVideoPlane() = 0;
    // The HLS player on the first hardware video plane, its view port in stage coordinates.
    virtual void startHls(const QString& url, const QRect& viewPort) = 0;
    // The RTMP player on a new surface in the preview's container.
    virtual void startRtmp(const QString& server, const QString& stream) = 0;
};

// The menu screen's live preview, configured by every full read of a menu file: an HLS
// preview on the hardware plane behind the screen (the background masked around it) or an
// RTMP preview on a software surface. The mask is on exactly while an HLS preview is
// configured, so the background never keeps a hole with nothing behind it.
class LivePreview
{
public:
    // The preview rectangle: below the 50-pixel header at the left edge, 16:9.
    static constexpr int MOVIE_X = 0;
    static constexpr int MOVIE_Y = 50;
    static constexpr int MOVIE_WIDTH = 640;
    static constexpr int MOVIE_HEIGHT = 360;

    explicit LivePreview(ILivePreviewHost& host);

    // The mask around the preview rectangle in the main area of a 1280 x 700 screen.
    static QList<QRect> maskRects();
    static QRect viewPort() { return QRect(MOVIE_X, MOVIE_Y, MOVIE_WIDTH, MOVIE_HEIGHT); }

    // After a full read; onStageAndActive: the screen is shown and active.
    void configure(const MenuViewInfo& model, bool onStageAndActive);
    // The video plane's availability, at each subscription and each change.
    void videoPlaneState(bool available);
    void deactivate();
    void remove();

    bool maskApplied() const { return m_maskApplied; }
    bool playerRunning() const { return m_playerRunning; }

private:
    void closePlayer();
    void releasePlane();

    ILivePreviewHost& m_host;
    QString m_type;
    QString m_hlsUrl;
    QString m_server;
    QString m_stream;
    bool m_maskApplied = false;
    bool m_planeTaken = false;
    bool m_surface = false;
    bool m_playerRunning = false;
    bool m_subscribed = false;
};
