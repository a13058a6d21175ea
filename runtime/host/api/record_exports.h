/* Record-level access to host database files over DDM, for client applications. Usable from C
   and C++.

   The application describes each file in a user file control block (_UFCB_T) that it allocates,
   keeps until WVCR_Close, and passes to every record call. WVCR_Open fills the block's pointer
   words with work areas of the library; the host-format part, from UFCB_HOST_PART on, is the
   application's and goes to the host unchanged at open (its bytes are laid out in
   common/ddm_record_dialect.h). After each call the feedback areas and record buffers hold what
   the host answered.

   A blocked file moves many records per request: the application reads (input) or fills
   (output) the record slots of one buffer through its control block, advancing the current slot
   and the count itself, and one call moves the whole buffer.

   Every call returns an int:
     0            success
     1            a send or receive failed
     2            the host refused the request (a reply message of severity 8 or more), or its
                  reply lacks what the call needs
     3            anything else: a null pointer, a UFCB that is not open (or already open, for
                  WVCR_Open), a length out of range, received records beyond the input buffer
                  (message 184), an unknown lock level (message 187); logged
     10           the user cancelled the logon prompt
     12           the host-message handler refused a host message
     13           commit or rollback without commitment control; commitment control started on
                  another location or with another lock level
     15, 16       no default server; the RST file does not exist
     17           the host's DDM level is too low
     1050, 1051, 1052, 1054
                  conversation codes passed on as they are
     other        the id of a failed sign-on or connection

   End of file is no failure: a read that finds no further record returns 0, the host's reply
   message has severity 4 (a warning), and the I/O feedback's records-processed count
   (DDMREC_IOFB_RECORDS_PROCESSED) is 0.
   Calls for one location take turns; a UFCB is used by one thread at a time. */
#ifndef MERL_RECORD_EXPORTS_H
#define MERL_RECORD_EXPORTS_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/host/api/wvcc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where the host-format part starts, and the shortest UFCB the library accepts (it reads host
   bytes up to UFCB_HOST_PART + 0x3C). */
#define UFCB_HOST_PART 0x38
#define UFCB_MIN_LENGTH 0x75
/* Host-format bytes the library reads, as offsets into the whole UFCB. */
#define UFCB_CLOSE_OPTION 0x66 /* bits 0xE0, shifted down by 5: the close option */
#define UFCB_OPEN_BYTE 0x67
#define UFCB_FOR_INPUT 0x20
#define UFCB_FOR_OUTPUT 0x10
#define UFCB_BLOCK_BYTE 0x70
#define UFCB_BLOCKED 0x20
#define UFCB_LENGTH_BYTE 0x74
#define UFCB_LENGTH_FROM_6D 0x02 /* the record length is at open feedback 0x6D, not 0x2C */

/* The sizes of the work areas WVCR_Open attaches. */
#define UFCB_FLAG_AREA_LENGTH 140
#define UFCB_OPEN_FEEDBACK_LENGTH 32648
#define UFCB_IO_FEEDBACK_LENGTH 4178

/* The buffer control block of a blocked file, one for input and one for output, in native byte
   order. The application moves currentSlot and count as it reads or fills slots. */
typedef struct WvcrBufferControl {
  unsigned char* currentSlot; /* the buffer start after every reset */
  int16_t count;              /* input: records received; output: records placed, not sent */
  int16_t bufferRecords;      /* the records the buffer holds */
  U2 recordLength;
  U2 slotLength; /* input: from one record of a block to the next */
  U2 hostWord12; /* from open feedback bytes 80-81 */
  U2 hostWord14; /* from open feedback bytes 82-83 */
  unsigned char unused[4];
} WvcrBufferControl;

/* The user file control block. inputSide and outputSide point to the control blocks of a
   blocked file, to the record buffers of an unblocked one, or are null. openFile is the library's
   own; it is null from a successful WVCR_Close on. A longer host-format part follows hostPart in
   the application's own allocation (pass its whole length to WVCR_Open). */
typedef struct _UFCB_T {
  unsigned char* flagArea;                                  /* 0x00 */
  void* inputSide;                                          /* 0x08 */
  void* outputSide;                                         /* 0x10 */
  unsigned char* openFeedback;                              /* 0x18 */
  unsigned char* ioFeedback;                                /* 0x20 */
  void* openFile;                                           /* 0x28 */
  unsigned char unused[8];                                  /* 0x30 */
  unsigned char hostPart[UFCB_MIN_LENGTH - UFCB_HOST_PART]; /* 0x38 */
} _UFCB_T;

#ifdef __cplusplus
static_assert(sizeof(WvcrBufferControl) == 24, "a control block is 24 bytes");
static_assert(offsetof(_UFCB_T, openFile) == 0x28, "the open-file word is at 0x28");
static_assert(offsetof(_UFCB_T, hostPart) == UFCB_HOST_PART, "the host part starts at 0x38");
#else
_Static_assert(sizeof(WvcrBufferControl) == 24, "a control block is 24 bytes");
_Static_assert(offsetof(_UFCB_T, openFile) == 0x28, "the open-file word is at 0x28");
_Static_assert(offsetof(_UFCB_T, hostPart) == UFCB_HOST_PART, "the host part starts at 0x38");
#endif

/* Opens the file the UFCB describes on the location (a remote system name, used as given). The
   first open for a location connects and signs on. */
GWQCWVC9_API int WVCR_Open(_UFCB_T* ufcb, U2 ufcbLength, char* location);
/* Reads in sequence, by key, or by relative record number. options: 4 bytes; control: the key,
   the record number or positioning data (controlLength bytes; may be null when 0). */
GWQCWVC9_API int WVCR_Get(_UFCB_T* ufcb, unsigned char* options, unsigned char* control,
                          U2 controlLength);
GWQCWVC9_API int WVCR_Getk(_UFCB_T* ufcb, unsigned char* options, unsigned char* control,
                           U2 controlLength);
GWQCWVC9_API int WVCR_Getd(_UFCB_T* ufcb, unsigned char* options, unsigned char* control,
                           U2 controlLength);
/* Writes the pending output records (a blocked file) or the output record. After a refusal the
   records the host did not store stay pending, the refused one in the current slot. */
GWQCWVC9_API int WVCR_Put(_UFCB_T* ufcb, unsigned char* control, U2 controlLength);
/* Writes the output record at the relative record number the control bytes give. */
GWQCWVC9_API int WVCR_Putdr(_UFCB_T* ufcb, unsigned char* options, unsigned char* control,
                            U2 controlLength);
/* Replaces the record last read for update with the input buffer. */
GWQCWVC9_API int WVCR_Upd(_UFCB_T* ufcb, unsigned char* options);
/* Deletes the record last read for update. */
GWQCWVC9_API int WVCR_Del(_UFCB_T* ufcb);
/* Releases the lock on the record last read for update. */
GWQCWVC9_API int WVCR_Rlsrcd(_UFCB_T* ufcb, unsigned char* options);
/* Sends the pending output records and ends the data; options null: 0x02 0x00 0x00 0x0A. */
GWQCWVC9_API int WVCR_Feod(_UFCB_T* ufcb, unsigned char* options);
/* Sends pending output records, closes the file and releases the work areas (also when the close
   fails). */
GWQCWVC9_API int WVCR_Close(_UFCB_T* ufcb);
/* Commit and rollback on the location of WVCR_Start_Commitment_Control. */
GWQCWVC9_API int WVCR_Comit(void);
GWQCWVC9_API int WVCR_Rollback(void);
/* Starts commitment control with the location and lock level ("*CHG", "*CS", "*ALL", "*NONE") of
   the RST file's commitment-control entry; an RST file without one: 0, nothing done. */
GWQCWVC9_API int WVCR_Start_Commitment_Control(char* rstFile);
/* Submits the host command (commandLength bytes, workstation code page) on the location's DDM
   connection. */
GWQCWVC9_API int WVCR_Ddm_Submit_Remote_Cmd(char* location, char* command, int commandLength);
/* The handler sees the id of every host message that the host sends with a record reply; a
   result of 0 refuses it (the call returns 12). Null removes it. */
GWQCWVC9_API int WVCR_Register_Msg_Handler(int (*handler)(char*));
/* The data-stream CCSID and the host job's CCSID of the DDM connection of the file alias's
   location in the RST file. */
GWQCWVC9_API int WVCR_Get_Ddm_Datastream_Ccsid(char* fileAlias, char* rstFile, U2* ccsid);
GWQCWVC9_API int WVCR_Get_Ddm_Job_Ccsid(char* fileAlias, char* rstFile, U2* ccsid);

#ifdef __cplusplus
}
#endif

#endif
