/*
 * The warm start's side of the driver-call shim (switch_npd.h): the
 * operation a thread serves, the answers noted for it or given back to it,
 * the modes, the callbacks and tasks kept, and the processor state the held
 * writes stand for (switch_npd_expect.cpp).
 */
#ifndef SWITCH_NPD_OP_H
#define SWITCH_NPD_OP_H

#include <stdint.h>

#include "switch_npd.h"

/* An answer of the driver noted for one call of an operation. */
struct switch_npd_note {
    uint32_t index; /* the call's place in its operation, from 1 */
    uint32_t code;  /* what the driver answered */
    uint32_t bytes; /* a read: what its outputs held, in order */
    const uint8_t *data;
};

struct switch_npd_op;
/* Where the answers of an operation are noted (the warm journal). */
typedef void (*switch_npd_note_sink)(const switch_npd_op &op, uint32_t index, uint32_t code, const switch_npd_out *out,
                                     uint32_t nout);

/* One operation of the host (an exported call) while its answers are noted or given back. */
struct switch_npd_op {
    uint32_t seq;                 /* its entry in the journal */
    uint32_t calls;               /* driver calls made so far */
    switch_npd_note_sink sink;    /* noting: where to */
    uint32_t noted_upto;          /* reads up to this call are noted already (an operation run again) */
    const switch_npd_note *notes; /* replaying: the answers noted, by index */
    uint32_t nnotes;
    uint32_t next;
};

/* What the shim counted (SWITCH_NPD_MODE_HOLD, SWITCH_NPD_MODE_COUNT). */
struct switch_npd_counts {
    uint32_t held;  /* writes and callbacks not sent */
    uint32_t sent;  /* writes sent */
    uint32_t hooks; /* callbacks handed to the driver */
};

extern "C" {

extern switch_npd_counts g_switch_npd_counts;

void switch_npd_set_mode(uint32_t mode);
uint32_t switch_npd_get_mode(void);

/* The thread serves `op` (null: none) until switch_npd_op_leave with what this answered. */
switch_npd_op *switch_npd_op_enter(switch_npd_op *op);
void switch_npd_op_leave(switch_npd_op *outer);
switch_npd_op *switch_npd_op_current(void);

/* Hands the driver the callbacks and spawns the tasks kept while writes
 * were held; the number that failed (each said on the console). */
uint32_t switch_npd_release(void);

/* ---- the processor state the held writes stand for */

/* Starts taking writes as the processor's state (false: no memory); ends it. */
bool switch_npd_expect_begin(void);
void switch_npd_expect_end(void);
/* One difference between what the held writes left and what the processor answers. */
typedef void (*switch_npd_difference_fn)(const char *line, void *context);
/* Reads back everything a read of the driver can check and tells each
 * difference; the number of differences. */
uint32_t switch_npd_verify(switch_npd_difference_fn report, void *context);

} /* extern "C" */

/* A write held, or sent by an operation run again. */
void switch_npd_expect(const switch_npd_request &r);

#endif /* SWITCH_NPD_OP_H */
