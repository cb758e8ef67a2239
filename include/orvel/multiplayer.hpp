// Orvel — multiplayer commands.
//
// Find connections and sessions, host or join one session, create and free
// players, and exchange typed messages (integers, floats, strings, memory
// blocks, images, bitmaps, sounds and meshes) with one player or with all.
// Players are known by local numbers 1 to 255; number 0 addresses every
// player. Incoming messages are queued and taken one at a time with
// GetNetMessage. Network failures (no session, join refused, unknown player)
// are silent: hosting and joining simply leave no session.
//
// Settings come from the environment when the first session starts:
// ORVEL_NET_PORT (the sessions' UDP port, 31740), ORVEL_NET_TIMEOUT_MS (a
// silent peer is dropped after this long, 5000), ORVEL_NET_MAX_MESSAGE and
// ORVEL_NET_MAX_QUEUE (bytes of one message, 16 MB, and of all queued
// messages, 64 MB), ORVEL_NET_SEARCH_NETWORKS ("0": a search without an
// address asks this machine only, not the local networks). An address given
// to SetNetConnections may name a port ("host:port").
#pragma once

#include <string>
#include <orvel/string_arg.hpp>

namespace orvel {

//------------------------------------------------------------------------------
// Connections and sessions
//------------------------------------------------------------------------------
// Checklist of connection names ("TCP/IP", "IPX", "Modem", "Serial").
void PerformChecklistForNetConnections();
// Select connection 1 to 64 and find its sessions: at the address ("host",
// "host:port"), or on the local networks and this machine when it is empty.
void SetNetConnections(int connection);
void SetNetConnections(int connection, StringArg address);
// Checklist of the sessions found when the connection was selected: "name
// (players/maximum)", value A the players, value B the maximum.
void PerformChecklistForNetSessions();

// Host a session for 2 to 255 players. Mode 1 (and the three-argument form):
// peer to peer where another program takes over when the host leaves; mode
// 2: client/server; others: peer to peer.
void CreateNetGame(StringArg gameName, StringArg playerName, int maxPlayers);
void CreateNetGame(StringArg gameName, StringArg playerName, int maxPlayers, int mode);
// Join session number 1 to 256 of the last session list.
void JoinNetGame(int session, StringArg playerName);
// Join the first session found, else host one; the own player's number.
int DefaultNetGame(StringArg gameName, StringArg playerName, int maxPlayers, int mode);
// Leave the session and forget the connection.
void FreeNetGame();
void CloseNetGame();

//------------------------------------------------------------------------------
// Players
//------------------------------------------------------------------------------
// Checklist of the session's players: name, value A the local number, B the
// session id, C 1 for this program's players, D 1 for the server player.
void PerformChecklistForNetPlayers();
// Create another player of this program; its local number, 0 on failure.
int CreateNetPlayer(StringArg name);
void FreeNetPlayer(int player);

//------------------------------------------------------------------------------
// Sending (player 0: every other player)
//------------------------------------------------------------------------------
// Not guaranteed, unless guaranteed is 1 (a form of our own for integers,
// floats and strings).
void SendNetMessageInteger(int player, int value);
void SendNetMessageInteger(int player, int value, int guaranteed);
void SendNetMessageFloat(int player, float value);
void SendNetMessageFloat(int player, float value, int guaranteed);
void SendNetMessageString(int player, StringArg text);
void SendNetMessageString(int player, StringArg text, int guaranteed);
void SendNetMessageMemblock(int player, int memblock);
void SendNetMessageMemblock(int player, int memblock, int guaranteed);
// Images, bitmaps, sounds and meshes travel through memory block 257.
void SendNetMessageImage(int player, int image, int guaranteed);
void SendNetMessageBitmap(int player, int bitmap, int guaranteed);
void SendNetMessageSound(int player, int sound, int guaranteed);
void SendNetMessageMesh(int player, int mesh, int guaranteed);

//------------------------------------------------------------------------------
// Receiving
//------------------------------------------------------------------------------
// Take the next message (none: exists and type 0).
void GetNetMessage();
int NetMessageExists();
// 0 none, 1 integer, 2 float, 3 string, 4 memory block, 5 image, 6 bitmap,
// 7 sound, 8 mesh.
int NetMessageType();
int NetMessagePlayerFrom();
int NetMessagePlayerTo();
int NetMessageInteger();
float NetMessageFloat();
std::string NetMessageString();
void NetMessageMemblock(int memblock);
void NetMessageImage(int image);
void NetMessageBitmap(int bitmap);
void NetMessageSound(int sound);
void NetMessageMesh(int mesh);

//------------------------------------------------------------------------------
// Session events
//------------------------------------------------------------------------------
int NetSessionExists();
// 1 once after the session was lost.
int NetSessionLost();
// Local number of a player created / destroyed since the last call, else 0.
int NetPlayerCreated();
int NetPlayerDestroyed();
// 1 once after this program became the host.
int NetGameNowHosting();
// Always 0.
int NetBufferSize();

}  // namespace orvel
