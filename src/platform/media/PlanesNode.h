#pragma once

// A scene-graph node that shows a decoded YUV picture as it is: its three planes go to
// the graphics API as one-channel textures and a shader turns them into RGB, so no pixel
// is converted on the CPU. Only for renderers built on QRhi; see PlanesNode::canShow.

#include "platform/media/VideoPicture.h"

#include <QRectF>
#include <QSGGeometryNode>

class QQuickWindow;

namespace platform {

class PlanesMaterial;

class PlanesNode : public QSGGeometryNode
{
public:
    PlanesNode();
    ~PlanesNode() override;

    // Whether window's renderer can show picture through this node: an RHI renderer that
    // has one-channel textures, and a picture of planar 8-bit YUV.
    static bool canShow(const QQuickWindow* window, const VideoPicture& picture);

    // Shows picture (one canShow accepted); the planes are sent at the next frame
    // rendered, and only when the picture is a new one.
    void setPicture(const VideoPicture& picture);
    // Where the picture goes, in item coordinates, and whether it is mirrored left to right.
    void setRect(const QRectF& rect, bool mirrored);

private:
    PlanesMaterial* m_material;
    VideoPicture m_picture;
    QRectF m_rect;
    bool m_mirrored = false;
};

} // namespace platform
