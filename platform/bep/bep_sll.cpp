// Singly-linked lists of the OS layer.
//
// Nodes belong to the caller; the list links them through the first machine
// word of the node (next) and marks the list a node is in with the second
// (reserved).  Changes to a list are serialised by its own lock; readers walk
// it without one (the library reads its handler list from the receive tasks
// while handlers may still be registered), so a node is fully linked before
// it becomes reachable, and a deleted node keeps its next pointer.
//
// Calls with a null list or node, a node that is already in the list, or a
// reference node that is not in it, change nothing.
#include <pthread.h>

#include <new>

#include "bep_os.h"

struct bep_sll {
    pthread_mutex_t lock;
    bep_sll *created_next; // chain of every list created
    bep_sll_node_t *head;
    bep_sll_node_t *tail;
    uint32_t count;
};

namespace {

// Lists live as long as the process; they stay chained here.
bep_sll *g_lists = nullptr;
pthread_mutex_t g_lists_lock = PTHREAD_MUTEX_INITIALIZER;

bep_sll_node_t *load(bep_sll_node_t *const *p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void publish(bep_sll_node_t **p, bep_sll_node_t *v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

class ListLock {
public:
    explicit ListLock(bep_sll_t *list) : list_(list) { pthread_mutex_lock(&list_->lock); }
    ~ListLock() { pthread_mutex_unlock(&list_->lock); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

private:
    bep_sll_t *list_;
};

// Finds node in list; *prev receives its predecessor (null for the head).
bool find(bep_sll_t *list, const bep_sll_node_t *node, bep_sll_node_t **prev) {
    bep_sll_node_t *p = nullptr;
    for (bep_sll_node_t *n = list->head; n != nullptr; p = n, n = n->next) {
        if (n == node) {
            if (prev != nullptr)
                *prev = p;
            return true;
        }
    }
    return false;
}

// The second word marks membership cheaply; the walk confirms it, since a
// fresh node's words hold whatever its allocation left there.
bool in_list(bep_sll_t *list, const bep_sll_node_t *node) {
    return node->reserved == list && find(list, node, nullptr);
}

} // namespace

extern "C" {

bep_sll_t *bep_sllCreate(void) {
    auto *list = new (std::nothrow) bep_sll;
    if (list == nullptr)
        return nullptr;
    if (pthread_mutex_init(&list->lock, nullptr) != 0) {
        delete list;
        return nullptr;
    }
    list->head = nullptr;
    list->tail = nullptr;
    list->count = 0;
    pthread_mutex_lock(&g_lists_lock);
    list->created_next = g_lists;
    g_lists = list;
    pthread_mutex_unlock(&g_lists_lock);
    return list;
}

void bep_sllInit(bep_sll_t *list) {
    if (list == nullptr)
        return;
    ListLock g(list);
    publish(&list->head, nullptr);
    list->tail = nullptr;
    list->count = 0;
}

void bep_sllPutAtHead(bep_sll_t *list, bep_sll_node_t *node) {
    if (list == nullptr || node == nullptr)
        return;
    ListLock g(list);
    if (in_list(list, node))
        return;
    node->next = list->head;
    node->reserved = list;
    publish(&list->head, node);
    if (list->tail == nullptr)
        list->tail = node;
    list->count++;
}

void bep_sllPutAtTail(bep_sll_t *list, bep_sll_node_t *node) {
    if (list == nullptr || node == nullptr)
        return;
    ListLock g(list);
    if (in_list(list, node))
        return;
    node->next = nullptr;
    node->reserved = list;
    if (list->tail != nullptr)
        publish(&list->tail->next, node);
    else
        publish(&list->head, node);
    list->tail = node;
    list->count++;
}

void bep_sllPutPrevious(bep_sll_t *list, bep_sll_node_t *existing, bep_sll_node_t *node) {
    if (list == nullptr || existing == nullptr || node == nullptr || node == existing)
        return;
    ListLock g(list);
    bep_sll_node_t *prev = nullptr;
    if (!find(list, existing, &prev) || in_list(list, node))
        return;
    node->next = existing;
    node->reserved = list;
    if (prev != nullptr)
        publish(&prev->next, node);
    else
        publish(&list->head, node);
    list->count++;
}

bep_sll_node_t *bep_sllGetFirst(bep_sll_t *list) {
    if (list == nullptr)
        return nullptr;
    return load(&list->head);
}

bep_sll_node_t *bep_sllGetNext(bep_sll_t *list, bep_sll_node_t *node, uint32_t reserved) {
    (void)list;
    (void)reserved;
    if (node == nullptr)
        return nullptr;
    return load(&node->next);
}

void bep_sllDelete(bep_sll_t *list, bep_sll_node_t *node) {
    if (list == nullptr || node == nullptr)
        return;
    ListLock g(list);
    bep_sll_node_t *prev = nullptr;
    if (!find(list, node, &prev))
        return;
    if (prev != nullptr)
        publish(&prev->next, node->next);
    else
        publish(&list->head, node->next);
    if (list->tail == node)
        list->tail = prev;
    list->count--;
    node->reserved = nullptr;
}

uint32_t bep_sllLength(bep_sll_t *list) {
    if (list == nullptr)
        return 0;
    ListLock g(list);
    return list->count;
}

} // extern "C"
