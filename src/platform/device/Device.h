#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// The device facilities that are plain calls: folders, the system browser, keep-awake
// and the free-memory figure.
class Device
{
public:
    // The user's documents folder (created when missing).
    static QString documentsFolder();
    // The app's private storage folder (created when missing), where downloaded lessons lie:
    // "lessons" in the app's local data folder, apart from the local stores.
    static QString appStorageFolder();
    // Tests point the folders at temporary ones; an empty path restores the default.
    static void setDocumentsFolder(const QString& path);
    static void setAppStorageFolder(const QString& path);

    // Opens the URL in the system browser; only http and https URLs are opened.
    // Returns whether the URL was handed to the browser.
    static bool openInBrowser(const QUrl& url);
    static bool isBrowsable(const QUrl& url);

    // Keeps the screen on while set, until the application quits (KeepAwake). Returns
    // whether the platform takes the wish.
    static bool setKeepAwake(bool on);
    static bool keepAwake();

    // Names of the connected cameras as the platform lists them (its description text).
    static QStringList cameraNames();
    // For each of those cameras, whether it faces the user.
    static QList<bool> camerasFacingUser();

    // Free memory in bytes as the system counts it available, -1 when unknown.
    static qint64 freeMemoryBytes();
    // Reads "MemAvailable" (else "MemFree") of /proc/meminfo text, in bytes; -1 when absent.
    static qint64 parseMeminfo(const QByteArray& text);
};

} // namespace platform
