// The archive of sale and cancellation replies for the coupon manager.
#include "api/tavsat_api.h"

void write_operation_result(const char*, std::int32_t, std::uint32_t, const char*) {}
