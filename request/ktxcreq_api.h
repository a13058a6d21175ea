/* Marks what libktxcreq.so exports. */
#ifndef MERL_KTXCREQ_API_H
#define MERL_KTXCREQ_API_H

#define KTXCREQ_API __attribute__((visibility("default")))

#endif
