#pragma once

#include "shell/views/CommonViewController.h"

#include <QtQml/qqmlregistration.h>

// Base of the pop-up controllers. It declares no creation handler: a pop-up controller that
// needs one attaches its own in initialized().
class CommonSubViewController : public CommonViewController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a controller is made by the C++ side of its view")

public:
    explicit CommonSubViewController(QObject* parent = nullptr);

    // Takes the pop-up off the overlay (its close handlers run); nothing when not shown.
    void closePopUp();
};
