/* Host commands and command streams, return-code messages, the command log, name mapping and the
   emulator session switch. One area of the client header request/ktxcreq.h. */
#ifndef MERL_KTXCREQ_COMMANDS_H
#define MERL_KTXCREQ_COMMANDS_H

#include "request/client/ktxcreq_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Host commands ----

   A host command runs in the host job of a server; its messages, and the text of a failed
   return code, go to the server's command window (CmdWindowServer), which the programmer's
   editor shows. Flags (u32): the low byte goes to the session (bit 0: answer 20 instead of
   waiting for a busy server); 0x80 the window is written but not shown; 0x1000 the request is
   sent with the emulator focus switch; 0x2000 no window at all; 0x10000000 each message record
   holds two texts (logged as one line); every bit but the low byte also goes to the host. */

/* Runs the command on the server and collects its messages. With `second` (function 3) that
   text is sent too and receives back the text after the NUL of the host's echo (at most 255
   characters and a NUL: room for 256 bytes); `value` and `indicator` (may be null) receive the
   reply's 32-bit value and 8-bit indicator. *logged (may be null) becomes 1 when a failure or a
   message was written to the window. The workstation-local server starts the editor on the
   command instead. 0 or 576 (success); 388 an echo or `second` was cut; 130 texts too long for
   the request; 13 no memory; 32668 no session (also the host's answer when it could not run the
   command: on a host of type "600" the window then shows the text of 20); 133 a failed channel
   or a malformed answer; the host's code of a failed command; the code of a failed message
   read. */
KTXCREQ_API uint16_t AdeExecute(const char* server, const char* command, char* second,
                                uint32_t flags, uint32_t* value, uint8_t* indicator, int* logged);
/* The same through the daemon for a daemon-served server (a failed session is 32668 with
   nothing logged; an alias that is not set up gives its set-up state), else AdeExecute. */
KTXCREQ_API uint16_t VDEExecute(const char* server, const char* command, char* second,
                                uint32_t flags, uint32_t* value, uint8_t* indicator, int* logged);

/* Writes a built request of `length` bytes to the server's channel, starts bringing the server's
   emulator session to the front (when it has one) without waiting for it, and reads the reply
   into buffer (room `capacity`). 21 the server has no active entry; 133 the write failed; else
   as a reply is read (the host's code, 20 busy, 133, 260). */
KTXCREQ_API uint16_t AdeSendWithFocus(const char* server, IpcChannel* channel, void* buffer,
                                      int length, int capacity);

/* The open of a command stream (AdeOpen and VDEOpen with opcode 16, once the stream holds its
   session): sends the command, whose echo replaces it in `command` (cut to the command's own
   length: 388). Open flags 0x1000 and 0x2000 as above; 0x20 keeps the window from being shown.
   0, 576, 388; 130 a command longer than 12,288 characters; 13; the send's or the host's code.
   VDEOpenCommandStream takes a command that begins with '?' without it, and refuses one that
   begins with "CHGCURLIB" (in any case) with 7. */
KTXCREQ_API uint16_t AdeOpenCommandStream(ADECB* adecb, char* command);
KTXCREQ_API uint16_t VDEOpenCommandStream(ADECB* adecb, char* command);

/* ---- Return-code messages, the command log and name mapping ---- */

/* The text of the code's message (a severity letter, a blank and the text, with "%1" and "%2"
   as they stand) into buffer, cut to size - 1 characters and a NUL. 0; 2 when the text cannot
   be loaded, or there is no room (a null buffer or size 0). */
KTXCREQ_API uint16_t AdeRcText(uint16_t rc, char* buffer, uint16_t size);

/* Shows the code's message in a message box owned by the window of handle `owner` (0 or an
   unknown handle: the desktop), titled "KTX" + message number + "  RC = " + code, with "%1" and
   "%2" replaced by the inserts (null: empty) in one pass. The codes 652, 659 and 660 ask yes or
   no. 0 after OK, 3 after Yes, 5 after No, -300 (65236) when the box gave no such answer. */
KTXCREQ_API uint16_t AdePutMessage(uint32_t owner, const char* insert1, const char* insert2,
                                   uint16_t rc);
KTXCREQ_API uint16_t VDEPutMessage(uint32_t owner, const char* insert1, const char* insert2,
                                   uint16_t rc);

/* Writes the text as one line into the server's command window and shows it, unless flag 0x80
   (written, not shown); flag 0x2000 does nothing. 0. */
KTXCREQ_API uint16_t AdeLog(const char* server, uint32_t flags, const char* text);

/* The workstation name MEMBER.EXT of the host name LIB/FILE(MEMBER) (member cut to 8 characters;
   the extension from the source file: QCLSRC CL, QCSRC C, QCMDSRC QCM, QDDSSRC DDS, QRPGSRC RPG,
   QLBLSRC CBL, QPLISRC PLI, compared over their length, else the file's first 3 characters),
   or the file's first 8 characters without a member, into localName (13 bytes). 0; 385 a member
   part that is empty or not closed by ')'. `server` is not used. */
KTXCREQ_API uint16_t AdeMapRemoteName(const char* server, const char* hostName, char* localName);
/* The host name *CURLIB/FILE(MEMBER) of a workstation file (its name after the last '/', ''
   or ':'; the extension CL, QCM, DDS, RPG, CBL or PLI gives the source file, any other stands
   for it; *CURLIB/NAME without an extension) into hostName (32 bytes). 0; 385 a member or
   extension longer than 10 characters. `server` is not used. */
KTXCREQ_API uint16_t AdeMapLocalName(const char* server, const char* path, char* hostName);

/* Starts the host server job of the server (1 to 8 name characters, not "LOCAL") in batch on
   the host of that name (SBMJOB of STRMERL, with the remote location `location`, or *PRV when
   it is null or empty) and waits, a minute at most, until the job has connected to the daemon
   and the server is registered. 0; 5 the sign-on prompt was cancelled; 720 the job could not
   be submitted or did not appear. */
KTXCREQ_API uint16_t AdeBatchSTRMERL(const char* server, const char* location);

/* ---- Emulator session switch ----

   A host server reached through its IPC channel may be shown in a terminal-emulator session; its
   XCB keeps the session's letter. The emulator is reached through its EHLLAPI library, loaded by
   name (ZT7HLL32, MBXHLL32, UXHLLAPI) and kept once found; without one, every function here
   behaves as for a server without a session. Daemon-served servers have no emulator session. */

/* 1 when the server's emulator session is known (found now, by the "<server>" on its screen, or
   earlier), 0 otherwise. */
KTXCREQ_API int setEmulation(const char* server);
/* 1 when the server's emulator window was brought to the front, 0 otherwise. */
KTXCREQ_API int switchToEmulation(const char* server);
/* Starts bringing the server's emulator session (else its XCB's focus window) to the front on a
   thread of its own, which holds the workstation-wide lock "termSem" while it runs: a second
   start waits until the first switch has finished. 0 (also when the server has no session:
   nothing is started); 21 the server is not active; -300 the switch could not be started
   (logged). */
KTXCREQ_API int AdeSwitchFocusStart(const char* server);
/* Asks a running switch to stop; 1 when the last switch has finished, else 0. */
KTXCREQ_API int AdeSwitchFocusStop(void);
/* Shows the server's emulator session, or with mode 1 and a focus window in the XCB gives that
   window the focus. 0. VDEShowEmulation does nothing for a daemon-served server. */
KTXCREQ_API int AdeShowEmulation(const char* server, int mode);
KTXCREQ_API int VDEShowEmulation(const char* server, int mode);

#ifdef __cplusplus
}
#endif

#endif
