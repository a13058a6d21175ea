#pragma once
// What a result of the run-time library's host command or program call (WVCC_Run_Host_Cmd,
// WVCC_Run_Server_Pgm, and the host-API calls made through them) says of the host, for the
// request library and the daemon, which tell a host that could not be reached from one that
// refused.

namespace merl {

// True when the call could not reach the host: a conversation or host-server failure, a failed
// sign-on or connection. False for success, for a failure the host reported (0x30000000 and its
// code), and for the run-time library's refusals of the call itself (an argument, a text it could
// not convert, a prompt the user cancelled, an alias it does not know, too many parameters or
// bytes).
inline bool hostNotReached(int result) {
  switch (result) {
    case 0:
    case 3:    // anything else, such as a null argument
    case 8:    // text that cannot be converted
    case 10:   // the user cancelled the user id and password prompt
    case 15:   // no entry for the alias
    case 16:   // no RST file
    case 103:  // more than 25 parameters
    case 104:  // more than 30000 data bytes
      return false;
    default:
      return (static_cast<unsigned>(result) & 0xF0000000u) != 0x30000000u;
  }
}

}  // namespace merl
