#pragma once

#include <QtGlobal>

// Wire constants of the RTMP protocol, named once.
namespace platform::rtmp {

inline constexpr quint8 kRtmpVersion = 3;
inline constexpr int kHandshakePacketSize = 1536;

// Chunk sizes and limits. A peer may announce any 31-bit chunk size; anything above
// kMaxChunkSize is refused so that one chunk can never ask for more than 16 MiB.
inline constexpr quint32 kDefaultChunkSize = 128;
inline constexpr quint32 kMaxChunkSize = 1u << 24;
inline constexpr quint32 kMaxMessageLength = 16u * 1024 * 1024;
inline constexpr quint32 kExtendedTimestampMarker = 0xFFFFFF;
inline constexpr quint32 kMinChunkStreamId = 2;
inline constexpr quint32 kMaxChunkStreamId = 65599; // 64 + 0xFFFF

// Chunk stream ids this client sends on.
inline constexpr quint32 kCsidProtocolControl = 2;
inline constexpr quint32 kCsidCommand = 3;
inline constexpr quint32 kCsidStreamCommand = 8;
inline constexpr quint32 kCsidAudio = 6;
inline constexpr quint32 kCsidVideo = 7;
inline constexpr quint32 kCsidData = 5;

namespace MessageType {
inline constexpr quint8 SetChunkSize = 1;
inline constexpr quint8 Abort = 2;
inline constexpr quint8 Acknowledgement = 3;
inline constexpr quint8 UserControl = 4;
inline constexpr quint8 WindowAckSize = 5;
inline constexpr quint8 SetPeerBandwidth = 6;
inline constexpr quint8 Audio = 8;
inline constexpr quint8 Video = 9;
inline constexpr quint8 DataAmf3 = 15;
inline constexpr quint8 SharedObjectAmf3 = 16;
inline constexpr quint8 CommandAmf3 = 17;
inline constexpr quint8 DataAmf0 = 18;
inline constexpr quint8 SharedObjectAmf0 = 19;
inline constexpr quint8 CommandAmf0 = 20;
inline constexpr quint8 Aggregate = 22;
} // namespace MessageType

namespace UserControlEvent {
inline constexpr quint16 StreamBegin = 0;
inline constexpr quint16 StreamEof = 1;
inline constexpr quint16 StreamDry = 2;
inline constexpr quint16 SetBufferLength = 3;
inline constexpr quint16 StreamIsRecorded = 4;
inline constexpr quint16 PingRequest = 6;
inline constexpr quint16 PingResponse = 7;
} // namespace UserControlEvent

namespace PeerBandwidthLimit {
inline constexpr quint8 Hard = 0;
inline constexpr quint8 Soft = 1;
inline constexpr quint8 Dynamic = 2;
} // namespace PeerBandwidthLimit

// Values the client announces in its connect command.
inline constexpr double kConnectCapabilities = 239;
inline constexpr double kConnectAudioCodecs = 3575;
inline constexpr double kConnectVideoCodecs = 252;
inline constexpr double kConnectVideoFunction = 1;
inline constexpr quint32 kDefaultWindowAckSize = 2'500'000;
inline constexpr quint32 kClientOutChunkSize = 4096;

} // namespace platform::rtmp
