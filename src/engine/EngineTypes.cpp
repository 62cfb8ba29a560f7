#include "engine/EngineTypes.h"

// Generated with the QML module Sorvanti.Engine.
void qml_register_types_Sorvanti_Engine();

void registerEngineTypes()
{
    // The types are registered declaratively when a view imports the module; a static
    // library links that registration only when something refers to it.
    volatile auto registration = &qml_register_types_Sorvanti_Engine;
    Q_UNUSED(registration);
}
