#pragma once

#include <QString>
#include <QStringList>

// The camera settings file "CameraSetting.kvf" in the app's documents folder, read once
// at start-up: which camera counts as the front camera, and whether the enhanced
// (echo-cancelling) microphone and its echo cancellation are wanted.
class CameraSettingHelper
{
public:
    CameraSettingHelper() = delete;

    static const QString FRONT_CAMER_LABEL;
    static const QString ENHANCED_MICROPHONE_LABEL;
    static const QString AUDIO_ECHO_CANCEL_LABEL;
    static const QString ON;
    static const QString FILE_NAME;

    // Reads the settings file; a missing or unreadable file leaves every setting off.
    static void getSetting();
    // Reads settings text as the file would hold it (decoded).
    static void readText(const QString& text);
    static QString filePath();

    static QString frontCamera();
    static bool existFrontCamera();
    // Position of frontCamera among the platform's camera names; -1 without cameras or
    // when it is not connected.
    static int connectFrontCamera();
    static int connectFrontCamera(const QStringList& cameraNames);
    // The camera the student's own stream uses: on desktop computers (os type "pc") the
    // connected camera named by "FrontCamera"; otherwise, or when it is not connected,
    // the first camera facing the user, else the last one; -1 without cameras.
    static int chooseCameraIndex(const QStringList& cameraNames, const QList<bool>& facesUser, bool desktop);
    static int chooseCameraIndex();
    static bool existEnhancedMicrophone();
    static bool enhancedMicrophoneOn() { return existEnhancedMicrophone(); }
    static bool audioEchoCancelOn();

    // The settings as read, in line order.
    static QStringList keys();
    static QStringList values();
};
