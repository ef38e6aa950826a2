// The service requests of service_requests.h under the name the bad-input
// table, the stress test and the fuzz targets use.
#ifndef QMDRV_TEST_SERVICE_INPUTS_H
#define QMDRV_TEST_SERVICE_INPUTS_H

#include "service_requests.h"

namespace svc = svc_req;

#endif
