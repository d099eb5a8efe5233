// Unix datagram endpoints for the companion-tool link: one socket per number in
// the user's runtime folder ($XDG_RUNTIME_DIR), mode 0600; only datagrams from
// processes of our own user are taken.
#pragma once
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdint>

struct DgramAddress {
  sockaddr_un addr;
  socklen_t length;
  int32_t pid;  // the sending process (from its credentials)
};

// The endpoint's path for a number ("<runtime folder>/panelwright-link-<n>");
// false without a runtime folder or when the path does not fit.
bool DgramLink_Path(int64_t id, char* out, size_t size);
// Binds the endpoint of id (a stale socket file of ours is replaced); the
// descriptor (non-blocking, close-on-exec) or -1.
int DgramLink_Open(int64_t id);
// Closes the descriptor and removes the endpoint's file.
void DgramLink_Close(int fd, int64_t id);
// Sends one datagram to the endpoint of id or to an address; 0 or an errno value.
int DgramLink_SendTo(int fd, int64_t id, const void* data, size_t length);
int DgramLink_SendToAddress(int fd, const DgramAddress& to, const void* data, size_t length);
// Receives one datagram within waitMs (0: only what is there). Returns its
// length, or -1 when none came. Datagrams of another user, without credentials
// or longer than the buffer are dropped.
long DgramLink_Receive(int fd, void* buffer, size_t size, int waitMs, DgramAddress* from);
