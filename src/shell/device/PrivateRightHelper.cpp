#include "shell/device/PrivateRightHelper.h"

#include "platform/device/CameraRoll.h"

#include <QList>
#include <QPointer>

using platform::PermissionKind;
using platform::PermissionStatus;
using platform::Permissions;

namespace {

// What a request is for: the picture road and the camera-roll callback ask the same
// permission but are answered separately.
enum class Road { Camera, Microphone, CameraRoll, Picture };

struct State {
    PrivateRightHelper::Callback camera;
    PrivateRightHelper::Callback microphone;
    PrivateRightHelper::Callback cameraRoll;
    QPointer<platform::CameraRoll> pendingRoll;
    QImage pendingPicture;
    bool picturePending = false;
    std::function<void()> activeFunction;
    bool open = false;        // our request waits for the platform's answer
    QList<Road> waiting;      // requests refused while one was open, in order
    quint64 generation = 0;   // answers of requests made before a reset are ignored
};

State& state()
{
    static State s;
    return s;
}

PermissionKind kindOf(Road road)
{
    switch (road) {
    case Road::Camera:
        return PermissionKind::Camera;
    case Road::Microphone:
        return PermissionKind::Microphone;
    default:
        return PermissionKind::CameraRoll;
    }
}

bool decided(PermissionStatus s) { return s != PermissionStatus::Undecided; }

void addPending()
{
    State& s = state();
    const QImage picture = s.pendingPicture;
    QPointer<platform::CameraRoll> roll = s.pendingRoll;
    s.pendingPicture = {};
    s.picturePending = false;
    if (roll)
        roll->addImage(picture);
}

void run(Road road);

void issueWaiting()
{
    State& s = state();
    while (!s.open && !s.waiting.isEmpty())
        run(s.waiting.takeFirst());
}

void callFor(Road road);

void onAnswer(Road road, PermissionStatus answer)
{
    State& s = state();
    s.open = false;
    // The answer settles every waiting request of the same road.
    s.waiting.removeAll(road);
    try {
        if (road == Road::Picture) {
            if (answer == PermissionStatus::Granted && s.picturePending)
                addPending();
            else {
                s.pendingPicture = {};
                s.picturePending = false;
            }
        } else if (decided(answer)) {
            callFor(road);
        }
    } catch (...) {
        // A failing callback must not strand the requests that wait behind it.
        issueWaiting();
        throw;
    }
    issueWaiting();
}

void ask(Road road)
{
    State& s = state();
    if (s.open) {
        if (!s.waiting.contains(road))
            s.waiting.append(road);
        return;
    }
    const quint64 generation = s.generation;
    s.open = true;
    const bool asked = Permissions::backend().request(kindOf(road), [road, generation](PermissionStatus answer) {
        if (state().generation == generation)
            onAnswer(road, answer);
    });
    if (!asked) {
        // Someone else's request is open on the platform; ours is asked again with the
        // next answer that reaches us.
        s.open = false;
        if (!s.waiting.contains(road))
            s.waiting.append(road);
    }
}

void callFor(Road road)
{
    State& s = state();
    const PrivateRightHelper::Callback& cb =
        road == Road::Camera ? s.camera : (road == Road::Microphone ? s.microphone : s.cameraRoll);
    if (cb) {
        const PrivateRightHelper::Callback copy = cb;
        copy();
    }
}

// One permission road: call at once when granted (or, for camera and microphone, when the
// device has none to give), else ask.
void run(Road road)
{
    auto& backend = Permissions::backend();
    const PermissionKind kind = kindOf(road);
    if (road == Road::Picture) {
        if (!state().picturePending)
            return;
        if (backend.status(kind) == PermissionStatus::Granted)
            addPending();
        else
            ask(road);
        return;
    }
    if (backend.status(kind) == PermissionStatus::Granted) {
        callFor(road);
        return;
    }
    if (road != Road::CameraRoll && !backend.isSupported(kind)) {
        callFor(road);
        return;
    }
    ask(road);
}

} // namespace

void PrivateRightHelper::getFrontCamera(Callback callback)
{
    state().camera = std::move(callback);
    run(Road::Camera);
}

void PrivateRightHelper::getMicrophone(Callback callback)
{
    state().microphone = std::move(callback);
    run(Road::Microphone);
}

void PrivateRightHelper::getCameraRoll(Callback callback)
{
    state().cameraRoll = std::move(callback);
    run(Road::CameraRoll);
}

platform::CameraRoll* PrivateRightHelper::addBitmapData(platform::CameraRoll* cameraRoll, const QImage& picture)
{
    State& s = state();
    s.pendingRoll = cameraRoll;
    s.pendingPicture = picture;
    s.picturePending = true;
    run(Road::Picture);
    return cameraRoll;
}

void PrivateRightHelper::setActiveFunction(std::function<void()> function)
{
    state().activeFunction = std::move(function);
}

void PrivateRightHelper::active()
{
    if (state().activeFunction) {
        const auto copy = state().activeFunction;
        copy();
    }
}

void PrivateRightHelper::inactive() {}

PermissionStatus PrivateRightHelper::cameraStatus() { return Permissions::backend().status(PermissionKind::Camera); }

PermissionStatus PrivateRightHelper::microphoneStatus()
{
    return Permissions::backend().status(PermissionKind::Microphone);
}

PermissionStatus PrivateRightHelper::cameraRollStatus()
{
    return Permissions::backend().status(PermissionKind::CameraRoll);
}

void PrivateRightHelper::reset()
{
    const quint64 next = state().generation + 1;
    state() = State{};
    state().generation = next;
}
