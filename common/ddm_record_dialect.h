/* The record dialect of the host's DDM server: what a client application writes into the
 * host-format part of its user file control block (which the run-time library sends unread with
 * the open request), the option and control bytes of its record requests, and the open and I/O
 * feedback the host answers with. The simulated host reads and writes these bytes; the run-time
 * library only passes them on.
 *
 * Offsets count from the start of each area; numbers are unsigned and big-endian; names are
 * EBCDIC, blank-padded (0x40). C-compatible. */
#ifndef MERL_COMMON_DDM_RECORD_DIALECT_H
#define MERL_COMMON_DDM_RECORD_DIALECT_H

/* Host-format part of the user file control block (the open request's UFCB bytes). */
#define DDMREC_UFCB_FILE 0x00    /* file name */
#define DDMREC_UFCB_LIBRARY 0x0A /* library; "*LIBL" or blanks: the job's library list */
#define DDMREC_UFCB_MEMBER 0x14  /* member; blanks, "*FIRST" or the file's name: its member */
#define DDMREC_UFCB_NAME_LENGTH 10
#define DDMREC_UFCB_OPEN_BYTE 0x2F
#define DDMREC_UFCB_INPUT 0x20  /* opened for input (reads) */
#define DDMREC_UFCB_OUTPUT 0x10 /* opened for output (puts) */
#define DDMREC_UFCB_UPDATE 0x08 /* opened for update: reads lock, update and delete allowed */
#define DDMREC_UFCB_RECORDS_PER_BLOCK 0x30 /* u16; 0: the host's choice (up to 64 KiB a block) */
#define DDMREC_UFCB_BLOCK_BYTE 0x38
#define DDMREC_UFCB_BLOCKED 0x20 /* records move in blocks (not with update) */
#define DDMREC_UFCB_MIN_LENGTH 0x39

/* Option byte 0 of the four option bytes. Get: */
#define DDMREC_GET_FIRST 0x01
#define DDMREC_GET_LAST 0x02
#define DDMREC_GET_NEXT 0x03
#define DDMREC_GET_PREVIOUS 0x04
/* Get by key: */
#define DDMREC_GETK_EQUAL 0x0B
#define DDMREC_GETK_NOT_LESS 0x0C
#define DDMREC_GETK_GREATER 0x0D

/* Control bytes: get by key, the key (exactly the key's length); get by record number and put
 * direct, the u32 relative record number (1 up). */
#define DDMREC_RECORD_NUMBER_LENGTH 4

/* Open feedback (94 bytes). */
#define DDMREC_OFB_LENGTH 94
#define DDMREC_OFB_FILE 1
#define DDMREC_OFB_LIBRARY 11 /* the library the file was found in */
#define DDMREC_OFB_MEMBER 21
#define DDMREC_OFB_RECORD_LENGTH 31     /* u16 */
#define DDMREC_OFB_INPUT_BUFFER 35      /* u32: records per block times record length, or 0 */
#define DDMREC_OFB_OUTPUT_BUFFER 39     /* u32: the same for output */
#define DDMREC_OFB_RECORDS_PER_BLOCK 61 /* u16: 1 for a file that is not blocked */
#define DDMREC_OFB_RECORD_LENGTH_2 63   /* u16: the record length again */
#define DDMREC_OFB_COMMIT_BYTE 70
#define DDMREC_OFB_COMMITMENT_CONTROL 0x01 /* the file's changes wait for commit or rollback */
#define DDMREC_OFB_SLOT_LENGTH 72          /* u16: bytes from one record of a block to the next */

/* I/O feedback: a fixed part of 25 bytes, then the key of the last record (keyed files). */
#define DDMREC_IOFB_FIXED_LENGTH 25
#define DDMREC_IOFB_RECORD_NUMBER 10     /* u32: the last record read or written */
#define DDMREC_IOFB_RECORDS_PROCESSED 14 /* u16 */
#define DDMREC_IOFB_KEY 25

#endif
