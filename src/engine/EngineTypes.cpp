#include "engine/EngineTypes.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"

#include <QtQml/qqml.h>

void registerEngineTypes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterType<BoardItem>("Sorvanti.Engine", 1, 0, "BoardItem");
    qmlRegisterType<DrawPointer>("Sorvanti.Engine", 1, 0, "DrawPointer");
    qmlRegisterUncreatableType<DrawLayer>("Sorvanti.Engine", 1, 0, "DrawLayer",
                                          QStringLiteral("layers are made by the screen's controller"));
}
