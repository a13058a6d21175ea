/* Download of a character conversion table from the host system of the last logon. Usable from
   C and C++. */
#ifndef MERL_CONVERSION_TABLE_EXPORTS_H
#define MERL_CONVERSION_TABLE_EXPORTS_H

#include "runtime/host/api/wvcc_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Downloads the table that converts sourceCcsid to targetCcsid from the central server of the
   host system for which user credentials were last supplied, signing on afresh, and writes it to
   <run-time data directory>/ZR6TBL/ (the file named after the two CCSIDs, e.g. 002501F4.tbl for
   37 and 500). 0 when the table was received and written; 21 when no host system has been logged
   on to yet (nothing is sent); 3 when the download failed (logged; after a failed connection the
   run-time's last error text tells why). The CCSIDs are 32-bit, as the host takes them. */
GWQCWVC9_API int WVCC_Get_ConvTable(U4 sourceCcsid, U4 targetCcsid);

#ifdef __cplusplus
}
#endif

#endif
