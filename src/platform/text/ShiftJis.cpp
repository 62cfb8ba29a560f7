#include "platform/text/ShiftJis.h"

#include <QTextCodec>

namespace platform {

namespace {
QTextCodec* codec()
{
    // Looked up once; the codec objects live for the whole run.
    static QTextCodec* const shiftJis = QTextCodec::codecForName("Shift_JIS");
    return shiftJis;
}
bool isLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
} // namespace

QString ShiftJis::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString(u""_qs);
    // The codec keeps a lead byte cut off at the end to itself; find it here so that a
    // truncated body still shows that something was lost.
    qsizetype i = 0;
    bool cutLead = false;
    while (i < bytes.size()) {
        if (isLeadByte(static_cast<unsigned char>(bytes.at(i)))) {
            if (i + 1 == bytes.size()) {
                cutLead = true;
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    QString text = codec()->toUnicode(bytes.constData(), cutLead ? bytes.size() - 1 : bytes.size());
    if (cutLead)
        text.append(QChar::ReplacementCharacter);
    return text;
}

QByteArray ShiftJis::encode(const QString& text)
{
    if (text.isEmpty())
        return QByteArray("");
    return codec()->fromUnicode(text);
}

} // namespace platform
