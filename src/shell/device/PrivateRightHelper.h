#pragma once

#include "platform/device/Permissions.h"

#include <QImage>

#include <functional>

namespace platform {
class CameraRoll;
}

// Permission to use the camera, the microphone and the camera roll, and the activation
// hook. A callback takes nothing: the caller reads the permission status when it runs.
// Only one platform request is open at a time; a request made meanwhile waits and is
// asked once the open one is answered, so no caller is left without an answer. A device
// without a camera or microphone reports it as decided (Unsupported).
class PrivateRightHelper
{
public:
    PrivateRightHelper() = delete;

    using Callback = std::function<void()>;
    static constexpr int FRONT_CAMERA_INDEX_IOS = 1;

    static void getFrontCamera(Callback callback);
    static void getMicrophone(Callback callback);
    static void getCameraRoll(Callback callback);
    // Adds the picture to the camera roll, asking for the permission first when needed;
    // a later call replaces a pair still waiting. Returns the camera roll given, on which
    // the caller listens for failures of the adding.
    static platform::CameraRoll* addBitmapData(platform::CameraRoll* cameraRoll, const QImage& picture);

    static void setActiveFunction(std::function<void()> function);
    static void active();
    static void inactive();

    static platform::PermissionStatus cameraStatus();
    static platform::PermissionStatus microphoneStatus();
    static platform::PermissionStatus cameraRollStatus();

    // Forgets callbacks, waiting requests, the pending picture and the hook (tests).
    static void reset();
};
