/* The record of a converter between a workstation code page and a host CCSID, as the request
   library and the daemon hand it out (32 bytes). Usable from C. */
#ifndef MERL_CVT_CONVERTER_RECORD_H
#define MERL_CVT_CONVERTER_RECORD_H

#include <stdint.h>

typedef struct CcsidConverter {
  uint32_t workstationCp; /* the code page converted from and to on the workstation side */
  uint32_t ansiCp;        /* the national-language library's ANSI code page */
  uint32_t currentCp;     /* the library's current code page (kept, not used) */
  uint32_t hostCp;        /* the code page of the host CCSID */
  uint32_t hostCcsid;
  uint32_t tableMode; /* 1: the two fallback tables translate */
  uint32_t dbcs;      /* 1: a double-byte pair, with shift handling */
  uint32_t lastError; /* of the last conversion: 0 none, 2 conversion failed, 3 out of memory */
} CcsidConverter;

#endif
