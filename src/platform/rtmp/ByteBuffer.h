#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstring>
#include <string>
#include <utility>
#include <stdexcept>

namespace platform::rtmp {

// Bytes from the peer that do not form what was expected: too short, a bad marker, a
// reference to nothing, a nesting too deep. The message is for logs, never for users.
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A value that the wire format cannot carry (a string too long for its length field,
// a type AMF has no form for).
class EncodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Bounds-checked big-endian reader. Every read checks the bytes left first and throws
// DecodeError when too few remain, so no length taken from the wire is ever trusted.
// Built from a QByteArray it keeps a shared copy; built from a view it reads the caller's
// bytes, which must outlive it.
class ByteReader
{
public:
    explicit ByteReader(QByteArrayView data) : m_view(data) {}
    explicit ByteReader(const QByteArray& data) : m_owned(data), m_view(m_owned) {}
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    qsizetype remaining() const { return m_view.size() - m_pos; }
    qsizetype position() const { return m_pos; }
    qsizetype size() const { return m_view.size(); }
    bool atEnd() const { return m_pos >= m_view.size(); }

    quint8 u8()
    {
        need(1);
        return quint8(m_view[m_pos++]);
    }
    // The next byte without consuming it.
    quint8 peekU8() const
    {
        need(1);
        return quint8(m_view[m_pos]);
    }
    quint16 u16() { return quint16(readBE(2)); }
    quint32 u24() { return quint32(readBE(3)); }
    quint32 u32() { return quint32(readBE(4)); }
    qint16 s16() { return qint16(u16()); }
    qint32 s32() { return qint32(u32()); }
    // The RTMP chunk header's message stream id is the one little-endian field.
    quint32 u32le()
    {
        need(4);
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | quint8(m_view[m_pos + i]);
        m_pos += 4;
        return v;
    }
    // IEEE 754 double, big-endian.
    double f64()
    {
        const quint64 bits = readBE(8);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    QByteArray bytes(qsizetype n) { return view(n).toByteArray(); }
    // A view into the reader's bytes; valid while the reader's data lives.
    QByteArrayView view(qsizetype n)
    {
        need(n);
        const QByteArrayView v = m_view.sliced(m_pos, n);
        m_pos += n;
        return v;
    }
    QString utf8(qsizetype n) { return QString::fromUtf8(view(n)); }
    void skip(qsizetype n)
    {
        need(n);
        m_pos += n;
    }
    // Everything not read yet.
    QByteArrayView rest()
    {
        const QByteArrayView v = m_view.sliced(m_pos);
        m_pos = m_view.size();
        return v;
    }

private:
    void need(qsizetype n) const
    {
        if (n < 0 || n > remaining())
            throw DecodeError("truncated: " + std::to_string(n) + " bytes needed, "
                              + std::to_string(remaining()) + " left");
    }
    quint64 readBE(int n)
    {
        need(n);
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | quint8(m_view[m_pos + i]);
        m_pos += n;
        return v;
    }

    QByteArray m_owned;
    QByteArrayView m_view;
    qsizetype m_pos = 0;
};

// Big-endian writer appending to the QByteArray it owns.
class ByteWriter
{
public:
    ByteWriter() = default;
    explicit ByteWriter(qsizetype reserve) { m_data.reserve(reserve); }

    void u8(quint8 v) { m_data.append(char(v)); }
    void u16(quint16 v) { writeBE(v, 2); }
    void u24(quint32 v) { writeBE(v, 3); }
    void u32(quint32 v) { writeBE(v, 4); }
    void s16(qint16 v) { u16(quint16(v)); }
    void s32(qint32 v) { u32(quint32(v)); }
    void u32le(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            m_data.append(char((v >> (8 * i)) & 0xff));
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        writeBE(bits, 8);
    }
    void bytes(QByteArrayView v) { m_data.append(v); }

    qsizetype size() const { return m_data.size(); }
    const QByteArray& data() const { return m_data; }
    QByteArray take() { return std::exchange(m_data, {}); }
    // Overwrites a u32 written earlier (a length known only after its body).
    void patchU32(qsizetype at, quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            m_data[at + i] = char((v >> (8 * (3 - i))) & 0xff);
    }

private:
    void writeBE(quint64 v, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            m_data.append(char((v >> (8 * i)) & 0xff));
    }

    QByteArray m_data;
};

} // namespace platform::rtmp
