/* The host file of the C test clients, RECLIB/ITEMS (20-byte records with a 5-byte unique key),
   and the failure report of their steps. */
#ifndef MERL_ITEMS_FILE_H
#define MERL_ITEMS_FILE_H

#include <stdio.h>
#include <string.h>

#include "common/ddm_record_dialect.h"
#include "runtime/host/api/record_exports.h"

static int failed(int step, const char* call, int rc) {
  fprintf(stderr, "step %d: %s returned %d (0x%x)\n", step, call, rc, (unsigned)rc);
  return step;
}

/* A name in the host's characters (CCSID 37), blank-padded. */
static void hostName(unsigned char* field, const unsigned char* name, size_t length) {
  memset(field, 0x40, DDMREC_UFCB_NAME_LENGTH);
  memcpy(field, name, length);
}

/* Opens the first member of RECLIB/ITEMS at `location` with `intent` (DDMREC_UFCB_INPUT and the
   others): WVCR_Open's result. */
static int openItems(_UFCB_T* ufcb, char* location, unsigned char intent) {
  static const unsigned char items[] = {0xC9, 0xE3, 0xC5, 0xD4, 0xE2};
  static const unsigned char reclib[] = {0xD9, 0xC5, 0xC3, 0xD3, 0xC9, 0xC2};
  static const unsigned char first[] = {0x5C, 0xC6, 0xC9, 0xD9, 0xE2, 0xE3};
  memset(ufcb, 0, sizeof *ufcb);
  hostName(ufcb->hostPart + DDMREC_UFCB_FILE, items, sizeof items);
  hostName(ufcb->hostPart + DDMREC_UFCB_LIBRARY, reclib, sizeof reclib);
  hostName(ufcb->hostPart + DDMREC_UFCB_MEMBER, first, sizeof first);
  ufcb->hostPart[DDMREC_UFCB_OPEN_BYTE] = intent;
  return WVCR_Open(ufcb, UFCB_MIN_LENGTH, location);
}

#endif
