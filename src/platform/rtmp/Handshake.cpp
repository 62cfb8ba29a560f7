#include "platform/rtmp/Handshake.h"

#include "platform/rtmp/RtmpConstants.h"

#include <QRandomGenerator>

#include <algorithm>

namespace platform::rtmp {

Handshake::Handshake(Role role) : m_role(role)
{
}

QByteArray Handshake::makeOwnPacket() const
{
    QByteArray packet(kHandshakePacketSize, Qt::Uninitialized);
    // time (4 bytes, zero is allowed) and four zero bytes: the plain handshake.
    std::fill(packet.begin(), packet.begin() + 8, '\0');
    auto* words = reinterpret_cast<quint32*>(packet.data() + 8);
    QRandomGenerator::global()->fillRange(words, (kHandshakePacketSize - 8) / 4);
    return packet;
}

QByteArray Handshake::start()
{
    if (m_state != State::Initial)
        return {};
    m_state = State::AwaitVersionAndFirst;
    if (m_role == Role::Server)
        return {};
    m_own = makeOwnPacket();
    QByteArray out;
    out.append(char(kRtmpVersion));
    out.append(m_own);
    return out;
}

qsizetype Handshake::feed(const char* data, qsizetype size, QByteArray& out)
{
    if (m_state == State::Initial)
        out.append(start());
    qsizetype used = 0;
    while (used < size && (m_state == State::AwaitVersionAndFirst || m_state == State::AwaitSecond)) {
        const qsizetype want = (m_state == State::AwaitVersionAndFirst ? 1 + kHandshakePacketSize
                                                                       : kHandshakePacketSize)
            - m_pending.size();
        const qsizetype take = std::min(want, size - used);
        m_pending.append(data + used, take);
        used += take;
        if (take < want)
            break;

        if (m_state == State::AwaitVersionAndFirst) {
            const quint8 version = quint8(m_pending.at(0));
            if (version != kRtmpVersion) {
                m_state = State::Failed;
                m_error = QStringLiteral("unsupported RTMP version %1").arg(version);
                m_pending.clear();
                return used;
            }
            const QByteArray peerFirst = m_pending.mid(1);
            if (m_role == Role::Client) {
                out.append(peerFirst); // C2 echoes S1
            } else {
                m_own = makeOwnPacket();
                out.append(char(kRtmpVersion));
                out.append(m_own);
                out.append(peerFirst); // S2 echoes C1
            }
            m_state = State::AwaitSecond;
        } else {
            // The echo is not checked: peers differ in what they put into it.
            m_state = State::Done;
        }
        m_pending.clear();
    }
    return used;
}

} // namespace platform::rtmp
