// Stopping the tasks of a process that ends (bep_sim::stop_tasks): a task
// asked to stop never comes back out of the OS layer.  Every blocking and
// timing call of the layer marks the calling task as inside it for the
// length of the call, and parks a task that is to stop on its way in and on
// its way out, so that a stopped task runs none of its own code again.
#ifndef BEP_STOP_H
#define BEP_STOP_H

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
