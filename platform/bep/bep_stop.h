// Stopping the tasks of a process that ends (bep_sim::stop_tasks): a task
// asked to stop never comes back out of the OS layer.  Every blocking and
// timing call of the layer marks the calling task as inside it for the
// length of the call, and parks a task that is to stop on its way in and on
// its way out, so that a stopped task runs none of its own code again.
#ifndef BEP_STOP_H
#define BEP_STOP_H

/* The stand-in's thread-local state: in the initial thread-local block of
 * the process (the stand-in is linked into the programs that use it, never
 * loaded later), so that a semaphore's take and give read it with one
 * load instead of a call to the dynamic linker's look-up. */
#define BEP_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))

namespace bep_detail {

class OsCall {
public:
    OsCall();
    ~OsCall();
    OsCall(const OsCall &) = delete;
    OsCall &operator=(const OsCall &) = delete;
};

} // namespace bep_detail

#endif // BEP_STOP_H
