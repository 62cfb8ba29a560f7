#include "platform/media/MediaTypes.h"

#include "platform/media/VideoPlane.h"
#include "platform/media/VideoSurface.h"

#include <QtQml/qqml.h>

namespace platform {

void registerMediaTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterType<VideoSurface>("Sorvanti.Media", 1, 0, "VideoSurface");
    qmlRegisterType<VideoPlane>("Sorvanti.Media", 1, 0, "VideoPlane");
}

} // namespace platform
