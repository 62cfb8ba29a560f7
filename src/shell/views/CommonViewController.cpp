#include "shell/views/CommonViewController.h"

CommonViewController::CommonViewController(QObject* parent)
    : platform::ViewController(parent)
{
}
