/*
 * Passes the parent on to the platform's view controller.
 */
#include "shell/CommonViewController.h"

CommonViewController::CommonViewController(QObject* parent)
    : platform::ViewController(parent)
{
}
