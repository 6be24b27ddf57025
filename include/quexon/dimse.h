/* DIMSE messages on an open association (PS3.7): sending requests and responses, and reading them.
 *
 * A message goes as its command group in Implicit VR Little Endian and its data set in the transfer
 * syntax of the presentation context that carries it. Before sending, the library completes the
 * command group: group length, command field, message IDs, SOP class and instance UIDs from the
 * context or from the request that a response answers, priority and data-set type; it deletes
 * group 0002 from the message. An association serves one call at a time (QX_ERR_SYSTEM for a
 * second thread). Time-outs are in seconds: 0 polls and a negative one is endless.
 *
 * Statuses worth handling on every call here:
 *   QX_ERR_ASSOCIATION_ID        no such association
 *   QX_ERR_ASSOCIATION_ABORTED   the association has ended (it was aborted, or a part of a message
 *                                went out and the rest could not); its ID is gone
 *   QX_ERR_ASSOCIATION_CLOSED    the peer asked for release, which was granted; its ID is gone
 *   QX_ERR_NETWORK_SHUTDOWN      the connection went away; its ID is gone
 *   QX_ERR_INVALID_NOW           the association is still waiting to be accepted or rejected */
#ifndef QUEXON_DIMSE_H
#define QUEXON_DIMSE_H

#include "quexon/callbacks.h"
#include "quexon/status.h"
#include "quexon/streams.h"

QX_BEGIN_DECLARATIONS

/* Sends a request message, which stays the caller's. A message ID already in (0000,0110) is used;
 * else one is drawn (0, 1 ... 32000, then 1 again) and stored there. The request is outstanding
 * until its final response is read.
 *   QX_ERR_MESSAGE_ID             no such message, or not of kind message
 *   QX_ERR_ATTRIBUTE_REQUIRED     a command attribute that the request needs has no value
 *   QX_ERR_SERVICE_UNACCEPTABLE   no accepted context for its service (and its transfer syntax,
 *                                 if the message has one set)
 *   QX_ERR_OPERATIONS_EXCEEDED    as many requests as the negotiated window allows are
 *                                 outstanding */
QX_API QXStatus QX_CALL QX_Send_Request_Message(int32_t associationId, int32_t messageId);

/* The same on the first accepted context of the named service of the association's service list,
 * such as a META service that includes the message's own. The data set is encoded in that
 * context's transfer syntax. */
QX_API QXStatus QX_CALL QX_Send_Request_Message_For_Service(int32_t associationId,
                                                            int32_t messageId,
                                                            const char* serviceName);

/* Sets (0000,0900) to the status and sends the response message. Without (0000,0120) it answers
 * the oldest request that has had no final response (QX_ERR_ATTRIBUTE_REQUIRED when there is none).
 * A pending C-FIND, C-GET or C-MOVE response (0xFF00, 0xFF01) leaves the request outstanding. */
QX_API QXStatus QX_CALL QX_Send_Response_Message(int32_t associationId, uint16_t status,
                                                 int32_t messageId);

/* Reads the next message into a new message object, which becomes the caller's to free. The
 * service name points into that object and lasts until it is freed. C-ECHO requests are answered
 * by the library meanwhile, unless AUTO_ECHO_SUPPORT is off or the association's service list
 * names verification.
 *   QX_ERR_TIMED_OUT               nothing came; the association stays usable
 *   QX_ERR_TIMED_OUT_IN_TRANSFER   a message began but did not go on; the association has ended
 *   QX_ERR_PEER_MESSAGE            the peer sent something that is no valid message; the
 *                                  association has been aborted
 *   QX_ERR_MESSAGE_UNFINISHED      a message read up to a tag has not been read to its end */
QX_API QXStatus QX_CALL QX_Read_Message(int32_t associationId, int32_t timeout, int32_t* messageId,
                                        char** serviceName, uint16_t* command);

/* The same, but the data set is read only up to stopTag, which must be (0001,0000) or above
 * (QX_ERR_TAG). The rest stays on the association: the continue calls read it, and until they have
 * read it to its end no other message is read. */
QX_API QXStatus QX_CALL QX_Read_Message_To_Tag(int32_t associationId, int32_t timeout,
                                               uint32_t stopTag, int32_t* messageId,
                                               char** serviceName, uint16_t* command);

/* Reads more of the message that QX_Read_Message_To_Tag left unfinished on this association: up to
 * a further tag, or to its end. QX_ERR_MESSAGE_ID when the message is not that one; QX_ERR_TAG when
 * it has been read beyond stopTag already. A failure frees the message and sets the ID to -1. */
QX_API QXStatus QX_CALL QX_Continue_Read_Message_To_Tag(int32_t associationId, uint32_t stopTag,
                                                        int32_t* messageId);
QX_API QXStatus QX_CALL QX_Continue_Read_Message(int32_t associationId, int32_t* messageId);

/* Sends a Part 10 file that the application's function gives in blocks, as a C-STORE-RQ, without
 * holding its data set: the library reads the file's beginning and then asks the function, with
 * GIVE_DATA_AT_OFFSET once, to go on from the offset in *length, and passes those bytes on as
 * they come. The function is called with tag 0xFFFFFFFF; fileName is only a name for the log. The
 * file's transfer syntax is the message's, so a context accepted with that syntax must carry it.
 * The request names the SOP class and instance of the data set, or, where it has none, those of
 * the file meta information.
 *   QX_ERR_SERVICE_NOT_CONFIGURED   no service for the file's SOP class among the association's
 *   QX_ERR_SYSTEM                   no fitting context, or the send failed */
QX_API QXStatus QX_CALL QX_Send_Request(int32_t associationId, const char* fileName, void* userInfo,
                                        ValueCallbackFn function);

/* The same for the named service. */
QX_API QXStatus QX_CALL QX_Send_Request_For_Service(int32_t associationId, const char* serviceName,
                                                    const char* fileName, void* userInfo,
                                                    ValueCallbackFn function);

/* The same as QX_Send_Request, with (0000,0900) set to the status. It sends a C-STORE-RQ too. */
QX_API QXStatus QX_CALL QX_Send_Response(int32_t associationId, uint16_t status,
                                         const char* fileName, void* userInfo,
                                         ValueCallbackFn function);

/* Reads the next message and writes it to the function as a Part 10 file in two runs of blocks,
 * each from isFirst to isLast: the preamble, prefix and file meta information, and then the data
 * set as it arrives, in the bytes and syntax that it came in. No message object is left. When the
 * message has no data set, the first run comes and the call answers QX_ERR_MESSAGE_ID. A data set
 * that does not arrive whole never gets its isLast block. The service name is the service
 * table's, and lasts until reset or release. */
QX_API QXStatus QX_CALL QX_Read_To_Stream(int32_t associationId, int32_t timeout,
                                          char** serviceName, uint16_t* command,
                                          const char* fileName, void* userInfo,
                                          StreamWriteFn function);

/* Writes the rest of a message read with QX_Read_Message_To_Tag to the function, as it arrives and
 * in the bytes that it came in. The message stays the caller's; a failure frees it. A deflated
 * data set that has been partly decoded cannot be passed on (QX_ERR_TRANSFER_SYNTAX). */
QX_API QXStatus QX_CALL QX_Continue_Read_Message_To_Stream(int32_t associationId,
                                                           int32_t* messageId, void* userInfo,
                                                           StreamWriteFn function);

QX_END_DECLARATIONS

#endif
