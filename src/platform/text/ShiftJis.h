#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Served texts and local text files are Shift-JIS in the Windows code page 932 form
// (vendor characters such as ① and 髙, and ～ as U+FF5E).
class ShiftJis
{
public:
    // Bytes that form no character become U+FFFD; a cut multi-byte character at the end
    // is dropped the same way. Never fails.
    static QString decode(const QByteArray& bytes);
    // Characters without a Shift-JIS form become "?".
    static QByteArray encode(const QString& text);
};

} // namespace platform
