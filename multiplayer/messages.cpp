// Orvel multiplayer — sending and receiving typed messages.
//
// Each message body is checked (see wire.hpp) before anything is built from
// it; a body that fails is dropped and counted. Received messages wait in a
// queue bounded in bytes (the session's limit), so a program that takes
// messages slower than they come loses the oldest unguaranteed ones first.
// Images, bitmaps, sounds and meshes travel through memory block 257 with
// the memory-block library's conversions.

#include <cstring>

#include "memblock/memblock.hpp"
#include "multiplayer/multiplayer_internal.hpp"
#include "multiplayer/wire.hpp"

#include <orvel/multiplayer.hpp>

namespace orvel::multiplayer {

namespace {

using memblock::ObjectKind;

// Errors of the receive side when the transfer block cannot be made.
constexpr uint32_t kErrTransferBlock = 7000, kErrTransferSound = 3000;
// Runtime error numbers of the memory-block library. They are raised here for block numbers given
// to the memblock send and receive commands.
constexpr uint32_t kErrBlockNumber = 5101, kErrBlockMissing = 5103, kErrBlockNotMade = 5104;

// The session's player id of a local number (0: everybody); false when the
// number names nobody.
bool Addressee(int player, uint32_t& id) {
    // Player 0 is passed to the session as id 0 and means every player. Other numbers must name a
    // filled entry of the local table. For example, player 3 sends only when gMp.table[3] holds a
    // session id.
    if (player == 0) {
        id = 0;
        return true;
    }
    if (player < 1 || player > kMaxLocalPlayers || gMp.table[player] == 0) return false;
    id = gMp.table[player];
    return true;
}

platform::net::Session* SendingSession() {
    // State 0 means no hosted or joined session. Sending is refused then, even when a session
    // object exists after choosing a connection.
    if (!gMp.net || !gMp.net->session || gMp.state == 0) return nullptr;
    return gMp.net->session.get();
}

// Only a guaranteed value of exactly 1 asks for guaranteed delivery; callers pass guaranteed == 1.
// Both a missing session and an unknown player end in the network warning without raising an
// error.
void Send(int player, int32_t type, const void* payload, uint32_t size, bool guaranteed) {
    platform::net::Session* s = SendingSession();
    uint32_t to = 0;
    if (!s || !Addressee(player, to)) return core::Warning(kWarnNet);
    const std::vector<uint8_t> body = BuildMessage(type, payload, size);
    if (!s->Send(gMp.net->ownId, to, body.data(), body.size(), guaranteed)) core::Warning(kWarnNet);
}

// The object travels as its memory-block form, header words followed by the payload. So the
// receiver can rebuild it with ObjectFromBlock.
void SendObject(int player, ObjectKind kind, int32_t type, int object, bool guaranteed) {
    if (!SendingSession()) return core::Warning(kWarnNet);
    // The conversion checks the object's number and existence and raises
    // their errors; the transfer block exists afterwards only when it worked.
    memblock::Free(memblock::kTransferBlock);
    memblock::BlockFromObject(kind, memblock::kTransferBlock, object);
    if (!memblock::Exists(memblock::kTransferBlock)) return;
    Send(player, type, memblock::Address(memblock::kTransferBlock),
         uint32_t(memblock::Size(memblock::kTransferBlock)), guaranteed);
}

void ReceiveObject(ObjectKind kind, int32_t type, int object, bool inRange, uint32_t rangeError) {
    // A call that names a kind other than the current message's is silently ignored. The range
    // error is raised only when the type matches.
    if (gMp.current.type != type) return;
    if (!inRange) return core::SetError(rangeError);
    const uint32_t blockError = kind == ObjectKind::kSound ? kErrTransferSound : kErrTransferBlock;
    const std::vector<uint8_t>& data = gMp.current.data;
    // An empty body yields no block, and the error is raised instead. MakeWithSize replaces any
    // earlier block 257.
    uint8_t* block = data.empty() ? nullptr : memblock::MakeWithSize(memblock::kTransferBlock, int(data.size()));
    if (!block) return core::SetError(blockError);
    std::memcpy(block, data.data(), data.size());
    // ObjectFromBlock repeats the number checks and checks the header against the block's size. It
    // raises its own errors when the body is malformed.
    memblock::ObjectFromBlock(kind, object, memblock::kTransferBlock);
}

}  // namespace

// Events are read until the first non-message event, which is recorded and ends the call. Later
// events stay with the session for the next Drain. Each session-event query therefore drains
// before reading its flag.
void Drain() {
    platform::net::Session* s = gMp.net && gMp.net->session ? gMp.net->session.get() : nullptr;
    if (!s) return;
    // The byte limit is only reapplied while the queue is empty. A changed setting does not cut
    // messages that are already waiting.
    if (gMp.incoming.Empty()) gMp.incoming.SetLimit(platform::net::GetSettings().maxQueueBytes);
    platform::net::Event e;
    while (s->Receive(e)) {
        using platform::net::EventKind;
        switch (e.kind) {
        case EventKind::kMessage: {
            WireMessage m;
            // Parsing here is only a check. The raw event is queued, and GetNetMessage parses it
            // again when it is taken.
            if (!ParseMessage(e.data.data(), e.data.size(), m)) {
                ++gMp.droppedBodies;
                continue;
            }
            gMp.incoming.Push(std::move(e));
            continue;
        }
        case EventKind::kPlayerCreated:
            // Only one pending id is held per flag. If a second such event is drained before
            // NetPlayerCreated or NetPlayerDestroyed reads it, the first id is overwritten.
            gMp.playerCreated = e.player;
            return;
        case EventKind::kPlayerDestroyed:
            gMp.playerDestroyed = e.player;
            return;
        case EventKind::kSessionLost:
            gMp.sessionLost = true;
            gMp.state = 0;
            return;
        case EventKind::kNowHosting:
            gMp.nowHosting = true;
            // Host migration turns a joined session (state 2) into a hosted one (state 1). State 1
            // stays as it is.
            if (gMp.state == 2) gMp.state = 1;
            return;
        }
    }
}

}  // namespace orvel::multiplayer

namespace orvel {

using multiplayer::gMp;
using namespace multiplayer;

//------------------------------------------------------------------------------
// Sending
//------------------------------------------------------------------------------
void SendNetMessageInteger(int player, int value, int guaranteed) {
    const int32_t v = value;
    // The value is copied into an int32_t so that exactly four bytes are sent whatever the size of
    // int.
    multiplayer::Send(player, kInteger, &v, 4, guaranteed == 1);
}
void SendNetMessageInteger(int player, int value) { SendNetMessageInteger(player, value, 0); }

void SendNetMessageFloat(int player, float value, int guaranteed) {
    multiplayer::Send(player, kFloat, &value, 4, guaranteed == 1);
}
void SendNetMessageFloat(int player, float value) { SendNetMessageFloat(player, value, 0); }

void SendNetMessageString(int player, StringArg text, int guaranteed) {
    const char* t = text ? text.c_str() : "";
    // A null text sends an empty string. The size counts the terminating zero, so "hi" sends 3
    // bytes.
    multiplayer::Send(player, kString, t, uint32_t(std::strlen(t) + 1), guaranteed == 1);
}
void SendNetMessageString(int player, StringArg text) { SendNetMessageString(player, text, 0); }

void SendNetMessageMemblock(int player, int memblock, int guaranteed) {
    if (!multiplayer::SendingSession()) return core::Warning(kWarnNet);
    // Only blocks 1 to 255 can be sent. Blocks 256 and 257 are refused with 5101; 257 is the
    // transfer block.
    if (memblock < 1 || memblock > memblock::kMaxCopyNumber) return core::SetError(multiplayer::kErrBlockNumber);
    if (!memblock::Exists(memblock)) return core::SetError(multiplayer::kErrBlockMissing);
    multiplayer::Send(player, kMemblock, memblock::Address(memblock), uint32_t(memblock::Size(memblock)),
                      guaranteed == 1);
}
void SendNetMessageMemblock(int player, int memblock) { SendNetMessageMemblock(player, memblock, 0); }

void SendNetMessageImage(int player, int image, int guaranteed) {
    multiplayer::SendObject(player, memblock::ObjectKind::kImage, kImage, image, guaranteed == 1);
}
void SendNetMessageBitmap(int player, int bitmap, int guaranteed) {
    multiplayer::SendObject(player, memblock::ObjectKind::kBitmap, kBitmap, bitmap, guaranteed == 1);
}
void SendNetMessageSound(int player, int sound, int guaranteed) {
    multiplayer::SendObject(player, memblock::ObjectKind::kSound, kSound, sound, guaranteed == 1);
}
void SendNetMessageMesh(int player, int mesh, int guaranteed) {
    multiplayer::SendObject(player, memblock::ObjectKind::kMesh, kMesh, mesh, guaranteed == 1);
}

//------------------------------------------------------------------------------
// Receiving
//------------------------------------------------------------------------------
void GetNetMessage() {
    multiplayer::Drain();
    CurrentMessage& m = gMp.current;
    // The current message is cleared before the queue is read. When nothing is waiting,
    // NetMessageExists gives 0 and the typed getters give their defaults.
    m = CurrentMessage{};
    platform::net::Event e;
    if (!gMp.incoming.Pop(e)) return;
    WireMessage w;
    multiplayer::ParseMessage(e.data.data(), e.data.size(), w);   // checked when queued
    m.exists = true;
    m.type = w.type;
    m.from = e.from;
    m.to = e.to;
    // Integers and floats keep their four raw bytes in bits. Every other type keeps a copy of the
    // whole payload in data.
    if (w.type == kInteger || w.type == kFloat) std::memcpy(&m.bits, w.payload, 4);
    else m.data.assign(w.payload, w.payload + w.size);
}

int NetMessageExists() { return gMp.current.exists ? 1 : 0; }
int NetMessageType() { return gMp.current.type; }

int NetMessagePlayerFrom() {
    if (!gMp.current.exists) return 0;
    const int n = multiplayer::LocalNumber(gMp.current.from);
    // LocalNumber gives a sender not yet in the table a new local number. When the table is full
    // it gives -1, which is reported as 0.
    return n > 0 ? n : 0;
}

int NetMessagePlayerTo() {
    if (!gMp.current.exists) return 0;
    const int n = multiplayer::LocalNumber(gMp.current.to);
    return n > 0 ? n : 0;
}

int NetMessageInteger() {
    if (gMp.current.type != kInteger) return 0;
    int32_t v;
    std::memcpy(&v, &gMp.current.bits, 4);
    return v;
}

float NetMessageFloat() {
    if (gMp.current.type != kFloat) return 0.0f;
    float v;
    std::memcpy(&v, &gMp.current.bits, 4);
    return v;
}

std::string NetMessageString() {
    if (gMp.current.type != kString || gMp.current.data.empty()) return std::string();
    std::string text(reinterpret_cast<const char*>(gMp.current.data.data()));
    // The text is handed out once. Clearing the body makes a second call for the same message
    // return an empty string.
    gMp.current.data.clear();
    gMp.current.data.shrink_to_fit();
    return text;
}

void NetMessageMemblock(int memblock) {
    if (gMp.current.type != kMemblock) return;
    if (memblock < 1 || memblock > memblock::kMaxCopyNumber) return core::SetError(multiplayer::kErrBlockNumber);
    // The target block is freed before the size check. An empty body therefore leaves no block
    // with that number and raises 5104.
    memblock::Free(memblock);
    const std::vector<uint8_t>& data = gMp.current.data;
    uint8_t* block = data.empty() ? nullptr : memblock::MakeWithSize(memblock, int(data.size()));
    if (!block) return core::SetError(multiplayer::kErrBlockNotMade);
    std::memcpy(block, data.data(), data.size());
}

void NetMessageImage(int image) {
    multiplayer::ReceiveObject(memblock::ObjectKind::kImage, kImage, image, image >= 1 && image <= 22000000, 501);
}
void NetMessageBitmap(int bitmap) {
    // Bitmap 0 is accepted, matching BlockFromObject's range of 0 to 21,999,999. The other kinds
    // start at 1.
    multiplayer::ReceiveObject(memblock::ObjectKind::kBitmap, kBitmap, bitmap, bitmap >= 0 && bitmap <= 21999999, 1001);
}
void NetMessageSound(int sound) {
    multiplayer::ReceiveObject(memblock::ObjectKind::kSound, kSound, sound, sound >= 1 && sound <= 21999999, 3001);
}
void NetMessageMesh(int mesh) {
    multiplayer::ReceiveObject(memblock::ObjectKind::kMesh, kMesh, mesh, mesh >= 1 && mesh <= 21999999, 7001);
}

}  // namespace orvel
