#pragma once

#include <QtGlobal>

// Makes "import Sorvanti.Engine" available (BoardItem, DrawPointer, and DrawLayer as a type
// that QML can hold but not make). Safe to call more than once.
void registerEngineTypes();
