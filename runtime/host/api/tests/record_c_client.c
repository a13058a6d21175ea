/* A client application written in C: it includes the run-time library's record export header
   and the record dialect, and works a keyed file of the host through libGWQCWVC9.so, as
   applications built for the host do.

   Arguments: the location (a host name of the hosts file), a user id and its password. The file
   is RECLIB/ITEMS, 20-byte records with a 5-byte unique key. The client writes K0001 to K0003,
   updates K0001 (byte 5 becomes 'U'), deletes K0002 and closes. With a fourth argument "hold" it
   first, once the file is open, writes "open" on its standard output and waits until its
   standard input ends. Exit status 0 when every call returned what it should, else the number
   of the step that did not. */
#include <stdio.h>
#include <string.h>

#include "common/ddm_record_dialect.h"
#include "runtime/host/api/host_server_exports.h"
#include "runtime/host/api/network_exports.h"
#include "runtime/host/api/record_exports.h"
#include "runtime/host/api/tests/items_file.h"

#define RECORD_LENGTH 20

static int getByKey(_UFCB_T* ufcb, const char* key) {
  unsigned char options[4] = {DDMREC_GETK_EQUAL, 0, 0, 0};
  unsigned char control[5];
  memcpy(control, key, sizeof control);
  return WVCR_Getk(ufcb, options, control, sizeof control);
}

int main(int argc, char** argv) {
  static const char* const keys[] = {"K0001", "K0002", "K0003"};
  unsigned char options[4] = {0, 0, 0, 0};
  _UFCB_T ufcb;
  unsigned char* record;
  int rc;
  int i;
  if (argc != 4 && (argc != 5 || strcmp(argv[4], "hold") != 0)) return 1;

  WVCC_Set_Network_Type(argv[1], "*TCP");
  rc = WVCC_Set_UserID_and_Password(argv[1], argv[2], argv[3]);
  if (rc != 0) return failed(2, "WVCC_Set_UserID_and_Password", rc);

  rc = openItems(&ufcb, argv[1], DDMREC_UFCB_INPUT | DDMREC_UFCB_OUTPUT | DDMREC_UFCB_UPDATE);
  if (rc != 0 || ufcb.openFile == NULL) return failed(3, "WVCR_Open", rc);
  if (argc == 5) {
    puts("open");
    fflush(stdout);
    while (getchar() != EOF) {
    }
  }

  for (i = 0; i < 3; ++i) {
    record = (unsigned char*)ufcb.outputSide;
    memset(record, '.', RECORD_LENGTH);
    memcpy(record, keys[i], 5);
    rc = WVCR_Put(&ufcb, NULL, 0);
    if (rc != 0) return failed(4, "WVCR_Put", rc);
  }

  rc = getByKey(&ufcb, "K0001");
  record = (unsigned char*)ufcb.inputSide;
  if (rc != 0 || memcmp(record, "K0001.", 6) != 0) return failed(5, "WVCR_Getk", rc);
  record[5] = 'U';
  rc = WVCR_Upd(&ufcb, options);
  if (rc != 0) return failed(6, "WVCR_Upd", rc);

  rc = getByKey(&ufcb, "K0002");
  if (rc != 0) return failed(7, "WVCR_Getk", rc);
  rc = WVCR_Del(&ufcb);
  if (rc != 0) return failed(8, "WVCR_Del", rc);
  rc = getByKey(&ufcb, "K0002");
  if (rc != 2) return failed(9, "WVCR_Getk", rc);
  rc = getByKey(&ufcb, "K0001");
  if (rc != 0 || record[5] != 'U') return failed(10, "WVCR_Getk", rc);

  rc = WVCR_Close(&ufcb);
  if (rc != 0 || ufcb.openFile != NULL) return failed(11, "WVCR_Close", rc);
  return 0;
}
