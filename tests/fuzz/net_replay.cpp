// Replays damaged network packets through the packet readers: every file of
// a corpus folder, then deterministic mutations of a well-formed packet of
// every kind and a message body of every type. Run as a test, under the
// sanitizers in CI; it fails on a crash, a sanitizer report or a broken
// invariant.
//
//   fuzz_net_replay [corpus folder] [mutations per seed]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/replay.hpp"
#include "fuzz/net_target.hpp"
#include "multiplayer/wire.hpp"
#include "platform/net/packet.hpp"

namespace {

using orvel::fuzz::Bytes;
using namespace orvel::platform::net;

std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    Guid app{};
    app.fill(7);
    const uint8_t bodyBytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

    Packet p;
    p.kind = PacketKind::kHello;
    p.version = kProtocolVersion;
    p.app = app;
    p.number = 3;
    seeds.push_back({"hello", Build(p)});
    p = Packet{};
    p.kind = PacketKind::kWelcome;
    p.number = 2;
    p.flags = 1;
    p.maxPlayers = 8;
    p.name = "game";
    p.players = {{1, 0, "host"}, {4, 2, "guest"}};
    p.peers = {{1, 0x0100007f, 4000}, {2, 0x0100007f, 4001}};
    seeds.push_back({"welcome", Build(p)});
    for (PacketKind kind : {PacketKind::kCreatePlayer, PacketKind::kPlayerMade, PacketKind::kPlayerAdded,
                            PacketKind::kDestroyPlayer, PacketKind::kPlayerRemoved, PacketKind::kPeerAdded,
                            PacketKind::kPeerRemoved}) {
        p = Packet{};
        p.kind = kind;
        p.number = 9;
        p.player = 5;
        p.name = "someone";
        p.peer = {3, 0x0100007f, 4002};
        seeds.push_back({"kind " + std::to_string(int(kind)), Build(p)});
    }
    for (int type = 1; type <= 8; ++type) {
        const uint32_t size = type <= 2 ? 4 : type == 3 ? 3 : sizeof bodyBytes;
        const Bytes body = type == 3 ? orvel::multiplayer::BuildMessage(type, "hi", 3)
                                     : orvel::multiplayer::BuildMessage(type, bodyBytes, size);
        p = Packet{};
        p.kind = PacketKind::kData;
        p.from = 2;
        p.to = 0;
        p.body = body.data();
        p.bodySize = body.size();
        seeds.push_back({"data type " + std::to_string(type), Build(p)});
    }
    seeds.push_back({"query", BuildQuery(app)});
    SessionInfo info;
    info.name = "game";
    info.currentPlayers = 2;
    info.maxPlayers = 8;
    seeds.push_back({"answer", BuildAnswer(app, info, 4000)});
    return seeds;
}

bool Run(const Bytes& b, const std::string& what) { return orvel::fuzz::RunOne(orvel::fuzz::NetOne, b, what); }

}  // namespace

int main(int argc, char** argv) {
    int failures = 0, runs = 0;
    failures += orvel::fuzz::ReplayFolder(orvel::fuzz::NetOne, argc > 1 ? argv[1] : nullptr, runs);
    const int mutations = argc > 2 ? std::atoi(argv[2]) : 5000;
    orvel::fuzz::Random rng;
    for (const auto& [name, seed] : Seeds()) {
        // Every seed must parse as it is, or its mutations test nothing.
        Packet parsed;
        Guid app{};
        SessionInfo info;
        uint16_t port = 0;
        if (!Parse(seed.data(), seed.size(), 1 << 20, parsed) && !ParseQuery(seed.data(), seed.size(), app) &&
            !ParseAnswer(seed.data(), seed.size(), app, info, port)) {
            std::fprintf(stderr, "seed %s does not parse\n", name.c_str());
            ++failures;
            continue;
        }
        failures += !Run(seed, name);
        for (int i = 0; i < mutations; ++i) {
            failures += !Run(orvel::fuzz::Mutate(seed, rng), name + " mutation " + std::to_string(i));
            ++runs;
        }
    }
    std::printf("net replay: %d inputs, %d failures\n", runs, failures);
    return failures == 0 ? 0 : 1;
}
