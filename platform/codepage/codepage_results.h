/* Result codes of the code-page conversion calls of HLKNL and GWQCCPXL. Usable from C and C++. */
#ifndef MERL_CODEPAGE_RESULTS_H
#define MERL_CODEPAGE_RESULTS_H

enum {
  CODEPAGE_OK = 0,
  /* The source holds a byte sequence that is not valid in the source code page or has no
     equivalent in the target code page. */
  CODEPAGE_INVALID_INPUT = 6,
  /* The request itself is unusable: a null pointer for a buffer or result. */
  CODEPAGE_REQUEST_REJECTED = 8,
  /* The converted text does not fit the target buffer. */
  CODEPAGE_TARGET_TOO_SMALL = 4014,
  /* One of the code pages is unknown: the pair is not supported. */
  CODEPAGE_PAIR_NOT_SUPPORTED = 6101,
  /* Both code pages are known, but no conversion table between them is available. */
  CODEPAGE_NO_TABLE = 6103,
  /* The configured workstation code page is not a code page number. */
  CODEPAGE_BAD_SETTING = 9001,
  /* A CCSID that no code page belongs to. */
  CODEPAGE_UNKNOWN_CCSID = 9002
};

#endif
