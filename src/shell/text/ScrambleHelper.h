#pragma once

#include <QString>

// The keyless scrambler of the saved-login record. It hides the record from a casual
// look only; nothing secret is kept in what it writes.
class ScrambleHelper
{
public:
    ScrambleHelper() = delete;

    // URL escape (UTF-8; letters, digits and "-._~" stay), Base64 with a line feed after
    // every 76th character, one blank added to an odd length, then the characters taken
    // alternately from the front and the back.
    static QString encode(const QString& text);
    // Undoes encode; any percent escape is undone, characters outside the Base64
    // alphabet are skipped.
    static QString decode(const QString& text);
};
