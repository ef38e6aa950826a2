/*
 * Cold and warm start (qmdrv_switch_start.h): stage 1 of start-up and the
 * warm-start journal.
 */
#ifndef SWITCH_WARM_H
#define SWITCH_WARM_H

#include <stddef.h>
#include <stdint.h>

#include "qmdrv_switch_start.h"

extern "C" {

/* Stage 1 as the start mode chose it: cold (qmdrv_switch_vro_init) or warm. */
int32_t switch_start_stage1(void);

/* The journal's side.  A line the journal writes, with the journal's lock
 * held: when wanted, its readable text in parts, then its end.  A recorded
 * call beginning and ending on the calling thread (its driver answers are
 * noted while it runs). */
bool switch_warm_journal_wanted(void);
/* A warm-start journal is written (recording must stay on). */
bool switch_warm_journal_kept(void);
void switch_warm_journal_part(const char *p, size_t n);
void switch_warm_journal_end(void);
void switch_warm_call_begin(uint32_t seq);
void switch_warm_call_end(void);

} /* extern "C" */

#endif /* SWITCH_WARM_H */
