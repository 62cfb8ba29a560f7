// The entry of the module that holds the menu and lesson screens (see src/CMakeLists.txt):
// the program loads it when the first of these screens is pushed and calls this once.
// Loading it has registered its QML modules and resources already.

#include "engine/CommandHelper.h"
#include "engine/EngineTypes.h"
#include "engine/ICommandChannel.h"
#include "menus/ClassListViewController.h"
#include "platform/media/MediaTypes.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/MovieViewController.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT void sorvantiRegisterScreens()
{
    registerEngineTypes();
    platform::registerMediaTypes();
    // Lesson dispatchers talk to the media server through the RTMP command channel.
    ICommandChannel::setDefaultFactory(CommandHelper::factory());
    ClassListViewController::registerViews();
    LessonViewController::registerView();
    MovieViewController::registerView();
}
