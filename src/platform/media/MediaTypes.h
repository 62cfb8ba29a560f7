#pragma once

namespace platform {

// Registers the media items for QML as "import Sorvanti.Media 1.0": VideoSurface and
// VideoPlane. Safe to call more than once.
void registerMediaTypes();

} // namespace platform
