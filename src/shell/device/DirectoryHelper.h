#pragma once

#include <QString>

// The app folder: "sorvanti/" in the device's documents folder (the documents folder
// itself on an iPhone), created when missing on every call.
class DirectoryHelper
{
public:
    DirectoryHelper() = delete;

    static QString documentsDirectory();
    // The same decision for a given os type and operating-system description.
    static QString documentsDirectory(const QString& osType, const QString& osDescription);
};
