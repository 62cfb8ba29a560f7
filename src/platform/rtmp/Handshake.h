#pragma once

// The RTMP handshake, client or server side, as a byte-in/byte-out state machine with no
// socket of its own.
//
// Client:  Handshake hs(Handshake::Role::Client);
//          socket.write(hs.start());                 // C0 + C1
//          on bytes: QByteArray reply;
//                    qsizetype used = hs.feed(data, size, reply);
//                    socket.write(reply);            // C2 once S0 + S1 are in
//                    if (hs.isDone()) the bytes after `used` belong to the chunk stream.
// Server:  the same with Role::Server; start() is empty, feed() answers C0 + C1 with
//          S0 + S1 + S2 and is done once C2 is in.
// The plain (unsigned) handshake: the peer's random block is echoed back.

#include <QByteArray>
#include <QString>

namespace platform::rtmp {

class Handshake
{
public:
    enum class Role { Client, Server };

    explicit Handshake(Role role);

    // What to send before anything is received (client: C0 + C1; server: nothing).
    QByteArray start();
    // Takes handshake bytes from data and appends what must be sent to out. Returns how
    // many bytes were consumed; bytes after them are not handshake bytes. Returns 0 and
    // takes nothing once done or failed.
    qsizetype feed(const char* data, qsizetype size, QByteArray& out);

    bool isDone() const { return m_state == State::Done; }
    bool hasFailed() const { return m_state == State::Failed; }
    QString errorString() const { return m_error; }

private:
    enum class State { Initial, AwaitVersionAndFirst, AwaitSecond, Done, Failed };

    QByteArray makeOwnPacket() const;

    Role m_role;
    State m_state = State::Initial;
    QByteArray m_pending; // bytes of the packet being collected
    QByteArray m_own;     // our C1 / S1
    QString m_error;
};

} // namespace platform::rtmp
