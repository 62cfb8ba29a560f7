#include "platform/text/ShiftJis.h"

#include <QTextCodec>

#include <cstring>

namespace platform {

namespace {
QTextCodec* codec()
{
    // Looked up once; the codec objects live for the whole run.
    static QTextCodec* const shiftJis = QTextCodec::codecForName("Shift_JIS");
    return shiftJis;
}
} // namespace

namespace {

// Characters of the code page, learnt once from the codec: what a single byte and what a
// lead byte with each trail byte decode to where the codec gives exactly that character
// and consumes exactly those bytes. Everything else (bytes forming no character, cut
// pairs) is left to the codec itself, so decoding stays the codec's, character for
// character, at a table lookup per character.
struct Tables {
    char16_t single[256] = {};
    bool singleKnown[256] = {};
    char16_t pair[64][256] = {}; // row: lead byte index (0x81-0x9F, then 0xE0-0xFC)
    bool pairKnown[64][256] = {};
};

int leadRow(unsigned char c)
{
    if (c >= 0x81 && c <= 0x9F)
        return c - 0x81;
    if (c >= 0xE0 && c <= 0xFC)
        return 31 + (c - 0xE0);
    return -1;
}

const Tables& tables()
{
    static const Tables* const built = [] {
        auto* t = new Tables;
        QTextCodec* c = codec();
        // A probe ends in "A": the character is known only when the codec gives it and
        // then the "A", so no byte of the probe was left pending or swallowed.
        const auto probe = [c](const char* bytes, int size, char16_t* out) {
            char buffer[3];
            std::memcpy(buffer, bytes, size_t(size));
            buffer[size] = 'A';
            const QString s = c->toUnicode(buffer, size + 1);
            if (s.size() != 2 || s.at(1) != u'A' || s.at(0) == QChar::ReplacementCharacter)
                return false;
            *out = s.at(0).unicode();
            return true;
        };
        for (int b = 0; b < 256; ++b) {
            if (leadRow(static_cast<unsigned char>(b)) >= 0)
                continue;
            const char byte = static_cast<char>(b);
            t->singleKnown[b] = probe(&byte, 1, &t->single[b]);
        }
        for (int lead = 0; lead < 256; ++lead) {
            const int row = leadRow(static_cast<unsigned char>(lead));
            if (row < 0)
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                t->pairKnown[row][trail] = probe(bytes, 2, &t->pair[row][trail]);
            }
        }
        return t;
    }();
    return *built;
}

} // namespace

QString ShiftJis::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString(u""_qs);
    const Tables& t = tables();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    QString text(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        if (t.singleKnown[b]) {
            out[o++] = t.single[b];
            ++i;
            continue;
        }
        const int row = leadRow(b);
        if (row >= 0 && i + 1 < n && t.pairKnown[row][in[i + 1]]) {
            out[o++] = t.pair[row][in[i + 1]];
            i += 2;
            continue;
        }
        // Something the tables do not know: the codec decodes it together with the bytes
        // up to and including the next byte below 0x40. No such byte is a lead or a trail,
        // so the codec has nothing pending behind it and the rest decodes as before.
        qsizetype end = i + 1;
        while (end < n && in[end] >= 0x40)
            ++end;
        if (end < n)
            ++end;
        // A lead byte cut off at the very end is kept by the codec to itself; it is found
        // by stepping over the piece as byte pairs, so that a truncated body still shows
        // that something was lost.
        bool cutLead = false;
        if (end == n) {
            qsizetype k = i;
            while (k < n) {
                if (leadRow(in[k]) >= 0) {
                    if (k + 1 == n) {
                        cutLead = true;
                        break;
                    }
                    k += 2;
                } else {
                    ++k;
                }
            }
        }
        const QString piece = codec()->toUnicode(reinterpret_cast<const char*>(in + i),
                                                 int((cutLead ? n - 1 : end) - i));
        const qsizetype room = text.size() - o;
        if (piece.size() + (cutLead ? 1 : 0) > room) {
            // Never seen: the codec gave more characters than bytes. Grow the buffer.
            text.resize(o + piece.size() + 1 + (n - end));
            out = reinterpret_cast<char16_t*>(text.data());
        }
        std::memcpy(out + o, piece.utf16(), size_t(piece.size()) * sizeof(char16_t));
        o += piece.size();
        if (cutLead)
            out[o++] = QChar::ReplacementCharacter;
        i = end;
    }
    text.resize(o);
    return text;
}

QByteArray ShiftJis::encode(const QString& text)
{
    if (text.isEmpty())
        return QByteArray("");
    return codec()->fromUnicode(text);
}

} // namespace platform
