/* Sockets, listen ports and secure transports. */
#ifndef QUEXON_TRANSPORT_H
#define QUEXON_TRANSPORT_H

#include "quexon/status.h"

/* The system's own socket: a SOCKET on Windows, a file descriptor elsewhere. */
#if defined(_WIN32)
typedef uintptr_t QXSocket;
#else
typedef int QXSocket;
#endif
#define QX_INVALID_SOCKET ((QXSocket)-1)

/* What the operations of a secure transport answer; any other value is a failure. */
enum { QX_SECURE_OK = 0, QX_SECURE_TIMED_OUT = 2 };

/* Which side of the connection a secure transport is started on. */
enum { QX_SECURE_CONNECTED = 0, QX_SECURE_ACCEPTED = 1 };

/* A secure transport such as TLS, supplied by the application. All four operations are required;
 * the table is copied, and `context` is passed through. The socket is non-blocking. Time-outs are
 * in seconds: 0 polls and a negative one is endless. The library gives `read` a time-out of 1 while
 * a second or more is left, and in the last part of a second polls and waits for the socket
 * itself, so that an abort ends a secure read within a second and no deadline is late; it cannot
 * interrupt a write, which is given the time that is left of the write. Keeping SIGPIPE away from
 * the writes is the application's business. */
typedef struct SecureSocketFunctions {
  /* Makes the handshake and sets *channel, which the other three are given. */
  int32_t(QX_CALL* start)(QXSocket socket, int32_t side, void* context, void** channel);

  /* Move `length` bytes. *count is preset to that; after a smaller count the library asks for the
   * rest. A read that answers QX_SECURE_TIMED_OUT must have consumed nothing. */
  int32_t(QX_CALL* read)(void* channel, void* context, void* buffer, uint32_t length,
                         uint32_t* count, int32_t timeout);
  int32_t(QX_CALL* write)(void* channel, void* context, const void* buffer, uint32_t length,
                          uint32_t* count, int32_t timeout);

  /* Ends a channel that was started. The library closes the socket. */
  void(QX_CALL* close)(void* channel, void* context);
} SecureSocketFunctions;

QX_BEGIN_DECLARATIONS

/* Wait `timeout` seconds (0 polls, negative is endless) for a TCP connection and hand it over, for
 * QX_Process_Association_Request. The caller owns the socket; it is non-blocking and has the
 * configured options. The first form listens on TCPIP_LISTEN_PORT, as does port -1 without an
 * address. QX_ERR_TIMED_OUT; QX_ERR_PORT_NUMBER; QX_ERR_SYSTEM when the port cannot be opened;
 * QX_ERR_ABORTED_IN_NEGOTIATION when the port was closed meanwhile or fails. While the process has
 * no descriptor, buffer or memory left for a connection, the wait goes on and the connection waits
 * in the backlog (the first such failure of a run is logged, where the log has its file open
 * already or goes to no file), so the wait ends with a connection or at its time-out. */
QX_API QXStatus QX_CALL QX_Wait_For_Connection(int32_t timeout, QXSocket* socket);
QX_API QXStatus QX_CALL QX_Wait_For_Connection_On_Port(int32_t timeout, int32_t port,
                                                       QXSocket* socket);
QX_API QXStatus QX_CALL QX_Wait_For_Connection_On_Address(int32_t timeout, int32_t port,
                                                          const char* localAddress,
                                                          QXSocket* socket);

/* The socket that listens on TCPIP_LISTEN_PORT, opened if need be (QX_ERR_SYSTEM when it cannot
 * be). It is non-blocking and stays the library's; the caller may select on it. */
QX_API QXStatus QX_CALL QX_Get_Listen_Socket(QXSocket* socket);

/* The socket of a port that a wait call has opened; QX_ERR_PORT_NUMBER for any other. */
QX_API QXStatus QX_CALL QX_Get_Listen_Socket_For_Port(int32_t port, QXSocket* socket);

/* Stop listening; a wait on that port in another thread fails. QX_ERR_PORT_NUMBER when the port is
 * not open. A listener or a call without an address matches any address. */
QX_API QXStatus QX_CALL QX_Close_Listen_Port(int32_t port);
QX_API QXStatus QX_CALL QX_Close_Listen_Port_On_Address(int32_t port, const char* localAddress);

QX_END_DECLARATIONS

#endif
