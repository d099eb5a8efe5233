// The web login's password checks, run off the terminal's thread: one worker
// thread that only computes password hashes, a few job slots, and the web
// server's wake-up socket, which becomes readable when a check is done, so
// that the server's poll (woken by the socket watch of the tool) answers the
// waiting request then. The terminal's thread never waits for the worker.
#pragma once
#include <cstdint>

#include "base/web_passwords.h"

constexpr int HTTP_HASH_JOBS = 8;

// Queues a check of password (at most WEB_PWD_MAX_LENGTH characters) against
// the two stored hashes, both copied now. The ticket (never 0) to ask for the
// result with, or 0 when every job slot is taken.
uint32_t HttpHash_Start(const char* password, const char (&hashes)[2][WEB_PWD_HASH_SIZE]);
// -1 while the check waits or runs; 1 the password matched one of the hashes,
// 0 it did not (also for an unknown ticket). A result frees the job slot.
int HttpHash_Result(uint32_t ticket);
// Gives up a check whose request ended; its result is dropped.
void HttpHash_Cancel(uint32_t ticket);
// The web server's wake-up socket (made at the first call; -1 when it cannot
// be): readable when a check is done or after HttpHash_Wake. HttpHash_Drain
// reads what woke it.
int HttpHash_WakeSocket();
void HttpHash_Wake();
void HttpHash_Drain();
// Checks waiting or running.
int HttpHash_Busy();
// Stops the worker (it looks at its stop flag at least every 100 ms, also
// inside a hash) and forgets every job.
void HttpHash_ResetModule();
