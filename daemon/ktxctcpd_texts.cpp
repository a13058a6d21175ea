// The daemon's texts: window and box titles, short network error texts, and one message per error
// type. "%1" to "%3" stand for the inserts.

#include "platform/resource/resource_table.h"

namespace {

constexpr merl::ResourceText kTexts[] = {
    {1300, "MERL Daemon"},
    {1301, " - "},
    {1302, "Port %1"},
    {3000, "Interrupted system call"},
    {3001, "Bad file number"},
    {3002, "Permission denied"},
    {3003, "Bad address"},
    {3004, "Invalid argument"},
    {3005, "Too many open files"},
    {3006, "Operation would block"},
    {3007, "Operation now in progress"},
    {3008, "Operation already in progress"},
    {3009, "Socket operation on non-socket"},
    {3010, "Destination address required"},
    {3011, "Message too long"},
    {3012, "Protocol wrong type for socket"},
    {3013, "Protocol not available"},
    {3014, "Protocol not supported"},
    {3015, "Socket type not supported"},
    {3016, "Operation not supported on socket"},
    {3017, "Protocol family not supported"},
    {3018, "Address family not supported by protocol family"},
    {3019, "Port address already in use"},
    {3020, "Unable to assign requested address"},
    {3021, "Network is down"},
    {3022, "Network is unreachable"},
    {3023, "Network dropped connection on reset"},
    {3024, "Software caused connection abort"},
    {3025, "Connection reset by peer"},
    {3026, "No buffer space available"},
    {3027, "Socket is already connected"},
    {3028, "Socket is not connected"},
    {3029, "Unable to send after socket shutdown"},
    {3030, "Too many references, can't splice"},
    {3031, "Connection timed out"},
    {3032, "Connection refused"},
    {3033, "Too many levels of symbolic links"},
    {3034, "File name too long"},
    {3035, "Host is down"},
    {3036, "No route to host"},
    {3037, "Directory not empty"},
    {3038, "Unknown error"},
    {3039, "No error"},
    {3041, "Unable to resolve host name"},
    {3042, "Insufficient memory available"},
    {3043, "Null connection handle"},
    {3045, "Unable to send data"},
    {3047, "No data was received"},
    {4001, "Unable to start the daemon. Insufficient memory."},
    {4003, "Unable to start the daemon.\nA TCP/IP error occurred - %1."},
    {4010,
     "Command line parameter '%1' is not recognized.\nChange or remove the parameter and restart "
     "the daemon."},
    {4011,
     "The syntax for command line parameter '%1' is incorrect.\nCorrect the parameter and restart "
     "the daemon."},
    {4012,
     "The port value in command line parameter '%1' is incorrect.\nSpecify a value in the range "
     "1 - 65535 and restart the daemon."},
    {4013,
     "The file of required values '%1' is not used: %2.\nCorrect the file and restart the "
     "daemon."},
    {4020,
     "Connection request from '%1' has been ended by the daemon.\nThe request does not contain a "
     "valid MERL signature."},
    {4021, "A connection request from system '%1' has been received."},
    {4023,
     "Unable to exchange MERL signature with host '%1'.\nThe exchange failed due to a TCP/IP error "
     "- %2."},
    {4024,
     "Unable to receive MERL handshake from host '%1'.\nThe receive failed due to a TCP/IP error - "
     "%2."},
    {4025,
     "Handshake information from the host server contains errors.\nConnection request from '%1' "
     "has been ended by the daemon."},
    {4026,
     "Connection from system '%1' has been ended by the daemon.\nSystem name '%2' is not allowed "
     "to connect."},
    {4027,
     "Connection from system '%1' has been ended by the daemon.\nSystem userid '%2' is not allowed "
     "to connect."},
    {4028,
     "Connection from system '%1' has been ended by the daemon.\nMERL userid '%2' is not allowed "
     "to connect."},
    {4029, "Connection from system '%1' has been ended by the daemon.\nThe password is incorrect."},
    {4030,
     "Host server with name '%1' is already active.\nRestart the host server using a different "
     "name."},
    {4031,
     "Host server name '%1' is incorrect or invalid.\nRestart the host server using a different "
     "name."},
    {4032, "Unable to register host server with name '%1'."},
    {4033, "Unable to create IPC handle for server with name '%1'."},
    {4040,
     "Unable to allocate memory for incoming TCP/IP connection.\nHost connection request from "
     "'%1' has been ended by the daemon."},
    {4050,
     "Unable to send data to host server %1 at '%2'.\nThe send failed due to a TCP/IP error - "
     "%3."},
    {4051,
     "Unable to receive data from host server %1 at '%2'.\nThe receive failed due to a TCP/IP "
     "error - %3."},
    {4052,
     "Unable to accept new connection from the host.\nThe accept failed due to a TCP/IP error - "
     "%1."},
    {4080, "Unable to create MERL Daemon thread."},
    {4081, "Unable to create thread for STRMERL request."},
    {4082, "Unable to create thread for MERL feedback request."},
    {4083, "Unable to allocate memory for %1."},
    {4090,
     "Unable to receive MERL feedback from host server %1 at '%2'.\nThe receive failed due to a "
     "TCP/IP error - %3."},
    {4095, "Starting '%1'."},
    {4096, "Unable to start '%1'.\n%2 (%3)"},
    // Appended to 4023: the usual cause of a failed signature exchange.
    {4900,
     "\nThis error is probably caused by the fact that you have not installed "
     "the back-end fix for MERL communications.\nPlease install one of the "
     "following fixes on the host, the one for its release:\n"
     "  Release 3.1: MERL communications fix MC31001\n"
     "  Release 3.2: MERL communications fix MC32001\n"
     "  Release 4.1 and later: MERL communications fix MC41001"},
    // Appended to 4010: the options the daemon takes.
    {4901,
     "\nThe daemon takes these options, each written with - or /:\n"
     "  -A[+|-]      announce incoming connections (on, off)\n"
     "  -B[+|-]      STRMERL beeps (on, off)\n"
     "  -N[+|-]      use DNS services (on, off)\n"
     "  -P=port      listen on this port (1 - 65535; 4200 when not given)\n"
     "  -R[+|-|I|A]  show user commands (on, off), internal commands, or both\n"
     "  -S=name      accept connections only from this system (up to 10 characters)\n"
     "  -U=user      ... only from this host user ID\n"
     "  -Y=user      ... only with this MERL user ID\n"
     "  -Z=password  ... only with this MERL password\n"
     "  -F=file      the -S, -U, -Y and -Z options from this file, one a line (a file of\n"
     "               your own that others can neither read nor write: mode 0600)\n"
     "  -Tg -Tf -Tl -Td -Ta  trace level G, F, L, D (with data dumps) or all\n"
     "  -Toseconds   time-out of a connection (60 when not given)\n"
     "  -C[+|-]      trace lines in upper case (on, off)\n"
     "  /QUIT /STOP /EXIT  stop the running daemon\n"
     "  /SERVER name        run a daemon for the one server name"},
    {4998, "An error of type %1 (%2-%3) occurred.\nNo description is available for the error."},
};
static_assert(merl::resourceTableSorted(kTexts));

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* merlResourceString(unsigned long id) {
  return merl::findResourceText(kTexts, id);
}
