#pragma once

#include "engine/ICommandChannel.h"

#include <QString>

class QObject;

// What the lesson engine needs of the screen it drives. The engine finds the screen's
// controls by id, or by a stem and a board or choice number ("readyImg3", "itemSelection2"),
// and calls the controller's operations through this interface; an operation a screen does
// not have does nothing.
class ILessonScreen
{
public:
    virtual ~ILessonScreen() = default;

    // The control whose objectName is id, or nullptr.
    QObject* control(const QString& id) const { return findControl(id); }
    // The control named stem followed by the decimal number n.
    QObject* control(const QString& stem, int n) const { return findControl(stem + QString::number(n)); }

    // The command channel's callbacks, as the lesson logic passes them to the dispatcher.
    // A received text of the channel and the kind of slot it came from.
    virtual void getMessage(const QString& text, ICommandChannel::SlotKind kind)
    {
        Q_UNUSED(text);
        Q_UNUSED(kind);
    }
    // The board the lecturer had shown when the channel first synchronised (1 to 8).
    virtual void setActiveWb(int boardNo) { Q_UNUSED(boardNo); }
    // The channel's first synchronisation has been handled.
    virtual void setAfterInitFunc() {}

protected:
    virtual QObject* findControl(const QString& id) const = 0;
};
