/* What the aliases of an RST file stand for, and the loading of an RST file into the process's
   alias manager. Usable from C and C++; safe to call from several threads.

   An RST file name whose last component has no extension gets ".RST"; a name without a
   directory is looked for in the current directory, then along PATH. */
#ifndef MERL_ALIAS_EXPORTS_H
#define MERL_ALIAS_EXPORTS_H

#include "runtime/host/api/wvcc_types.h"

/* The kind of alias WVCR_Get_Alias_Info resolves (one byte). */
#ifdef __cplusplus
enum WvcrAliasType : U1 {
#else
typedef U1 WvcrAliasType;
enum {
#endif
  WVCR_ALIAS_FILE = 0,       /* remote file name and location */
  WVCR_ALIAS_DATA_AREA = 1,  /* remote data-area name and location */
  WVCR_ALIAS_USER_SPACE = 2, /* remote user-space name and location */
  WVCR_ALIAS_PROGRAM = 3,    /* remote program name and location */
  WVCR_ALIAS_SERVER = 4,     /* location only */
  WVCR_ALIAS_NLSS_TABLE = 5  /* the location of the server of the national-language sort table
                                entry (the alias is not used); empty when the file has none */
};

#ifdef __cplusplus
extern "C" {
#endif

/* Copies what the alias of the RST file stands for, with a terminating zero, into name (types
   0 to 3; nameLength bytes) and location (locationLength bytes; the buffers' sizes, the zero
   included). Returns
     0   copied
     7   a value does not fit its buffer (for types 0 to 3 logged, and then nothing is copied),
         or a buffer the type fills is null or has a length of 0 or less (nothing is copied)
     14  a type outside 0 to 5
     15  the file has no entry for the alias and no default server
     16  the file does not exist
     3   anything else, such as a null file name (logged) */
GWQCWVC9_API int WVCR_Get_Alias_Info(const char* alias, const char* rstFile, WvcrAliasType type,
                                     char* name, int nameLength, char* location,
                                     int locationLength);

/* Reads the RST file into the process's alias manager, again when it has changed since it was
   read: 0; 16 when it does not exist; 3 for anything else (logged). */
GWQCWVC9_API int WVCR_Load_RST_File(const char* rstFile);

#ifdef __cplusplus
}
#endif

#endif
