#pragma once

namespace platform {

// Makes "import Sorvanti.Media" available (VideoSurface and VideoPlane). Safe to call more
// than once.
void registerMediaTypes();

} // namespace platform
