/*
 * Reads "key: value" lines from the settings file and chooses a camera with their help.
 * getSetting() decodes the file and hands the text to readText(), which fills two lists that the
 * getters search on every call. Before the first read, or when the file is missing, the lists are
 * empty, so the switches are off and the front camera's name is "". chooseCameraIndex() combines
 * that name with the platform's camera names and facing flags.
 */
#include "shell/device/CameraSettingHelper.h"

#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/text/StringHelper.h"

#include "platform/device/Device.h"
#include "platform/text/ShiftJis.h"

#include <QDir>
#include <QFile>

const QString CameraSettingHelper::FRONT_CAMER_LABEL = QStringLiteral("FrontCamera");
const QString CameraSettingHelper::ENHANCED_MICROPHONE_LABEL = QStringLiteral("EnhancedMicrophone");
const QString CameraSettingHelper::AUDIO_ECHO_CANCEL_LABEL = QStringLiteral("AudioEchoCancel");
const QString CameraSettingHelper::ON = QStringLiteral("ON");
const QString CameraSettingHelper::FILE_NAME = QStringLiteral("CameraSetting.kvf");

namespace {

// g_values.at(i) belongs to g_keys.at(i), so both lists must be appended to and cleared together.
// Duplicate keys are all kept, and lookup() takes the first.
QStringList g_keys;
QStringList g_values;

// The value of the first line holding the key, or null when none does.
QString lookup(const QString& key)
{
    const qsizetype i = g_keys.indexOf(key);
    return i < 0 ? QString() : g_values.at(i);
}

} // namespace

QString CameraSettingHelper::filePath()
{
    // Always below "sorvanti/", also where the app folder is the documents folder itself.
    return QDir(platform::Device::documentsFolder()).filePath(Const::PATH_DOCUMENT_DIRECTORY + FILE_NAME);
}

void CameraSettingHelper::getSetting()
{
    // Cleared before the file is looked for, so settings of an earlier read do not survive when
    // the file is gone.
    g_keys.clear();
    g_values.clear();
    QFile file(filePath());
    if (!file.exists())
        return;
    // Stays empty when the file cannot be opened, which gives the same result as a missing file.
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = platform::ShiftJis::decode(file.readAll());
    readText(text);
}

void CameraSettingHelper::readText(const QString& text)
{
    g_keys.clear();
    g_values.clear();
    // Any line end separates lines, and only the first colon separates key from value,
    // so a camera name with a colon stays whole.
    for (const QString& line : StringHelper::splitLines(text)) {
        if (line.isEmpty())
            continue;
        // A line without a colon is kept as a key with a null value.
        QString key = line;
        QString value;
        // Example: in the line #FrontCamera : "USB: Cam" the first colon is at 13. keyEnd steps
        // back over the space to 12 and valueStart moves on to 15, giving the key #FrontCamera
        // and, once the quotes are removed, the value USB: Cam. The "#" is dropped below, so the
        // key matches its label.
        if (const qsizetype colon = line.indexOf(u':'); colon >= 0) {
            qsizetype keyEnd = colon;
            while (keyEnd > 0 && line.at(keyEnd - 1) == u' ')
                --keyEnd;
            qsizetype valueStart = colon + 1;
            while (valueStart < line.size() && line.at(valueStart) == u' ')
                ++valueStart;
            key = line.left(keyEnd);
            value = line.mid(valueStart);
            // Removes every double quote, also one in the middle of the value.
            value.remove(u'"');
        }
        if (key.startsWith(u'#'))
            key.remove(0, 1);
        g_keys.append(key);
        g_values.append(value);
    }
}

QString CameraSettingHelper::frontCamera()
{
    // Turns a missing key and a line without a colon into the same empty, non-null text;
    // existFrontCamera() tells the two apart.
    const QString v = lookup(FRONT_CAMER_LABEL);
    return v.isNull() ? QStringLiteral("") : v;
}

bool CameraSettingHelper::existFrontCamera() { return g_keys.contains(FRONT_CAMER_LABEL); }

int CameraSettingHelper::connectFrontCamera() { return connectFrontCamera(platform::Device::cameraNames()); }

int CameraSettingHelper::connectFrontCamera(const QStringList& cameraNames)
{
    if (cameraNames.isEmpty())
        return -1;
    // The whole name must match, case included; indexOf gives -1 for a camera that is not
    // connected.
    return int(cameraNames.indexOf(frontCamera()));
}

// Example with three cameras and the flags false, true, false: the result is 1 unless a desktop
// finds its named camera first. With no flag true it is 2, the last camera.
int CameraSettingHelper::chooseCameraIndex(const QStringList& cameraNames, const QList<bool>& facesUser, bool desktop)
{
    if (cameraNames.isEmpty())
        return -1;
    if (desktop) {
        if (const int named = connectFrontCamera(cameraNames); named >= 0)
            return named;
    }
    const qsizetype front = facesUser.indexOf(true);
    // The flags come as a separate list, so an index beyond the camera names is not used.
    if (front >= 0 && front < cameraNames.size())
        return int(front);
    return int(cameraNames.size() - 1);
}

int CameraSettingHelper::chooseCameraIndex()
{
    return chooseCameraIndex(platform::Device::cameraNames(), platform::Device::camerasFacingUser(),
                             CommonHelper::osType() == Const::OS_TYPE_PC);
}

// Only the exact text "ON" counts; "on" or a missing key means off.
bool CameraSettingHelper::existEnhancedMicrophone() { return lookup(ENHANCED_MICROPHONE_LABEL) == ON; }

bool CameraSettingHelper::audioEchoCancelOn() { return lookup(AUDIO_ECHO_CANCEL_LABEL) == ON; }

QStringList CameraSettingHelper::keys() { return g_keys; }
QStringList CameraSettingHelper::values() { return g_values; }
