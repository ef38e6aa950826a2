/*
 * Operating-system layer used by the switch driver library: locks, wake-up
 * semaphores, singly-linked lists, tasks and ticks.  The host process
 * supplies these functions; on a development host the POSIX stand-in in
 * platform/bep does.
 */
#ifndef BEP_OS_H
#define BEP_OS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lock / semaphore handle; 0 means the create call failed. */
typedef void *bep_sem_t;

#define BEP_SEM_Q_PRIORITY 2u /* the only option the library passes */
#define BEP_SEM_EMPTY 0u      /* initial state of a binary semaphore */
#define BEP_WAIT_FOREVER (-1)

bep_sem_t bep_semMCreateEx(uint32_t options, const char *file, uint32_t line);
bep_sem_t bep_semBCreateEx(uint32_t options, uint32_t initial_state, const char *file, uint32_t line);
int32_t bep_semTakeEx(bep_sem_t sem, int32_t timeout, const char *file, uint32_t line);
int32_t bep_semGiveEx(bep_sem_t sem, const char *file, uint32_t line);

/*
 * Singly-linked list.  A node is a record owned by the caller whose first two
 * machine words belong to the list; the library never touches them.
 */
typedef struct bep_sll_node {
    struct bep_sll_node *next;
    void *reserved;
} bep_sll_node_t;

typedef struct bep_sll bep_sll_t;

bep_sll_t *bep_sllCreate(void);
void bep_sllInit(bep_sll_t *list);
void bep_sllPutAtHead(bep_sll_t *list, bep_sll_node_t *node);
void bep_sllPutAtTail(bep_sll_t *list, bep_sll_node_t *node);
void bep_sllPutPrevious(bep_sll_t *list, bep_sll_node_t *existing, bep_sll_node_t *node);
bep_sll_node_t *bep_sllGetFirst(bep_sll_t *list);
bep_sll_node_t *bep_sllGetNext(bep_sll_t *list, bep_sll_node_t *node, uint32_t reserved);
void bep_sllDelete(bep_sll_t *list, bep_sll_node_t *node);
uint32_t bep_sllLength(bep_sll_t *list);

/* Task entry: ten machine-word arguments. */
typedef void (*bep_task_entry_t)(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                                 uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);

/* Returns a task identifier, or -1 when the task cannot be created. */
int32_t bep_taskSpawnEx(const char *name, int32_t priority, int32_t options, uint32_t stack_size,
                        bep_task_entry_t entry, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                        uintptr_t a6, uintptr_t a7, uintptr_t a8, uintptr_t a9, uintptr_t a10);
void bep_taskDelayEx(uint32_t ticks);
int32_t bep_sysClkRateGetEx(void);
uint32_t bep_tickGetEx(void);

#ifdef __cplusplus
}
#endif

#endif /* BEP_OS_H */
