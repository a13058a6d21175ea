/* The APPC configuration library PNQAPPC32: the APPC systems configured on this workstation.
 *
 * The configuration is the file $MERL_HOME/appc_systems: one system name per line (its first
 * word), '#' starts a comment. A missing file configures no system. Names longer than
 * PNQAPPC_NAME_SIZE bytes make the configuration invalid. Usable from C and C++; loaded by name.
 */
#ifndef MERL_PNQAPPC32_H
#define MERL_PNQAPPC32_H

#define PNQAPPC_NAME_SIZE 10   /* bytes per entry; a name of 10 bytes has no terminating zero */
#define PNQAPPC_MAX_SYSTEMS 32 /* entries the caller's buffer must have room for */

/* Results of PNQAPPC_QueryConfiguredSystems. */
#define PNQAPPC_OK 0
#define PNQAPPC_CONFIG_UNREADABLE 2 /* the configuration file exists but cannot be read */
#define PNQAPPC_CONFIG_INVALID 3    /* a configured name is longer than PNQAPPC_NAME_SIZE */
#define PNQAPPC_BAD_ARGUMENT 4      /* a null count or buffer */

#ifdef __cplusplus
extern "C" {
#endif

/* Fills `buffer` (PNQAPPC_MAX_SYSTEMS entries of PNQAPPC_NAME_SIZE bytes) with the configured
 * names, zero-padded, and sets *count to the number of configured systems, which may exceed
 * PNQAPPC_MAX_SYSTEMS: only the first PNQAPPC_MAX_SYSTEMS are written. The owner window is not
 * used. Returns PNQAPPC_OK or one of the codes above. */
typedef int (*PnqappcQueryConfiguredSystemsFn)(void* ownerWindow, int* count, char* buffer);
/* Releases what the query kept. */
typedef void (*PnqappcCleanupFn)(void);

__attribute__((visibility("default"))) int PNQAPPC_QueryConfiguredSystems(void* ownerWindow,
                                                                          int* count, char* buffer);
__attribute__((visibility("default"))) void PNQAPPC_Cleanup(void);

#ifdef __cplusplus
}
#endif

#endif
