#pragma once
// Writes bytes into a host user space of a daemon-served alias through the host program
// "*LIBL/QUSCHGUS", with the host job's CCSID asked for each call (other aliases' workers use the
// same operation at the same time with CCSIDs of their own).

#include <cstdint>
#include <span>

#include "outside/gwqchapi/gwqchapi.h"

// The caller's error structure: GWQCHAPI_ERROR_CODE_SIZE (116) bytes, u32 bytes provided and
// u32 bytes available in the workstation's order, the 7-character exception id at 8 and the
// exception data at 16. On return it holds the host's answer, counts in the workstation's order
// and, with an exception, id and data converted from the host CCSID.
//
// `qualifiedName`: space and library, 10 characters each (a shorter text is blank-padded);
// `start` counts from 1; `force` is the force-changes character ('0', '1' or '2').
// 0 when the program ran (a host error is only in the error structure); 133 the alias is not
// active; 13 the data does not fit a parameter area; else the run-time library's result of the
// CCSID query or the program call.
int HostChangeUserSpace(const char* alias, const char* qualifiedName, std::uint32_t start,
                        std::uint32_t length, const void* data, char force, void* errorCode);

// Turns the host's error structure, as the program left it in its parameter area, into the
// workstation's: counts from big-endian to the workstation's order and, with an exception, its
// id and data from the host `ccsid`.
void errorCodeFromHost(std::span<unsigned char, GWQCHAPI_ERROR_CODE_SIZE> error,
                       std::uint16_t ccsid);
