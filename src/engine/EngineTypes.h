#pragma once

// Registers the engine's items for QML as "import Sorvanti.Engine 1.0": BoardItem and
// DrawPointer (DrawLayer as a type that QML can hold but not make). Safe to call more than
// once.
void registerEngineTypes();
