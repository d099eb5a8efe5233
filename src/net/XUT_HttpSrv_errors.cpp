// Texts of the Windows Sockets error codes, as the web server logs them.
#include <cstdio>

#include "net/XUT_HttpSrv.h"

namespace {

struct ErrorText {
  int code;
  const char* text;
};

constexpr ErrorText kTexts[] = {
    {10004, "A blocking call was interrupted"},
    {10009, "The file handle given is not valid"},
    {10013, "Access to the socket was refused by its access permissions"},
    {10014, "A pointer argument of the call was not a valid address"},
    {10022, "An invalid argument was supplied"},
    {10024, "Too many open sockets"},
    {10035, "A non-blocking socket operation could not be completed immediately"},
    {10036, "A blocking operation is currently executing"},
    {10037, "An operation is already in progress on this non-blocking socket"},
    {10038, "An operation was attempted on something that is not a socket"},
    {10039, "A destination address is required for this operation"},
    {10040, "A datagram was larger than the buffer given for it, or than the largest message allowed"},
    {10041, "The protocol does not support the socket type"},
    {10042, "An unknown or unsupported option or level was given"},
    {10043, "The protocol is not supported or not configured"},
    {10044, "The socket type is not supported in this address family"},
    {10045, "The operation is not supported for this type of object"},
    {10046, "The protocol family is not supported or not configured"},
    {10047, "An address of a family the protocol does not support was used"},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted"},
    {10049, "The requested address is not valid in its context"},
    {10050, "The network is down"},
    {10051, "The network cannot be reached"},
    {10052, "The connection was broken by keep-alive activity while an operation was in progress"},
    {10053, "The software on this host aborted an established connection"},
    {10054, "An existing connection was forcibly closed by the remote host"},
    {10055, "No buffer space was available or a queue was full"},
    {10056, "The socket is already connected"},
    {10057, "The socket is not connected and no address was given"},
    {10058, "Sending or receiving is not allowed after the socket was shut down"},
    {10059, "Too many references to a kernel object"},
    {10060, "The connection attempt timed out without an answer from the other side"},
    {10061, "No connection could be made for various possible reasons"},
    {10062, "A name could not be translated"},
    {10063, "A name or a host name was too long"},
    {10064, "The destination host is down"},
    {10065, "No route to the host is known"},
    {10066, "A directory that is not empty cannot be removed"},
    {10067, "Too many processes use the socket library"},
    {10068, "The user quota was exceeded"},
    {10069, "The disk quota was exceeded"},
    {10070, "The file handle refers to something that is no longer available"},
    {10071, "The item is not available locally"},
    {10091, "The network subsystem is not ready"},
    {10092, "The requested socket library version is not supported"},
    {10093, "The socket library was not started"},
    {10101, "The other side is closing the connection gracefully"},
    {10102, "No more results can be returned"},
    {10103, "The call was cancelled"},
    {10104, "The procedure call table is not valid"},
    {10105, "The service provider is not valid"},
    {10106, "The service provider could not be loaded or initialised"},
    {10107, "A system call that should never fail failed"},
    {10108, "No such service is known"},
    {10109, "The class type was not found"},
    {10110, "No more results can be returned"},
    {10111, "The call was cancelled"},
    {10112, "The database query was refused"},
    {11001, "No such host is known"},
    {11002, "The host name could not be resolved now; try again later"},
    {11003, "A non-recoverable error occurred during the name lookup"},
    {11004, "The name is valid, but no data of the requested type was found"},
    {11998, "Winsock-select() screwed up ? Please report to the developer !"},
};

}  // namespace

const char* HttpSrv_WinsockErrorText(int code) {
  for (const ErrorText& e : kTexts)
    if (e.code == code) return e.text;
  static thread_local char unknown[48];
  std::snprintf(unknown, sizeof unknown, "unknown WSA-error-code (%d)", code);
  return unknown;
}
