#include "platform/media/MediaTypes.h"

#include <QtGlobal>

// Generated with the QML module Sorvanti.Media.
void qml_register_types_Sorvanti_Media();

namespace platform {

void registerMediaTypes()
{
    // The types are registered declaratively when a view imports the module; a static
    // library links that registration only when something refers to it.
    volatile auto registration = &qml_register_types_Sorvanti_Media;
    Q_UNUSED(registration);
}

} // namespace platform
